-- Rows for the leasing tests. Every key that a list selects by has its own
-- value in each row (a lease's topic note k is 600 + k in lease 1 and 620 + k
-- in lease 2), so a list that reached the wrong procedure finds nothing.
-- Property 10 has plan pages 1 and 2 with plots 1 and 2, leased by tenants 1
-- and 2; property 20 has page 3 with plot 3, leased by tenant 3; the rows of
-- property 20, tenant 3 and lease 3 hold NULL wherever a column allows it.

INSERT INTO PlotPlan (pkPlotPlanID, fkPropertyID, ImageName, PageNumber, ImageMap,
       ClientSiteNumber, Highlight, HighlightPrint, IsActive, DateActiveChanged, DateChanged,
       DateCreated)
VALUES (1, 10, 'p10-1.png', 1, '<area>', 'S-10', '1,2', '3,4', 1, '2020-01-01 00:00:00',
        '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (2, 10, 'p10-2.png', 2, NULL, NULL, NULL, NULL, 1, '2020-01-01 00:00:00',
        '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (3, 20, 'p20-1.png', NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL);

INSERT INTO Plot (pkPlotID, fkPropertyID, fkPlotPlanID, fkNoteID, fkRoofVendorID,
       fkRoofManufVendor1ID, fkRoofManufVendor2ID, fkRoofNoteID, fkUtilityNoteID,
       fkDeliveryAreaNoteID, fkEnvNoteID, crRoofResp, crRoofWarranty1, IsRoofWarranty,
       IsSprinkler, RoofWarranty, EnvAsbRemREq, SpaceNumbers, SpaceName, SquareFootage,
       City, IsActive, DateEnvSurvey, DateActiveChanged, DateChanged, DateCreated)
VALUES (1, 10, 1, 201, 301, 302, 303, 202, 203, 204, 205, 'Tenant', 'W10', 1, 0, 25000,
        'No', '100-102', 'Corner shop', 12505000, 'Springfield', 1, '2019-05-06 00:00:00',
        '2020-01-01 00:00:00', '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (2, 10, 2, 211, 311, 312, 313, 212, 213, 214, 215, 'Landlord', NULL, 0, 1, NULL,
        NULL, '104', 'Bakery unit', 8000000, 'Springfield', 1, NULL,
        '2020-01-01 00:00:00', '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (3, 20, 3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
        NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL);

INSERT INTO Tenant (pkTenantID, fkClientID, fkNoteID, Tenant, City, Phone, IsActive,
       DateActiveChanged, DateChanged, DateCreated)
VALUES (1, 1, 401, 'Bakery', 'Springfield', '555-0101', 1, '2020-01-01 00:00:00',
        '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (2, 1, 402, 'Apothecary', 'Shelbyville', NULL, 1, '2020-01-01 00:00:00',
        '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (3, 2, NULL, 'Cobbler', NULL, NULL, 0, NULL, NULL, NULL);

INSERT INTO Lease (pkLeaseID, fkTenantID, fkPlotID, fkTenantPersonID, fkCAMNoteID,
       fkHVACNoteID, fkInteriorPaintingNoteID, fkInteriorPlumbingNoteID, fkRoofNoteID,
       fkSignageNoteID, fkStorefrontNoteID, fkStructureNoteID, fkTrashNoteID,
       fkElectricNoteID, fkGasNoteID, fkSewerNoteID, fkWaterNoteID, fkOtherNoteID1,
       fkOtherNoteID2, OptionInfo, LeaseAssignment, crCAMResp, crHVACResp,
       crInteriorPaintingResp, crInteriorPlumbingResp, crRoofResp, crSignageResp,
       crStorefrontResp, crStructureResp, crTrashResp, crElectricResp, crGasResp,
       crSewerResp, crWaterResp, crOtherResp1, crOtherResp2, IsActive, DateOption,
       DateExpired, DateActiveChanged, DateChanged, DateCreated)
VALUES (1, 1, 1, 501, 601, 602, 603, 604, 605, 606, 607, 608, 609, 610, 611, 612, 613, 614,
        615, 'Renew 5y', NULL, 'T1', 'T2', 'T3', 'T4', 'T5', 'T6', 'T7', 'T8', 'T9', 'T10',
        'T11', 'T12', 'T13', 'T14', 'T15', 1, '2021-02-03 00:00:00', '2026-02-28 00:00:00',
        '2020-01-01 00:00:00', '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (2, 2, 2, 502, 621, 622, 623, 624, 625, 626, 627, 628, 629, 630, 631, 632, 633, 634,
        635, NULL, NULL, 'L1', 'L2', 'L3', 'L4', 'L5', 'L6', 'L7', 'L8', 'L9', 'L10', 'L11',
        'L12', 'L13', 'L14', 'L15', 1, '2021-02-03 00:00:00', '2026-02-28 00:00:00',
        '2020-01-01 00:00:00', '2020-01-02 00:00:00', '2020-01-03 00:00:00'),
       (3, 3, 3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
        NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
        NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, NULL, NULL, NULL, NULL, NULL);
