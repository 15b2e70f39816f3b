-- Plot plans, plots, tenants and leases: one Load, Save and Delete per record
-- and the lists by each key that a record carries.
--
-- Every Save inserts when its key parameter is 0 and updates otherwise, and
-- answers the key, or no row when the key to update does not exist. A column
-- whose parameter is left unassigned is stored as NULL: the business objects
-- leave the parameter of a column whose null flag is set unassigned. The three
-- bookkeeping dates (DateActiveChanged, DateChanged, DateCreated) take the
-- current time on insert and keep the stored date on update when they hold no
-- date or the zero date of a record never given one (30 December 1899).
-- The lists answer whole rows, read by the record classes by column name.

-- ---------------------------------------------------------------------------
-- Plot plans

CREATE PROCEDURE Q5_PlotPlanLoad
  @Key INT = NULL
AS
SELECT * FROM PlotPlan WHERE pkPlotPlanID = @Key;
GO

CREATE PROCEDURE Q5_PlotPlanSave
  @pkPlotPlanID INT = 0,
  @fkPropertyID INT = 0,
  @ImageName VARCHAR(200) = '',
  @PageNumber INT = NULL,
  @ImageMap VARCHAR(MAX) = NULL,
  @ClientSiteNumber VARCHAR(50) = NULL,
  @Highlight VARCHAR(MAX) = NULL,
  @HighlightPrint VARCHAR(MAX) = NULL,
  @IsActive BIT = 1,
  @DateActiveChanged DATETIME = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkPlotPlanID, 0) = 0
BEGIN
  INSERT INTO PlotPlan (fkPropertyID, ImageName, PageNumber, ImageMap, ClientSiteNumber,
         Highlight, HighlightPrint, IsActive, DateActiveChanged, DateChanged, DateCreated)
  VALUES (coalesce(@fkPropertyID, 0), coalesce(@ImageName, ''), @PageNumber, @ImageMap,
          @ClientSiteNumber, @Highlight, @HighlightPrint, coalesce(@IsActive, 1),
          coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkPlotPlanID;
END
ELSE
BEGIN
  UPDATE PlotPlan
     SET fkPropertyID = coalesce(@fkPropertyID, 0), ImageName = coalesce(@ImageName, ''),
         PageNumber = @PageNumber, ImageMap = @ImageMap, ClientSiteNumber = @ClientSiteNumber,
         Highlight = @Highlight, HighlightPrint = @HighlightPrint,
         IsActive = coalesce(@IsActive, IsActive),
         DateActiveChanged = coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                                      DateActiveChanged),
         DateChanged = coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                                DateChanged),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                                DateCreated)
   WHERE pkPlotPlanID = @pkPlotPlanID;
  SELECT @pkPlotPlanID AS pkPlotPlanID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PlotPlanDelete
  @Key INT = NULL
AS
DELETE FROM PlotPlan WHERE pkPlotPlanID = @Key;
GO

CREATE PROCEDURE Q5_PlotPlansLoad
AS
SELECT * FROM PlotPlan ORDER BY fkPropertyID, PageNumber, pkPlotPlanID;
GO

CREATE PROCEDURE Q5_PlotPlansLoadByfkPropertyID
  @pKey INT = NULL
AS
SELECT * FROM PlotPlan WHERE fkPropertyID = @pKey ORDER BY fkPropertyID, PageNumber, pkPlotPlanID;
GO

-- ---------------------------------------------------------------------------
-- Plots

CREATE PROCEDURE Q5_PlotLoad
  @Key INT = NULL
AS
SELECT * FROM Plot WHERE pkPlotID = @Key;
GO

CREATE PROCEDURE Q5_PlotSave
  @pkPlotID INT = 0,
  @fkPropertyID INT = 0,
  @fkPlotPlanID INT = 0,
  @fkNoteID INT = NULL,
  @fkRoofVendorID INT = NULL,
  @fkRoofManufVendor1ID INT = NULL,
  @fkRoofManufVendor2ID INT = NULL,
  @fkRoofNoteID INT = NULL,
  @fkUtilityNoteID INT = NULL,
  @fkDeliveryAreaNoteID INT = NULL,
  @fkEnvNoteID INT = NULL,
  @crRoofResp VARCHAR(20) = NULL,
  @crRoofWarranty1 VARCHAR(20) = NULL,
  @crRoofWarranty2 VARCHAR(20) = NULL,
  @crSprinklerResp VARCHAR(20) = NULL,
  @crDeliveryArea1 VARCHAR(20) = NULL,
  @crDeliveryArea2 VARCHAR(20) = NULL,
  @crDeliveryArea3 VARCHAR(20) = NULL,
  @IsRoofWarranty BIT = NULL,
  @IsSprinkler BIT = NULL,
  @RoofWarranty MONEY = NULL,
  @RoofConstruction VARCHAR(100) = NULL,
  @RoofWarrantyNo1 VARCHAR(50) = NULL,
  @RoofWarrantyNo2 VARCHAR(50) = NULL,
  @ElectricMeterService VARCHAR(100) = NULL,
  @ElectricMeterNo VARCHAR(50) = NULL,
  @ElectricMeterLocation VARCHAR(100) = NULL,
  @ElectricSubmeterNo VARCHAR(50) = NULL,
  @GasMeterService VARCHAR(100) = NULL,
  @GasMeterNo VARCHAR(50) = NULL,
  @GasMeterLocation VARCHAR(100) = NULL,
  @GasSubmeterNo VARCHAR(50) = NULL,
  @WaterMeterService VARCHAR(100) = NULL,
  @WaterMeterLocation VARCHAR(100) = NULL,
  @WaterSubmeterNo VARCHAR(50) = NULL,
  @RemoteMeterNo VARCHAR(50) = NULL,
  @DeliveryArea MONEY = NULL,
  @EnvSurveyCompleted VARCHAR(50) = NULL,
  @EnvSurveyAgency VARCHAR(100) = NULL,
  @EnvAsbRemREq VARCHAR(50) = NULL,
  @EnvAsbRemComp VARCHAR(50) = NULL,
  @SpaceNumbers VARCHAR(100) = NULL,
  @SpaceName VARCHAR(100) = NULL,
  @SquareFootage MONEY = NULL,
  @Address1 VARCHAR(100) = NULL,
  @Address2 VARCHAR(100) = NULL,
  @City VARCHAR(50) = NULL,
  @State VARCHAR(50) = NULL,
  @PostalCode VARCHAR(20) = NULL,
  @Country VARCHAR(50) = NULL,
  @BillingAddress1 VARCHAR(100) = NULL,
  @BillingAddress2 VARCHAR(100) = NULL,
  @BillingCity VARCHAR(50) = NULL,
  @BillingState VARCHAR(50) = NULL,
  @BillingPostalCode VARCHAR(20) = NULL,
  @BillingCountry VARCHAR(50) = NULL,
  @IsActive BIT = 1,
  @DateRoofWarrantyExpired1 DATETIME = NULL,
  @DateRoofWarrantyExpired2 DATETIME = NULL,
  @DateEnvSurvey DATETIME = NULL,
  @DateEnvAsbRemComp DATETIME = NULL,
  @DateActiveChanged DATETIME = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkPlotID, 0) = 0
BEGIN
  INSERT INTO Plot (fkPropertyID, fkPlotPlanID, fkNoteID, fkRoofVendorID,
         fkRoofManufVendor1ID, fkRoofManufVendor2ID, fkRoofNoteID, fkUtilityNoteID,
         fkDeliveryAreaNoteID, fkEnvNoteID, crRoofResp, crRoofWarranty1, crRoofWarranty2,
         crSprinklerResp, crDeliveryArea1, crDeliveryArea2, crDeliveryArea3, IsRoofWarranty,
         IsSprinkler, RoofWarranty, RoofConstruction, RoofWarrantyNo1, RoofWarrantyNo2,
         ElectricMeterService, ElectricMeterNo, ElectricMeterLocation, ElectricSubmeterNo,
         GasMeterService, GasMeterNo, GasMeterLocation, GasSubmeterNo, WaterMeterService,
         WaterMeterLocation, WaterSubmeterNo, RemoteMeterNo, DeliveryArea, EnvSurveyCompleted,
         EnvSurveyAgency, EnvAsbRemREq, EnvAsbRemComp, SpaceNumbers, SpaceName, SquareFootage,
         Address1, Address2, City, State, PostalCode, Country, BillingAddress1,
         BillingAddress2, BillingCity, BillingState, BillingPostalCode, BillingCountry,
         IsActive, DateRoofWarrantyExpired1, DateRoofWarrantyExpired2, DateEnvSurvey,
         DateEnvAsbRemComp, DateActiveChanged, DateChanged, DateCreated)
  VALUES (coalesce(@fkPropertyID, 0), coalesce(@fkPlotPlanID, 0), @fkNoteID, @fkRoofVendorID,
          @fkRoofManufVendor1ID, @fkRoofManufVendor2ID, @fkRoofNoteID, @fkUtilityNoteID,
          @fkDeliveryAreaNoteID, @fkEnvNoteID, @crRoofResp, @crRoofWarranty1, @crRoofWarranty2,
          @crSprinklerResp, @crDeliveryArea1, @crDeliveryArea2, @crDeliveryArea3,
          @IsRoofWarranty, @IsSprinkler, @RoofWarranty, @RoofConstruction, @RoofWarrantyNo1,
          @RoofWarrantyNo2, @ElectricMeterService, @ElectricMeterNo, @ElectricMeterLocation,
          @ElectricSubmeterNo, @GasMeterService, @GasMeterNo, @GasMeterLocation,
          @GasSubmeterNo, @WaterMeterService, @WaterMeterLocation, @WaterSubmeterNo,
          @RemoteMeterNo, @DeliveryArea, @EnvSurveyCompleted, @EnvSurveyAgency, @EnvAsbRemREq,
          @EnvAsbRemComp, @SpaceNumbers, @SpaceName, @SquareFootage, @Address1, @Address2,
          @City, @State, @PostalCode, @Country, @BillingAddress1, @BillingAddress2,
          @BillingCity, @BillingState, @BillingPostalCode, @BillingCountry,
          coalesce(@IsActive, 1), datetime(@DateRoofWarrantyExpired1),
          datetime(@DateRoofWarrantyExpired2), datetime(@DateEnvSurvey),
          datetime(@DateEnvAsbRemComp),
          coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkPlotID;
END
ELSE
BEGIN
  UPDATE Plot
     SET fkPropertyID = coalesce(@fkPropertyID, 0), fkPlotPlanID = coalesce(@fkPlotPlanID, 0),
         fkNoteID = @fkNoteID, fkRoofVendorID = @fkRoofVendorID,
         fkRoofManufVendor1ID = @fkRoofManufVendor1ID,
         fkRoofManufVendor2ID = @fkRoofManufVendor2ID, fkRoofNoteID = @fkRoofNoteID,
         fkUtilityNoteID = @fkUtilityNoteID, fkDeliveryAreaNoteID = @fkDeliveryAreaNoteID,
         fkEnvNoteID = @fkEnvNoteID, crRoofResp = @crRoofResp,
         crRoofWarranty1 = @crRoofWarranty1, crRoofWarranty2 = @crRoofWarranty2,
         crSprinklerResp = @crSprinklerResp, crDeliveryArea1 = @crDeliveryArea1,
         crDeliveryArea2 = @crDeliveryArea2, crDeliveryArea3 = @crDeliveryArea3,
         IsRoofWarranty = @IsRoofWarranty, IsSprinkler = @IsSprinkler,
         RoofWarranty = @RoofWarranty, RoofConstruction = @RoofConstruction,
         RoofWarrantyNo1 = @RoofWarrantyNo1, RoofWarrantyNo2 = @RoofWarrantyNo2,
         ElectricMeterService = @ElectricMeterService, ElectricMeterNo = @ElectricMeterNo,
         ElectricMeterLocation = @ElectricMeterLocation,
         ElectricSubmeterNo = @ElectricSubmeterNo, GasMeterService = @GasMeterService,
         GasMeterNo = @GasMeterNo, GasMeterLocation = @GasMeterLocation,
         GasSubmeterNo = @GasSubmeterNo, WaterMeterService = @WaterMeterService,
         WaterMeterLocation = @WaterMeterLocation, WaterSubmeterNo = @WaterSubmeterNo,
         RemoteMeterNo = @RemoteMeterNo, DeliveryArea = @DeliveryArea,
         EnvSurveyCompleted = @EnvSurveyCompleted, EnvSurveyAgency = @EnvSurveyAgency,
         EnvAsbRemREq = @EnvAsbRemREq, EnvAsbRemComp = @EnvAsbRemComp,
         SpaceNumbers = @SpaceNumbers, SpaceName = @SpaceName, SquareFootage = @SquareFootage,
         Address1 = @Address1, Address2 = @Address2, City = @City, State = @State,
         PostalCode = @PostalCode, Country = @Country, BillingAddress1 = @BillingAddress1,
         BillingAddress2 = @BillingAddress2, BillingCity = @BillingCity,
         BillingState = @BillingState, BillingPostalCode = @BillingPostalCode,
         BillingCountry = @BillingCountry, IsActive = coalesce(@IsActive, IsActive),
         DateRoofWarrantyExpired1 = datetime(@DateRoofWarrantyExpired1),
         DateRoofWarrantyExpired2 = datetime(@DateRoofWarrantyExpired2),
         DateEnvSurvey = datetime(@DateEnvSurvey),
         DateEnvAsbRemComp = datetime(@DateEnvAsbRemComp),
         DateActiveChanged = coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                                      DateActiveChanged),
         DateChanged = coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                                DateChanged),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                                DateCreated)
   WHERE pkPlotID = @pkPlotID;
  SELECT @pkPlotID AS pkPlotID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PlotDelete
  @Key INT = NULL
AS
DELETE FROM Plot WHERE pkPlotID = @Key;
GO

CREATE PROCEDURE Q5_PlotsLoad
AS
SELECT * FROM Plot ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkPropertyID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkPropertyID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkPlotPlanID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkPlotPlanID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkNoteID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkNoteID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkRoofVendorID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkRoofVendorID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkRoofManufVendor1ID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkRoofManufVendor1ID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkRoofManufVendor2ID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkRoofManufVendor2ID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkRoofNoteID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkRoofNoteID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkUtilityNoteID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkUtilityNoteID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkDeliveryAreaNoteID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkDeliveryAreaNoteID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

CREATE PROCEDURE Q5_PlotsLoadByfkEnvNoteID
  @pKey INT = NULL
AS
SELECT * FROM Plot WHERE fkEnvNoteID = @pKey ORDER BY SpaceNumbers, pkPlotID;
GO

-- ---------------------------------------------------------------------------
-- Tenants

CREATE PROCEDURE Q5_TenantLoad
  @Key INT = NULL
AS
SELECT * FROM Tenant WHERE pkTenantID = @Key;
GO

CREATE PROCEDURE Q5_TenantSave
  @pkTenantID INT = 0,
  @fkClientID INT = 0,
  @fkNoteID INT = NULL,
  @Tenant VARCHAR(255) = '',
  @Address1 VARCHAR(100) = NULL,
  @Address2 VARCHAR(100) = NULL,
  @City VARCHAR(50) = NULL,
  @State VARCHAR(50) = NULL,
  @PostalCode VARCHAR(20) = NULL,
  @Country VARCHAR(50) = NULL,
  @BillingAddress1 VARCHAR(100) = NULL,
  @BillingAddress2 VARCHAR(100) = NULL,
  @BillingCity VARCHAR(50) = NULL,
  @BillingState VARCHAR(50) = NULL,
  @BillingPostalCode VARCHAR(20) = NULL,
  @BillingCountry VARCHAR(50) = NULL,
  @Phone VARCHAR(30) = NULL,
  @PhoneExt VARCHAR(10) = NULL,
  @Fax VARCHAR(30) = NULL,
  @Email VARCHAR(100) = NULL,
  @IsActive BIT = 1,
  @DateActiveChanged DATETIME = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkTenantID, 0) = 0
BEGIN
  INSERT INTO Tenant (fkClientID, fkNoteID, Tenant, Address1, Address2, City, State,
         PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, BillingState,
         BillingPostalCode, BillingCountry, Phone, PhoneExt, Fax, Email, IsActive,
         DateActiveChanged, DateChanged, DateCreated)
  VALUES (coalesce(@fkClientID, 0), @fkNoteID, coalesce(@Tenant, ''), @Address1, @Address2,
          @City, @State, @PostalCode, @Country, @BillingAddress1, @BillingAddress2,
          @BillingCity, @BillingState, @BillingPostalCode, @BillingCountry, @Phone, @PhoneExt,
          @Fax, @Email, coalesce(@IsActive, 1),
          coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkTenantID;
END
ELSE
BEGIN
  UPDATE Tenant
     SET fkClientID = coalesce(@fkClientID, 0), fkNoteID = @fkNoteID,
         Tenant = coalesce(@Tenant, ''), Address1 = @Address1, Address2 = @Address2,
         City = @City, State = @State, PostalCode = @PostalCode, Country = @Country,
         BillingAddress1 = @BillingAddress1, BillingAddress2 = @BillingAddress2,
         BillingCity = @BillingCity, BillingState = @BillingState,
         BillingPostalCode = @BillingPostalCode, BillingCountry = @BillingCountry,
         Phone = @Phone, PhoneExt = @PhoneExt, Fax = @Fax, Email = @Email,
         IsActive = coalesce(@IsActive, IsActive),
         DateActiveChanged = coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                                      DateActiveChanged),
         DateChanged = coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                                DateChanged),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                                DateCreated)
   WHERE pkTenantID = @pkTenantID;
  SELECT @pkTenantID AS pkTenantID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_TenantDelete
  @Key INT = NULL
AS
DELETE FROM Tenant WHERE pkTenantID = @Key;
GO

CREATE PROCEDURE Q5_TenantsLoad
AS
SELECT * FROM Tenant ORDER BY Tenant, pkTenantID;
GO

CREATE PROCEDURE Q5_TenantsLoadByfkClientID
  @pKey INT = NULL
AS
SELECT * FROM Tenant WHERE fkClientID = @pKey ORDER BY Tenant, pkTenantID;
GO

CREATE PROCEDURE Q5_TenantsLoadByfkNoteID
  @pKey INT = NULL
AS
SELECT * FROM Tenant WHERE fkNoteID = @pKey ORDER BY Tenant, pkTenantID;
GO

-- The tenants that hold a lease, active or not, on a plot of the property @pKey.
CREATE PROCEDURE Q5_TenantsLoadByPropertyID
  @pKey INT = NULL
AS
SELECT *
  FROM Tenant
 WHERE pkTenantID IN (SELECT Lease.fkTenantID
                        FROM Lease JOIN Plot ON Plot.pkPlotID = Lease.fkPlotID
                       WHERE Plot.fkPropertyID = @pKey)
 ORDER BY Tenant, pkTenantID;
GO

-- ---------------------------------------------------------------------------
-- Leases

CREATE PROCEDURE Q5_LeaseLoad
  @Key INT = NULL
AS
SELECT * FROM Lease WHERE pkLeaseID = @Key;
GO

CREATE PROCEDURE Q5_LeaseSave
  @pkLeaseID INT = 0,
  @fkTenantID INT = 0,
  @fkPlotID INT = 0,
  @fkTenantPersonID INT = NULL,
  @fkCAMNoteID INT = NULL,
  @fkHVACNoteID INT = NULL,
  @fkInteriorPaintingNoteID INT = NULL,
  @fkInteriorPlumbingNoteID INT = NULL,
  @fkRoofNoteID INT = NULL,
  @fkSignageNoteID INT = NULL,
  @fkStorefrontNoteID INT = NULL,
  @fkStructureNoteID INT = NULL,
  @fkTrashNoteID INT = NULL,
  @fkElectricNoteID INT = NULL,
  @fkGasNoteID INT = NULL,
  @fkSewerNoteID INT = NULL,
  @fkWaterNoteID INT = NULL,
  @fkOtherNoteID1 INT = NULL,
  @fkOtherNoteID2 INT = NULL,
  @OptionInfo VARCHAR(MAX) = NULL,
  @LeaseAssignment VARCHAR(MAX) = NULL,
  @crCAMResp VARCHAR(20) = NULL,
  @crHVACResp VARCHAR(20) = NULL,
  @crInteriorPaintingResp VARCHAR(20) = NULL,
  @crInteriorPlumbingResp VARCHAR(20) = NULL,
  @crRoofResp VARCHAR(20) = NULL,
  @crSignageResp VARCHAR(20) = NULL,
  @crStorefrontResp VARCHAR(20) = NULL,
  @crStructureResp VARCHAR(20) = NULL,
  @crTrashResp VARCHAR(20) = NULL,
  @crElectricResp VARCHAR(20) = NULL,
  @crGasResp VARCHAR(20) = NULL,
  @crSewerResp VARCHAR(20) = NULL,
  @crWaterResp VARCHAR(20) = NULL,
  @crOtherResp1 VARCHAR(20) = NULL,
  @crOtherResp2 VARCHAR(20) = NULL,
  @IsActive BIT = 1,
  @DateOption DATETIME = NULL,
  @DateTender DATETIME = NULL,
  @DateAssigned DATETIME = NULL,
  @DateExpired DATETIME = NULL,
  @DateVacated DATETIME = NULL,
  @DateActiveChanged DATETIME = NULL,
  @DateChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL
AS
IF coalesce(@pkLeaseID, 0) = 0
BEGIN
  INSERT INTO Lease (fkTenantID, fkPlotID, fkTenantPersonID, fkCAMNoteID, fkHVACNoteID,
         fkInteriorPaintingNoteID, fkInteriorPlumbingNoteID, fkRoofNoteID, fkSignageNoteID,
         fkStorefrontNoteID, fkStructureNoteID, fkTrashNoteID, fkElectricNoteID, fkGasNoteID,
         fkSewerNoteID, fkWaterNoteID, fkOtherNoteID1, fkOtherNoteID2, OptionInfo,
         LeaseAssignment, crCAMResp, crHVACResp, crInteriorPaintingResp,
         crInteriorPlumbingResp, crRoofResp, crSignageResp, crStorefrontResp, crStructureResp,
         crTrashResp, crElectricResp, crGasResp, crSewerResp, crWaterResp, crOtherResp1,
         crOtherResp2, IsActive, DateOption, DateTender, DateAssigned, DateExpired,
         DateVacated, DateActiveChanged, DateChanged, DateCreated)
  VALUES (coalesce(@fkTenantID, 0), coalesce(@fkPlotID, 0), @fkTenantPersonID, @fkCAMNoteID,
          @fkHVACNoteID, @fkInteriorPaintingNoteID, @fkInteriorPlumbingNoteID, @fkRoofNoteID,
          @fkSignageNoteID, @fkStorefrontNoteID, @fkStructureNoteID, @fkTrashNoteID,
          @fkElectricNoteID, @fkGasNoteID, @fkSewerNoteID, @fkWaterNoteID, @fkOtherNoteID1,
          @fkOtherNoteID2, @OptionInfo, @LeaseAssignment, @crCAMResp, @crHVACResp,
          @crInteriorPaintingResp, @crInteriorPlumbingResp, @crRoofResp, @crSignageResp,
          @crStorefrontResp, @crStructureResp, @crTrashResp, @crElectricResp, @crGasResp,
          @crSewerResp, @crWaterResp, @crOtherResp1, @crOtherResp2, coalesce(@IsActive, 1),
          datetime(@DateOption), datetime(@DateTender), datetime(@DateAssigned),
          datetime(@DateExpired), datetime(@DateVacated),
          coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')),
          coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                   datetime('now', 'localtime')));
  SELECT last_insert_rowid() AS pkLeaseID;
END
ELSE
BEGIN
  UPDATE Lease
     SET fkTenantID = coalesce(@fkTenantID, 0), fkPlotID = coalesce(@fkPlotID, 0),
         fkTenantPersonID = @fkTenantPersonID, fkCAMNoteID = @fkCAMNoteID,
         fkHVACNoteID = @fkHVACNoteID, fkInteriorPaintingNoteID = @fkInteriorPaintingNoteID,
         fkInteriorPlumbingNoteID = @fkInteriorPlumbingNoteID, fkRoofNoteID = @fkRoofNoteID,
         fkSignageNoteID = @fkSignageNoteID, fkStorefrontNoteID = @fkStorefrontNoteID,
         fkStructureNoteID = @fkStructureNoteID, fkTrashNoteID = @fkTrashNoteID,
         fkElectricNoteID = @fkElectricNoteID, fkGasNoteID = @fkGasNoteID,
         fkSewerNoteID = @fkSewerNoteID, fkWaterNoteID = @fkWaterNoteID,
         fkOtherNoteID1 = @fkOtherNoteID1, fkOtherNoteID2 = @fkOtherNoteID2,
         OptionInfo = @OptionInfo, LeaseAssignment = @LeaseAssignment, crCAMResp = @crCAMResp,
         crHVACResp = @crHVACResp, crInteriorPaintingResp = @crInteriorPaintingResp,
         crInteriorPlumbingResp = @crInteriorPlumbingResp, crRoofResp = @crRoofResp,
         crSignageResp = @crSignageResp, crStorefrontResp = @crStorefrontResp,
         crStructureResp = @crStructureResp, crTrashResp = @crTrashResp,
         crElectricResp = @crElectricResp, crGasResp = @crGasResp, crSewerResp = @crSewerResp,
         crWaterResp = @crWaterResp, crOtherResp1 = @crOtherResp1,
         crOtherResp2 = @crOtherResp2, IsActive = coalesce(@IsActive, IsActive),
         DateOption = datetime(@DateOption), DateTender = datetime(@DateTender),
         DateAssigned = datetime(@DateAssigned), DateExpired = datetime(@DateExpired),
         DateVacated = datetime(@DateVacated),
         DateActiveChanged = coalesce(nullif(datetime(@DateActiveChanged), '1899-12-30 00:00:00'),
                                      DateActiveChanged),
         DateChanged = coalesce(nullif(datetime(@DateChanged), '1899-12-30 00:00:00'),
                                DateChanged),
         DateCreated = coalesce(nullif(datetime(@DateCreated), '1899-12-30 00:00:00'),
                                DateCreated)
   WHERE pkLeaseID = @pkLeaseID;
  SELECT @pkLeaseID AS pkLeaseID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_LeaseDelete
  @Key INT = NULL
AS
DELETE FROM Lease WHERE pkLeaseID = @Key;
GO

CREATE PROCEDURE Q5_LeasesLoad
AS
SELECT * FROM Lease ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkTenantID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkTenantID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkPlotID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkPlotID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkTenantPersonID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkTenantPersonID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkCAMNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkCAMNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkHVACNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkHVACNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkInteriorPaintingNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkInteriorPaintingNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkInteriorPlumbingNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkInteriorPlumbingNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkRoofNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkRoofNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkSignageNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkSignageNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkStorefrontNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkStorefrontNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkStructureNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkStructureNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkTrashNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkTrashNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkElectricNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkElectricNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkGasNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkGasNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkSewerNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkSewerNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkWaterNoteID
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkWaterNoteID = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkOtherNoteID1
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkOtherNoteID1 = @pKey ORDER BY pkLeaseID;
GO

CREATE PROCEDURE Q5_LeasesLoadByfkOtherNoteID2
  @pKey INT = NULL
AS
SELECT * FROM Lease WHERE fkOtherNoteID2 = @pKey ORDER BY pkLeaseID;
GO
