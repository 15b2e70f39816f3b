-- The named permissions of the web site.
--
-- Q5_PermissionSave inserts when @pkPermissionID is 0 and updates otherwise,
-- and answers the key, or no row when the key to update does not exist. A
-- @DateCreated that holds no date, or the zero date of a permission never
-- given one (30 December 1899), stores the current time on insert and keeps
-- the stored date on update. Deleting a permission deletes its links.

CREATE PROCEDURE Q5_PermissionLoad
  @Key INT = NULL
AS
SELECT pkPermissionID, Permission, DateCreated FROM Permission WHERE pkPermissionID = @Key;
GO

CREATE PROCEDURE Q5_PermissionSave
  @pkPermissionID INT = 0,
  @Permission VARCHAR(100) = '',
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkPermissionID, 0) = 0
BEGIN
  INSERT INTO Permission (Permission, DateCreated)
  VALUES (coalesce(@Permission, ''),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkPermissionID;
END
ELSE
BEGIN
  UPDATE Permission
     SET Permission = coalesce(@Permission, ''),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated)
   WHERE pkPermissionID = @pkPermissionID;
  SELECT @pkPermissionID AS pkPermissionID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PermissionDelete
  @Key INT = NULL
AS
DELETE FROM Permission WHERE pkPermissionID = @Key;
GO

CREATE PROCEDURE Q5_PermissionsLoad
AS
SELECT pkPermissionID, Permission, DateCreated FROM Permission ORDER BY Permission, pkPermissionID;
GO
