-- Person: the people of a client company (its employees and the contacts of
-- its vendors and tenants); SiteUser: the logins of the web site, each of one
-- person and, for a client's login, of one client.
--
-- A login's password is kept only as a salted slow hash (PasswordHash); the
-- save procedure hashes what it is given and no procedure hands the hash or a
-- password back.
CREATE TABLE Person (
  pkPersonID INTEGER PRIMARY KEY,
  fkVendorID INT NULL,
  fkClientID INT NULL,
  fkTenantID INT NULL,
  FirstName VARCHAR(50) COLLATE TSQL NOT NULL DEFAULT '',
  MiddleName VARCHAR(50) COLLATE TSQL NULL,
  LastName VARCHAR(50) COLLATE TSQL NOT NULL DEFAULT '',
  Address1 VARCHAR(100) COLLATE TSQL NULL,
  Address2 VARCHAR(100) COLLATE TSQL NULL,
  City VARCHAR(50) COLLATE TSQL NULL,
  State VARCHAR(50) COLLATE TSQL NULL,
  PostalCode VARCHAR(20) COLLATE TSQL NULL,
  Country VARCHAR(50) COLLATE TSQL NULL,
  Email VARCHAR(100) COLLATE TSQL NULL,
  Fax VARCHAR(30) COLLATE TSQL NULL,
  Phone VARCHAR(30) COLLATE TSQL NULL,
  PhoneExt VARCHAR(10) COLLATE TSQL NULL,
  Gender VARCHAR(10) COLLATE TSQL NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateActiveChanged DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX PersonClient ON Person (fkClientID);
CREATE INDEX PersonLastName ON Person (LastName);

CREATE TABLE SiteUser (
  pkSiteUserID INTEGER PRIMARY KEY,
  fkPersonID INT NOT NULL DEFAULT 0,
  fkClientID INT NULL,
  Login VARCHAR(50) COLLATE TSQL NOT NULL DEFAULT '',
  PasswordHash VARCHAR(200) NULL,
  DateCreated DATETIME NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateActiveChanged DATETIME NULL
);

CREATE INDEX SiteUserPerson ON SiteUser (fkPersonID);
CREATE INDEX SiteUserClient ON SiteUser (fkClientID);
CREATE INDEX SiteUserLogin ON SiteUser (Login);

-- A login names one site user: compared as the server compares text (the
-- column's TSQL collation: "Ann" and "ann " are one login), so that a visitor
-- can never be taken for another who chose the same name. A site user saved
-- without a login yet (the empty text) stands aside. The triggers say so in
-- words before the index would refuse it; the plain index above serves the
-- lookups by login, which the partial one cannot.
CREATE UNIQUE INDEX SiteUserLoginUnique ON SiteUser (Login) WHERE Login <> '';

CREATE TRIGGER SiteUserLoginUniqueOnInsert BEFORE INSERT ON SiteUser
WHEN NEW.Login <> '' AND EXISTS (SELECT 1 FROM SiteUser WHERE Login = NEW.Login)
BEGIN
  SELECT RAISE(ABORT, 'Another site user has this login already: a login must be unique.');
END;

CREATE TRIGGER SiteUserLoginUniqueOnUpdate BEFORE UPDATE OF Login ON SiteUser
WHEN NEW.Login <> '' AND EXISTS (SELECT 1 FROM SiteUser
                                  WHERE Login = NEW.Login AND pkSiteUserID <> NEW.pkSiteUserID)
BEGIN
  SELECT RAISE(ABORT, 'Another site user has this login already: a login must be unique.');
END;
