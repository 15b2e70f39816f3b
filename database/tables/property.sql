-- Property: one site of a client company; PropertyGroup and PropertySubGroup:
-- the client's own grouping of its properties. A property names its group and
-- subgroup by key (null when it has none); the names that the load procedures
-- hand out beside a property are joined from these two tables.
CREATE TABLE Property (
  pkPropertyID INTEGER PRIMARY KEY,
  fkClientID INT NOT NULL DEFAULT 0,
  fkPropertyGroupID INT NULL,
  fkPropertySubGroupID INT NULL,
  Property VARCHAR(100) COLLATE TSQL NOT NULL DEFAULT '',
  Address1 VARCHAR(100) COLLATE TSQL NULL,
  Address2 VARCHAR(100) COLLATE TSQL NULL,
  City VARCHAR(50) COLLATE TSQL NULL,
  State VARCHAR(50) COLLATE TSQL NULL,
  PostalCode VARCHAR(20) COLLATE TSQL NULL,
  Country VARCHAR(50) COLLATE TSQL NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateActiveChanged DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX PropertyClient ON Property (fkClientID);
CREATE INDEX PropertyGroupOf ON Property (fkPropertyGroupID);
CREATE INDEX PropertySubGroupOf ON Property (fkPropertySubGroupID);

CREATE TABLE PropertyGroup (
  pkPropertyGroupID INTEGER PRIMARY KEY,
  fkClientID INT NOT NULL DEFAULT 0,
  PropertyGroup VARCHAR(100) COLLATE TSQL NOT NULL DEFAULT '',
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX PropertyGroupClient ON PropertyGroup (fkClientID);

CREATE TABLE PropertySubGroup (
  pkPropertySubGroupID INTEGER PRIMARY KEY,
  fkPropertyGroupID INT NOT NULL DEFAULT 0,
  PropertySubGroup VARCHAR(100) COLLATE TSQL NOT NULL DEFAULT '',
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX PropertySubGroupGroup ON PropertySubGroup (fkPropertyGroupID);
