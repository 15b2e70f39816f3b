-- The property groups: a client's own named groups of its properties.
--
-- Q5_PropertyGroupSave inserts when @pkPropertyGroupID is 0 and updates
-- otherwise, and answers the key, or no row when the key to update does not
-- exist. The group object sends its dates as date values, the zero date
-- (30 December 1899) for a date never set: a date parameter that holds no date
-- (the zero date, or a text that is no date) stores the current time on insert
-- and keeps the stored date on update.
--
-- Deleting a group deletes its subgroups; its properties stay, outside any group
-- and subgroup.

CREATE PROCEDURE Q5_PropertyGroupLoad
  @Key INT = NULL
AS
SELECT pkPropertyGroupID, fkClientID, PropertyGroup, DateChanged, DateCreated
  FROM PropertyGroup
 WHERE pkPropertyGroupID = @Key;
GO

CREATE PROCEDURE Q5_PropertyGroupSave
  @pkPropertyGroupID INT = 0,
  @fkClientID INT = 0,
  @PropertyGroup VARCHAR(100) = '',
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkPropertyGroupID, 0) = 0
BEGIN
  INSERT INTO PropertyGroup (fkClientID, PropertyGroup, DateChanged, DateCreated)
  VALUES (coalesce(@fkClientID, 0), coalesce(@PropertyGroup, ''),
          CASE WHEN coalesce(datetime(@DateChanged), '1899-12-30 00:00:00') = '1899-12-30 00:00:00'
               THEN datetime('now', 'localtime') ELSE datetime(@DateChanged) END,
          CASE WHEN coalesce(datetime(@DateCreated), '1899-12-30 00:00:00') = '1899-12-30 00:00:00'
               THEN datetime('now', 'localtime') ELSE datetime(@DateCreated) END);
  SELECT last_insert_rowid() AS pkPropertyGroupID;
END
ELSE
BEGIN
  UPDATE PropertyGroup
     SET fkClientID = coalesce(@fkClientID, 0), PropertyGroup = coalesce(@PropertyGroup, ''),
         DateChanged = CASE WHEN coalesce(datetime(@DateChanged), '1899-12-30 00:00:00')
                                 = '1899-12-30 00:00:00'
                            THEN DateChanged ELSE datetime(@DateChanged) END,
         DateCreated = CASE WHEN coalesce(datetime(@DateCreated), '1899-12-30 00:00:00')
                                 = '1899-12-30 00:00:00'
                            THEN DateCreated ELSE datetime(@DateCreated) END
   WHERE pkPropertyGroupID = @pkPropertyGroupID;
  SELECT @pkPropertyGroupID AS pkPropertyGroupID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PropertyGroupDelete
  @Key INT = NULL
AS
UPDATE Property
   SET fkPropertyGroupID = NULL, fkPropertySubGroupID = NULL
 WHERE fkPropertyGroupID = @Key
    OR fkPropertySubGroupID IN (SELECT pkPropertySubGroupID FROM PropertySubGroup
                                 WHERE fkPropertyGroupID = @Key);
DELETE FROM PropertySubGroup WHERE fkPropertyGroupID = @Key;
DELETE FROM PropertyGroup WHERE pkPropertyGroupID = @Key;
GO

CREATE PROCEDURE Q5_PropertyGroupsLoad
AS
SELECT pkPropertyGroupID, fkClientID, PropertyGroup, DateChanged, DateCreated
  FROM PropertyGroup
 ORDER BY PropertyGroup, pkPropertyGroupID;
GO

-- The groups of the client @pKey, by name.
CREATE PROCEDURE Q5_PropertyGroupsLoadByfkClientID
  @pKey INT = NULL
AS
SELECT pkPropertyGroupID, fkClientID, PropertyGroup, DateChanged, DateCreated
  FROM PropertyGroup
 WHERE fkClientID = @pKey
 ORDER BY PropertyGroup, pkPropertyGroupID;
GO

-- The groups of the client @ClientID named exactly @PropertyGroup (compared
-- case-insensitively, trailing blanks ignored). The client arrives as text; a
-- text that is no number fails the call.
CREATE PROCEDURE Q5_PropertyGroupsLoadByPropertyGroupClientID
  @PropertyGroup VARCHAR(100) = '',
  @ClientID INT = NULL
AS
SELECT pkPropertyGroupID, fkClientID, PropertyGroup, DateChanged, DateCreated
  FROM PropertyGroup
 WHERE fkClientID = @ClientID AND PropertyGroup = @PropertyGroup
 ORDER BY PropertyGroup, pkPropertyGroupID;
GO
