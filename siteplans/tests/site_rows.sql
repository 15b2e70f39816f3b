-- The rows of the site-plan tests: two clients with their properties, plans
-- of one property on two pages with a large image, items with a site-plan
-- type's mapping, site items with maintenance-log entries (on an item and
-- general ones), attributes, logs and placements.
INSERT INTO Client (pkClientID, Name, IsActive) VALUES
  (1, 'Acme Holdings', 1), (2, 'O''Brien Realty', 1), (3, 'Closed Co', 0);

INSERT INTO Property (pkPropertyID, fkClientID, Property, IsActive) VALUES
  (10, 1, 'Harbor Mall', 1), (11, 1, 'North Plaza', 1), (12, 2, 'Elm Court', 1),
  (13, 1, 'Old Depot', 0), (14, 3, 'Empty Lot', 1);

INSERT INTO CommonXref (CodeGroup, Code, Decode, Sort) VALUES ('SitePlanType', 'LGT', 'Lighting', 1);

INSERT INTO SitePlan (pkSitePlanID, fkParentID, fkPropertyID, fkClientID, ImageName, IsActive,
                      DateActiveChanged, DateCreated, crType, ImageSize, PageNumber, ImageMap,
                      ClientSiteNumber) VALUES
  (100, NULL, 10, 1, 'harbor1.gif', 1, '2003-01-15 00:00:00', '2003-01-15 10:30:00', 'LGT',
   'small', 1, 'map100', 'S-100'),
  (101, 100, 10, 1, 'harbor1_big.gif', 1, NULL, '2003-01-15 10:31:00', 'LGT', 'big', 1, NULL,
   NULL),
  (102, NULL, 10, 1, 'harbor2.gif', 1, NULL, '2003-01-16 09:00:00', 'LGT', 'small', 2, NULL,
   NULL),
  (103, NULL, 11, 1, 'north.gif', 0, NULL, '2003-02-01 09:00:00', 'LGT', 'blank', 1, NULL, 'N-7'),
  (104, NULL, 12, 2, 'elm''s.gif', 1, NULL, '2003-03-01 09:00:00', 'LGT', 'small', 1, NULL,
   '50%'),
  (105, NULL, 12, 2, 'elm_large.gif', 1, NULL, '2003-03-02 09:00:00', 'LGT', 'large', 1, NULL,
   '51');

INSERT INTO Item (pkItemID, Item, LinkWidth, LinkHeight, IsActive, DateActiveChanged,
                  DateCreated) VALUES
  (1, 'Light Pole', 10, 20, 1, '2003-01-15 10:30:00', '2003-01-15 00:00:00'),
  (2, 'Dumpster', 30, 15, 1, NULL, '1899-12-30 00:00:00'),
  (3, 'Sign', 5, 5, 0, NULL, NULL),
  (4, 'O''Neil Bench', 8, 4, 1, NULL, NULL),
  (5, '100% Awning', 12, 6, 1, NULL, NULL);

INSERT INTO SitePlanTypeItem (fkcrSitePlanType, fkItemID) VALUES ('LGT', 1), ('LGT', 4), ('LGT', 3);

INSERT INTO SiteItem (pkSiteItemID, fkSitePlanID, fkItemID, DateCreated) VALUES
  (500, 100, 1, '2003-02-01 08:00:00'), (501, 100, 2, '2003-02-02 08:00:00'),
  (502, 102, 1, NULL), (503, 100, 4, '2003-02-03 08:00:00');

INSERT INTO Vendor (pkVendorID, fkClientID, Name, EmergencyPhone) VALUES
  (1, 1, 'Bright Electric', '555-0100');

INSERT INTO LogMaint (pkLogMaintID, fkSiteItemID, fkVendorID, MaintDescription, MaintDate,
                      fkSitePlanID, crStatus, DateCreated) VALUES
  (900, 500, 1, 'Replaced bulb', '2003-03-01 00:00:00', 100, 'Closed', '2003-03-01 09:00:00'),
  (901, 500, 1, 'Painted pole', '2003-04-01 00:00:00', 100, 'Open', '2003-04-01 09:00:00'),
  (902, NULL, 1, 'Swept lot', '2003-05-01 00:00:00', 100, 'Open', '2003-05-01 09:00:00'),
  (903, 0, 1, 'Restriped', '2003-06-01 00:00:00', 100, 'Open', '2003-06-01 09:00:00'),
  (904, 501, 1, 'Emptied', '2003-07-01 00:00:00', 100, 'Open', '2003-07-01 09:00:00'),
  (905, NULL, 1, 'Swept other lot', '2003-08-01 00:00:00', 102, 'Open', '2003-08-01 09:00:00');

INSERT INTO ItemAttribute (pkItemAttributeID, fkSiteItemID, crAttribute, AttributeValue,
                           DateChanged, DateCreated) VALUES
  (700, 500, 'HEIGHT', '30 ft', '2003-02-05 00:00:00', '2003-02-01 00:00:00'),
  (701, 500, 'COLOR', NULL, '2003-02-05 00:00:00', '2003-02-01 00:00:00'),
  (702, 502, 'HEIGHT', '20 ft', NULL, NULL);

INSERT INTO Log (pkLogID, fkSitePlanID, fkLogLinkID, DateCreated) VALUES
  (800, 100, 1, '2003-02-01 00:00:00'), (801, 100, 4, '2003-02-02 00:00:00'),
  (802, 102, 1, NULL);

INSERT INTO SitePlanItem (pkSitePlanItemID, fkSitePlanID, fkItemID, Coordinate, DateCreated)
VALUES
  (600, 100, 1, 12, '2003-05-06 14:15:00'), (601, 100, 4, 3, '1899-12-30 00:00:00'),
  (602, 102, 1, 7, '2003-05-07 00:00:00');

INSERT INTO SitePlanLink (fkSitePlanID, fkSiteItemID, Coords, DateCreated) VALUES
  (100, 500, '10,20,30,40', '2003-02-01 00:00:00'), (100, 0, '1,1,5,5', '2003-02-01 00:00:00');
