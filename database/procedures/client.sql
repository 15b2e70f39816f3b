-- The client record and the client lists.
--
-- Q5_ClientSave inserts when @pkClientID is 0 and updates otherwise, and answers
-- the key, or no row when the key to update does not exist. A date parameter
-- that holds no date (a new client sends the text "False") stores the current
-- time on insert and keeps the stored date on update. The logo is kept when
-- @CompanyLogo is not sent: the client object sends it only after the caller
-- set it, and SaveLogo saves it on its own.

CREATE PROCEDURE Q5_ClientLoad
  @Key INT = NULL
AS
SELECT pkClientID, fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName,
       Address1, Address2, City, State, PostalCode, Country,
       BillingAddress1, BillingAddress2, BillingCity, BillingState, BillingPostalCode,
       BillingCountry, Phone, PhoneExt, Fax, Email, InvoiceEmail, Website, IsActive,
       CompanyLogo, DateActiveChanged, DateChanged, DateCreated
  FROM Client
 WHERE pkClientID = @Key;
GO

CREATE PROCEDURE Q5_ClientSave
  @pkClientID INT = 0,
  @Name VARCHAR(255) = '',
  @fkNoteID INT = NULL,
  @fkPersonID INT = NULL,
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
  @Fax VARCHAR(30) = NULL,
  @Email VARCHAR(100) = NULL,
  @InvoiceEmail VARCHAR(100) = NULL,
  @Website VARCHAR(200) = NULL,
  @ContactFirstName VARCHAR(50) = NULL,
  @ContactLastName VARCHAR(50) = NULL,
  @CompanyLogo VARCHAR(MAX) = NULL,
  @IsActive BIT = 0,
  @DateActiveChanged DATETIME = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkClientID, 0) = 0
BEGIN
  INSERT INTO Client (fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName,
         Address1, Address2, City, State, PostalCode, Country,
         BillingAddress1, BillingAddress2, BillingCity, BillingState, BillingPostalCode,
         BillingCountry, Phone, PhoneExt, Fax, Email, InvoiceEmail, Website, IsActive,
         CompanyLogo, DateActiveChanged, DateChanged, DateCreated)
  VALUES (@fkNoteID, @fkPersonID, coalesce(@Name, ''), @ContactFirstName, @ContactLastName,
          @Address1, @Address2, @City, @State, @PostalCode, @Country,
          @BillingAddress1, @BillingAddress2, @BillingCity, @BillingState, @BillingPostalCode,
          @BillingCountry, @Phone, @PhoneExt, @Fax, @Email, @InvoiceEmail, @Website,
          coalesce(@IsActive, 0), @CompanyLogo,
          coalesce(datetime(@DateActiveChanged), datetime('now', 'localtime')),
          coalesce(datetime(@DateChanged), datetime('now', 'localtime')),
          coalesce(datetime(@DateCreated), datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkClientID;
END
ELSE
BEGIN
  UPDATE Client
     SET fkNoteID = @fkNoteID, fkPersonID = @fkPersonID, Name = coalesce(@Name, ''),
         ContactFirstName = @ContactFirstName, ContactLastName = @ContactLastName,
         Address1 = @Address1, Address2 = @Address2, City = @City, State = @State,
         PostalCode = @PostalCode, Country = @Country,
         BillingAddress1 = @BillingAddress1, BillingAddress2 = @BillingAddress2,
         BillingCity = @BillingCity, BillingState = @BillingState,
         BillingPostalCode = @BillingPostalCode, BillingCountry = @BillingCountry,
         Phone = @Phone, PhoneExt = @PhoneExt, Fax = @Fax, Email = @Email,
         InvoiceEmail = @InvoiceEmail, Website = @Website, IsActive = coalesce(@IsActive, 0),
         CompanyLogo = coalesce(@CompanyLogo, CompanyLogo),
         DateActiveChanged = coalesce(datetime(@DateActiveChanged), DateActiveChanged),
         DateChanged = coalesce(datetime(@DateChanged), DateChanged),
         DateCreated = coalesce(datetime(@DateCreated), DateCreated)
   WHERE pkClientID = @pkClientID;
  SELECT @pkClientID AS pkClientID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_ClientDelete
  @Key INT = NULL
AS
DELETE FROM Client WHERE pkClientID = @Key;
GO

CREATE PROCEDURE Q5_ClientSaveLogo
  @ClientID INT = NULL,
  @CompanyLogo VARCHAR(MAX) = NULL
AS
UPDATE Client SET CompanyLogo = @CompanyLogo WHERE pkClientID = @ClientID;
SELECT pkClientID FROM Client WHERE pkClientID = @ClientID;
GO

CREATE PROCEDURE Q5_ClientsLoad
AS
SELECT pkClientID, fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName,
       Address1, Address2, City, State, PostalCode, Country,
       BillingAddress1, BillingAddress2, BillingCity, BillingState, BillingPostalCode,
       BillingCountry, Phone, PhoneExt, Fax, Email, InvoiceEmail, Website, IsActive,
       CompanyLogo, DateActiveChanged, DateChanged, DateCreated
  FROM Client
 ORDER BY Name, pkClientID;
GO

-- The clients whose names begin with @Client (case-insensitive; the caller's
-- wildcards keep their meaning).
CREATE PROCEDURE Q5_ClientsLoadByName
  @Client VARCHAR(255) = ''
AS
SELECT pkClientID, fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName,
       Address1, Address2, City, State, PostalCode, Country,
       BillingAddress1, BillingAddress2, BillingCity, BillingState, BillingPostalCode,
       BillingCountry, Phone, PhoneExt, Fax, Email, InvoiceEmail, Website, IsActive,
       CompanyLogo, DateActiveChanged, DateChanged, DateCreated
  FROM Client
 WHERE Name LIKE coalesce(@Client, '') || '%'
 ORDER BY Name, pkClientID;
GO
