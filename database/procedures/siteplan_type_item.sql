-- Site-plan type items: which items (the kinds of things on a site) belong to
-- each site-plan type, the type named by the text of its code.
--
-- Q5_SitePlanTypeItemSave inserts when @SitePlanTypeItemID is 0 and updates
-- otherwise, and answers the key (no row when the key to update does not
-- exist). A column the object does not send (its null flag is set) stores
-- Null on insert and keeps what is stored on update; a date that is no date
-- stores the current time on insert.

CREATE PROCEDURE Q5_SitePlanTypeItemLoad
  @Key INT = NULL
AS
SELECT SitePlanTypeItemID, fkcrSitePlanType, fkItemID, DateCreated
  FROM SitePlanTypeItem
 WHERE SitePlanTypeItemID = @Key;
GO

CREATE PROCEDURE Q5_SitePlanTypeItemSave
  @SitePlanTypeItemID INT = 0,
  @fkcrSitePlanType VARCHAR(20) = NULL,
  @fkItemID INT = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@SitePlanTypeItemID, 0) = 0
BEGIN
  INSERT INTO SitePlanTypeItem (fkcrSitePlanType, fkItemID, DateCreated)
  VALUES (@fkcrSitePlanType, @fkItemID,
          coalesce(datetime(@DateCreated), datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS SitePlanTypeItemID;
END
ELSE
BEGIN
  UPDATE SitePlanTypeItem
     SET fkcrSitePlanType = coalesce(@fkcrSitePlanType, fkcrSitePlanType),
         fkItemID = coalesce(@fkItemID, fkItemID),
         DateCreated = coalesce(datetime(@DateCreated), DateCreated)
   WHERE SitePlanTypeItemID = @SitePlanTypeItemID;
  SELECT @SitePlanTypeItemID AS SitePlanTypeItemID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_SitePlanTypeItemDelete
  @Key INT = NULL
AS
DELETE FROM SitePlanTypeItem WHERE SitePlanTypeItemID = @Key;
GO

-- The items of one site-plan type as a whole: @Mapping lists the item keys,
-- separated by commas (blanks around them ignored, empty entries skipped), and
-- replaces the type's rows by one row per distinct key, in the order given.
-- An entry that is not a whole number fails the call and changes nothing.
CREATE PROCEDURE Q5_SitePlanTypeItemSaveMapping
  @Mapping VARCHAR(8000) = '',
  @SitePlanType VARCHAR(20) = ''
AS
DELETE FROM SitePlanTypeItem WHERE fkcrSitePlanType = @SitePlanType;
WITH RECURSIVE entry(n, item, rest) AS (
  SELECT 0, NULL, coalesce(@Mapping, '') || ','
  UNION ALL
  SELECT n + 1, trim(substr(rest, 1, instr(rest, ',') - 1)), substr(rest, instr(rest, ',') + 1)
    FROM entry WHERE rest <> ''
)
INSERT INTO SitePlanTypeItemEntry (fkcrSitePlanType, Entry)
SELECT @SitePlanType, item
  FROM entry
 WHERE n > 0 AND item <> ''
 GROUP BY item
 ORDER BY min(n);
GO

CREATE PROCEDURE Q5_SitePlanTypeItemsLoad
AS
SELECT SitePlanTypeItemID, fkcrSitePlanType, fkItemID, DateCreated
  FROM SitePlanTypeItem
 ORDER BY fkcrSitePlanType, SitePlanTypeItemID;
GO

CREATE PROCEDURE Q5_SitePlanTypeItemsLoadByfkcrSitePlanType
  @pKey VARCHAR(20) = ''
AS
SELECT SitePlanTypeItemID, fkcrSitePlanType, fkItemID, DateCreated
  FROM SitePlanTypeItem
 WHERE fkcrSitePlanType = @pKey
 ORDER BY SitePlanTypeItemID;
GO

CREATE PROCEDURE Q5_SitePlanTypeItemsLoadByfkItemID
  @pKey INT = NULL
AS
SELECT SitePlanTypeItemID, fkcrSitePlanType, fkItemID, DateCreated
  FROM SitePlanTypeItem
 WHERE fkItemID = @pKey
 ORDER BY SitePlanTypeItemID;
GO
