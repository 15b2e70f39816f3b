-- Procedures of the provider tests.

CREATE PROCEDURE Test_ItemSave
  @pkItemID INT = 0,
  @Name VARCHAR(50) = 'unnamed',
  @Qty INT = 7,
  @Small SMALLINT = NULL,
  @Price MONEY = NULL,
  @Active BIT = 0,
  @Created DATETIME = NULL,
  @Note VARCHAR(200) = NULL
AS
INSERT INTO Item (Name, Qty, Small, Price, Active, Created, Note)
  SELECT @Name, @Qty, @Small, @Price, @Active,
         CASE WHEN datetime(@Created) IS NULL THEN NULL ELSE @Created END, @Note
   WHERE @pkItemID = 0;
UPDATE Item SET Name = @Name, Qty = @Qty, Small = @Small, Price = @Price, Active = @Active,
       Created = CASE WHEN datetime(@Created) IS NULL THEN Created ELSE @Created END, Note = @Note
 WHERE pkItemID = @pkItemID AND @pkItemID <> 0;
SELECT CASE WHEN @pkItemID = 0 THEN last_insert_rowid() ELSE @pkItemID END;
GO

CREATE PROCEDURE Test_ItemLoad
  @Key INT = NULL
AS
SELECT pkItemID, Name, Qty, Small, Price, Active, Created, Note FROM Item WHERE pkItemID = @Key;
GO

CREATE PROCEDURE Test_ItemsLoad
AS
SELECT pkItemID, Name, Qty FROM Item ORDER BY pkItemID;
GO

CREATE PROCEDURE Test_ItemsXml
AS
SELECT pkItemID, Name FROM Item ORDER BY pkItemID FOR XML AUTO;
GO

CREATE PROCEDURE Test_ItemDelete @Key INT AS
DELETE FROM Item WHERE pkItemID = @Key;
GO

CREATE PROCEDURE Test_Defaults @A INT = 5, @B VARCHAR(10) = 'it''s', @C INT
AS
SELECT @A AS A, @B AS B, @C AS C;
GO

CREATE PROCEDURE Test_DateProbe
  @When DATETIME
AS
SELECT @When AS Raw, datetime(@When) IS NULL AS NotADate;
GO

-- The first statement with a result answers; the statements after it still run.
CREATE PROCEDURE Test_TwoResults
AS
INSERT INTO Log (Msg) VALUES ('before');
SELECT 1 AS First;
SELECT 2 AS Second;
INSERT INTO Log (Msg) VALUES ('after; with a semicolon');
GO

-- The second insert breaks the unique name: the first must not stay behind.
CREATE PROCEDURE Test_InsertTwice
  @Name VARCHAR(50)
AS
INSERT INTO Item (Name) VALUES (@Name);
INSERT INTO Item (Name) VALUES (@Name);
GO

CREATE PROCEDURE Test_LogWrite
  @Msg VARCHAR(50)
AS
INSERT INTO Log (Msg) VALUES (@Msg);
SELECT last_insert_rowid();
GO

-- A child of a parent that may not exist: inside an activity the missing
-- parent is found only when the activity commits.
CREATE PROCEDURE Test_ChildSave
  @fkParentID INT
AS
INSERT INTO Child (fkParentID) VALUES (@fkParentID);
SELECT last_insert_rowid();
GO

-- Unbounded parameters into bounded columns: the columns' own lengths hold.
CREATE PROCEDURE Test_ItemSaveWide
  @Name VARCHAR(MAX),
  @Note TEXT = NULL
AS
INSERT INTO Item (Name, Note) VALUES (@Name, @Note);
GO

CREATE PROCEDURE Test_ItemRenameWide
  @Key INT,
  @Name VARCHAR(MAX)
AS
UPDATE Item SET Name = @Name WHERE pkItemID = @Key;
GO

-- One statement: all of it or nothing of it without a savepoint of its own.
CREATE PROCEDURE Test_LogWriteOnce
  @Msg VARCHAR(50)
AS
INSERT INTO Log (Msg) VALUES (@Msg);
GO

-- Conditions choose what runs: a branch is a statement, an IF or a block.
CREATE PROCEDURE Test_Branches
  @N INT = NULL
AS
IF @N = 1
  INSERT INTO Log (Msg) VALUES ('one');
ELSE IF @N = 2  -- the condition's line may end in a comment
BEGIN
  INSERT INTO Log (Msg) VALUES ('two');
  INSERT INTO Log (Msg) VALUES ('two again');
END
ELSE
  INSERT INTO Log (Msg) VALUES ('other');
if (SELECT count(*) FROM Log) > 1
  insert into Log (Msg) values ('many');
SELECT group_concat(Msg, '|') AS Seen FROM Log;
GO

-- The second insert of the branch breaks the unique name: the first must not
-- stay behind either.
CREATE PROCEDURE Test_BranchInsertsTwice
  @Name VARCHAR(50)
AS
IF @Name IS NOT NULL
BEGIN
  INSERT INTO Item (Name) VALUES (@Name);
  INSERT INTO Item (Name) VALUES (@Name);
END;
GO

-- One statement whose second row breaks the unique name.
CREATE PROCEDURE Test_InsertTwoRows
  @Name VARCHAR(50)
AS
IF 1 = 1
  INSERT INTO Item (Name) SELECT @Name UNION ALL SELECT @Name;
GO
