-- LightingInspection: one lighting inspection of a site plan, by an inspector
-- (a person), for a tenant and the tenant's person.
CREATE TABLE LightingInspection (
  pkLightingInspectionID INTEGER PRIMARY KEY,
  fkSitePlanID INT NOT NULL DEFAULT 0,
  fkNoteID INT NULL,
  fkTenantID INT NULL,
  fkTenantPersonID INT NULL,
  fkInspectorPersonID INT NULL,
  DateInspected DATETIME NULL,
  TimeInspected VARCHAR(20) COLLATE TSQL NULL,
  DateNextInspect DATETIME NULL,
  DateSent DATETIME NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX LightingInspectionSitePlan ON LightingInspection (fkSitePlanID);
CREATE INDEX LightingInspectionNote ON LightingInspection (fkNoteID);
CREATE INDEX LightingInspectionTenant ON LightingInspection (fkTenantID);
CREATE INDEX LightingInspectionTenantPerson ON LightingInspection (fkTenantPersonID);
