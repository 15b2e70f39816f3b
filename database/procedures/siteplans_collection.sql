-- The site-plan lists: all plans, a property's, a client's, the plans of an
-- image name, and the drop-down lists of the site-plan search (the active
-- clients, and the active properties of one client, by name, as FOR XML AUTO
-- elements Client and Property). Every list returns the plan rows of the view
-- SitePlanRow, whatever part of them the list's reader takes.
--
-- A property's list holds its plans without a parent (a plan with a parent is
-- the large image of that parent), by type and page. An image name's lists
-- hold the plans of that image on one property, or within one plan and the
-- large images whose parent it is.

CREATE PROCEDURE Q5_SitePlansLoad
AS
SELECT * FROM SitePlanRow ORDER BY fkPropertyID, crType, PageNumber, pkSitePlanID;
GO

CREATE PROCEDURE Q5_SitePlansLoadByfkPropertyID
  @pKey INT = NULL
AS
SELECT *
  FROM SitePlanRow
 WHERE fkPropertyID = @pKey AND fkParentID IS NULL
 ORDER BY crType, PageNumber, pkSitePlanID;
GO

CREATE PROCEDURE Q5_SitePlansLoadByfkClientID
  @pKey INT = NULL
AS
SELECT *
  FROM SitePlanRow
 WHERE fkClientID = @pKey
 ORDER BY fkPropertyID, crType, PageNumber, pkSitePlanID;
GO

CREATE PROCEDURE Q5_SitePlansLoadByImageName
  @PropertyID INT = NULL,
  @ImageName VARCHAR(200) = ''
AS
SELECT *
  FROM SitePlanRow
 WHERE fkPropertyID = @PropertyID AND ImageName = @ImageName
 ORDER BY pkSitePlanID;
GO

CREATE PROCEDURE Q5_SitePlansLoadByImageNameandSitePlan
  @SitePlan INT = NULL,
  @ImageName VARCHAR(200) = ''
AS
SELECT *
  FROM SitePlanRow
 WHERE (pkSitePlanID = @SitePlan OR fkParentID = @SitePlan) AND ImageName = @ImageName
 ORDER BY pkSitePlanID;
GO

CREATE PROCEDURE Q5_SitePlans_GetClientDropDown
AS
SELECT Client.pkClientID, Client.Name
  FROM Client
 WHERE Client.IsActive = 1
 ORDER BY Client.Name, Client.pkClientID
   FOR XML AUTO;
GO

CREATE PROCEDURE Q5_SitePlans_GetClientPropertyDropDown
  @pkClientID INT = NULL
AS
SELECT Property.pkPropertyID, Property.Property
  FROM Property
 WHERE Property.fkClientID = @pkClientID AND Property.IsActive = 1
 ORDER BY Property.Property, Property.pkPropertyID
   FOR XML AUTO;
GO
