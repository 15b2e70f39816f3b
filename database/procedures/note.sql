-- The notes: single notes and the lists of notes, newest first.
--
-- Q5_NoteSave inserts when @pkNoteID is 0 and updates otherwise, and answers
-- the key, or no row when the key to update does not exist. A note parameter
-- that the object does not send (its NullFlag is set) stores null, except
-- @DateChanged: a date parameter that holds no date (the "False" of a new note,
-- "12:00:00 AM", or nothing sent) stores the current time on insert and keeps
-- the stored date on update.

CREATE PROCEDURE Q5_NoteLoad
  @Key INT = NULL
AS
SELECT pkNoteID, fkSiteUserID, Note, crType, DateChanged, DateCreated, fkClientID
  FROM Note
 WHERE pkNoteID = @Key;
GO

CREATE PROCEDURE Q5_NoteSave
  @pkNoteID INT = 0,
  @fkSiteUserID INT = 0,
  @Note VARCHAR(MAX) = NULL,
  @crType VARCHAR(20) = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL,
  @fkClientID INT = 0
AS
IF coalesce(@pkNoteID, 0) = 0
BEGIN
  INSERT INTO Note (fkClientID, fkSiteUserID, Note, crType, DateChanged, DateCreated)
  VALUES (coalesce(@fkClientID, 0), coalesce(@fkSiteUserID, 0), @Note, @crType,
          CASE WHEN coalesce(datetime(@DateChanged), '1899-12-30 00:00:00') = '1899-12-30 00:00:00'
               THEN datetime('now', 'localtime') ELSE datetime(@DateChanged) END,
          CASE WHEN coalesce(datetime(@DateCreated), '1899-12-30 00:00:00') = '1899-12-30 00:00:00'
               THEN datetime('now', 'localtime') ELSE datetime(@DateCreated) END);
  SELECT last_insert_rowid() AS pkNoteID;
END
ELSE
BEGIN
  UPDATE Note
     SET fkClientID = coalesce(@fkClientID, 0), fkSiteUserID = coalesce(@fkSiteUserID, 0),
         Note = @Note, crType = @crType,
         DateChanged = CASE WHEN coalesce(datetime(@DateChanged), '1899-12-30 00:00:00')
                                 = '1899-12-30 00:00:00'
                            THEN DateChanged ELSE datetime(@DateChanged) END,
         DateCreated = CASE WHEN coalesce(datetime(@DateCreated), '1899-12-30 00:00:00')
                                 = '1899-12-30 00:00:00'
                            THEN DateCreated ELSE datetime(@DateCreated) END
   WHERE pkNoteID = @pkNoteID;
  SELECT @pkNoteID AS pkNoteID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_NoteDelete
  @Key INT = NULL
AS
DELETE FROM Note WHERE pkNoteID = @Key;
GO

CREATE PROCEDURE Q5_NotesLoad
AS
SELECT pkNoteID, fkSiteUserID, Note, crType, DateChanged, DateCreated, fkClientID
  FROM Note
 ORDER BY DateCreated DESC, pkNoteID DESC;
GO

-- The notes of the site user @pKey.
CREATE PROCEDURE Q5_NotesLoadByfkSiteUserID
  @pKey INT = NULL
AS
SELECT pkNoteID, fkSiteUserID, Note, crType, DateChanged, DateCreated, fkClientID
  FROM Note
 WHERE fkSiteUserID = @pKey
 ORDER BY DateCreated DESC, pkNoteID DESC;
GO
