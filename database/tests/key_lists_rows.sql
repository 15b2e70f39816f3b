-- Beside the site-work rows: a person with a login, two permissions and the
-- items of site-plan type LOT, for the procedures that take keys as text.
INSERT INTO Person (pkPersonID, fkClientID, FirstName, LastName) VALUES (1, 1, 'Ann', 'Amp');
INSERT INTO SiteUser (pkSiteUserID, fkPersonID, fkClientID, Login) VALUES (1, 1, 1, 'ann');
INSERT INTO Permission (pkPermissionID, Permission) VALUES (1, 'Sitework'), (2, 'Leasing');
INSERT INTO SiteUserPermission (fkSiteUserID, fkPermissionID, fkPersonID, fkClientID)
VALUES (1, 1, 1, NULL), (1, 1, NULL, 1);
INSERT INTO SitePlanTypeItem (fkcrSitePlanType, fkItemID) VALUES ('LOT', 1), ('LOT', 2);
