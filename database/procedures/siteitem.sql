-- The site items: one item placed on one site plan. The load procedures join
-- the item's name and active flag beside the table's columns.
--
-- Q5_SiteItemSave inserts when @pkSiteItemID is 0 and updates otherwise, and
-- answers the key (no row when the key to update does not exist). A date that
-- holds no day after 30 December 1899 (a new site item's zero date) stores the
-- current time on insert and keeps the stored date on update.
--
-- The drop-down list of a site plan gives the key and the item's name of each
-- of its site items, by name; @SitePlanID takes only a whole number.
--
-- The log pages' procedures (zv_siteitem.sql) are synonyms of these: a change
-- here is a change to them.

CREATE PROCEDURE Q5_SiteItemLoad
  @Key INT = NULL
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 WHERE pkSiteItemID = @Key;
GO

CREATE PROCEDURE Q5_SiteItemSave
  @pkSiteItemID INT = 0,
  @fkSitePlanID INT = 0,
  @fkItemID INT = 0,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkSiteItemID, 0) = 0
BEGIN
  INSERT INTO SiteItem (fkSitePlanID, fkItemID, DateCreated)
  VALUES (coalesce(@fkSitePlanID, 0), coalesce(@fkItemID, 0),
          CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00' THEN datetime(@DateCreated)
               ELSE datetime('now', 'localtime') END);
  SELECT last_insert_rowid() AS pkSiteItemID;
END
ELSE
BEGIN
  UPDATE SiteItem
     SET fkSitePlanID = coalesce(@fkSitePlanID, 0), fkItemID = coalesce(@fkItemID, 0),
         DateCreated = CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00'
                            THEN datetime(@DateCreated) ELSE DateCreated END
   WHERE pkSiteItemID = @pkSiteItemID;
  SELECT @pkSiteItemID AS pkSiteItemID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_SiteItemDelete
  @Key INT = NULL
AS
DELETE FROM SiteItem WHERE pkSiteItemID = @Key;
GO

CREATE PROCEDURE Q5_SiteItemsLoad
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 ORDER BY fkSitePlanID, pkSiteItemID;
GO

CREATE PROCEDURE Q5_SiteItemsLoadByfkSitePlanID
  @pKey INT = NULL
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 WHERE fkSitePlanID = @pKey
 ORDER BY pkSiteItemID;
GO

CREATE PROCEDURE Q5_SiteItemsLoadByfkItemID
  @pKey INT = NULL
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 WHERE fkItemID = @pKey
 ORDER BY pkSiteItemID;
GO

CREATE PROCEDURE Q5_SiteItemsLoadBySitePlanIDDropDown
  @SitePlanID INT = NULL
AS
SELECT pkSiteItemID, Item
  FROM SiteItemRow
 WHERE fkSitePlanID = @SitePlanID
 ORDER BY Item, pkSiteItemID;
GO
