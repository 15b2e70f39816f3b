-- The log pages: the site items of the log pages, kept through procedures of
-- their own over the same table SiteItem, with the rows, parameters and rules
-- of the site-item procedures (siteitem.sql), so that a log page saved here and
-- the site item that a log-page list hands out are one record.

CREATE PROCEDURE Zv_SiteItemLoad
  @Key INT = NULL
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 WHERE pkSiteItemID = @Key;
GO

CREATE PROCEDURE Zv_SiteItemSave
  @pkSiteItemID INT = 0,
  @fkSitePlanID INT = 0,
  @fkItemID INT = 0,
  @DateCreated DATETIME = NULL
AS
INSERT INTO SiteItem (fkSitePlanID, fkItemID, DateCreated)
SELECT coalesce(@fkSitePlanID, 0), coalesce(@fkItemID, 0),
       CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00' THEN datetime(@DateCreated)
            ELSE datetime('now', 'localtime') END
 WHERE coalesce(@pkSiteItemID, 0) = 0;
UPDATE SiteItem
   SET fkSitePlanID = coalesce(@fkSitePlanID, 0), fkItemID = coalesce(@fkItemID, 0),
       DateCreated = CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00'
                          THEN datetime(@DateCreated) ELSE DateCreated END
 WHERE pkSiteItemID = @pkSiteItemID AND coalesce(@pkSiteItemID, 0) <> 0;
SELECT pkSiteItemID
  FROM SiteItem
 WHERE pkSiteItemID = CASE WHEN coalesce(@pkSiteItemID, 0) = 0 THEN last_insert_rowid()
                           ELSE @pkSiteItemID END;
GO

CREATE PROCEDURE Zv_SiteItemDelete
  @Key INT = NULL
AS
DELETE FROM SiteItem WHERE pkSiteItemID = @Key;
GO

CREATE PROCEDURE Zv_SiteItemsLoad
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 ORDER BY fkSitePlanID, pkSiteItemID;
GO

CREATE PROCEDURE Zv_SiteItemsLoadByfkSitePlanID
  @pKey INT = NULL
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 WHERE fkSitePlanID = @pKey
 ORDER BY pkSiteItemID;
GO

CREATE PROCEDURE Zv_SiteItemsLoadByfkItemID
  @pKey INT = NULL
AS
SELECT pkSiteItemID, fkSitePlanID, fkItemID, DateCreated, Item, IsActive
  FROM SiteItemRow
 WHERE fkItemID = @pKey
 ORDER BY pkSiteItemID;
GO

CREATE PROCEDURE Zv_SiteItemsLoadBySitePlanIDDropDown
  @SitePlanID INT = NULL
AS
SELECT pkSiteItemID, Item
  FROM SiteItemRow
 WHERE fkSitePlanID = @SitePlanID
 ORDER BY Item, pkSiteItemID;
GO
