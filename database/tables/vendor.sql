-- Vendor: the firms that work on a client's sites; LogMaint: the maintenance
-- log, one entry per piece of work a vendor did on a site plan (on one site
-- item, or on the plan as a whole when fkSiteItemID is 0 or null);
-- LogMaintVendorPart: the vendor parts used on an entry. Money columns hold
-- ten-thousandths; crStatus is a status code ("Open", "Closed", "Invoiced").
CREATE TABLE Vendor (
  pkVendorID INTEGER PRIMARY KEY,
  ClientVendorID VARCHAR(50) COLLATE TSQL NULL,
  fkNoteID INT NULL,
  fkClientID INT NOT NULL DEFAULT 0,
  Name VARCHAR(255) COLLATE TSQL NOT NULL DEFAULT '',
  Address1 VARCHAR(100) COLLATE TSQL NULL,
  Address2 VARCHAR(100) COLLATE TSQL NULL,
  City VARCHAR(50) COLLATE TSQL NULL,
  State VARCHAR(50) COLLATE TSQL NULL,
  PostalCode VARCHAR(20) COLLATE TSQL NULL,
  Country VARCHAR(50) COLLATE TSQL NULL,
  BillingAddress1 VARCHAR(100) COLLATE TSQL NULL,
  BillingAddress2 VARCHAR(100) COLLATE TSQL NULL,
  BillingCity VARCHAR(50) COLLATE TSQL NULL,
  BillingState VARCHAR(50) COLLATE TSQL NULL,
  BillingPostalCode VARCHAR(20) COLLATE TSQL NULL,
  BillingCountry VARCHAR(50) COLLATE TSQL NULL,
  Phone VARCHAR(30) COLLATE TSQL NULL,
  PhoneExt VARCHAR(10) COLLATE TSQL NULL,
  CellPhone VARCHAR(30) COLLATE TSQL NULL,
  Fax VARCHAR(30) COLLATE TSQL NULL,
  Email VARCHAR(100) COLLATE TSQL NULL,
  ContactName VARCHAR(100) COLLATE TSQL NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateActiveChanged DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL,
  EmergencyPhone VARCHAR(30) COLLATE TSQL NULL,
  DateInsured VARCHAR(30) COLLATE TSQL NULL
);

CREATE INDEX VendorClient ON Vendor (fkClientID);
CREATE INDEX VendorNote ON Vendor (fkNoteID);

CREATE TABLE LogMaint (
  pkLogMaintID INTEGER PRIMARY KEY,
  fkSiteItemID INT NULL,
  fkVendorID INT NOT NULL DEFAULT 0,
  MaintDescription TEXT COLLATE TSQL NULL,
  MaintDate DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL,
  fkSitePlanID INT NOT NULL DEFAULT 0,
  DateClosed DATETIME NULL,
  DateInvoiced DATETIME NULL,
  GLCode VARCHAR(50) COLLATE TSQL NULL,
  isWarranty BIT NOT NULL DEFAULT 0,
  isPaid BIT NOT NULL DEFAULT 0,
  crStatus VARCHAR(20) COLLATE TSQL NULL DEFAULT 'Open',
  ImageName VARCHAR(200) COLLATE TSQL NULL,
  StampCreated VARCHAR(100) COLLATE TSQL NULL,
  StampModified VARCHAR(100) COLLATE TSQL NULL
);

CREATE INDEX LogMaintSitePlan ON LogMaint (fkSitePlanID);
CREATE INDEX LogMaintVendor ON LogMaint (fkVendorID);
CREATE INDEX LogMaintSiteItem ON LogMaint (fkSiteItemID);

CREATE TABLE LogMaintVendorPart (
  pkLogMaintVendorPartID INTEGER PRIMARY KEY,
  fkVendorPartID INT NOT NULL DEFAULT 0,
  fkLogMaintID INT NOT NULL DEFAULT 0,
  Quantity MONEY NULL,
  Amount MONEY NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX LogMaintVendorPartEntry ON LogMaintVendorPart (fkLogMaintID);
CREATE INDEX LogMaintVendorPartVendorPart ON LogMaintVendorPart (fkVendorPartID);
