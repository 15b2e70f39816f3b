-- Vendors, the site-plan types they serve, and their parts and prices.
--
-- Q5_VendorSave inserts when @pkVendorID is 0 and updates otherwise, and
-- answers the key (no row when the vendor to update does not exist). A
-- nullable column that is not sent is stored as NULL. DateActiveChanged that
-- holds no date (the zero date of a new vendor) becomes the current time on
-- insert and keeps the stored date on update; DateCreated is the time of the
-- insert and DateChanged the time of every save. A non-empty @SitePlanType
-- records that the vendor serves that site-plan type.

CREATE PROCEDURE Q5_VendorLoad
  @Key INT = NULL
AS
SELECT pkVendorID, ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2, City,
       State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
       BillingPostalCode, BillingCountry, Phone, PhoneExt, CellPhone, Fax, Email, ContactName,
       IsActive, DateActiveChanged, DateChanged, DateCreated, EmergencyPhone, DateInsured
  FROM Vendor
 WHERE pkVendorID = @Key;
GO

CREATE PROCEDURE Q5_VendorSave
  @pkVendorID INT = 0,
  @ClientVendorID VARCHAR(50) = NULL,
  @fkNoteID INT = NULL,
  @fkClientID INT = 0,
  @Name VARCHAR(255) = '',
  @Address1 VARCHAR(100) = NULL,
  @Address2 VARCHAR(100) = NULL,
  @City VARCHAR(50) = NULL,
  @State VARCHAR(50) = NULL,
  @PostalCode VARCHAR(20) = NULL,
  @Country VARCHAR(50) = NULL,
  @BillingAddress1 VARCHAR(100) = NULL,
  @BillingAddress2 VARCHAR(100) = NULL,
  @BillingCity VARCHAR(50) = NULL,
  @BillingState VARCHAR(50) = NULL,
  @BillingPostalCode VARCHAR(20) = NULL,
  @BillingCountry VARCHAR(50) = NULL,
  @Phone VARCHAR(30) = NULL,
  @PhoneExt VARCHAR(10) = NULL,
  @CellPhone VARCHAR(30) = NULL,
  @Fax VARCHAR(30) = NULL,
  @Email VARCHAR(100) = NULL,
  @ContactName VARCHAR(100) = NULL,
  @IsActive BIT = 0,
  @DateActiveChanged DATETIME = NULL,
  @SitePlanType VARCHAR(20) = '',
  @EmergencyPhone VARCHAR(30) = NULL,
  @DateInsured VARCHAR(30) = NULL
AS
INSERT INTO Vendor (ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2, City,
       State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
       BillingPostalCode, BillingCountry, Phone, PhoneExt, CellPhone, Fax, Email, ContactName,
       IsActive, DateActiveChanged, DateChanged, DateCreated, EmergencyPhone, DateInsured)
SELECT @ClientVendorID, @fkNoteID, coalesce(@fkClientID, 0), coalesce(@Name, ''), @Address1,
       @Address2, @City, @State, @PostalCode, @Country, @BillingAddress1, @BillingAddress2,
       @BillingCity, @BillingState, @BillingPostalCode, @BillingCountry, @Phone, @PhoneExt,
       @CellPhone, @Fax, @Email, @ContactName, coalesce(@IsActive, 0),
       coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                datetime('now', 'localtime')),
       datetime('now', 'localtime'), datetime('now', 'localtime'), @EmergencyPhone, @DateInsured
 WHERE coalesce(@pkVendorID, 0) = 0;
UPDATE Vendor
   SET ClientVendorID = @ClientVendorID, fkNoteID = @fkNoteID,
       fkClientID = coalesce(@fkClientID, 0), Name = coalesce(@Name, ''), Address1 = @Address1,
       Address2 = @Address2, City = @City, State = @State, PostalCode = @PostalCode,
       Country = @Country, BillingAddress1 = @BillingAddress1,
       BillingAddress2 = @BillingAddress2, BillingCity = @BillingCity,
       BillingState = @BillingState, BillingPostalCode = @BillingPostalCode,
       BillingCountry = @BillingCountry, Phone = @Phone, PhoneExt = @PhoneExt,
       CellPhone = @CellPhone, Fax = @Fax, Email = @Email, ContactName = @ContactName,
       IsActive = coalesce(@IsActive, 0),
       DateActiveChanged = coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                                    DateActiveChanged),
       DateChanged = datetime('now', 'localtime'), EmergencyPhone = @EmergencyPhone,
       DateInsured = @DateInsured
 WHERE pkVendorID = @pkVendorID AND coalesce(@pkVendorID, 0) <> 0;
INSERT INTO VendorSitePlanType (fkcrSitePlanType, fkVendorID, IsActive, DateCreated)
SELECT @SitePlanType, pkVendorID, 1, datetime('now', 'localtime')
  FROM Vendor
 WHERE pkVendorID = CASE WHEN coalesce(@pkVendorID, 0) = 0
                         THEN (SELECT max(pkVendorID) FROM Vendor)
                         ELSE @pkVendorID END
   AND coalesce(@SitePlanType, '') <> ''
   AND NOT EXISTS (SELECT 1 FROM VendorSitePlanType t
                    WHERE t.fkVendorID = Vendor.pkVendorID
                      AND t.fkcrSitePlanType = @SitePlanType);
SELECT pkVendorID
  FROM Vendor
 WHERE pkVendorID = CASE WHEN coalesce(@pkVendorID, 0) = 0
                         THEN (SELECT max(pkVendorID) FROM Vendor)
                         ELSE @pkVendorID END;
GO

-- The vendor's site-plan types and vendor parts go with it; its log entries
-- stay (they record work that was done).
CREATE PROCEDURE Q5_VendorDelete
  @Key INT = NULL
AS
DELETE FROM VendorSitePlanType WHERE fkVendorID = @Key;
DELETE FROM VendorPart WHERE fkVendorID = @Key;
DELETE FROM Vendor WHERE pkVendorID = @Key;
GO

CREATE PROCEDURE Q5_VendorsLoad
AS
SELECT pkVendorID, ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2, City,
       State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
       BillingPostalCode, BillingCountry, Phone, PhoneExt, CellPhone, Fax, Email, ContactName,
       IsActive, DateActiveChanged, DateChanged, DateCreated, EmergencyPhone, DateInsured
  FROM Vendor
 ORDER BY Name, pkVendorID;
GO

CREATE PROCEDURE Q5_VendorsLoadByfkClientID
  @pKey INT = NULL
AS
SELECT pkVendorID, ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2, City,
       State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
       BillingPostalCode, BillingCountry, Phone, PhoneExt, CellPhone, Fax, Email, ContactName,
       IsActive, DateActiveChanged, DateChanged, DateCreated, EmergencyPhone, DateInsured
  FROM Vendor
 WHERE fkClientID = @pKey
 ORDER BY Name, pkVendorID;
GO

CREATE PROCEDURE Q5_VendorsLoadByfkNoteID
  @pKey INT = NULL
AS
SELECT pkVendorID, ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2, City,
       State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
       BillingPostalCode, BillingCountry, Phone, PhoneExt, CellPhone, Fax, Email, ContactName,
       IsActive, DateActiveChanged, DateChanged, DateCreated, EmergencyPhone, DateInsured
  FROM Vendor
 WHERE fkNoteID = @pKey
 ORDER BY Name, pkVendorID;
GO

-- The vendors whose names begin with @Vendor (case-insensitive; the caller's
-- wildcards keep their meaning).
CREATE PROCEDURE Q5_VendorsLoadByVendor
  @Vendor VARCHAR(255) = ''
AS
SELECT pkVendorID, ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2, City,
       State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
       BillingPostalCode, BillingCountry, Phone, PhoneExt, CellPhone, Fax, Email, ContactName,
       IsActive, DateActiveChanged, DateChanged, DateCreated, EmergencyPhone, DateInsured
  FROM Vendor
 WHERE Name LIKE coalesce(@Vendor, '') || '%'
 ORDER BY Name, pkVendorID;
GO

-- The client's vendors that have no row for the site-plan type.
CREATE PROCEDURE Q5_VendorsLoadByfkClientIDNotThisSitePlanType
  @ClientID INT = NULL,
  @SitePlanType VARCHAR(20) = ''
AS
SELECT pkVendorID, ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2, City,
       State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
       BillingPostalCode, BillingCountry, Phone, PhoneExt, CellPhone, Fax, Email, ContactName,
       IsActive, DateActiveChanged, DateChanged, DateCreated, EmergencyPhone, DateInsured
  FROM Vendor
 WHERE fkClientID = @ClientID
   AND NOT EXISTS (SELECT 1 FROM VendorSitePlanType t
                    WHERE t.fkVendorID = Vendor.pkVendorID
                      AND t.fkcrSitePlanType = @SitePlanType)
 ORDER BY Name, pkVendorID;
GO

-- Vendor site-plan types: the vendor's name is joined for display.

CREATE PROCEDURE Q5_VendorSitePlanTypeLoad
  @Key INT = NULL
AS
SELECT t.pkVendorSitePlanTypeID, t.fkcrSitePlanType, t.fkVendorID, t.IsActive, t.DateCreated,
       v.Name AS Vendor
  FROM VendorSitePlanType t
  LEFT JOIN Vendor v ON v.pkVendorID = t.fkVendorID
 WHERE t.pkVendorSitePlanTypeID = @Key;
GO

CREATE PROCEDURE Q5_VendorSitePlanTypeSave
  @pkVendorSitePlanTypeID INT = 0,
  @fkcrSitePlanType VARCHAR(20) = '',
  @fkVendorID INT = 0,
  @IsActive BIT = 0,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkVendorSitePlanTypeID, 0) = 0
BEGIN
  INSERT INTO VendorSitePlanType (fkcrSitePlanType, fkVendorID, IsActive, DateCreated)
  VALUES (coalesce(@fkcrSitePlanType, ''), coalesce(@fkVendorID, 0), coalesce(@IsActive, 0),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkVendorSitePlanTypeID;
END
ELSE
BEGIN
  UPDATE VendorSitePlanType
     SET fkcrSitePlanType = coalesce(@fkcrSitePlanType, ''), fkVendorID = coalesce(@fkVendorID, 0),
         IsActive = coalesce(@IsActive, 0),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated)
   WHERE pkVendorSitePlanTypeID = @pkVendorSitePlanTypeID;
  SELECT @pkVendorSitePlanTypeID AS pkVendorSitePlanTypeID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_VendorSitePlanTypeDelete
  @Key INT = NULL
AS
DELETE FROM VendorSitePlanType WHERE pkVendorSitePlanTypeID = @Key;
GO

CREATE PROCEDURE Q5_VendorSitePlanTypesLoad
AS
SELECT t.pkVendorSitePlanTypeID, t.fkcrSitePlanType, t.fkVendorID, t.IsActive, t.DateCreated,
       v.Name AS Vendor
  FROM VendorSitePlanType t
  LEFT JOIN Vendor v ON v.pkVendorID = t.fkVendorID
 ORDER BY t.fkcrSitePlanType, v.Name, t.pkVendorSitePlanTypeID;
GO

-- The rows of one site-plan type (@pKey, a code) whose vendor works for the
-- client @ClientID.
CREATE PROCEDURE Q5_VendorSitePlanTypesLoadByfkcrSitePlanType
  @pKey VARCHAR(20) = '',
  @ClientID INT = NULL
AS
SELECT t.pkVendorSitePlanTypeID, t.fkcrSitePlanType, t.fkVendorID, t.IsActive, t.DateCreated,
       v.Name AS Vendor
  FROM VendorSitePlanType t
  JOIN Vendor v ON v.pkVendorID = t.fkVendorID
 WHERE t.fkcrSitePlanType = @pKey AND v.fkClientID = @ClientID
 ORDER BY v.Name, t.pkVendorSitePlanTypeID;
GO

CREATE PROCEDURE Q5_VendorSitePlanTypesLoadByfkVendorID
  @pKey INT = NULL
AS
SELECT t.pkVendorSitePlanTypeID, t.fkcrSitePlanType, t.fkVendorID, t.IsActive, t.DateCreated,
       v.Name AS Vendor
  FROM VendorSitePlanType t
  LEFT JOIN Vendor v ON v.pkVendorID = t.fkVendorID
 WHERE t.fkVendorID = @pKey
 ORDER BY t.fkcrSitePlanType, t.pkVendorSitePlanTypeID;
GO

-- Vendor parts: a nullable column that is not sent is stored as NULL; a
-- creation date that holds no date becomes the current time on insert.

CREATE PROCEDURE Q5_VendorPartLoad
  @Key INT = NULL
AS
SELECT pkVendorPartID, fkVendorID, fkPartID, VendorNumber, fkcrSitePlanType,
       VendorDescription, VendorPrice, DateCreated
  FROM VendorPart
 WHERE pkVendorPartID = @Key;
GO

CREATE PROCEDURE Q5_VendorPartSave
  @pkVendorPartID INT = 0,
  @fkVendorID INT = 0,
  @fkPartID INT = 0,
  @VendorNumber VARCHAR(50) = NULL,
  @fkcrSitePlanType VARCHAR(20) = NULL,
  @VendorDescription VARCHAR(MAX) = NULL,
  @VendorPrice MONEY = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkVendorPartID, 0) = 0
BEGIN
  INSERT INTO VendorPart (fkVendorID, fkPartID, VendorNumber, fkcrSitePlanType,
         VendorDescription, VendorPrice, DateCreated)
  VALUES (coalesce(@fkVendorID, 0), coalesce(@fkPartID, 0), @VendorNumber, @fkcrSitePlanType,
          @VendorDescription, @VendorPrice,
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkVendorPartID;
END
ELSE
BEGIN
  UPDATE VendorPart
     SET fkVendorID = coalesce(@fkVendorID, 0), fkPartID = coalesce(@fkPartID, 0),
         VendorNumber = @VendorNumber, fkcrSitePlanType = @fkcrSitePlanType,
         VendorDescription = @VendorDescription, VendorPrice = @VendorPrice,
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated)
   WHERE pkVendorPartID = @pkVendorPartID;
  SELECT @pkVendorPartID AS pkVendorPartID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_VendorPartDelete
  @Key INT = NULL
AS
DELETE FROM VendorPart WHERE pkVendorPartID = @Key;
GO

CREATE PROCEDURE Q5_VendorPartsLoad
AS
SELECT pkVendorPartID, fkVendorID, fkPartID, VendorNumber, fkcrSitePlanType,
       VendorDescription, VendorPrice, DateCreated
  FROM VendorPart
 ORDER BY fkVendorID, fkPartID, pkVendorPartID;
GO

CREATE PROCEDURE Q5_VendorPartsLoadByfkVendorID
  @pKey INT = NULL
AS
SELECT pkVendorPartID, fkVendorID, fkPartID, VendorNumber, fkcrSitePlanType,
       VendorDescription, VendorPrice, DateCreated
  FROM VendorPart
 WHERE fkVendorID = @pKey
 ORDER BY fkPartID, pkVendorPartID;
GO

CREATE PROCEDURE Q5_VendorPartsLoadByfkPartID
  @pKey INT = NULL
AS
SELECT pkVendorPartID, fkVendorID, fkPartID, VendorNumber, fkcrSitePlanType,
       VendorDescription, VendorPrice, DateCreated
  FROM VendorPart
 WHERE fkPartID = @pKey
 ORDER BY fkVendorID, pkVendorPartID;
GO
