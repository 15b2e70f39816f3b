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
