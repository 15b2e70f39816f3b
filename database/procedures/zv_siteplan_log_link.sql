-- The site-plan log links: log links placed on a site plan at a coordinate
-- (the table SitePlanItem). The record is kept through the site-plan item
-- procedures, the lists through procedures of the log pages' family.
--
-- Q5_SitePlanItemSave inserts when @pkSitePlanItemID is 0 and updates
-- otherwise, and answers the key (no row when the key to update does not
-- exist). The date comes as text: one that holds no day after 30 December 1899
-- (a new placement's "") stores the current time on insert and keeps the
-- stored date on update. The placements of a log link are those of its item.

CREATE PROCEDURE Q5_SitePlanItemLoad
  @Key INT = NULL
AS
SELECT pkSitePlanItemID, fkSitePlanID, fkItemID, Coordinate, DateCreated
  FROM SitePlanItem
 WHERE pkSitePlanItemID = @Key;
GO

CREATE PROCEDURE Q5_SitePlanItemSave
  @pkSitePlanItemID INT = 0,
  @fkSitePlanID INT = 0,
  @fkItemID INT = 0,
  @Coordinate INT = 0,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkSitePlanItemID, 0) = 0
BEGIN
  INSERT INTO SitePlanItem (fkSitePlanID, fkItemID, Coordinate, DateCreated)
  VALUES (coalesce(@fkSitePlanID, 0), coalesce(@fkItemID, 0), coalesce(@Coordinate, 0),
          CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00' THEN datetime(@DateCreated)
               ELSE datetime('now', 'localtime') END);
  SELECT last_insert_rowid() AS pkSitePlanItemID;
END
ELSE
BEGIN
  UPDATE SitePlanItem
     SET fkSitePlanID = coalesce(@fkSitePlanID, 0), fkItemID = coalesce(@fkItemID, 0),
         Coordinate = coalesce(@Coordinate, 0),
         DateCreated = CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00'
                            THEN datetime(@DateCreated) ELSE DateCreated END
   WHERE pkSitePlanItemID = @pkSitePlanItemID;
  SELECT @pkSitePlanItemID AS pkSitePlanItemID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_SitePlanItemDelete
  @Key INT = NULL
AS
DELETE FROM SitePlanItem WHERE pkSitePlanItemID = @Key;
GO

CREATE PROCEDURE Zv_SitePlanLogLinksLoad
AS
SELECT pkSitePlanItemID, fkSitePlanID, fkItemID, Coordinate, DateCreated
  FROM SitePlanItem
 ORDER BY fkSitePlanID, Coordinate, pkSitePlanItemID;
GO

CREATE PROCEDURE Zv_SitePlanLogLinksLoadByfkSitePlanID
  @pKey INT = NULL
AS
SELECT pkSitePlanItemID, fkSitePlanID, fkItemID, Coordinate, DateCreated
  FROM SitePlanItem
 WHERE fkSitePlanID = @pKey
 ORDER BY Coordinate, pkSitePlanItemID;
GO

CREATE PROCEDURE Zv_SitePlanLogLinksLoadByfkLogLinkID
  @pKey INT = NULL
AS
SELECT pkSitePlanItemID, fkSitePlanID, fkItemID, Coordinate, DateCreated
  FROM SitePlanItem
 WHERE fkItemID = @pKey
 ORDER BY fkSitePlanID, Coordinate, pkSitePlanItemID;
GO
