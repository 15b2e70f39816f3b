-- Navigation rows and the six menus of the web site's pages.
--
-- Q5_NavigationSave inserts when @pknavigationid is 0 and updates otherwise,
-- and answers the key, or no row when the key to update does not exist. A
-- column whose parameter the object does not send (its NullFlag is set)
-- stores null, so the row holds what the object held.
--
-- Every menu answers its rows under the fifteen lower-case column names of a
-- navigation row, stored entries first (by navsort), then the entries that the
-- menu makes from the client's records. A menu shows records of the client
-- @ClientID only: a key of another client's record gives the stored entries
-- without that record's context, or none of its entries. The menus are the same
-- for every site user (@SiteUserID); the pages hide what a user's access flags
-- do not open.

CREATE PROCEDURE Q5_NavigationLoad
  @Key INT = NULL
AS
SELECT pknavigationid, nav, navdesc, navsort, page, class, color, pksiteplanid, crtype,
       crtypedesc, pkpropertygroupid, propertygroup, pkpropertysubgroupid, propertysubgroup,
       pkpropertyid, property
  FROM Navigation
 WHERE pknavigationid = @Key;
GO

CREATE PROCEDURE Q5_NavigationSave
  @pknavigationid INT = 0,
  @nav VARCHAR(50) = NULL,
  @navdesc VARCHAR(100) = NULL,
  @navsort INT = NULL,
  @page VARCHAR(200) = NULL,
  @class VARCHAR(50) = NULL,
  @color VARCHAR(20) = NULL,
  @pksiteplainid INT = NULL,
  @crtype VARCHAR(20) = NULL,
  @crtypedesc VARCHAR(100) = NULL,
  @pkpropertygroupid INT = NULL,
  @propertygroup VARCHAR(100) = NULL,
  @pkpropertysubgroupid INT = NULL,
  @propertysubgroup VARCHAR(100) = NULL,
  @pkpropertyid INT = NULL,
  @property VARCHAR(100) = NULL
AS
IF coalesce(@pknavigationid, 0) = 0
BEGIN
  INSERT INTO Navigation (nav, navdesc, navsort, page, class, color, pksiteplanid, crtype,
         crtypedesc, pkpropertygroupid, propertygroup, pkpropertysubgroupid, propertysubgroup,
         pkpropertyid, property)
  VALUES (@nav, @navdesc, @navsort, @page, @class, @color, @pksiteplainid, @crtype, @crtypedesc,
          @pkpropertygroupid, @propertygroup, @pkpropertysubgroupid, @propertysubgroup,
          @pkpropertyid, @property);
  SELECT last_insert_rowid() AS pknavigationid;
END
ELSE
BEGIN
  UPDATE Navigation
     SET nav = @nav, navdesc = @navdesc, navsort = @navsort, page = @page, class = @class,
         color = @color, pksiteplanid = @pksiteplainid, crtype = @crtype, crtypedesc = @crtypedesc,
         pkpropertygroupid = @pkpropertygroupid, propertygroup = @propertygroup,
         pkpropertysubgroupid = @pkpropertysubgroupid, propertysubgroup = @propertysubgroup,
         pkpropertyid = @pkpropertyid, property = @property
   WHERE pknavigationid = @pknavigationid;
  SELECT @pknavigationid AS pknavigationid WHERE changes() > 0;
END
GO

CREATE PROCEDURE Q5_NavigationDelete
  @Key INT = NULL
AS
DELETE FROM Navigation WHERE pknavigationid = @Key;
GO

-- The home page and the user's profile: the stored Home entries.
CREATE PROCEDURE Q5_NavigationsLoadHome
  @ClientID INT = NULL,
  @SiteUserID INT = NULL
AS
SELECT nav, navdesc, navsort, page, class, color, pksiteplanid, crtype, crtypedesc,
       pkpropertygroupid, propertygroup, pkpropertysubgroupid, propertysubgroup, pkpropertyid,
       property
  FROM Navigation
 WHERE nav = 'Home'
 ORDER BY navsort, pknavigationid;
GO

-- Property management: its stored entries, then one entry per property group
-- of the client, by name.
CREATE PROCEDURE Q5_NavigationsLoadPropertyManagement
  @ClientID INT = NULL,
  @SiteUserID INT = NULL
AS
SELECT 0 AS part, nav, navdesc, navsort, page, class, color, pksiteplanid, crtype, crtypedesc,
       pkpropertygroupid, propertygroup, pkpropertysubgroupid, propertysubgroup, pkpropertyid,
       property
  FROM Navigation
 WHERE nav = 'PropertyManagement'
UNION ALL
SELECT 1, 'PropertyGroup', g.PropertyGroup, NULL, 'PropertyGroup.asp', 'group', NULL, NULL,
       NULL, NULL, g.pkPropertyGroupID, g.PropertyGroup, NULL, NULL, NULL, NULL
  FROM PropertyGroup AS g
 WHERE g.fkClientID = @ClientID
 ORDER BY 1, 4, 3;
GO

-- The pages of a client's records: the client menu that they share (the
-- stored Client entries), then the entries of the page @Type itself.
CREATE PROCEDURE Q5_NavigationsLoadClient
  @ClientID INT = NULL,
  @SiteUserID INT = NULL,
  @Type VARCHAR(50) = ''
AS
SELECT CASE WHEN nav = 'Client' THEN 0 ELSE 1 END AS part, nav, navdesc, navsort, page, class,
       color, pksiteplanid, crtype, crtypedesc, pkpropertygroupid, propertygroup,
       pkpropertysubgroupid, propertysubgroup, pkpropertyid, property, pknavigationid
  FROM Navigation
 WHERE nav = 'Client' OR nav = @Type
 ORDER BY 1, 4, 17;
GO

-- A property's pages: the stored Property entries carrying the property, its
-- group and its subgroup, then one entry per site-plan type of the property's
-- active plans (the first page of each).
CREATE PROCEDURE Q5_NavigationsLoadProperty
  @ClientID INT = NULL,
  @SiteUserID INT = NULL,
  @PropertyID INT = NULL
AS
SELECT 0 AS part, n.nav, n.navdesc, n.navsort, n.page, n.class, n.color, n.pksiteplanid,
       n.crtype, n.crtypedesc, p.fkPropertyGroupID AS pkpropertygroupid,
       g.PropertyGroup AS propertygroup, p.fkPropertySubGroupID AS pkpropertysubgroupid,
       s.PropertySubGroup AS propertysubgroup, p.pkPropertyID AS pkpropertyid,
       p.Property AS property
  FROM Navigation AS n
  LEFT JOIN Property AS p ON p.pkPropertyID = @PropertyID AND p.fkClientID = @ClientID
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = p.fkPropertyGroupID
  LEFT JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
 WHERE n.nav = 'Property'
UNION ALL
SELECT 1, 'SitePlan',
       coalesce((SELECT x.Decode FROM CommonXref x
                  WHERE x.CodeGroup = 'SitePlanType' AND x.Code = sp.crType
                  ORDER BY x.Sort, x.pkCommonXrefID LIMIT 1), sp.crType),
       NULL, 'SitePlan.asp', 'siteplan', NULL, sp.pkSitePlanID, sp.crType,
       (SELECT x.Decode FROM CommonXref x
         WHERE x.CodeGroup = 'SitePlanType' AND x.Code = sp.crType
         ORDER BY x.Sort, x.pkCommonXrefID LIMIT 1),
       p.fkPropertyGroupID, NULL, p.fkPropertySubGroupID, NULL, p.pkPropertyID, p.Property
  FROM SitePlan AS sp JOIN Property AS p ON p.pkPropertyID = sp.fkPropertyID
 WHERE sp.fkPropertyID = @PropertyID AND p.fkClientID = @ClientID AND sp.IsActive = 1
   AND sp.fkParentID IS NULL AND sp.PageNumber = 1
 ORDER BY 1, 4, 3;
GO

-- A property group's page: the stored PropertyGroup entries carrying the
-- group, then one entry per subgroup of the group, by name.
CREATE PROCEDURE Q5_NavigationsLoadPropertyGroup
  @ClientID INT = NULL,
  @SiteUserID INT = NULL,
  @PropertyGroupID INT = NULL
AS
SELECT 0 AS part, n.nav, n.navdesc, n.navsort, n.page, n.class, n.color, n.pksiteplanid,
       n.crtype, n.crtypedesc, g.pkPropertyGroupID AS pkpropertygroupid,
       g.PropertyGroup AS propertygroup, n.pkpropertysubgroupid, n.propertysubgroup,
       n.pkpropertyid, n.property
  FROM Navigation AS n
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = @PropertyGroupID
                              AND g.fkClientID = @ClientID
 WHERE n.nav = 'PropertyGroup'
UNION ALL
SELECT 1, 'PropertySubGroup', s.PropertySubGroup, NULL, 'PropertySubGroup.asp', 'subgroup',
       NULL, NULL, NULL, NULL, g.pkPropertyGroupID, g.PropertyGroup, s.pkPropertySubGroupID,
       s.PropertySubGroup, NULL, NULL
  FROM PropertySubGroup AS s JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 WHERE g.pkPropertyGroupID = @PropertyGroupID AND g.fkClientID = @ClientID
 ORDER BY 1, 4, 3;
GO

-- A property subgroup's page: the stored PropertySubGroup entries carrying the
-- subgroup and its group, then one entry per active property of the subgroup,
-- by name.
CREATE PROCEDURE Q5_NavigationsLoadPropertySubGroup
  @ClientID INT = NULL,
  @SiteUserID INT = NULL,
  @PropertySubGroupID INT = NULL
AS
SELECT 0 AS part, n.nav, n.navdesc, n.navsort, n.page, n.class, n.color, n.pksiteplanid,
       n.crtype, n.crtypedesc, g.pkPropertyGroupID AS pkpropertygroupid,
       g.PropertyGroup AS propertygroup, s.pkPropertySubGroupID AS pkpropertysubgroupid,
       s.PropertySubGroup AS propertysubgroup, n.pkpropertyid, n.property
  FROM Navigation AS n
  LEFT JOIN PropertySubGroup AS s
    ON s.pkPropertySubGroupID = @PropertySubGroupID
   AND EXISTS (SELECT 1 FROM PropertyGroup AS c
                WHERE c.pkPropertyGroupID = s.fkPropertyGroupID AND c.fkClientID = @ClientID)
  LEFT JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 WHERE n.nav = 'PropertySubGroup'
UNION ALL
SELECT 1, 'Property', p.Property, NULL, 'Property.asp', 'property', NULL, NULL, NULL, NULL,
       g.pkPropertyGroupID, g.PropertyGroup, s.pkPropertySubGroupID, s.PropertySubGroup,
       p.pkPropertyID, p.Property
  FROM Property AS p
  JOIN PropertySubGroup AS s ON s.pkPropertySubGroupID = p.fkPropertySubGroupID
  JOIN PropertyGroup AS g ON g.pkPropertyGroupID = s.fkPropertyGroupID
 WHERE s.pkPropertySubGroupID = @PropertySubGroupID AND g.fkClientID = @ClientID
   AND p.IsActive = 1
 ORDER BY 1, 4, 3;
GO
