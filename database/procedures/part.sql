-- Parts: a client's parts per site-plan type, and the standard parts (those
-- without a client) that every client's vendors may offer.
--
-- Q5_PartSave inserts when @pkPartID is 0 and updates otherwise, and answers
-- the key (no row when the part to update does not exist). A nullable column
-- that is not sent is stored as NULL; a creation date that holds no date
-- becomes the current time on insert and keeps the stored date on update.

CREATE PROCEDURE Q5_PartLoad
  @Key INT = NULL
AS
SELECT pkPartID, PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType
  FROM Part
 WHERE pkPartID = @Key;
GO

CREATE PROCEDURE Q5_PartSave
  @pkPartID INT = 0,
  @PartDescription VARCHAR(MAX) = NULL,
  @IsActive BIT = 0,
  @DateCreated DATETIME = NULL,
  @fkClientID INT = NULL,
  @fkcrSitePlanType VARCHAR(20) = NULL
AS
IF coalesce(@pkPartID, 0) = 0
BEGIN
  INSERT INTO Part (PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType)
  VALUES (@PartDescription, coalesce(@IsActive, 0),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          @fkClientID, @fkcrSitePlanType);
  SELECT last_insert_rowid() AS pkPartID;
END
ELSE
BEGIN
  UPDATE Part
     SET PartDescription = @PartDescription, IsActive = coalesce(@IsActive, 0),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated),
         fkClientID = @fkClientID, fkcrSitePlanType = @fkcrSitePlanType
   WHERE pkPartID = @pkPartID;
  SELECT @pkPartID AS pkPartID WHERE changes() > 0;
END
GO

-- The part's vendor parts go with it.
CREATE PROCEDURE Q5_PartDelete
  @Key INT = NULL
AS
DELETE FROM VendorPart WHERE fkPartID = @Key;
DELETE FROM Part WHERE pkPartID = @Key;
GO

-- Saves a standard part (one without a client) of the site-plan type: @PartID
-- "" or "0" inserts a new active one, any other whole number updates the
-- description and type of that standard part. A @PartID that is not a whole
-- number is refused before anything changes. Answers the part's key.
CREATE PROCEDURE Q5_PartSaveStandard
  @Part VARCHAR(MAX) = NULL,
  @PartID VARCHAR(8000) = NULL,
  @SitePlanType VARCHAR(20) = NULL
AS
INSERT INTO KeyListRefusal (reason)
SELECT 'keys'
 WHERE trim(coalesce(@PartID, '')) <> ''
   AND NOT (trim(@PartID) NOT GLOB '*[^0-9]*' AND length(trim(@PartID)) <= 10
            AND CAST(trim(@PartID) AS INTEGER) <= 2147483647);
IF CAST(trim(coalesce(@PartID, '')) AS INTEGER) = 0
BEGIN
  INSERT INTO Part (PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType)
  VALUES (@Part, 1, datetime('now', 'localtime'), NULL, nullif(@SitePlanType, ''));
  SELECT last_insert_rowid() AS pkPartID;
END
ELSE
BEGIN
  UPDATE Part
     SET PartDescription = @Part, fkcrSitePlanType = nullif(@SitePlanType, '')
   WHERE pkPartID = CAST(trim(@PartID) AS INTEGER) AND fkClientID IS NULL;
  SELECT CAST(trim(@PartID) AS INTEGER) AS pkPartID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PartsLoad
AS
SELECT pkPartID, PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType
  FROM Part
 ORDER BY PartDescription, pkPartID;
GO

-- The parts whose descriptions contain @Part (the caller's wildcards keep
-- their meaning).
CREATE PROCEDURE Q5_PartsLoadByPartDescription
  @Part VARCHAR(MAX) = ''
AS
SELECT pkPartID, PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType
  FROM Part
 WHERE PartDescription LIKE '%' || coalesce(@Part, '') || '%'
 ORDER BY PartDescription, pkPartID;
GO

CREATE PROCEDURE Q5_PartsLoadBySitePlanType
  @SitePlanType VARCHAR(20) = ''
AS
SELECT pkPartID, PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType
  FROM Part
 WHERE fkcrSitePlanType = @SitePlanType
 ORDER BY PartDescription, pkPartID;
GO

-- The parts of the site-plan type, the client's own and the standard ones,
-- that the vendor offers.
CREATE PROCEDURE Q5_PartsLoadByClientVendorSitePlanType
  @ClientID INT = NULL,
  @VendorID INT = NULL,
  @SitePlanType VARCHAR(20) = ''
AS
SELECT pkPartID, PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType
  FROM Part
 WHERE (fkClientID = @ClientID OR fkClientID IS NULL)
   AND fkcrSitePlanType = @SitePlanType
   AND EXISTS (SELECT 1 FROM VendorPart vp
                WHERE vp.fkPartID = Part.pkPartID AND vp.fkVendorID = @VendorID)
 ORDER BY PartDescription, pkPartID;
GO

-- The same parts that the vendor does not offer yet.
CREATE PROCEDURE Q5_PartsLoadByfkClientIDNotThisSitePlanType
  @ClientID INT = NULL,
  @VendorID INT = NULL,
  @SitePlanType VARCHAR(20) = ''
AS
SELECT pkPartID, PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType
  FROM Part
 WHERE (fkClientID = @ClientID OR fkClientID IS NULL)
   AND fkcrSitePlanType = @SitePlanType
   AND NOT EXISTS (SELECT 1 FROM VendorPart vp
                    WHERE vp.fkPartID = Part.pkPartID AND vp.fkVendorID = @VendorID)
 ORDER BY PartDescription, pkPartID;
GO
