-- The site-work tables that vendor.sql and lighting.sql leave out:
-- VendorSitePlanType, the site-plan types a vendor serves; Part, the parts a
-- client's vendors supply (a part without a client is a standard part);
-- VendorPart, one vendor's number, description and price for one part;
-- LightingInspectionItem, one line of a lighting inspection per site item,
-- with one count per kind of fixture. Money holds ten-thousandths.
--
-- KeyListRefusal never holds a row: a procedure that is handed a key or a
-- list of keys as text inserts the name of what it refuses here, and the
-- trigger ends the call with an error, so the savepoint of the call undoes
-- whatever it had written. A list of keys is whole numbers within 32 bits
-- separated by commas, blanks around each allowed.

CREATE TABLE VendorSitePlanType (
  pkVendorSitePlanTypeID INTEGER PRIMARY KEY,
  fkcrSitePlanType VARCHAR(20) COLLATE TSQL NOT NULL DEFAULT '',
  fkVendorID INT NOT NULL DEFAULT 0,
  IsActive BIT NOT NULL DEFAULT 1,
  DateCreated DATETIME NULL
);

CREATE INDEX VendorSitePlanTypeVendor ON VendorSitePlanType (fkVendorID);
CREATE INDEX VendorSitePlanTypeType ON VendorSitePlanType (fkcrSitePlanType);

CREATE TABLE Part (
  pkPartID INTEGER PRIMARY KEY,
  PartDescription TEXT COLLATE TSQL NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateCreated DATETIME NULL,
  fkClientID INT NULL,
  fkcrSitePlanType VARCHAR(20) COLLATE TSQL NULL
);

CREATE INDEX PartClient ON Part (fkClientID);
CREATE INDEX PartSitePlanType ON Part (fkcrSitePlanType);

CREATE TABLE VendorPart (
  pkVendorPartID INTEGER PRIMARY KEY,
  fkVendorID INT NOT NULL DEFAULT 0,
  fkPartID INT NOT NULL DEFAULT 0,
  VendorNumber VARCHAR(50) COLLATE TSQL NULL,
  fkcrSitePlanType VARCHAR(20) COLLATE TSQL NULL,
  VendorDescription TEXT COLLATE TSQL NULL,
  VendorPrice MONEY NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX VendorPartVendor ON VendorPart (fkVendorID);
CREATE INDEX VendorPartPart ON VendorPart (fkPartID);

CREATE TABLE LightingInspectionItem (
  pkLightingInspectionItemID INTEGER PRIMARY KEY,
  fkLightingInspectionID INT NOT NULL DEFAULT 0,
  fkSiteItemID INT NOT NULL DEFAULT 0,
  ParkingLot INT NULL,
  Canopy INT NULL,
  UnderCanopy INT NULL,
  Neon INT NULL,
  Landscape INT NULL,
  Pylon INT NULL,
  EnterExit INT NULL,
  WallPack INT NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX LightingInspectionItemInspection ON LightingInspectionItem (fkLightingInspectionID);

CREATE TABLE KeyListRefusal (
  reason VARCHAR(20) NOT NULL
);

CREATE TRIGGER KeyListRefused BEFORE INSERT ON KeyListRefusal
WHEN NEW.reason = 'keys'
BEGIN
  SELECT RAISE(ABORT, 'A key must be a whole number within 32 bits, and a list of keys such numbers separated by commas.');
END;

CREATE TRIGGER KeyListRecordMissing BEFORE INSERT ON KeyListRefusal
WHEN NEW.reason <> 'keys'
BEGIN
  SELECT RAISE(ABORT, 'A record that the keys name does not exist.');
END;
