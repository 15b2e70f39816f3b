-- Site-plan links: the clickable rectangles of a plan's image, each leading to
-- a site item (0: to the plan's maintenance history). The lists come in the
-- order of the keys, the order in which the links were drawn.
--
-- Q5_SitePlanLinkSave inserts when @pkSitePlanLink is 0 and updates otherwise,
-- and answers the key (no row when the key to update does not exist). The date
-- value 0 (a date never set) stores the current time on insert and keeps the
-- stored date on update.

CREATE PROCEDURE Q5_SitePlanLinkLoad
  @Key INT = NULL
AS
SELECT pkSitePlanLink, fkSitePlanID, fkSiteItemID, Coords, DateCreated
  FROM SitePlanLink
 WHERE pkSitePlanLink = @Key;
GO

CREATE PROCEDURE Q5_SitePlanLinkSave
  @pkSitePlanLink INT = 0,
  @fkSitePlanID INT = 0,
  @fkSiteItemID INT = 0,
  @Coords VARCHAR(100) = '',
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkSitePlanLink, 0) = 0
BEGIN
  INSERT INTO SitePlanLink (fkSitePlanID, fkSiteItemID, Coords, DateCreated)
  VALUES (coalesce(@fkSitePlanID, 0), coalesce(@fkSiteItemID, 0), @Coords,
          CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00' THEN datetime(@DateCreated)
               ELSE datetime('now', 'localtime') END);
  SELECT last_insert_rowid() AS pkSitePlanLink;
END
ELSE
BEGIN
  UPDATE SitePlanLink
     SET fkSitePlanID = coalesce(@fkSitePlanID, 0), fkSiteItemID = coalesce(@fkSiteItemID, 0),
         Coords = @Coords,
         DateCreated = CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00'
                            THEN datetime(@DateCreated) ELSE DateCreated END
   WHERE pkSitePlanLink = @pkSitePlanLink;
  SELECT @pkSitePlanLink AS pkSitePlanLink WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_SitePlanLinkDelete
  @Key INT = NULL
AS
DELETE FROM SitePlanLink WHERE pkSitePlanLink = @Key;
GO

-- Every link of the plan @Key.
CREATE PROCEDURE Q5_SitePlanLinkDeleteBySitePlanID
  @Key INT = NULL
AS
DELETE FROM SitePlanLink WHERE fkSitePlanID = @Key;
GO

CREATE PROCEDURE Q5_SitePlanLinksLoad
AS
SELECT pkSitePlanLink, fkSitePlanID, fkSiteItemID, Coords, DateCreated
  FROM SitePlanLink
 ORDER BY pkSitePlanLink;
GO

CREATE PROCEDURE Q5_SitePlanLinksLoadByfkSitePlanID
  @pKey INT = NULL
AS
SELECT pkSitePlanLink, fkSitePlanID, fkSiteItemID, Coords, DateCreated
  FROM SitePlanLink
 WHERE fkSitePlanID = @pKey
 ORDER BY pkSitePlanLink;
GO

-- The links of the plans whose parent is @pKey: the large image's links.
CREATE PROCEDURE Q5_SitePlanLinksLoadByfkParentID
  @pKey INT = NULL
AS
SELECT l.pkSitePlanLink, l.fkSitePlanID, l.fkSiteItemID, l.Coords, l.DateCreated
  FROM SitePlanLink l
  JOIN SitePlan s ON s.pkSitePlanID = l.fkSitePlanID
 WHERE s.fkParentID = @pKey
 ORDER BY l.pkSitePlanLink;
GO

CREATE PROCEDURE Q5_SitePlanLinksLoadByfkSiteItemID
  @pKey INT = NULL
AS
SELECT pkSitePlanLink, fkSitePlanID, fkSiteItemID, Coords, DateCreated
  FROM SitePlanLink
 WHERE fkSiteItemID = @pKey
 ORDER BY pkSitePlanLink;
GO
