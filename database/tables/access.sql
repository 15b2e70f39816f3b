-- Site access: Permission, the named rights that the web site grants;
-- SiteUserPermission, one site user's link to one permission, either general
-- (no person, no client) or held for one person or for one client company;
-- Navigation, the entries of the web site's menus.
--
-- A link goes when its site user, permission, person or client goes. The
-- access flags of a site user are not stored: the access procedure derives
-- each from whether the user holds a permission of the area's name.
CREATE TABLE Permission (
  pkPermissionID INTEGER PRIMARY KEY,
  Permission VARCHAR(100) COLLATE TSQL NOT NULL DEFAULT '',
  DateCreated DATETIME NULL
);

CREATE INDEX PermissionName ON Permission (Permission);

CREATE TABLE SiteUserPermission (
  pkSiteUserPermissionID INTEGER PRIMARY KEY,
  fkSiteUserID INT NOT NULL REFERENCES SiteUser (pkSiteUserID) ON DELETE CASCADE,
  fkPermissionID INT NOT NULL REFERENCES Permission (pkPermissionID) ON DELETE CASCADE,
  fkPersonID INT NULL REFERENCES Person (pkPersonID) ON DELETE CASCADE,
  fkClientID INT NULL REFERENCES Client (pkClientID) ON DELETE CASCADE,
  DateCreated DATETIME NULL
);

CREATE INDEX SiteUserPermissionSiteUser ON SiteUserPermission (fkSiteUserID);
CREATE INDEX SiteUserPermissionPermission ON SiteUserPermission (fkPermissionID);
CREATE INDEX SiteUserPermissionPerson ON SiteUserPermission (fkPersonID);
CREATE INDEX SiteUserPermissionClient ON SiteUserPermission (fkClientID);

-- The entries of a permissions text as the two permission-set procedures add
-- them: an entry is a permission key written as a whole number. Anything else
-- fails the insert, and so the whole call, which then changes nothing. An
-- entry that the scope holds already is not added twice.
CREATE VIEW SiteUserPermissionEntry AS
SELECT fkSiteUserID, fkPersonID, fkClientID, CAST(fkPermissionID AS TEXT) AS Entry
  FROM SiteUserPermission;

CREATE TRIGGER SiteUserPermissionEntryAdd INSTEAD OF INSERT ON SiteUserPermissionEntry
BEGIN
  SELECT RAISE(ABORT, 'a permissions text lists permission keys, whole numbers separated by commas')
   WHERE NEW.Entry GLOB '*[^0-9]*' OR length(NEW.Entry) NOT BETWEEN 1 AND 10
      OR CAST(NEW.Entry AS INTEGER) > 2147483647;
  SELECT RAISE(ABORT, 'a permissions text names a permission that does not exist')
   WHERE NOT EXISTS (SELECT 1 FROM Permission
                      WHERE pkPermissionID = CAST(NEW.Entry AS INTEGER));
  INSERT INTO SiteUserPermission (fkSiteUserID, fkPermissionID, fkPersonID, fkClientID,
                                  DateCreated)
  SELECT NEW.fkSiteUserID, CAST(NEW.Entry AS INTEGER), NEW.fkPersonID, NEW.fkClientID,
         datetime('now', 'localtime')
   WHERE NOT EXISTS (SELECT 1 FROM SiteUserPermission
                      WHERE fkSiteUserID = NEW.fkSiteUserID
                        AND fkPermissionID = CAST(NEW.Entry AS INTEGER)
                        AND fkPersonID IS NEW.fkPersonID AND fkClientID IS NEW.fkClientID);
END;

-- One menu entry. nav names the page whose menu shows the entry ("Home",
-- "Client", "Tenant", "Property", ...); the other columns are what the page
-- draws. The context columns (site plan, type code, group, subgroup,
-- property) are filled in by the menu procedures for the record a page shows.
CREATE TABLE Navigation (
  pknavigationid INTEGER PRIMARY KEY,
  nav VARCHAR(50) COLLATE TSQL NULL,
  navdesc VARCHAR(100) COLLATE TSQL NULL,
  navsort INT NULL,
  page VARCHAR(200) COLLATE TSQL NULL,
  class VARCHAR(50) COLLATE TSQL NULL,
  color VARCHAR(20) COLLATE TSQL NULL,
  pksiteplanid INT NULL,
  crtype VARCHAR(20) COLLATE TSQL NULL,
  crtypedesc VARCHAR(100) COLLATE TSQL NULL,
  pkpropertygroupid INT NULL,
  propertygroup VARCHAR(100) COLLATE TSQL NULL,
  pkpropertysubgroupid INT NULL,
  propertysubgroup VARCHAR(100) COLLATE TSQL NULL,
  pkpropertyid INT NULL,
  property VARCHAR(100) COLLATE TSQL NULL
);

CREATE INDEX NavigationNav ON Navigation (nav, navsort);
