-- The item attributes: coded attributes of a site item with their values.
--
-- Q5_ItemAttributeSave inserts when @pkItemAttributeID is 0 and updates
-- otherwise, and answers the key (no row when the key to update does not
-- exist). An attribute whose value flag is set sends no @AttributeValue, which
-- stores Null. A date that holds no day after 30 December 1899 (a new
-- attribute's zero date) stores the current time, except that an update keeps
-- the stored DateCreated.

CREATE PROCEDURE Q5_ItemAttributeLoad
  @Key INT = NULL
AS
SELECT pkItemAttributeID, fkSiteItemID, crAttribute, AttributeValue, DateChanged, DateCreated
  FROM ItemAttribute
 WHERE pkItemAttributeID = @Key;
GO

CREATE PROCEDURE Q5_ItemAttributeSave
  @pkItemAttributeID INT = 0,
  @fkSiteItemID INT = 0,
  @crAttribute VARCHAR(20) = '',
  @AttributeValue VARCHAR(255) = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkItemAttributeID, 0) = 0
BEGIN
  INSERT INTO ItemAttribute (fkSiteItemID, crAttribute, AttributeValue, DateChanged, DateCreated)
  VALUES (coalesce(@fkSiteItemID, 0), coalesce(@crAttribute, ''), @AttributeValue,
          CASE WHEN datetime(@DateChanged) > '1899-12-30 00:00:00' THEN datetime(@DateChanged)
               ELSE datetime('now', 'localtime') END,
          CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00' THEN datetime(@DateCreated)
               ELSE datetime('now', 'localtime') END);
  SELECT last_insert_rowid() AS pkItemAttributeID;
END
ELSE
BEGIN
  UPDATE ItemAttribute
     SET fkSiteItemID = coalesce(@fkSiteItemID, 0), crAttribute = coalesce(@crAttribute, ''),
         AttributeValue = @AttributeValue,
         DateChanged = CASE WHEN datetime(@DateChanged) > '1899-12-30 00:00:00'
                            THEN datetime(@DateChanged) ELSE datetime('now', 'localtime') END,
         DateCreated = CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00'
                            THEN datetime(@DateCreated) ELSE DateCreated END
   WHERE pkItemAttributeID = @pkItemAttributeID;
  SELECT @pkItemAttributeID AS pkItemAttributeID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_ItemAttributeDelete
  @Key INT = NULL
AS
DELETE FROM ItemAttribute WHERE pkItemAttributeID = @Key;
GO

CREATE PROCEDURE Q5_ItemAttributesLoad
AS
SELECT pkItemAttributeID, fkSiteItemID, crAttribute, AttributeValue, DateChanged, DateCreated
  FROM ItemAttribute
 ORDER BY fkSiteItemID, crAttribute, pkItemAttributeID;
GO

CREATE PROCEDURE Q5_ItemAttributesLoadByfkSiteItemID
  @pKey INT = NULL
AS
SELECT pkItemAttributeID, fkSiteItemID, crAttribute, AttributeValue, DateChanged, DateCreated
  FROM ItemAttribute
 WHERE fkSiteItemID = @pKey
 ORDER BY crAttribute, pkItemAttributeID;
GO
