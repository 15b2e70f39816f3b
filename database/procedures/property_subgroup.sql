-- The property subgroups: named subdivisions of one property group.
--
-- Every load hands out, beside the subgroup's own columns, the name of its
-- group (PropertyGroup) and the group's client (fkClientID).
--
-- Q5_PropertySubGroupSave inserts when @pkPropertySubGroupID is 0 and updates
-- otherwise, and answers the key, or no row when the key to update does not
-- exist. Its dates follow the rule of the group's save: a date parameter that
-- holds no date (the zero date, or a text that is no date) stores the current
-- time on insert and keeps the stored date on update.
--
-- Deleting a subgroup leaves its properties in the group, outside any subgroup.

CREATE PROCEDURE Q5_PropertySubGroupLoad
  @Key INT = NULL
AS
SELECT s.pkPropertySubGroupID, s.fkPropertyGroupID, s.PropertySubGroup, s.DateChanged,
       s.DateCreated, g.PropertyGroup, g.fkClientID
  FROM PropertySubGroup AS s
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 WHERE s.pkPropertySubGroupID = @Key;
GO

CREATE PROCEDURE Q5_PropertySubGroupSave
  @pkPropertySubGroupID INT = 0,
  @fkPropertyGroupID INT = 0,
  @PropertySubGroup VARCHAR(100) = '',
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkPropertySubGroupID, 0) = 0
BEGIN
  INSERT INTO PropertySubGroup (fkPropertyGroupID, PropertySubGroup, DateChanged, DateCreated)
  VALUES (coalesce(@fkPropertyGroupID, 0), coalesce(@PropertySubGroup, ''),
          CASE WHEN coalesce(datetime(@DateChanged), '1899-12-30 00:00:00') = '1899-12-30 00:00:00'
               THEN datetime('now', 'localtime') ELSE datetime(@DateChanged) END,
          CASE WHEN coalesce(datetime(@DateCreated), '1899-12-30 00:00:00') = '1899-12-30 00:00:00'
               THEN datetime('now', 'localtime') ELSE datetime(@DateCreated) END);
  SELECT last_insert_rowid() AS pkPropertySubGroupID;
END
ELSE
BEGIN
  UPDATE PropertySubGroup
     SET fkPropertyGroupID = coalesce(@fkPropertyGroupID, 0),
         PropertySubGroup = coalesce(@PropertySubGroup, ''),
         DateChanged = CASE WHEN coalesce(datetime(@DateChanged), '1899-12-30 00:00:00')
                                 = '1899-12-30 00:00:00'
                            THEN DateChanged ELSE datetime(@DateChanged) END,
         DateCreated = CASE WHEN coalesce(datetime(@DateCreated), '1899-12-30 00:00:00')
                                 = '1899-12-30 00:00:00'
                            THEN DateCreated ELSE datetime(@DateCreated) END
   WHERE pkPropertySubGroupID = @pkPropertySubGroupID;
  SELECT @pkPropertySubGroupID AS pkPropertySubGroupID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PropertySubGroupDelete
  @Key INT = NULL
AS
UPDATE Property SET fkPropertySubGroupID = NULL WHERE fkPropertySubGroupID = @Key;
DELETE FROM PropertySubGroup WHERE pkPropertySubGroupID = @Key;
GO

CREATE PROCEDURE Q5_PropertySubGroupsLoad
AS
SELECT s.pkPropertySubGroupID, s.fkPropertyGroupID, s.PropertySubGroup, s.DateChanged,
       s.DateCreated, g.PropertyGroup, g.fkClientID
  FROM PropertySubGroup AS s
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 ORDER BY g.PropertyGroup, s.PropertySubGroup, s.pkPropertySubGroupID;
GO

-- The subgroups of the group @pKey, by name.
CREATE PROCEDURE Q5_PropertySubGroupsLoadByfkPropertyGroupID
  @pKey INT = NULL
AS
SELECT s.pkPropertySubGroupID, s.fkPropertyGroupID, s.PropertySubGroup, s.DateChanged,
       s.DateCreated, g.PropertyGroup, g.fkClientID
  FROM PropertySubGroup AS s
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 WHERE s.fkPropertyGroupID = @pKey
 ORDER BY s.PropertySubGroup, s.pkPropertySubGroupID;
GO

-- The subgroups of every group of the client @pKey, by group name, then name.
CREATE PROCEDURE Q5_PropertySubGroupsLoadByfkClientID
  @pKey INT = NULL
AS
SELECT s.pkPropertySubGroupID, s.fkPropertyGroupID, s.PropertySubGroup, s.DateChanged,
       s.DateCreated, g.PropertyGroup, g.fkClientID
  FROM PropertySubGroup AS s
  JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 WHERE g.fkClientID = @pKey
 ORDER BY g.PropertyGroup, s.PropertySubGroup, s.pkPropertySubGroupID;
GO

-- The subgroups of the group @PropertyGroupID, only when that group belongs to
-- the client @ClientID.
CREATE PROCEDURE Q5_PropertySubGroupsLoadByfkClientIDfkPropertyGroupID
  @ClientID INT = NULL,
  @PropertyGroupID INT = NULL
AS
SELECT s.pkPropertySubGroupID, s.fkPropertyGroupID, s.PropertySubGroup, s.DateChanged,
       s.DateCreated, g.PropertyGroup, g.fkClientID
  FROM PropertySubGroup AS s
  JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 WHERE g.fkClientID = @ClientID AND g.pkPropertyGroupID = @PropertyGroupID
 ORDER BY s.PropertySubGroup, s.pkPropertySubGroupID;
GO
