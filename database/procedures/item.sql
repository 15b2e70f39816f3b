-- The items: the kinds of things that stand on a site.
--
-- Q5_ItemSave inserts when @pkItemID is 0 and updates otherwise, and answers
-- the key (no row when the key to update does not exist). The item sends its
-- dates as text: a text that holds no date after 30 December 1899 (a new
-- item's "") stores the current time on insert and keeps the stored date on
-- update. DateCreated is never sent; an insert stores the current time.
--
-- A site-plan type's items are those its mapping lists (SitePlanTypeItem).
-- The checked list gives every active item, with SelectValue "checked" for
-- the items of the type and "" for the others, as a page's check boxes want.
--
-- The log links' procedures (zv_item.sql) are synonyms of these: a change here
-- is a change to them.

CREATE PROCEDURE Q5_ItemLoad
  @Key INT = NULL
AS
SELECT pkItemID, Item, LinkWidth, LinkHeight, IsActive, DateActiveChanged, DateCreated
  FROM Item
 WHERE pkItemID = @Key;
GO

CREATE PROCEDURE Q5_ItemSave
  @pkItemID INT = 0,
  @Item VARCHAR(100) = '',
  @LinkWidth INT = 0,
  @LinkHeight INT = 0,
  @IsActive BIT = 0,
  @DateActiveChanged DATETIME = NULL
AS
IF coalesce(@pkItemID, 0) = 0
BEGIN
  INSERT INTO Item (Item, LinkWidth, LinkHeight, IsActive, DateActiveChanged, DateCreated)
  VALUES (coalesce(@Item, ''), coalesce(@LinkWidth, 0), coalesce(@LinkHeight, 0),
          coalesce(@IsActive, 0),
          CASE WHEN datetime(@DateActiveChanged) > '1899-12-30 00:00:00'
               THEN datetime(@DateActiveChanged) ELSE datetime('now', 'localtime') END,
          datetime('now', 'localtime'));
  SELECT last_insert_rowid() AS pkItemID;
END
ELSE
BEGIN
  UPDATE Item
     SET Item = coalesce(@Item, ''), LinkWidth = coalesce(@LinkWidth, 0),
         LinkHeight = coalesce(@LinkHeight, 0), IsActive = coalesce(@IsActive, 0),
         DateActiveChanged = CASE WHEN datetime(@DateActiveChanged) > '1899-12-30 00:00:00'
                                  THEN datetime(@DateActiveChanged) ELSE DateActiveChanged END
   WHERE pkItemID = @pkItemID;
  SELECT @pkItemID AS pkItemID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_ItemDelete
  @Key INT = NULL
AS
DELETE FROM Item WHERE pkItemID = @Key;
GO

CREATE PROCEDURE Q5_ItemsLoad
AS
SELECT pkItemID, Item, LinkWidth, LinkHeight, IsActive, DateActiveChanged, DateCreated
  FROM Item
 ORDER BY Item, pkItemID;
GO

CREATE PROCEDURE Q5_ItemsLoadChecked
  @SitePlanType VARCHAR(20) = ''
AS
SELECT i.pkItemID, i.Item, i.LinkWidth, i.LinkHeight, i.IsActive, i.DateActiveChanged,
       i.DateCreated,
       CASE WHEN EXISTS (SELECT 1 FROM SitePlanTypeItem t
                          WHERE t.fkcrSitePlanType = @SitePlanType AND t.fkItemID = i.pkItemID)
            THEN 'checked' ELSE '' END AS SelectValue
  FROM Item i
 WHERE i.IsActive = 1
 ORDER BY i.Item, i.pkItemID;
GO

CREATE PROCEDURE Q5_ItemsLoadBySitePlanType
  @SitePlanType VARCHAR(20) = ''
AS
SELECT i.pkItemID, i.Item, i.LinkWidth, i.LinkHeight, i.IsActive, i.DateActiveChanged,
       i.DateCreated
  FROM Item i
 WHERE i.IsActive = 1
   AND EXISTS (SELECT 1 FROM SitePlanTypeItem t
                WHERE t.fkcrSitePlanType = @SitePlanType AND t.fkItemID = i.pkItemID)
 ORDER BY i.Item, i.pkItemID;
GO
