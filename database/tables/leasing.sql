-- The leasing side of a property: PlotPlan, the pages of a property's plan of
-- its plots (each an image); Plot, one leasable space drawn on one page; Lease,
-- one tenant's lease of one plot. The tenants themselves are in tenant.sql.
--
-- Codes (the "cr" columns) are texts of the shared code table; money and the
-- area figures (RoofWarranty, DeliveryArea, SquareFootage) hold ten-thousandths.
--
-- The key columns carry no foreign-key constraints: the business objects save
-- a new record with 0 in every reference they were not given (a plot without
-- its plan page, a lease before its plot is chosen), and a record may outlive
-- the note or vendor it names. Joins treat a key without its row as "none".

CREATE TABLE PlotPlan (
  pkPlotPlanID INTEGER PRIMARY KEY,
  fkPropertyID INT NOT NULL DEFAULT 0,
  ImageName VARCHAR(200) COLLATE TSQL NOT NULL DEFAULT '',
  PageNumber INT NULL,
  ImageMap TEXT COLLATE TSQL NULL,
  ClientSiteNumber VARCHAR(50) COLLATE TSQL NULL,
  Highlight TEXT COLLATE TSQL NULL,
  HighlightPrint TEXT COLLATE TSQL NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateActiveChanged DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX PlotPlanProperty ON PlotPlan (fkPropertyID);

CREATE TABLE Plot (
  pkPlotID INTEGER PRIMARY KEY,
  fkPropertyID INT NOT NULL DEFAULT 0,
  fkPlotPlanID INT NOT NULL DEFAULT 0,
  fkNoteID INT NULL,
  fkRoofVendorID INT NULL,
  fkRoofManufVendor1ID INT NULL,
  fkRoofManufVendor2ID INT NULL,
  fkRoofNoteID INT NULL,
  fkUtilityNoteID INT NULL,
  fkDeliveryAreaNoteID INT NULL,
  fkEnvNoteID INT NULL,
  crRoofResp VARCHAR(20) COLLATE TSQL NULL,
  crRoofWarranty1 VARCHAR(20) COLLATE TSQL NULL,
  crRoofWarranty2 VARCHAR(20) COLLATE TSQL NULL,
  crSprinklerResp VARCHAR(20) COLLATE TSQL NULL,
  crDeliveryArea1 VARCHAR(20) COLLATE TSQL NULL,
  crDeliveryArea2 VARCHAR(20) COLLATE TSQL NULL,
  crDeliveryArea3 VARCHAR(20) COLLATE TSQL NULL,
  IsRoofWarranty BIT NULL,
  IsSprinkler BIT NULL,
  RoofWarranty MONEY NULL,
  RoofConstruction VARCHAR(100) COLLATE TSQL NULL,
  RoofWarrantyNo1 VARCHAR(50) COLLATE TSQL NULL,
  RoofWarrantyNo2 VARCHAR(50) COLLATE TSQL NULL,
  ElectricMeterService VARCHAR(100) COLLATE TSQL NULL,
  ElectricMeterNo VARCHAR(50) COLLATE TSQL NULL,
  ElectricMeterLocation VARCHAR(100) COLLATE TSQL NULL,
  ElectricSubmeterNo VARCHAR(50) COLLATE TSQL NULL,
  GasMeterService VARCHAR(100) COLLATE TSQL NULL,
  GasMeterNo VARCHAR(50) COLLATE TSQL NULL,
  GasMeterLocation VARCHAR(100) COLLATE TSQL NULL,
  GasSubmeterNo VARCHAR(50) COLLATE TSQL NULL,
  WaterMeterService VARCHAR(100) COLLATE TSQL NULL,
  WaterMeterLocation VARCHAR(100) COLLATE TSQL NULL,
  WaterSubmeterNo VARCHAR(50) COLLATE TSQL NULL,
  RemoteMeterNo VARCHAR(50) COLLATE TSQL NULL,
  DeliveryArea MONEY NULL,
  EnvSurveyCompleted VARCHAR(50) COLLATE TSQL NULL,
  EnvSurveyAgency VARCHAR(100) COLLATE TSQL NULL,
  EnvAsbRemREq VARCHAR(50) COLLATE TSQL NULL,
  EnvAsbRemComp VARCHAR(50) COLLATE TSQL NULL,
  SpaceNumbers VARCHAR(100) COLLATE TSQL NULL,
  SpaceName VARCHAR(100) COLLATE TSQL NULL,
  SquareFootage MONEY NULL,
  Address1 VARCHAR(100) COLLATE TSQL NULL,
  Address2 VARCHAR(100) COLLATE TSQL NULL,
  City VARCHAR(50) COLLATE TSQL NULL,
  State VARCHAR(50) COLLATE TSQL NULL,
  PostalCode VARCHAR(20) COLLATE TSQL NULL,
  Country VARCHAR(50) COLLATE TSQL NULL,
  BillingAddress1 VARCHAR(100) COLLATE TSQL NULL,
  BillingAddress2 VARCHAR(100) COLLATE TSQL NULL,
  BillingCity VARCHAR(50) COLLATE TSQL NULL,
  BillingState VARCHAR(50) COLLATE TSQL NULL,
  BillingPostalCode VARCHAR(20) COLLATE TSQL NULL,
  BillingCountry VARCHAR(50) COLLATE TSQL NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateRoofWarrantyExpired1 DATETIME NULL,
  DateRoofWarrantyExpired2 DATETIME NULL,
  DateEnvSurvey DATETIME NULL,
  DateEnvAsbRemComp DATETIME NULL,
  DateActiveChanged DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX PlotProperty ON Plot (fkPropertyID);
CREATE INDEX PlotPlotPlan ON Plot (fkPlotPlanID);
-- The keys the plot lists load by.
CREATE INDEX PlotNote ON Plot (fkNoteID);
CREATE INDEX PlotRoofNote ON Plot (fkRoofNoteID);
CREATE INDEX PlotUtilityNote ON Plot (fkUtilityNoteID);
CREATE INDEX PlotDeliveryAreaNote ON Plot (fkDeliveryAreaNoteID);
CREATE INDEX PlotEnvNote ON Plot (fkEnvNoteID);
CREATE INDEX PlotRoofVendor ON Plot (fkRoofVendorID);
CREATE INDEX PlotRoofManufVendor1 ON Plot (fkRoofManufVendor1ID);
CREATE INDEX PlotRoofManufVendor2 ON Plot (fkRoofManufVendor2ID);

CREATE TABLE Lease (
  pkLeaseID INTEGER PRIMARY KEY,
  fkTenantID INT NOT NULL DEFAULT 0,
  fkPlotID INT NOT NULL DEFAULT 0,
  fkTenantPersonID INT NULL,
  fkCAMNoteID INT NULL,
  fkHVACNoteID INT NULL,
  fkInteriorPaintingNoteID INT NULL,
  fkInteriorPlumbingNoteID INT NULL,
  fkRoofNoteID INT NULL,
  fkSignageNoteID INT NULL,
  fkStorefrontNoteID INT NULL,
  fkStructureNoteID INT NULL,
  fkTrashNoteID INT NULL,
  fkElectricNoteID INT NULL,
  fkGasNoteID INT NULL,
  fkSewerNoteID INT NULL,
  fkWaterNoteID INT NULL,
  fkOtherNoteID1 INT NULL,
  fkOtherNoteID2 INT NULL,
  OptionInfo TEXT COLLATE TSQL NULL,
  LeaseAssignment TEXT COLLATE TSQL NULL,
  crCAMResp VARCHAR(20) COLLATE TSQL NULL,
  crHVACResp VARCHAR(20) COLLATE TSQL NULL,
  crInteriorPaintingResp VARCHAR(20) COLLATE TSQL NULL,
  crInteriorPlumbingResp VARCHAR(20) COLLATE TSQL NULL,
  crRoofResp VARCHAR(20) COLLATE TSQL NULL,
  crSignageResp VARCHAR(20) COLLATE TSQL NULL,
  crStorefrontResp VARCHAR(20) COLLATE TSQL NULL,
  crStructureResp VARCHAR(20) COLLATE TSQL NULL,
  crTrashResp VARCHAR(20) COLLATE TSQL NULL,
  crElectricResp VARCHAR(20) COLLATE TSQL NULL,
  crGasResp VARCHAR(20) COLLATE TSQL NULL,
  crSewerResp VARCHAR(20) COLLATE TSQL NULL,
  crWaterResp VARCHAR(20) COLLATE TSQL NULL,
  crOtherResp1 VARCHAR(20) COLLATE TSQL NULL,
  crOtherResp2 VARCHAR(20) COLLATE TSQL NULL,
  IsActive BIT NOT NULL DEFAULT 1,
  DateOption DATETIME NULL,
  DateTender DATETIME NULL,
  DateAssigned DATETIME NULL,
  DateExpired DATETIME NULL,
  DateVacated DATETIME NULL,
  DateActiveChanged DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX LeaseTenant ON Lease (fkTenantID);
CREATE INDEX LeasePlot ON Lease (fkPlotID);

-- Every key a lease list loads by has its index, the notes' keys included.
CREATE INDEX LeaseTenantPerson ON Lease (fkTenantPersonID);
CREATE INDEX LeaseCAMNoteID ON Lease (fkCAMNoteID);
CREATE INDEX LeaseHVACNoteID ON Lease (fkHVACNoteID);
CREATE INDEX LeaseInteriorPaintingNoteID ON Lease (fkInteriorPaintingNoteID);
CREATE INDEX LeaseInteriorPlumbingNoteID ON Lease (fkInteriorPlumbingNoteID);
CREATE INDEX LeaseRoofNoteID ON Lease (fkRoofNoteID);
CREATE INDEX LeaseSignageNoteID ON Lease (fkSignageNoteID);
CREATE INDEX LeaseStorefrontNoteID ON Lease (fkStorefrontNoteID);
CREATE INDEX LeaseStructureNoteID ON Lease (fkStructureNoteID);
CREATE INDEX LeaseTrashNoteID ON Lease (fkTrashNoteID);
CREATE INDEX LeaseElectricNoteID ON Lease (fkElectricNoteID);
CREATE INDEX LeaseGasNoteID ON Lease (fkGasNoteID);
CREATE INDEX LeaseSewerNoteID ON Lease (fkSewerNoteID);
CREATE INDEX LeaseWaterNoteID ON Lease (fkWaterNoteID);
CREATE INDEX LeaseOtherNoteID1 ON Lease (fkOtherNoteID1);
CREATE INDEX LeaseOtherNoteID2 ON Lease (fkOtherNoteID2);
