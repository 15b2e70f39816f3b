// The rows the search corpus runs against: a few clients, properties, site
// plans, items, vendors, maintenance-log entries, inspections, persons and
// logins, chosen so that each criterion of each search selects a different
// subset, with quotes, ampersands and nulls where the answers must show them.
#pragma once

namespace zv::sqlserver::tsql::testing {

// SQLite text in storage form: dates are ISO strings, so they compare in time order, and a doubled
// quote stands for one. Keys are written out so that rows can refer to each other. Site item 52
// points at item 99, which has no row here, and log entry 73 hangs on it, so an inner join to Item
// loses that entry. Entry 73 also has no MaintDate or status, and inspection 93 neither inspector
// nor date. Person 2 has an active and an inactive login, and person 4 both a vendor and a tenant.
// PropertyGroup and PropertySubGroup name no columns, so their rows depend on the tables' column
// count and order.
inline constexpr const char* kCorpusSeed = R"sql(
INSERT INTO Client (pkClientID, Name, IsActive) VALUES
  (1, 'Acme Corp', 1), (2, 'O''Brien & Sons', 1), (3, 'Zeta <Old>', 0), (4, 'acme west', 1);
INSERT INTO PropertyGroup VALUES (10, 1, 'East', NULL, NULL), (11, 2, 'West', NULL, NULL);
INSERT INTO PropertySubGroup VALUES
  (100, 10, 'Zulu', NULL, NULL), (101, 10, 'alpha', NULL, NULL), (102, 11, 'Other', NULL, NULL);
INSERT INTO Property (pkPropertyID, fkClientID, Property) VALUES
  (20, 1, 'Main Street Mall'), (21, 1, 'O''Neil Plaza'), (22, 2, 'Harbor');
INSERT INTO SitePlan (pkSitePlanID, fkPropertyID, fkClientID, ImageName, IsActive, ImageSize,
                      ClientSiteNumber) VALUES
  (30, 20, 1, 'mall.gif', 1, 'small', 'S-100'), (31, 21, 1, 'plaza.gif', 0, 'blank', 'S-200'),
  (32, 22, 2, 'harbor.gif', 1, 'small', NULL), (33, 20, 1, 'big.gif', 1, 'large', 'S-300');
INSERT INTO Item (pkItemID, Item, LinkWidth, LinkHeight, IsActive) VALUES
  (40, 'Light Pole', 10, 20, 1), (41, 'Sign #2', 5, 5, 1), (42, 'Old Bench', 3, 3, 0),
  (43, 'O''Hare Lamp', 1, 1, 1);
INSERT INTO SiteItem (pkSiteItemID, fkSitePlanID, fkItemID) VALUES (50, 30, 40), (51, 30, 41), (52, 30, 99);
INSERT INTO Vendor (pkVendorID, ClientVendorID, fkClientID, Name, IsActive) VALUES
  (60, 'V-1', 1, 'Sparks Electric', 1), (61, NULL, 1, 'O''Neil Paving', 1),
  (62, 'V-3', 1, 'Gone Ltd', 0), (63, NULL, 2, 'Harbor Works', 1);
INSERT INTO LogMaint (pkLogMaintID, fkSiteItemID, fkVendorID, MaintDate, DateCreated, fkSitePlanID,
                      DateClosed, DateInvoiced, crStatus) VALUES
  (70, NULL, 60, '2003-01-15 00:00:00', '2003-01-10 09:30:00', 30, '2003-01-20 10:00:00', NULL, 'Closed'),
  (71, 50, 60, '2003-02-01 00:00:00', '2003-02-01 16:45:00', 30, NULL, '2003-03-01 00:00:00', 'Invoiced'),
  (72, 51, 61, '2003-03-05 00:00:00', '2003-03-04 08:00:00', 30, NULL, NULL, 'Open'),
  (73, 52, 61, NULL, '2003-04-01 00:00:00', 30, NULL, NULL, NULL),
  (74, NULL, 63, '2003-05-01 00:00:00', '2003-05-01 00:00:00', 32, NULL, NULL, 'Closed');
INSERT INTO LogMaintVendorPart (pkLogMaintVendorPartID, fkVendorPartID, fkLogMaintID, Quantity, Amount) VALUES
  (80, 1, 70, 10000, 125000), (81, 2, 70, 20000, NULL), (82, 3, 71, 10000, 10050), (83, 4, 72, 10000, 5000);
INSERT INTO LightingInspection (pkLightingInspectionID, fkSitePlanID, fkInspectorPersonID, DateInspected) VALUES
  (90, 30, 1, '2003-06-01 16:45:00'), (91, 31, 2, '2003-06-15 00:00:00'),
  (92, 32, 1, '2003-07-01 00:00:00'), (93, 30, NULL, NULL);
INSERT INTO Tenant (pkTenantID, fkClientID, Tenant) VALUES (110, 1, 'Shop One');
INSERT INTO Person (pkPersonID, fkVendorID, fkClientID, fkTenantID, FirstName, MiddleName, LastName,
                    Address1, Email, Fax, Phone, PhoneExt, IsActive) VALUES
  (1, NULL, 1, NULL, 'John', 'Q', 'Public', '1 Main', 'jp@x.com', NULL, '555-1000', NULL, 1),
  (2, 60, 1, NULL, 'Mary', NULL, 'O''Hara', NULL, 'mary@sparks.com', '555-2001', '555-2000', '12', 1),
  (3, NULL, 2, 110, 'Ann', '', 'Tenant', NULL, NULL, NULL, NULL, '', 0),
  (4, 60, 1, 110, 'Bob', NULL, 'Both', '  ', NULL, NULL, '555-4000', '', 1);
INSERT INTO SiteUser (pkSiteUserID, fkPersonID, fkClientID, Login, IsActive) VALUES
  (120, 1, 1, 'jpublic', 1), (121, 2, NULL, 'mary', 1), (122, 2, 1, 'mary.old', 0),
  (123, 3, 2, 'o''ann', 1);
)sql";

}  // namespace zv::sqlserver::tsql::testing
