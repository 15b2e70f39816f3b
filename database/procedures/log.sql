-- The logs: records that tie a site plan to a log link.
--
-- Zv_LogSave inserts when @pkLogID is 0 and updates otherwise, and answers the
-- key (no row when the key to update does not exist). A date that holds no
-- day after 30 December 1899 (a new log's zero date) stores the current time
-- on insert and keeps the stored date on update.

CREATE PROCEDURE Zv_LogLoad
  @Key INT = NULL
AS
SELECT pkLogID, fkSitePlanID, fkLogLinkID, DateCreated FROM Log WHERE pkLogID = @Key;
GO

CREATE PROCEDURE Zv_LogSave
  @pkLogID INT = 0,
  @fkSitePlanID INT = 0,
  @fkLogLinkID INT = 0,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkLogID, 0) = 0
BEGIN
  INSERT INTO Log (fkSitePlanID, fkLogLinkID, DateCreated)
  VALUES (coalesce(@fkSitePlanID, 0), coalesce(@fkLogLinkID, 0),
          CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00' THEN datetime(@DateCreated)
               ELSE datetime('now', 'localtime') END);
  SELECT last_insert_rowid() AS pkLogID;
END
ELSE
BEGIN
  UPDATE Log
     SET fkSitePlanID = coalesce(@fkSitePlanID, 0), fkLogLinkID = coalesce(@fkLogLinkID, 0),
         DateCreated = CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00'
                            THEN datetime(@DateCreated) ELSE DateCreated END
   WHERE pkLogID = @pkLogID;
  SELECT @pkLogID AS pkLogID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Zv_LogDelete
  @Key INT = NULL
AS
DELETE FROM Log WHERE pkLogID = @Key;
GO

CREATE PROCEDURE Zv_LogsLoad
AS
SELECT pkLogID, fkSitePlanID, fkLogLinkID, DateCreated FROM Log ORDER BY pkLogID;
GO

CREATE PROCEDURE Zv_LogsLoadByfkSitePlanID
  @pKey INT = NULL
AS
SELECT pkLogID, fkSitePlanID, fkLogLinkID, DateCreated
  FROM Log
 WHERE fkSitePlanID = @pKey
 ORDER BY pkLogID;
GO

CREATE PROCEDURE Zv_LogsLoadByfkLogLinkID
  @pKey INT = NULL
AS
SELECT pkLogID, fkSitePlanID, fkLogLinkID, DateCreated
  FROM Log
 WHERE fkLogLinkID = @pKey
 ORDER BY pkLogID;
GO
