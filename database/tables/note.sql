-- Note: a piece of free text of one kind (crType, a code of the code table),
-- kept for a client and a site user. Records that carry a note hold its key in
-- fkNoteID or fk<Topic>NoteID.
CREATE TABLE Note (
  pkNoteID INTEGER PRIMARY KEY,
  fkClientID INT NOT NULL DEFAULT 0,
  fkSiteUserID INT NOT NULL DEFAULT 0,
  Note TEXT COLLATE TSQL NULL,
  crType VARCHAR(20) COLLATE TSQL NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX NoteSiteUser ON Note (fkSiteUserID);
