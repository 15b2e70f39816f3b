-- Lighting inspections of a site plan and their lines, one per site item.
--
-- The save procedures insert when the key is 0 and update otherwise, and
-- answer the key (no row when the record to update does not exist). A
-- nullable column that is not sent is stored as NULL. A creation date that
-- holds no date (the zero date of a new record) becomes the current time on
-- insert and keeps the stored date on update; DateChanged is the time of
-- every save.

CREATE PROCEDURE Q5_LightingInspectionLoad
  @Key INT = NULL
AS
SELECT pkLightingInspectionID, fkSitePlanID, fkNoteID, fkTenantID, fkTenantPersonID,
       fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect, DateSent,
       DateChanged, DateCreated
  FROM LightingInspection
 WHERE pkLightingInspectionID = @Key;
GO

CREATE PROCEDURE Q5_LightingInspectionSave
  @pkLightingInspectionID INT = 0,
  @fkSitePlanID INT = 0,
  @fkNoteID INT = NULL,
  @fkTenantID INT = NULL,
  @fkTenantPersonID INT = NULL,
  @fkInspectorPersonID INT = NULL,
  @DateInspected DATETIME = NULL,
  @TimeInspected VARCHAR(20) = NULL,
  @DateNextInspect DATETIME = NULL,
  @DateSent DATETIME = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkLightingInspectionID, 0) = 0
BEGIN
  INSERT INTO LightingInspection (fkSitePlanID, fkNoteID, fkTenantID, fkTenantPersonID,
         fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect, DateSent,
         DateChanged, DateCreated)
  VALUES (coalesce(@fkSitePlanID, 0), @fkNoteID, @fkTenantID, @fkTenantPersonID,
          @fkInspectorPersonID, datetime(@DateInspected), @TimeInspected,
          datetime(@DateNextInspect), datetime(@DateSent), datetime('now', 'localtime'),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkLightingInspectionID;
END
ELSE
BEGIN
  UPDATE LightingInspection
     SET fkSitePlanID = coalesce(@fkSitePlanID, 0), fkNoteID = @fkNoteID,
         fkTenantID = @fkTenantID, fkTenantPersonID = @fkTenantPersonID,
         fkInspectorPersonID = @fkInspectorPersonID, DateInspected = datetime(@DateInspected),
         TimeInspected = @TimeInspected, DateNextInspect = datetime(@DateNextInspect),
         DateSent = datetime(@DateSent), DateChanged = datetime('now', 'localtime'),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated)
   WHERE pkLightingInspectionID = @pkLightingInspectionID;
  SELECT @pkLightingInspectionID AS pkLightingInspectionID WHERE changes() > 0;
END
GO

-- The inspection's lines go with it.
CREATE PROCEDURE Q5_LightingInspectionDelete
  @Key INT = NULL
AS
DELETE FROM LightingInspectionItem WHERE fkLightingInspectionID = @Key;
DELETE FROM LightingInspection WHERE pkLightingInspectionID = @Key;
GO

CREATE PROCEDURE Q5_LightingInspectionsLoad
AS
SELECT pkLightingInspectionID, fkSitePlanID, fkNoteID, fkTenantID, fkTenantPersonID,
       fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect, DateSent,
       DateChanged, DateCreated
  FROM LightingInspection
 ORDER BY DateInspected DESC, pkLightingInspectionID DESC;
GO

-- The inspections of a plot: those of the tenants that lease the plot.
CREATE PROCEDURE Q5_LightingInspectionsLoadByfkPlotID
  @pKey INT = NULL
AS
SELECT pkLightingInspectionID, fkSitePlanID, fkNoteID, fkTenantID, fkTenantPersonID,
       fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect, DateSent,
       DateChanged, DateCreated
  FROM LightingInspection
 WHERE fkTenantID IN (SELECT fkTenantID FROM Lease WHERE fkPlotID = @pKey)
 ORDER BY DateInspected DESC, pkLightingInspectionID DESC;
GO

CREATE PROCEDURE Q5_LightingInspectionsLoadByfkNoteID
  @pKey INT = NULL
AS
SELECT pkLightingInspectionID, fkSitePlanID, fkNoteID, fkTenantID, fkTenantPersonID,
       fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect, DateSent,
       DateChanged, DateCreated
  FROM LightingInspection
 WHERE fkNoteID = @pKey
 ORDER BY DateInspected DESC, pkLightingInspectionID DESC;
GO

CREATE PROCEDURE Q5_LightingInspectionsLoadByfkTenantID
  @pKey INT = NULL
AS
SELECT pkLightingInspectionID, fkSitePlanID, fkNoteID, fkTenantID, fkTenantPersonID,
       fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect, DateSent,
       DateChanged, DateCreated
  FROM LightingInspection
 WHERE fkTenantID = @pKey
 ORDER BY DateInspected DESC, pkLightingInspectionID DESC;
GO

CREATE PROCEDURE Q5_LightingInspectionsLoadByfkTenantPersonID
  @pKey INT = NULL
AS
SELECT pkLightingInspectionID, fkSitePlanID, fkNoteID, fkTenantID, fkTenantPersonID,
       fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect, DateSent,
       DateChanged, DateCreated
  FROM LightingInspection
 WHERE fkTenantPersonID = @pKey
 ORDER BY DateInspected DESC, pkLightingInspectionID DESC;
GO

-- Lines: the item's name is joined through the site item.

CREATE PROCEDURE Q5_LightingInspectionItemLoad
  @Key INT = NULL
AS
SELECT li.pkLightingInspectionItemID, li.fkLightingInspectionID, li.fkSiteItemID, i.Item,
       li.ParkingLot, li.Canopy, li.UnderCanopy, li.Neon, li.Landscape, li.Pylon, li.EnterExit,
       li.WallPack, li.DateChanged, li.DateCreated
  FROM LightingInspectionItem li
  LEFT JOIN SiteItem s ON s.pkSiteItemID = li.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = s.fkItemID
 WHERE li.pkLightingInspectionItemID = @Key;
GO

CREATE PROCEDURE Q5_LightingInspectionItemSave
  @pkLightingInspectionItemID INT = 0,
  @fkLightingInspectionID INT = 0,
  @fkSiteItemID INT = 0,
  @ParkingLot INT = NULL,
  @Canopy INT = NULL,
  @UnderCanopy INT = NULL,
  @Neon INT = NULL,
  @Landscape INT = NULL,
  @Pylon INT = NULL,
  @EnterExit INT = NULL,
  @WallPack INT = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkLightingInspectionItemID, 0) = 0
BEGIN
  INSERT INTO LightingInspectionItem (fkLightingInspectionID, fkSiteItemID, ParkingLot, Canopy,
         UnderCanopy, Neon, Landscape, Pylon, EnterExit, WallPack, DateChanged, DateCreated)
  VALUES (coalesce(@fkLightingInspectionID, 0), coalesce(@fkSiteItemID, 0), @ParkingLot, @Canopy,
          @UnderCanopy, @Neon, @Landscape, @Pylon, @EnterExit, @WallPack,
          datetime('now', 'localtime'),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkLightingInspectionItemID;
END
ELSE
BEGIN
  UPDATE LightingInspectionItem
     SET fkLightingInspectionID = coalesce(@fkLightingInspectionID, 0),
         fkSiteItemID = coalesce(@fkSiteItemID, 0), ParkingLot = @ParkingLot, Canopy = @Canopy,
         UnderCanopy = @UnderCanopy, Neon = @Neon, Landscape = @Landscape, Pylon = @Pylon,
         EnterExit = @EnterExit, WallPack = @WallPack, DateChanged = datetime('now', 'localtime'),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'), DateCreated)
   WHERE pkLightingInspectionItemID = @pkLightingInspectionItemID;
  SELECT @pkLightingInspectionItemID AS pkLightingInspectionItemID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_LightingInspectionItemDelete
  @Key INT = NULL
AS
DELETE FROM LightingInspectionItem WHERE pkLightingInspectionItemID = @Key;
GO

CREATE PROCEDURE Q5_LightingInspectionItemsLoad
AS
SELECT li.pkLightingInspectionItemID, li.fkLightingInspectionID, li.fkSiteItemID, i.Item,
       li.ParkingLot, li.Canopy, li.UnderCanopy, li.Neon, li.Landscape, li.Pylon, li.EnterExit,
       li.WallPack, li.DateChanged, li.DateCreated
  FROM LightingInspectionItem li
  LEFT JOIN SiteItem s ON s.pkSiteItemID = li.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = s.fkItemID
 ORDER BY li.fkLightingInspectionID, li.pkLightingInspectionItemID;
GO

-- The lines of every inspection of the site plan.
CREATE PROCEDURE Q5_LightingInspectionItemsLoadbySitePlanID
  @fkSitePlanID INT = NULL
AS
SELECT li.pkLightingInspectionItemID, li.fkLightingInspectionID, li.fkSiteItemID, i.Item,
       li.ParkingLot, li.Canopy, li.UnderCanopy, li.Neon, li.Landscape, li.Pylon, li.EnterExit,
       li.WallPack, li.DateChanged, li.DateCreated
  FROM LightingInspectionItem li
  JOIN LightingInspection n ON n.pkLightingInspectionID = li.fkLightingInspectionID
  LEFT JOIN SiteItem s ON s.pkSiteItemID = li.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = s.fkItemID
 WHERE n.fkSitePlanID = @fkSitePlanID
 ORDER BY li.fkLightingInspectionID, li.pkLightingInspectionItemID;
GO

CREATE PROCEDURE Q5_LightingInspectionItemsLoadByfkLightingInspectionID
  @pKey INT = NULL
AS
SELECT li.pkLightingInspectionItemID, li.fkLightingInspectionID, li.fkSiteItemID, i.Item,
       li.ParkingLot, li.Canopy, li.UnderCanopy, li.Neon, li.Landscape, li.Pylon, li.EnterExit,
       li.WallPack, li.DateChanged, li.DateCreated
  FROM LightingInspectionItem li
  LEFT JOIN SiteItem s ON s.pkSiteItemID = li.fkSiteItemID
  LEFT JOIN Item i ON i.pkItemID = s.fkItemID
 WHERE li.fkLightingInspectionID = @pKey
 ORDER BY li.pkLightingInspectionItemID;
GO
