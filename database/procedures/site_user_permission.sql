-- A site user's permission links, the permission sets saved for a person or a
-- client company, and the access flags.
--
-- A link is general (no person, no client: what Q5_SiteUserPermissionSave
-- writes) or held for one person or for one client company (what the two
-- permission-set procedures write). The link rows carry the permission's name
-- as Permission.
--
-- Q5_SiteUserPermissionSave inserts a general link when @pkSiteUserPermissionID
-- is 0 and updates the link otherwise, and answers the key, or no row when the
-- key to update does not exist. A @DateCreated that holds no date, or the zero
-- date, stores the current time on insert and keeps the stored date on update.
--
-- The permission-set procedures replace the links that the site user holds for
-- the person (or the client company) by the permissions that @Permissions
-- lists: permission keys as whole numbers separated by commas, blanks around
-- them allowed ("3, 7, 12"); an empty or blank text removes them all. An entry
-- that is no whole number, an empty entry ("3,,7", "3,"), a key of no
-- permission, or a site user, person or client that does not exist fails the
-- call, which then changes nothing.
--
-- The two checked lists answer one row per permission, with the link that the
-- site user holds for the person (or client company) when there is one, and
-- PermissionChecked "checked" for a held permission, else "".
--
-- The access row of a site user has one flag per area of the web site: true
-- when the user holds a permission of the area's name (names compare without
-- regard to case). A site user that does not exist has no access row.

CREATE PROCEDURE Q5_SiteUserPermissionLoad
  @Key INT = NULL
AS
SELECT l.pkSiteUserPermissionID, l.fkSiteUserID, l.fkPermissionID, l.DateCreated, p.Permission
  FROM SiteUserPermission AS l LEFT JOIN Permission AS p ON p.pkPermissionID = l.fkPermissionID
 WHERE l.pkSiteUserPermissionID = @Key;
GO

CREATE PROCEDURE Q5_SiteUserPermissionSave
  @pkSiteUserPermissionID INT = 0,
  @fkSiteUserID INT = 0,
  @fkPermissionID INT = 0,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkSiteUserPermissionID, 0) = 0
BEGIN
  INSERT INTO SiteUserPermission (fkSiteUserID, fkPermissionID, DateCreated)
  VALUES (@fkSiteUserID, @fkPermissionID,
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkSiteUserPermissionID;
END
ELSE
BEGIN
  UPDATE SiteUserPermission
     SET fkSiteUserID = @fkSiteUserID, fkPermissionID = @fkPermissionID,
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated)
   WHERE pkSiteUserPermissionID = @pkSiteUserPermissionID;
  SELECT @pkSiteUserPermissionID AS pkSiteUserPermissionID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_SiteUserPermissionDelete
  @Key INT = NULL
AS
DELETE FROM SiteUserPermission WHERE pkSiteUserPermissionID = @Key;
GO

CREATE PROCEDURE Q5_SiteUserPermissionSavePermissions
  @Permissions VARCHAR(8000) = '',
  @SiteUserID INT = NULL,
  @PersonID INT = NULL
AS
DELETE FROM SiteUserPermission
 WHERE fkSiteUserID = @SiteUserID AND fkPersonID = @PersonID AND fkClientID IS NULL;
WITH RECURSIVE part(entry, rest) AS (
  SELECT NULL, @Permissions || ',' WHERE trim(coalesce(@Permissions, '')) <> ''
  UNION ALL
  SELECT trim(substr(rest, 1, instr(rest, ',') - 1)), substr(rest, instr(rest, ',') + 1)
    FROM part WHERE rest <> '')
INSERT INTO SiteUserPermissionEntry (fkSiteUserID, fkPersonID, fkClientID, Entry)
SELECT @SiteUserID, @PersonID, NULL, entry FROM part WHERE entry IS NOT NULL;
GO

CREATE PROCEDURE Q5_SiteUserPermissionSaveCompanyPermissions
  @Permissions VARCHAR(8000) = '',
  @SiteUserID INT = NULL,
  @fkClientID INT = NULL
AS
DELETE FROM SiteUserPermission
 WHERE fkSiteUserID = @SiteUserID AND fkClientID = @fkClientID AND fkPersonID IS NULL;
WITH RECURSIVE part(entry, rest) AS (
  SELECT NULL, @Permissions || ',' WHERE trim(coalesce(@Permissions, '')) <> ''
  UNION ALL
  SELECT trim(substr(rest, 1, instr(rest, ',') - 1)), substr(rest, instr(rest, ',') + 1)
    FROM part WHERE rest <> '')
INSERT INTO SiteUserPermissionEntry (fkSiteUserID, fkPersonID, fkClientID, Entry)
SELECT @SiteUserID, NULL, @fkClientID, entry FROM part WHERE entry IS NOT NULL;
GO

CREATE PROCEDURE Q5_SiteUserPermissionsLoad
AS
SELECT l.pkSiteUserPermissionID, l.fkSiteUserID, l.fkPermissionID, l.DateCreated, p.Permission
  FROM SiteUserPermission AS l LEFT JOIN Permission AS p ON p.pkPermissionID = l.fkPermissionID
 ORDER BY l.fkSiteUserID, p.Permission, l.pkSiteUserPermissionID;
GO

CREATE PROCEDURE Q5_SiteUserPermissionsLoadByfkSiteUserID
  @pKey INT = NULL
AS
SELECT l.pkSiteUserPermissionID, l.fkSiteUserID, l.fkPermissionID, l.DateCreated, p.Permission
  FROM SiteUserPermission AS l LEFT JOIN Permission AS p ON p.pkPermissionID = l.fkPermissionID
 WHERE l.fkSiteUserID = @pKey
 ORDER BY p.Permission, l.pkSiteUserPermissionID;
GO

CREATE PROCEDURE Q5_SiteUserPermissionsLoadByfkPermissionID
  @pKey INT = NULL
AS
SELECT l.pkSiteUserPermissionID, l.fkSiteUserID, l.fkPermissionID, l.DateCreated, p.Permission
  FROM SiteUserPermission AS l LEFT JOIN Permission AS p ON p.pkPermissionID = l.fkPermissionID
 WHERE l.fkPermissionID = @pKey
 ORDER BY l.fkSiteUserID, l.pkSiteUserPermissionID;
GO

CREATE PROCEDURE Q5_SiteUserPermissionsLoadByfkSiteUserIDfkPersonID
  @pKey INT = NULL,
  @fkPersonID INT = NULL
AS
SELECT coalesce(l.pkSiteUserPermissionID, 0) AS pkSiteUserPermissionID,
       @pKey AS fkSiteUserID, p.pkPermissionID AS fkPermissionID, l.DateCreated, p.Permission,
       CASE WHEN l.pkSiteUserPermissionID IS NULL THEN '' ELSE 'checked' END
         AS PermissionChecked
  FROM Permission AS p
  LEFT JOIN SiteUserPermission AS l
    ON l.fkPermissionID = p.pkPermissionID AND l.fkSiteUserID = @pKey
   AND l.fkPersonID = @fkPersonID AND l.fkClientID IS NULL
 ORDER BY p.Permission, p.pkPermissionID;
GO

CREATE PROCEDURE Q5_SiteUserPermissionsLoadByfkSiteUserIDfkClientID
  @pKey INT = NULL,
  @fkClientID INT = NULL
AS
SELECT coalesce(l.pkSiteUserPermissionID, 0) AS pkSiteUserPermissionID,
       @pKey AS fkSiteUserID, p.pkPermissionID AS fkPermissionID, l.DateCreated, p.Permission,
       CASE WHEN l.pkSiteUserPermissionID IS NULL THEN '' ELSE 'checked' END
         AS PermissionChecked
  FROM Permission AS p
  LEFT JOIN SiteUserPermission AS l
    ON l.fkPermissionID = p.pkPermissionID AND l.fkSiteUserID = @pKey
   AND l.fkClientID = @fkClientID AND l.fkPersonID IS NULL
 ORDER BY p.Permission, p.pkPermissionID;
GO

CREATE PROCEDURE Q5_SiteUserPermissionsAccessLoadByfkSiteUserID
  @pKey INT = NULL
AS
SELECT coalesce(max(p.Permission = 'Tenant'), 0) AS Tenant,
       coalesce(max(p.Permission = 'Plot'), 0) AS Plot,
       coalesce(max(p.Permission = 'Lease'), 0) AS Lease,
       coalesce(max(p.Permission = 'WorkOrder'), 0) AS WorkOrder,
       coalesce(max(p.Permission = 'Invoice'), 0) AS Invoice,
       coalesce(max(p.Permission = 'Vendor'), 0) AS Vendor,
       coalesce(max(p.Permission = 'Property'), 0) AS Property,
       coalesce(max(p.Permission = 'Company'), 0) AS Company,
       coalesce(max(p.Permission = 'SiteUser'), 0) AS SiteUser,
       coalesce(max(p.Permission = 'SitePlanAdmin'), 0) AS SitePlanAdmin,
       coalesce(max(p.Permission = 'MaterialsUsed'), 0) AS MaterialsUsed,
       coalesce(max(p.Permission = 'SymbolMapping'), 0) AS SymbolMapping,
       coalesce(max(p.Permission = 'AddressBook'), 0) AS AddressBook,
       coalesce(max(p.Permission = 'Permission'), 0) AS Permission,
       coalesce(max(p.Permission = 'ClientSitePlan'), 0) AS ClientSitePlan,
       coalesce(max(p.Permission = 'InspectionForm'), 0) AS InspectionForm
  FROM SiteUser AS u
  LEFT JOIN SiteUserPermission AS l ON l.fkSiteUserID = u.pkSiteUserID
  LEFT JOIN Permission AS p ON p.pkPermissionID = l.fkPermissionID
 WHERE u.pkSiteUserID = @pKey
 GROUP BY u.pkSiteUserID;
GO
