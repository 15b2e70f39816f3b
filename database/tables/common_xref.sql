-- CommonXref: the code table, the system's one list of coded values. Each entry
-- belongs to a code group and carries the code that other records store (the
-- text itself, not this key), the text the code stands for, a sort number and
-- two flags: Active, and IsSystem for the entries the system itself relies on.
CREATE TABLE CommonXref (
  pkCommonXrefID INTEGER PRIMARY KEY,
  CodeGroup VARCHAR(50) COLLATE TSQL NOT NULL DEFAULT '',
  Code VARCHAR(20) COLLATE TSQL NOT NULL DEFAULT '',
  Decode VARCHAR(200) COLLATE TSQL NOT NULL DEFAULT '',
  Sort INT NOT NULL DEFAULT 0,
  Active BIT NOT NULL DEFAULT 1,
  IsSystem BIT NOT NULL DEFAULT 0
);

CREATE INDEX CommonXrefGroup ON CommonXref (CodeGroup, Sort);

-- Code the system relies on (statuses such as "Closed" and "Invoiced") must not
-- vanish under it: deleting a system entry fails, and the delete reports it.
CREATE TRIGGER CommonXrefKeepSystem BEFORE DELETE ON CommonXref
WHEN OLD.IsSystem <> 0
BEGIN
  SELECT RAISE(ABORT, 'a system entry of the code table cannot be deleted');
END;
