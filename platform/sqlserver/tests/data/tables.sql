-- Tables of the provider tests: one of every declared type.
CREATE TABLE Item (
  pkItemID INTEGER PRIMARY KEY,
  Name VARCHAR(50) COLLATE TSQL NOT NULL UNIQUE,
  Qty INT,
  Small SMALLINT,
  Price MONEY,
  Active BIT,
  Created DATETIME,
  Note VARCHAR(200) COLLATE TSQL
);

CREATE TABLE Log (
  pkLogID INTEGER PRIMARY KEY,
  Msg VARCHAR(50) COLLATE TSQL
);

-- A parent and a child whose reference is checked only at COMMIT: a child
-- without its parent makes the commit fail, which the provider tests use as
-- the failing commit of an activity.
CREATE TABLE Parent (
  pkParentID INTEGER PRIMARY KEY
);

CREATE TABLE Child (
  pkChildID INTEGER PRIMARY KEY,
  fkParentID INT NOT NULL REFERENCES Parent (pkParentID) DEFERRABLE INITIALLY DEFERRED
);
