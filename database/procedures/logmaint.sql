-- The maintenance log: one entry, the entry lists, the invoice marking, and
-- the vendor parts used on an entry.
--
-- Q5_LogMaintSave inserts when @pkLogMaintID is 0 and updates otherwise, and
-- answers the key (no row when the entry to update does not exist). A nullable
-- column that is not sent is stored as NULL, except the two stamps, which keep
-- what is stored: the entry sends them only after the caller wrote them. A
-- creation date that holds no date (the zero date of a new entry) becomes the
-- current time on insert and keeps the stored date on update; DateChanged is
-- the time of every save.
--
-- The lists answer the newest work first. A general entry is one without a
-- site item (fkSiteItemID 0 or NULL).

CREATE PROCEDURE Q5_LogMaintLoad
  @Key INT = NULL
AS
SELECT m.pkLogMaintID, m.fkSiteItemID, m.fkVendorID, m.MaintDescription, m.MaintDate,
       m.DateChanged, m.DateCreated, v.Name AS Vendor, i.Item AS Item, m.fkSitePlanID,
       m.DateClosed, m.DateInvoiced, m.GLCode, m.isWarranty, m.isPaid, m.crStatus,
       m.ImageName, c.Name AS Client, c.CompanyLogo AS Logo, v.EmergencyPhone,
       v.DateInsured, p.Property, s.crType AS SitePlanType, v.Address1 AS Vaddr1,
       v.Address2 AS Vaddr2, v.City AS Vcity, v.State AS Vstate, v.PostalCode AS Vzip,
       v.Fax AS Vfax, m.StampCreated, m.StampModified
  FROM LogMaint m
  LEFT JOIN Vendor v ON v.pkVendorID = m.fkVendorID
  LEFT JOIN SitePlan s ON s.pkSitePlanID = m.fkSitePlanID
  LEFT JOIN Property p ON p.pkPropertyID = s.fkPropertyID
  LEFT JOIN Client c ON c.pkClientID = p.fkClientID
  LEFT JOIN SiteItem l ON l.pkSiteItemID = m.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = l.fkItemID
 WHERE m.pkLogMaintID = @Key;
GO

CREATE PROCEDURE Q5_LogMaintSave
  @pkLogMaintID INT = 0,
  @fkSiteItemID INT = 0,
  @fkVendorID INT = 0,
  @MaintDescription VARCHAR(MAX) = NULL,
  @MaintDate DATETIME = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL,
  @fkSitePlanID INT = 0,
  @DateClosed DATETIME = NULL,
  @DateInvoiced DATETIME = NULL,
  @GLCode VARCHAR(50) = NULL,
  @isWarranty BIT = 0,
  @isPaid BIT = 0,
  @crStatus VARCHAR(20) = 'Open',
  @ImageName VARCHAR(200) = NULL,
  @StampCreated VARCHAR(100) = NULL,
  @StampModified VARCHAR(100) = NULL
AS
IF coalesce(@pkLogMaintID, 0) = 0
BEGIN
  INSERT INTO LogMaint (fkSiteItemID, fkVendorID, MaintDescription, MaintDate, DateChanged,
         DateCreated, fkSitePlanID, DateClosed, DateInvoiced, GLCode, isWarranty, isPaid,
         crStatus, ImageName, StampCreated, StampModified)
  VALUES (coalesce(@fkSiteItemID, 0), coalesce(@fkVendorID, 0), @MaintDescription,
          datetime(@MaintDate), datetime('now', 'localtime'),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(@fkSitePlanID, 0), datetime(@DateClosed), datetime(@DateInvoiced), @GLCode,
          coalesce(@isWarranty, 0), coalesce(@isPaid, 0), @crStatus, @ImageName,
          @StampCreated, @StampModified);
  SELECT last_insert_rowid() AS pkLogMaintID;
END
ELSE
BEGIN
  UPDATE LogMaint
     SET fkSiteItemID = coalesce(@fkSiteItemID, 0), fkVendorID = coalesce(@fkVendorID, 0),
         MaintDescription = @MaintDescription, MaintDate = datetime(@MaintDate),
         DateChanged = datetime('now', 'localtime'),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                                DateCreated),
         fkSitePlanID = coalesce(@fkSitePlanID, 0), DateClosed = datetime(@DateClosed),
         DateInvoiced = datetime(@DateInvoiced), GLCode = @GLCode,
         isWarranty = coalesce(@isWarranty, 0), isPaid = coalesce(@isPaid, 0),
         crStatus = @crStatus, ImageName = @ImageName,
         StampCreated = coalesce(@StampCreated, StampCreated),
         StampModified = coalesce(@StampModified, StampModified)
   WHERE pkLogMaintID = @pkLogMaintID;
  SELECT @pkLogMaintID AS pkLogMaintID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_LogMaintDelete
  @Key INT = NULL
AS
DELETE FROM LogMaintVendorPart WHERE fkLogMaintID = @Key;
DELETE FROM LogMaint WHERE pkLogMaintID = @Key;
GO

CREATE PROCEDURE Q5_LogMaintClearImage
  @Key INT = NULL
AS
UPDATE LogMaint SET ImageName = NULL WHERE pkLogMaintID = @Key;
GO

-- Answers the key, or no row when there is no such entry.
CREATE PROCEDURE Q5_LogMaintSaveImage
  @LogMaintID INT = NULL,
  @ImageName VARCHAR(200) = NULL
AS
UPDATE LogMaint SET ImageName = @ImageName WHERE pkLogMaintID = @LogMaintID;
SELECT pkLogMaintID FROM LogMaint WHERE pkLogMaintID = @LogMaintID;
GO

CREATE PROCEDURE Q5_LogMaintsLoad
AS
SELECT m.pkLogMaintID, m.fkSiteItemID, m.fkVendorID, m.MaintDescription, m.MaintDate,
       m.DateChanged, m.DateCreated, v.Name AS Vendor, i.Item AS Item, m.fkSitePlanID,
       m.DateClosed, m.DateInvoiced, m.GLCode, m.isWarranty, m.isPaid, m.crStatus,
       m.ImageName, c.Name AS Client, c.CompanyLogo AS Logo, v.EmergencyPhone,
       v.DateInsured, p.Property, s.crType AS SitePlanType, v.Address1 AS Vaddr1,
       v.Address2 AS Vaddr2, v.City AS Vcity, v.State AS Vstate, v.PostalCode AS Vzip,
       v.Fax AS Vfax, m.StampCreated, m.StampModified
  FROM LogMaint m
  LEFT JOIN Vendor v ON v.pkVendorID = m.fkVendorID
  LEFT JOIN SitePlan s ON s.pkSitePlanID = m.fkSitePlanID
  LEFT JOIN Property p ON p.pkPropertyID = s.fkPropertyID
  LEFT JOIN Client c ON c.pkClientID = p.fkClientID
  LEFT JOIN SiteItem l ON l.pkSiteItemID = m.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = l.fkItemID
 ORDER BY m.MaintDate DESC, m.pkLogMaintID DESC;
GO

-- The maintenance history of one site item.
CREATE PROCEDURE Q5_LogMaintsLoadByfkSiteItemID
  @pKey INT = NULL
AS
SELECT m.pkLogMaintID, m.fkSiteItemID, m.fkVendorID, m.MaintDescription, m.MaintDate,
       m.DateChanged, m.DateCreated, v.Name AS Vendor, i.Item AS Item, m.fkSitePlanID,
       m.DateClosed, m.DateInvoiced, m.GLCode, m.isWarranty, m.isPaid, m.crStatus,
       m.ImageName, c.Name AS Client, c.CompanyLogo AS Logo, v.EmergencyPhone,
       v.DateInsured, p.Property, s.crType AS SitePlanType, v.Address1 AS Vaddr1,
       v.Address2 AS Vaddr2, v.City AS Vcity, v.State AS Vstate, v.PostalCode AS Vzip,
       v.Fax AS Vfax, m.StampCreated, m.StampModified
  FROM LogMaint m
  LEFT JOIN Vendor v ON v.pkVendorID = m.fkVendorID
  LEFT JOIN SitePlan s ON s.pkSitePlanID = m.fkSitePlanID
  LEFT JOIN Property p ON p.pkPropertyID = s.fkPropertyID
  LEFT JOIN Client c ON c.pkClientID = p.fkClientID
  LEFT JOIN SiteItem l ON l.pkSiteItemID = m.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = l.fkItemID
 WHERE m.fkSiteItemID = @pKey
 ORDER BY m.MaintDate DESC, m.pkLogMaintID DESC;
GO

-- The general entries of one site plan: work on the plan as a whole.
CREATE PROCEDURE Q5_LogMaintsLoadGeneral
  @pKey INT = NULL
AS
SELECT m.pkLogMaintID, m.fkSiteItemID, m.fkVendorID, m.MaintDescription, m.MaintDate,
       m.DateChanged, m.DateCreated, v.Name AS Vendor, i.Item AS Item, m.fkSitePlanID,
       m.DateClosed, m.DateInvoiced, m.GLCode, m.isWarranty, m.isPaid, m.crStatus,
       m.ImageName, c.Name AS Client, c.CompanyLogo AS Logo, v.EmergencyPhone,
       v.DateInsured, p.Property, s.crType AS SitePlanType, v.Address1 AS Vaddr1,
       v.Address2 AS Vaddr2, v.City AS Vcity, v.State AS Vstate, v.PostalCode AS Vzip,
       v.Fax AS Vfax, m.StampCreated, m.StampModified
  FROM LogMaint m
  LEFT JOIN Vendor v ON v.pkVendorID = m.fkVendorID
  LEFT JOIN SitePlan s ON s.pkSitePlanID = m.fkSitePlanID
  LEFT JOIN Property p ON p.pkPropertyID = s.fkPropertyID
  LEFT JOIN Client c ON c.pkClientID = p.fkClientID
  LEFT JOIN SiteItem l ON l.pkSiteItemID = m.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = l.fkItemID
 WHERE m.fkSitePlanID = @pKey AND coalesce(m.fkSiteItemID, 0) = 0
 ORDER BY m.MaintDate DESC, m.pkLogMaintID DESC;
GO

-- Every entry of one site plan, in the shorter detail row.
CREATE PROCEDURE Q5_LogMaintsLoadByfkSitePlanID
  @pKey INT = NULL
AS
SELECT m.pkLogMaintID, m.fkSiteItemID, m.fkVendorID, m.MaintDescription, m.MaintDate,
       m.DateChanged, m.DateCreated, v.Name AS Vendor, i.Item AS Item, m.fkSitePlanID,
       m.DateClosed, m.DateInvoiced, m.GLCode, m.isWarranty, m.isPaid, m.crStatus,
       m.ImageName, p.Property, s.crType AS SitePlanType, m.StampCreated, m.StampModified
  FROM LogMaint m
  LEFT JOIN Vendor v ON v.pkVendorID = m.fkVendorID
  LEFT JOIN SitePlan s ON s.pkSitePlanID = m.fkSitePlanID
  LEFT JOIN Property p ON p.pkPropertyID = s.fkPropertyID
  LEFT JOIN SiteItem l ON l.pkSiteItemID = m.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = l.fkItemID
 WHERE m.fkSitePlanID = @pKey
 ORDER BY m.MaintDate DESC, m.pkLogMaintID DESC;
GO

-- The entries of every site plan of the same property and type as the given
-- one (the pages of one plan), in the shorter detail row.
CREATE PROCEDURE Q5_LogMaintsLoadByfkSitePlanIDType
  @pKey INT = NULL
AS
SELECT m.pkLogMaintID, m.fkSiteItemID, m.fkVendorID, m.MaintDescription, m.MaintDate,
       m.DateChanged, m.DateCreated, v.Name AS Vendor, i.Item AS Item, m.fkSitePlanID,
       m.DateClosed, m.DateInvoiced, m.GLCode, m.isWarranty, m.isPaid, m.crStatus,
       m.ImageName, p.Property, s.crType AS SitePlanType, m.StampCreated, m.StampModified
  FROM LogMaint m
  JOIN SitePlan s ON s.pkSitePlanID = m.fkSitePlanID
  JOIN SitePlan given ON given.pkSitePlanID = @pKey
                     AND given.fkPropertyID = s.fkPropertyID AND given.crType = s.crType
  LEFT JOIN Vendor v ON v.pkVendorID = m.fkVendorID
  LEFT JOIN Property p ON p.pkPropertyID = s.fkPropertyID
  LEFT JOIN SiteItem l ON l.pkSiteItemID = m.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = l.fkItemID
 ORDER BY m.MaintDate DESC, m.pkLogMaintID DESC;
GO

-- Records the invoices of the listed entries as sent: each listed entry whose
-- status is "Closed" becomes "Invoiced", dated today unless it already has an
-- invoice date. Entries of any other status and keys without an entry are
-- left alone; an empty list marks nothing. A list that is not keys separated
-- by commas is refused before anything changes.
CREATE PROCEDURE Q5_LogMaints_MarkInvoicesSent
  @LogMaintIDs VARCHAR(8000) = ''
AS
WITH RECURSIVE split(item, rest) AS (
  SELECT NULL, CASE WHEN trim(coalesce(@LogMaintIDs, '')) = '' THEN ''
                    ELSE @LogMaintIDs || ',' END
  UNION ALL
  SELECT trim(substr(rest, 1, instr(rest, ',') - 1)), substr(rest, instr(rest, ',') + 1)
    FROM split WHERE rest <> '')
INSERT INTO KeyListRefusal (reason)
SELECT 'keys'
 WHERE EXISTS (SELECT 1 FROM split
                WHERE item IS NOT NULL
                  AND NOT (item <> '' AND item NOT GLOB '*[^0-9]*' AND length(item) <= 10
                           AND CAST(item AS INTEGER) <= 2147483647));
WITH RECURSIVE split(item, rest) AS (
  SELECT NULL, CASE WHEN trim(coalesce(@LogMaintIDs, '')) = '' THEN ''
                    ELSE @LogMaintIDs || ',' END
  UNION ALL
  SELECT trim(substr(rest, 1, instr(rest, ',') - 1)), substr(rest, instr(rest, ',') + 1)
    FROM split WHERE rest <> '')
UPDATE LogMaint
   SET crStatus = 'Invoiced',
       DateInvoiced = coalesce(DateInvoiced, date('now', 'localtime') || ' 00:00:00'),
       DateChanged = datetime('now', 'localtime')
 WHERE crStatus = 'Closed'
   AND pkLogMaintID IN (SELECT CAST(item AS INTEGER) FROM split WHERE item IS NOT NULL);
GO

-- The vendor parts used on an entry: each line joins the part behind its
-- vendor part for the description and the part's key.

CREATE PROCEDURE Q5_LogMaintVendorPartLoad
  @Key INT = NULL
AS
SELECT lp.pkLogMaintVendorPartID, lp.fkVendorPartID, lp.fkLogMaintID, lp.Quantity, lp.Amount,
       lp.DateCreated, p.PartDescription, vp.fkPartID
  FROM LogMaintVendorPart lp
  LEFT JOIN VendorPart vp ON vp.pkVendorPartID = lp.fkVendorPartID
  LEFT JOIN Part p ON p.pkPartID = vp.fkPartID
 WHERE lp.pkLogMaintVendorPartID = @Key;
GO

CREATE PROCEDURE Q5_LogMaintVendorPartSave
  @pkLogMaintVendorPartID INT = 0,
  @fkVendorPartID INT = 0,
  @fkLogMaintID INT = 0,
  @Quantity MONEY = NULL,
  @Amount MONEY = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkLogMaintVendorPartID, 0) = 0
BEGIN
  INSERT INTO LogMaintVendorPart (fkVendorPartID, fkLogMaintID, Quantity, Amount, DateCreated)
  VALUES (coalesce(@fkVendorPartID, 0), coalesce(@fkLogMaintID, 0), @Quantity, @Amount,
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkLogMaintVendorPartID;
END
ELSE
BEGIN
  UPDATE LogMaintVendorPart
     SET fkVendorPartID = coalesce(@fkVendorPartID, 0), fkLogMaintID = coalesce(@fkLogMaintID, 0),
         Quantity = @Quantity, Amount = @Amount,
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated)
   WHERE pkLogMaintVendorPartID = @pkLogMaintVendorPartID;
  SELECT @pkLogMaintVendorPartID AS pkLogMaintVendorPartID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_LogMaintVendorPartDelete
  @Key INT = NULL
AS
DELETE FROM LogMaintVendorPart WHERE pkLogMaintVendorPartID = @Key;
GO

-- Saves the line of the entry @LogMaintID for the part @PartID of the vendor
-- @VendorID (the three keys as text): the existing line of that entry and
-- vendor part takes the quantity and amount that are sent; a new line takes
-- quantity 1 and the vendor's price times the quantity when they are not
-- sent. Keys that are not whole numbers, an entry that does not exist and a
-- part the vendor does not offer are refused before anything changes.
CREATE PROCEDURE Q5_LogMaintVendorPartSaveByLogMaintIDVendorIDPartID
  @LogMaintID VARCHAR(8000) = NULL,
  @PartID VARCHAR(8000) = NULL,
  @VendorID VARCHAR(8000) = NULL,
  @Quantity MONEY = NULL,
  @Amount MONEY = NULL
AS
INSERT INTO KeyListRefusal (reason)
SELECT 'keys'
  FROM (SELECT trim(coalesce(@LogMaintID, '')) AS k UNION ALL
        SELECT trim(coalesce(@PartID, '')) UNION ALL SELECT trim(coalesce(@VendorID, '')))
 WHERE NOT (k <> '' AND k NOT GLOB '*[^0-9]*' AND length(k) <= 10
            AND CAST(k AS INTEGER) <= 2147483647)
 LIMIT 1;
INSERT INTO KeyListRefusal (reason)
SELECT 'missing'
 WHERE NOT EXISTS (SELECT 1 FROM LogMaint
                    WHERE pkLogMaintID = CAST(trim(@LogMaintID) AS INTEGER))
    OR NOT EXISTS (SELECT 1 FROM VendorPart
                    WHERE fkVendorID = CAST(trim(@VendorID) AS INTEGER)
                      AND fkPartID = CAST(trim(@PartID) AS INTEGER));
UPDATE LogMaintVendorPart
   SET Quantity = coalesce(@Quantity, Quantity), Amount = coalesce(@Amount, Amount)
 WHERE fkLogMaintID = CAST(trim(@LogMaintID) AS INTEGER)
   AND fkVendorPartID = (SELECT min(pkVendorPartID) FROM VendorPart
                          WHERE fkVendorID = CAST(trim(@VendorID) AS INTEGER)
                            AND fkPartID = CAST(trim(@PartID) AS INTEGER));
INSERT INTO LogMaintVendorPart (fkVendorPartID, fkLogMaintID, Quantity, Amount, DateCreated)
SELECT vp.pkVendorPartID, CAST(trim(@LogMaintID) AS INTEGER), coalesce(@Quantity, 10000),
       coalesce(@Amount, CAST(round(coalesce(vp.VendorPrice, 0) * coalesce(@Quantity, 10000)
                                    / 10000.0) AS INTEGER)),
       datetime('now', 'localtime')
  FROM VendorPart vp
 WHERE vp.pkVendorPartID = (SELECT min(pkVendorPartID) FROM VendorPart
                             WHERE fkVendorID = CAST(trim(@VendorID) AS INTEGER)
                               AND fkPartID = CAST(trim(@PartID) AS INTEGER))
   AND NOT EXISTS (SELECT 1 FROM LogMaintVendorPart lp
                    WHERE lp.fkLogMaintID = CAST(trim(@LogMaintID) AS INTEGER)
                      AND lp.fkVendorPartID = vp.pkVendorPartID);
GO

-- Deletes the lines of the entry @LogMaintID whose vendor part is one of the
-- vendor @VendorID for a part in the list @PartIDs. Keys and a list that are
-- not whole numbers (separated by commas) are refused before anything is
-- deleted; an empty list deletes nothing.
CREATE PROCEDURE Q5_LogMaintVendorPartDeleteByLogMaintIDVendorIDPartIDs
  @LogMaintID VARCHAR(8000) = NULL,
  @PartIDs VARCHAR(8000) = NULL,
  @VendorID VARCHAR(8000) = NULL
AS
WITH RECURSIVE split(item, rest) AS (
  SELECT NULL, CASE WHEN trim(coalesce(@PartIDs, '')) = '' THEN '' ELSE @PartIDs || ',' END
  UNION ALL
  SELECT trim(substr(rest, 1, instr(rest, ',') - 1)), substr(rest, instr(rest, ',') + 1)
    FROM split WHERE rest <> ''),
keys(k) AS (
  SELECT item FROM split WHERE item IS NOT NULL UNION ALL
  SELECT trim(coalesce(@LogMaintID, '')) UNION ALL SELECT trim(coalesce(@VendorID, '')))
INSERT INTO KeyListRefusal (reason)
SELECT 'keys'
 WHERE EXISTS (SELECT 1 FROM keys
                WHERE NOT (k <> '' AND k NOT GLOB '*[^0-9]*' AND length(k) <= 10
                           AND CAST(k AS INTEGER) <= 2147483647));
WITH RECURSIVE split(item, rest) AS (
  SELECT NULL, CASE WHEN trim(coalesce(@PartIDs, '')) = '' THEN '' ELSE @PartIDs || ',' END
  UNION ALL
  SELECT trim(substr(rest, 1, instr(rest, ',') - 1)), substr(rest, instr(rest, ',') + 1)
    FROM split WHERE rest <> '')
DELETE FROM LogMaintVendorPart
 WHERE fkLogMaintID = CAST(trim(@LogMaintID) AS INTEGER)
   AND fkVendorPartID IN (SELECT pkVendorPartID FROM VendorPart
                           WHERE fkVendorID = CAST(trim(@VendorID) AS INTEGER)
                             AND fkPartID IN (SELECT CAST(item AS INTEGER) FROM split
                                               WHERE item IS NOT NULL));
GO

CREATE PROCEDURE Q5_LogMaintVendorPartsLoad
AS
SELECT lp.pkLogMaintVendorPartID, lp.fkVendorPartID, lp.fkLogMaintID, lp.Quantity, lp.Amount,
       lp.DateCreated, p.PartDescription, vp.fkPartID
  FROM LogMaintVendorPart lp
  LEFT JOIN VendorPart vp ON vp.pkVendorPartID = lp.fkVendorPartID
  LEFT JOIN Part p ON p.pkPartID = vp.fkPartID
 ORDER BY lp.fkLogMaintID, lp.pkLogMaintVendorPartID;
GO

CREATE PROCEDURE Q5_LogMaintVendorPartsLoadByfkVendorPartID
  @pKey INT = NULL
AS
SELECT lp.pkLogMaintVendorPartID, lp.fkVendorPartID, lp.fkLogMaintID, lp.Quantity, lp.Amount,
       lp.DateCreated, p.PartDescription, vp.fkPartID
  FROM LogMaintVendorPart lp
  LEFT JOIN VendorPart vp ON vp.pkVendorPartID = lp.fkVendorPartID
  LEFT JOIN Part p ON p.pkPartID = vp.fkPartID
 WHERE lp.fkVendorPartID = @pKey
 ORDER BY lp.pkLogMaintVendorPartID;
GO

CREATE PROCEDURE Q5_LogMaintVendorPartsLoadByfkLogMaintID
  @pKey INT = NULL
AS
SELECT lp.pkLogMaintVendorPartID, lp.fkVendorPartID, lp.fkLogMaintID, lp.Quantity, lp.Amount,
       lp.DateCreated, p.PartDescription, vp.fkPartID
  FROM LogMaintVendorPart lp
  LEFT JOIN VendorPart vp ON vp.pkVendorPartID = lp.fkVendorPartID
  LEFT JOIN Part p ON p.pkPartID = vp.fkPartID
 WHERE lp.fkLogMaintID = @pKey
 ORDER BY lp.pkLogMaintVendorPartID;
GO
