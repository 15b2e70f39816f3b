-- The code table: single entries and the lists of entries.
--
-- Q5_CommonXrefSave inserts when @pkCommonXrefID is 0 and updates otherwise,
-- and answers the key, or no row when the key to update does not exist.
-- Q5_CommonXrefDelete fails for an entry marked IsSystem (the table refuses it).
-- Both lists hand out inactive entries too: Active is the caller's to read.

CREATE PROCEDURE Q5_CommonXrefLoad
  @Key INT = NULL
AS
SELECT pkCommonXrefID, CodeGroup, Code, Decode, Sort, Active, IsSystem
  FROM CommonXref
 WHERE pkCommonXrefID = @Key;
GO

CREATE PROCEDURE Q5_CommonXrefSave
  @pkCommonXrefID INT = 0,
  @CodeGroup VARCHAR(50) = '',
  @Code VARCHAR(20) = '',
  @Decode VARCHAR(200) = '',
  @Sort INT = 0,
  @Active BIT = 0,
  @IsSystem BIT = 0
AS
IF coalesce(@pkCommonXrefID, 0) = 0
BEGIN
  INSERT INTO CommonXref (CodeGroup, Code, Decode, Sort, Active, IsSystem)
  VALUES (coalesce(@CodeGroup, ''), coalesce(@Code, ''), coalesce(@Decode, ''),
          coalesce(@Sort, 0), coalesce(@Active, 0), coalesce(@IsSystem, 0));
  SELECT last_insert_rowid() AS pkCommonXrefID;
END
ELSE
BEGIN
  UPDATE CommonXref
     SET CodeGroup = coalesce(@CodeGroup, ''), Code = coalesce(@Code, ''),
         Decode = coalesce(@Decode, ''), Sort = coalesce(@Sort, 0),
         Active = coalesce(@Active, 0), IsSystem = coalesce(@IsSystem, 0)
   WHERE pkCommonXrefID = @pkCommonXrefID;
  SELECT @pkCommonXrefID AS pkCommonXrefID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_CommonXrefDelete
  @Key INT = NULL
AS
DELETE FROM CommonXref WHERE pkCommonXrefID = @Key;
GO

CREATE PROCEDURE Q5_CommonXrefsLoad
AS
SELECT pkCommonXrefID, CodeGroup, Code, Decode, Sort, Active, IsSystem
  FROM CommonXref
 ORDER BY CodeGroup, Sort, Decode, pkCommonXrefID;
GO

-- The entries of the code group @CodeGroup in their sort order; an empty
-- value matches no group.
CREATE PROCEDURE Q5_CommonXrefsLoadByCodeGroup
  @CodeGroup VARCHAR(50) = NULL
AS
SELECT pkCommonXrefID, CodeGroup, Code, Decode, Sort, Active, IsSystem
  FROM CommonXref
 WHERE CodeGroup = @CodeGroup
 ORDER BY Sort, Decode, pkCommonXrefID;
GO
