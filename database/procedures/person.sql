-- The person record and the list of all persons.
--
-- Q5_PersonSave inserts when @pkPersonID is 0 and updates otherwise, and
-- answers the key, or no row when the key to update does not exist. A flagged
-- column that the object does not send (its NullFlag is set) stores null. The
-- save stamps DateChanged, and DateCreated on insert; DateActiveChanged takes
-- the date sent, else the current time when the record is new or its active
-- state changes, else it keeps the stored date.

CREATE PROCEDURE Q5_PersonLoad
  @Key INT = NULL
AS
SELECT pkPersonID, fkVendorID, fkClientID, fkTenantID, FirstName, MiddleName, LastName,
       Address1, Address2, City, State, PostalCode, Country, Email, Fax, Phone, PhoneExt,
       Gender, IsActive, DateActiveChanged, DateChanged, DateCreated
  FROM Person
 WHERE pkPersonID = @Key;
GO

CREATE PROCEDURE Q5_PersonSave
  @pkPersonID INT = 0,
  @fkVendorID INT = NULL,
  @fkClientID INT = NULL,
  @fkTenantID INT = NULL,
  @FirstName VARCHAR(50) = '',
  @MiddleName VARCHAR(50) = NULL,
  @LastName VARCHAR(50) = '',
  @Address1 VARCHAR(100) = NULL,
  @Address2 VARCHAR(100) = NULL,
  @City VARCHAR(50) = NULL,
  @State VARCHAR(50) = NULL,
  @PostalCode VARCHAR(20) = NULL,
  @Country VARCHAR(50) = NULL,
  @Email VARCHAR(100) = NULL,
  @Fax VARCHAR(30) = NULL,
  @Phone VARCHAR(30) = NULL,
  @PhoneExt VARCHAR(10) = NULL,
  @Gender VARCHAR(10) = NULL,
  @IsActive BIT = 0,
  @DateActiveChanged DATETIME = NULL
AS
IF coalesce(@pkPersonID, 0) = 0
BEGIN
  INSERT INTO Person (fkVendorID, fkClientID, fkTenantID, FirstName, MiddleName, LastName,
         Address1, Address2, City, State, PostalCode, Country, Email, Fax, Phone, PhoneExt,
         Gender, IsActive, DateActiveChanged, DateChanged, DateCreated)
  VALUES (@fkVendorID, @fkClientID, @fkTenantID, coalesce(@FirstName, ''), @MiddleName,
          coalesce(@LastName, ''), @Address1, @Address2, @City, @State, @PostalCode, @Country,
          @Email, @Fax, @Phone, @PhoneExt, @Gender, coalesce(@IsActive, 0),
          coalesce(datetime(@DateActiveChanged), datetime('now', 'localtime')),
          datetime('now', 'localtime'), datetime('now', 'localtime'));
  SELECT last_insert_rowid() AS pkPersonID;
END
ELSE
BEGIN
  UPDATE Person
     SET fkVendorID = @fkVendorID, fkClientID = @fkClientID, fkTenantID = @fkTenantID,
         FirstName = coalesce(@FirstName, ''), MiddleName = @MiddleName,
         LastName = coalesce(@LastName, ''), Address1 = @Address1, Address2 = @Address2,
         City = @City, State = @State, PostalCode = @PostalCode, Country = @Country,
         Email = @Email, Fax = @Fax, Phone = @Phone, PhoneExt = @PhoneExt, Gender = @Gender,
         DateActiveChanged = coalesce(datetime(@DateActiveChanged),
                                      CASE WHEN IsActive <> coalesce(@IsActive, 0)
                                           THEN datetime('now', 'localtime')
                                           ELSE DateActiveChanged END),
         IsActive = coalesce(@IsActive, 0),
         DateChanged = datetime('now', 'localtime')
   WHERE pkPersonID = @pkPersonID;
  SELECT @pkPersonID AS pkPersonID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PersonDelete
  @Key INT = NULL
AS
DELETE FROM Person WHERE pkPersonID = @Key;
GO

CREATE PROCEDURE Q5_PersonsLoad
AS
SELECT pkPersonID, fkVendorID, fkClientID, fkTenantID, FirstName, MiddleName, LastName,
       Address1, Address2, City, State, PostalCode, Country, Email, Fax, Phone, PhoneExt,
       Gender, IsActive, DateActiveChanged, DateChanged, DateCreated
  FROM Person
 ORDER BY LastName, FirstName, pkPersonID;
GO
