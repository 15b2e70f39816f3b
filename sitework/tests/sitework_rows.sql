-- Rows for the site-work tests. Client 1 has properties 10 and 11, client 2
-- property 20, and client 40000 (a key beyond 16 bits) property 30. Site plan
-- 100 (type LOT, property 10) holds site items 501 ("Light Pole") and 502
-- ("Sign #2", a name with "#"); plan 110 holds site item 503, whose item row
-- does not exist. Entry 2 and 6 are general entries, entry 5 has neither site
-- item nor status. Each entry's dates differ, so a date criterion that reads
-- the wrong column selects other entries.

INSERT INTO Client (pkClientID, Name, IsActive, CompanyLogo)
VALUES (1, 'Acme Retail', 1, 'acme.png'), (2, 'O''Neil Holdings', 1, NULL),
       (40000, 'Big Key Co', 1, NULL);

INSERT INTO Property (pkPropertyID, fkClientID, Property)
VALUES (10, 1, 'Main Street Plaza'), (11, 1, 'Baker''s Corner'), (20, 2, 'Harbor View'),
       (30, 40000, 'Far Field');

INSERT INTO SitePlan (pkSitePlanID, fkPropertyID, fkClientID, ImageName, crType, PageNumber,
       ClientSiteNumber)
VALUES (100, 10, 1, 'p100.png', 'LOT', 1, 'S-100'), (101, 10, 1, 'p101.png', 'LOT', 2, 'S-101'),
       (102, 10, 1, 'p102.png', 'ROOF', 1, 'R-102'), (110, 11, 1, 'p110.png', 'LOT', 1, 'S-110'),
       (200, 20, 2, 'p200.png', 'LOT', 1, 'H-200'), (300, 30, 40000, 'p300.png', 'LOT', 1, 'F-300');

INSERT INTO Item (pkItemID, Item) VALUES (1, 'Light Pole'), (2, 'Sign #2'), (3, 'Dumpster');

INSERT INTO SiteItem (pkSiteItemID, fkSitePlanID, fkItemID)
VALUES (501, 100, 1), (502, 100, 2), (503, 110, 999);

INSERT INTO Vendor (pkVendorID, ClientVendorID, fkNoteID, fkClientID, Name, Address1, Address2,
       City, State, PostalCode, Fax, ContactName, IsActive, DateActiveChanged, DateChanged,
       DateCreated, EmergencyPhone, DateInsured)
VALUES (1, 'V-1', 71, 1, 'Bright Lights', '1 Volt Way', 'Suite 2', 'Springfield', 'IL', '62701',
        '555-0101', 'Ann Amp', 1, '2023-01-02 00:00:00', '2023-01-03 00:00:00',
        '2023-01-04 14:20:00', '555-0911', '12/31/2024'),
       (2, NULL, NULL, 1, 'O''Neil Electric', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1,
        NULL, NULL, NULL, NULL, NULL),
       (3, 'V-3', NULL, 1, 'Closed Shop', NULL, NULL, NULL, NULL, NULL, NULL, 'Carl', 0,
        NULL, NULL, NULL, NULL, NULL),
       (4, 'H-4', NULL, 2, 'Harbor Fix', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1,
        NULL, NULL, NULL, NULL, NULL),
       (5, NULL, NULL, 40000, 'Far Vendor', NULL, NULL, NULL, NULL, NULL, NULL, NULL, 1,
        NULL, NULL, NULL, NULL, NULL);

INSERT INTO LogMaint (pkLogMaintID, fkSiteItemID, fkVendorID, MaintDescription, MaintDate,
       DateChanged, DateCreated, fkSitePlanID, DateClosed, DateInvoiced, GLCode, isWarranty,
       isPaid, crStatus, ImageName, StampCreated, StampModified)
VALUES (1, 501, 1, 'New ballast', '2024-03-05 00:00:00', '2024-03-10 08:00:00',
        '2024-03-01 10:00:00', 100, '2024-03-10 00:00:00', NULL, 'GL-7', 1, 0, 'Closed',
        'e1.png', 'created by ann', NULL),
       (2, 0, 2, 'Sweep lot', '2024-03-16 00:00:00', '2024-03-16 00:00:00',
        '2024-03-15 09:30:00', 100, NULL, NULL, NULL, 0, 0, 'Open', NULL, NULL, NULL),
       (3, 502, 1, 'Sign lamp', '2024-02-02 00:00:00', '2024-02-20 00:00:00',
        '2024-02-01 00:00:00', 100, '2024-02-05 00:00:00', '2024-02-20 00:00:00', NULL, 0, 1,
        'Invoiced', NULL, NULL, NULL),
       (4, 503, 2, 'Pole repair', '2024-04-02 16:45:00', '2024-04-03 00:00:00',
        '2024-04-01 00:00:00', 110, '2024-04-03 00:00:00', NULL, NULL, 0, 0, 'Closed', NULL,
        NULL, NULL),
       (5, NULL, 4, NULL, NULL, NULL, '2024-05-01 00:00:00', 200, NULL, NULL, NULL, 0, 0, NULL,
        NULL, NULL, NULL),
       (6, 0, 1, 'Page two lights', '2024-03-21 00:00:00', '2024-03-21 00:00:00',
        '2024-03-20 00:00:00', 101, '2024-03-22 00:00:00', NULL, NULL, 0, 0, 'Closed', NULL,
        NULL, NULL);

INSERT INTO VendorSitePlanType (pkVendorSitePlanTypeID, fkcrSitePlanType, fkVendorID, IsActive,
       DateCreated)
VALUES (1, 'LOT', 1, 1, '2023-02-01 00:00:00'), (2, 'ROOF', 2, 1, '2023-02-02 00:00:00'),
       (3, 'LOT', 4, 0, NULL);

INSERT INTO Part (pkPartID, PartDescription, IsActive, DateCreated, fkClientID, fkcrSitePlanType)
VALUES (1, 'Bulb 400W', 1, '2023-03-01 00:00:00', 1, 'LOT'),
       (2, 'Ballast', 1, '2023-03-02 00:00:00', NULL, 'LOT'),
       (3, 'Flashing', 1, '2023-03-03 00:00:00', 1, 'ROOF'),
       (4, 'Lens', 0, NULL, 2, 'LOT'),
       (5, 'Bulb 250W', 1, NULL, 1, 'LOT');

INSERT INTO VendorPart (pkVendorPartID, fkVendorID, fkPartID, VendorNumber, fkcrSitePlanType,
       VendorDescription, VendorPrice, DateCreated)
VALUES (1, 1, 1, 'BL-400', 'LOT', 'Bulb, 400 W', 125000, '2023-04-01 00:00:00'),
       (2, 1, 2, NULL, NULL, NULL, NULL, '2023-04-02 00:00:00'),
       (3, 2, 3, 'OE-F', 'ROOF', 'Roof flashing', 300000, NULL);

INSERT INTO LogMaintVendorPart (pkLogMaintVendorPartID, fkVendorPartID, fkLogMaintID, Quantity,
       Amount, DateCreated)
VALUES (1, 1, 1, 20000, 250000, '2024-03-05 00:00:00'),
       (2, 2, 1, NULL, NULL, '2024-03-05 00:00:00'),
       (3, 3, 2, 10000, 300000, '2024-03-16 00:00:00'),
       (4, 1, 3, 10000, 125000, '2024-02-02 00:00:00');

INSERT INTO Lease (pkLeaseID, fkTenantID, fkPlotID) VALUES (1, 61, 7);

INSERT INTO LightingInspection (pkLightingInspectionID, fkSitePlanID, fkNoteID, fkTenantID,
       fkTenantPersonID, fkInspectorPersonID, DateInspected, TimeInspected, DateNextInspect,
       DateSent, DateChanged, DateCreated)
VALUES (1, 100, 81, 61, 91, 900, '2024-03-02 00:00:00', '10:00', '2024-09-02 14:30:00',
        '2024-03-03 00:00:00', '2024-03-03 00:00:00', '2024-03-02 00:00:00'),
       (2, 110, NULL, 62, 92, 901, '2024-04-10 16:45:00', NULL, NULL, NULL, NULL, NULL),
       (3, 200, NULL, NULL, NULL, 900, '2024-03-02 00:00:00', NULL, NULL, NULL, NULL, NULL),
       (4, 100, NULL, NULL, NULL, 900, NULL, NULL, NULL, NULL, NULL, NULL);

INSERT INTO LightingInspectionItem (pkLightingInspectionItemID, fkLightingInspectionID,
       fkSiteItemID, ParkingLot, Canopy, UnderCanopy, Neon, Landscape, Pylon, EnterExit, WallPack,
       DateChanged, DateCreated)
VALUES (1, 1, 501, 3, 0, 1, 2, 4, 5, 6, 7, '2024-03-03 00:00:00', '2024-03-02 00:00:00'),
       (2, 1, 502, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
       (3, 2, 503, 1, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
