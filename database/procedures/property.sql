-- The property record, the property lists and the property drop-downs.
--
-- Every list hands out the columns of Q5_PropertyLoad: the property's own
-- columns and, joined in, the names of its group and subgroup (null when it has
-- none). A property without group or subgroup stores null in fkPropertyGroupID
-- and fkPropertySubGroupID; the property object sends null for a key of 0.
--
-- Q5_PropertySave inserts when @pkPropertyID is 0 and updates otherwise, and
-- answers the key, or no row when the key to update does not exist. The object
-- sends neither IsActive nor a date: a new property is active, with all three
-- dates the current time; an update sets DateChanged to the current time.
-- An address parameter that the object does not send (its NullFlag is set)
-- stores null.

CREATE PROCEDURE Q5_PropertyLoad
  @Key INT = NULL
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE p.pkPropertyID = @Key;
GO

CREATE PROCEDURE Q5_PropertySave
  @pkPropertyID INT = 0,
  @fkClientID INT = 0,
  @fkPropertyGroupID INT = NULL,
  @fkPropertySubGroupID INT = NULL,
  @Property VARCHAR(100) = '',
  @Address1 VARCHAR(100) = NULL,
  @Address2 VARCHAR(100) = NULL,
  @City VARCHAR(50) = NULL,
  @State VARCHAR(50) = NULL,
  @PostalCode VARCHAR(20) = NULL,
  @Country VARCHAR(50) = NULL
AS
IF coalesce(@pkPropertyID, 0) = 0
BEGIN
  INSERT INTO Property (fkClientID, fkPropertyGroupID, fkPropertySubGroupID, Property,
         Address1, Address2, City, State, PostalCode, Country, IsActive,
         DateActiveChanged, DateChanged, DateCreated)
  VALUES (coalesce(@fkClientID, 0), @fkPropertyGroupID, @fkPropertySubGroupID,
          coalesce(@Property, ''), @Address1, @Address2, @City, @State, @PostalCode, @Country, 1,
          datetime('now', 'localtime'), datetime('now', 'localtime'), datetime('now', 'localtime'));
  SELECT last_insert_rowid() AS pkPropertyID;
END
ELSE
BEGIN
  UPDATE Property
     SET fkClientID = coalesce(@fkClientID, 0), fkPropertyGroupID = @fkPropertyGroupID,
         fkPropertySubGroupID = @fkPropertySubGroupID, Property = coalesce(@Property, ''),
         Address1 = @Address1, Address2 = @Address2, City = @City, State = @State,
         PostalCode = @PostalCode, Country = @Country,
         DateChanged = datetime('now', 'localtime')
   WHERE pkPropertyID = @pkPropertyID;
  SELECT @pkPropertyID AS pkPropertyID WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_PropertyDelete
  @Key INT = NULL
AS
DELETE FROM Property WHERE pkPropertyID = @Key;
GO

-- Takes a property out of use without deleting it; an inactive property keeps
-- the date on which it was inactivated.
CREATE PROCEDURE Q5_PropertyInactivateProperty
  @Key INT = NULL
AS
UPDATE Property
   SET IsActive = 0, DateActiveChanged = datetime('now', 'localtime'),
       DateChanged = datetime('now', 'localtime')
 WHERE pkPropertyID = @Key AND IsActive <> 0;
GO

CREATE PROCEDURE Q5_PropertysLoad
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 ORDER BY p.Property, p.pkPropertyID;
GO

-- All properties of the client @pKey, by name.
CREATE PROCEDURE Q5_PropertysLoadByfkClientID
  @pKey INT = NULL
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE p.fkClientID = @pKey
 ORDER BY p.Property, p.pkPropertyID;
GO

-- The properties of the client @pKey that belong to no group.
CREATE PROCEDURE Q5_PropertysLoadByfkClientIDNotGrouped
  @pKey INT = NULL
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE p.fkClientID = @pKey AND coalesce(p.fkPropertyGroupID, 0) = 0
 ORDER BY p.Property, p.pkPropertyID;
GO

-- The properties of the group @pKey that belong to no subgroup.
CREATE PROCEDURE Q5_PropertysLoadByfkPropertyGroupIDNotSubGrouped
  @pKey INT = NULL
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE p.fkPropertyGroupID = @pKey AND coalesce(p.fkPropertySubGroupID, 0) = 0
 ORDER BY p.Property, p.pkPropertyID;
GO

-- The properties that the navigation of the client @pKey lists: the active
-- ones, by name.
CREATE PROCEDURE Q5_PropertysLoadNavigation
  @pKey INT = NULL
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE p.fkClientID = @pKey AND p.IsActive = 1
 ORDER BY p.Property, p.pkPropertyID;
GO

-- The properties of the client @ClientID named exactly @Property (compared
-- case-insensitively, trailing blanks ignored), as a page finds a property by
-- its name.
CREATE PROCEDURE Q5_PropertysLoadByPropertyClientID
  @Property VARCHAR(100) = '',
  @ClientID INT = NULL
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE p.fkClientID = @ClientID AND p.Property = @Property
 ORDER BY p.Property, p.pkPropertyID;
GO

-- The properties of the subgroup @PropertySubGroupID.
CREATE PROCEDURE Q5_PropertysLoadByPropertySubGroupID
  @PropertySubGroupID INT = NULL
AS
SELECT p.pkPropertyID, p.fkClientID, p.fkPropertyGroupID, p.fkPropertySubGroupID, p.Property,
       p.Address1, p.Address2, p.City, p.State, p.PostalCode, p.Country, p.IsActive,
       p.DateActiveChanged, p.DateChanged, p.DateCreated, g.PropertyGroup, s.PropertySubGroup
  FROM Property AS p
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE p.fkPropertySubGroupID = @PropertySubGroupID
 ORDER BY p.Property, p.pkPropertyID;
GO

-- The drop-downs list the client's active properties by name. The recordset
-- one hands out pkPropertyID and Property; the XML ones one element Property
-- per row with the attributes Value (the key) and OptionValue (the name), as
-- every drop-down of the site.
CREATE PROCEDURE Q5_Propertys_LoadByPropertyDropDownbyClient
  @ClientID INT = NULL
AS
SELECT pkPropertyID, Property
  FROM Property
 WHERE fkClientID = @ClientID AND IsActive = 1
 ORDER BY Property, pkPropertyID;
GO

CREATE PROCEDURE Q5_Propertys_GetPropertyDropDownbyClient
  @ClientID INT = NULL
AS
SELECT pkPropertyID AS Value, Property AS OptionValue
  FROM Property
 WHERE fkClientID = @ClientID AND IsActive = 1
 ORDER BY Property, pkPropertyID
   FOR XML AUTO;
GO

-- The client's active properties that have an active site plan of the type
-- @SitePlanType (a site-plan type code).
CREATE PROCEDURE Q5_Propertys_GetPropertySitePlanDropDownbyClientSitePlanType
  @ClientID INT = NULL,
  @SitePlanType VARCHAR(20) = ''
AS
SELECT pkPropertyID AS Value, Property AS OptionValue
  FROM Property
 WHERE fkClientID = @ClientID AND IsActive = 1
   AND EXISTS (SELECT 1 FROM SitePlan
                WHERE SitePlan.fkPropertyID = Property.pkPropertyID
                  AND SitePlan.crType = @SitePlanType AND SitePlan.IsActive = 1)
 ORDER BY Property, pkPropertyID
   FOR XML AUTO;
GO
