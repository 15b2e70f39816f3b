-- The site-plan record: its load, save and delete, the highlight, the image
-- saves of the pages, the step between the pages of a plan of several pages,
-- and the drop-down lists of a plan's links.
--
-- A plan of several pages is the set of plans of one property and one type
-- that have no parent plan, in the order of their page numbers (the key breaks
-- ties); a plan with a parent is the large image of that parent and a page of
-- its own. The parent's fkChildID and ImageNameBig are the stored ones, else
-- those of its first child. The type's description comes from the code group
-- "SitePlanType" of the code table.
--
-- Q5_SitePlanSave inserts when @pkSitePlanID is 0 and updates otherwise, and
-- answers the key (no row when the key to update does not exist). A parameter
-- the plan does not send keeps what is stored: the plan sends @fkParentID and
-- @ClientSiteNumber only once the page cleared their null flags, and always
-- sends Null for the two stored image maps, so a save never erases them. A
-- parent key of 0 stores no parent. The date value 0 (a date never set) stores
-- no date, except DateCreated of a new plan, which takes the current time.

CREATE PROCEDURE Q5_SitePlanLoad
  @Key INT = NULL
AS
SELECT s.pkSitePlanID, s.fkParentID, s.fkPropertyID, s.fkClientID, s.ImageName, s.IsActive,
       s.DateActiveChanged, s.DateCreated,
       CASE WHEN s.fkParentID IS NULL
            THEN (SELECT count(*) FROM SitePlan p
                   WHERE p.fkPropertyID = s.fkPropertyID AND p.crType = s.crType
                     AND p.fkParentID IS NULL)
            ELSE 1 END AS PageCount,
       s.crType, s.ImageSize, s.PageNumber,
       (SELECT x.Decode FROM CommonXref x
         WHERE x.CodeGroup = 'SitePlanType' AND x.Code = s.crType
         ORDER BY x.Sort, x.pkCommonXrefID LIMIT 1) AS crTypeDesc,
       s.ImageMap,
       coalesce(s.ImageNameBig,
                (SELECT c.ImageName FROM SitePlan c WHERE c.fkParentID = s.pkSitePlanID
                  ORDER BY c.pkSitePlanID LIMIT 1)) AS ImageNameBig,
       s.ImageMapBig, s.ImageMapBigString, s.ImageMapString, s.ClientSiteNumber,
       pr.Property,
       coalesce(s.fkChildID,
                (SELECT min(c.pkSitePlanID) FROM SitePlan c
                  WHERE c.fkParentID = s.pkSitePlanID)) AS fkChildID
  FROM SitePlan s
  LEFT JOIN Property pr ON pr.pkPropertyID = s.fkPropertyID
 WHERE s.pkSitePlanID = @Key;
GO

CREATE PROCEDURE Q5_SitePlanSave
  @pkSitePlanID INT = 0,
  @fkParentID INT = NULL,
  @fkPropertyID INT = 0,
  @fkClientID INT = 0,
  @ImageName VARCHAR(200) = '',
  @IsActive BIT = 0,
  @DateActiveChanged DATETIME = NULL,
  @DateCreated DATETIME = NULL,
  @crType VARCHAR(20) = '',
  @ImageSize VARCHAR(20) = '',
  @PageNumber INT = 0,
  @ImageMap VARCHAR(MAX) = NULL,
  @ImageMapBig VARCHAR(MAX) = NULL,
  @ClientSiteNumber VARCHAR(50) = NULL
AS
IF coalesce(@pkSitePlanID, 0) = 0
BEGIN
  INSERT INTO SitePlan (fkParentID, fkPropertyID, fkClientID, ImageName, IsActive,
         DateActiveChanged, DateCreated, crType, ImageSize, PageNumber, ImageMap, ImageMapBig,
         ClientSiteNumber)
  VALUES (nullif(@fkParentID, 0), coalesce(@fkPropertyID, 0), coalesce(@fkClientID, 0),
          coalesce(@ImageName, ''), coalesce(@IsActive, 0),
          CASE WHEN datetime(@DateActiveChanged) > '1899-12-30 00:00:00'
               THEN datetime(@DateActiveChanged) END,
          CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00' THEN datetime(@DateCreated)
               ELSE datetime('now', 'localtime') END,
          coalesce(@crType, ''), coalesce(@ImageSize, ''), coalesce(@PageNumber, 0),
          @ImageMap, @ImageMapBig, @ClientSiteNumber);
  SELECT last_insert_rowid() AS pkSitePlanID;
END
ELSE
BEGIN
  UPDATE SitePlan
     SET fkParentID = CASE WHEN @fkParentID IS NULL THEN fkParentID
                           ELSE nullif(@fkParentID, 0) END,
         fkPropertyID = coalesce(@fkPropertyID, 0), fkClientID = coalesce(@fkClientID, 0),
         ImageName = coalesce(@ImageName, ''), IsActive = coalesce(@IsActive, 0),
         DateActiveChanged = CASE WHEN datetime(@DateActiveChanged) > '1899-12-30 00:00:00'
                                  THEN datetime(@DateActiveChanged) END,
         DateCreated = CASE WHEN datetime(@DateCreated) > '1899-12-30 00:00:00'
                            THEN datetime(@DateCreated) ELSE DateCreated END,
         crType = coalesce(@crType, ''), ImageSize = coalesce(@ImageSize, ''),
         PageNumber = coalesce(@PageNumber, 0),
         ImageMap = coalesce(@ImageMap, ImageMap), ImageMapBig = coalesce(@ImageMapBig, ImageMapBig),
         ClientSiteNumber = coalesce(@ClientSiteNumber, ClientSiteNumber)
   WHERE pkSitePlanID = @pkSitePlanID;
  SELECT @pkSitePlanID AS pkSitePlanID WHERE changes() > 0;
END
GO

-- A plan goes with its links; a child plan loses its parent.
CREATE PROCEDURE Q5_SitePlanDelete
  @Key INT = NULL
AS
DELETE FROM SitePlanLink WHERE fkSitePlanID = @Key;
UPDATE SitePlan SET fkParentID = NULL WHERE fkParentID = @Key;
DELETE FROM SitePlan WHERE pkSitePlanID = @Key;
GO

CREATE PROCEDURE Q5_SitePlanLoadHighlight
  @Key INT = NULL
AS
SELECT pkSitePlanID, ImageName, Highlight, HighlightPrint, HighlightEmail
  FROM SitePlan
 WHERE pkSitePlanID = @Key;
GO

CREATE PROCEDURE Q5_SitePlanDeleteHighlight
  @Key INT = NULL
AS
UPDATE SitePlan SET Highlight = NULL, HighlightPrint = NULL, HighlightEmail = NULL
 WHERE pkSitePlanID = @Key;
GO

-- The three highlight texts as the page sends them; answers the key, or no
-- row when the plan does not exist.
CREATE PROCEDURE Q5_SitePlanSaveHighlight
  @SitePlanID INT = NULL,
  @Highlight VARCHAR(MAX) = NULL,
  @HighlightPrint VARCHAR(MAX) = NULL,
  @HighlightEmail VARCHAR(MAX) = NULL
AS
UPDATE SitePlan
   SET Highlight = @Highlight, HighlightPrint = @HighlightPrint, HighlightEmail = @HighlightEmail
 WHERE pkSitePlanID = @SitePlanID;
SELECT pkSitePlanID FROM SitePlan WHERE pkSitePlanID = @SitePlanID;
GO

-- The next page of the plan's set, none after the last.
CREATE PROCEDURE Q5_SitePlanLoadNextPage
  @SitePlanID INT = NULL
AS
SELECT n.pkSitePlanID
  FROM SitePlan s
  JOIN SitePlan n ON n.fkPropertyID = s.fkPropertyID AND n.crType = s.crType
                 AND n.fkParentID IS NULL
                 AND (n.PageNumber, n.pkSitePlanID) > (s.PageNumber, s.pkSitePlanID)
 WHERE s.pkSitePlanID = @SitePlanID AND s.fkParentID IS NULL
 ORDER BY n.PageNumber, n.pkSitePlanID
 LIMIT 1;
GO

-- The previous page of the plan's set, none before the first.
CREATE PROCEDURE Q5_SitePlanLoadPrevPage
  @SitePlanID INT = NULL
AS
SELECT n.pkSitePlanID
  FROM SitePlan s
  JOIN SitePlan n ON n.fkPropertyID = s.fkPropertyID AND n.crType = s.crType
                 AND n.fkParentID IS NULL
                 AND (n.PageNumber, n.pkSitePlanID) < (s.PageNumber, s.pkSitePlanID)
 WHERE s.pkSitePlanID = @SitePlanID AND s.fkParentID IS NULL
 ORDER BY n.PageNumber DESC, n.pkSitePlanID DESC
 LIMIT 1;
GO

-- A new plan of a property from an uploaded image: the client is the
-- property's, the page number the next of the property's plans of that type.
-- With a parent it is the parent's large image and becomes the parent's child.
CREATE PROCEDURE Q5_SitePlanSaveImage
  @PropertyID INT = NULL,
  @ParentID INT = NULL,
  @ImageName VARCHAR(200) = '',
  @crType VARCHAR(20) = '',
  @ImageSize VARCHAR(20) = '',
  @ClientSiteNumber VARCHAR(50) = NULL
AS
INSERT INTO SitePlan (fkParentID, fkPropertyID, fkClientID, ImageName, IsActive,
       DateActiveChanged, DateCreated, crType, ImageSize, PageNumber, ClientSiteNumber)
SELECT nullif(@ParentID, 0), coalesce(@PropertyID, 0),
       coalesce((SELECT fkClientID FROM Property WHERE pkPropertyID = @PropertyID), 0),
       coalesce(@ImageName, ''), 1, datetime('now', 'localtime'), datetime('now', 'localtime'),
       coalesce(@crType, ''), coalesce(@ImageSize, ''),
       CASE WHEN nullif(@ParentID, 0) IS NULL
            THEN (SELECT coalesce(max(PageNumber), 0) + 1 FROM SitePlan
                   WHERE fkPropertyID = @PropertyID AND crType = coalesce(@crType, '')
                     AND fkParentID IS NULL)
            ELSE 1 END,
       @ClientSiteNumber;
UPDATE SitePlan SET fkChildID = last_insert_rowid(), ImageNameBig = coalesce(@ImageName, '')
 WHERE pkSitePlanID = nullif(@ParentID, 0);
SELECT pkSitePlanID FROM SitePlan WHERE pkSitePlanID = last_insert_rowid();
GO

-- A new image for an existing plan; answers the key, or no row when the plan
-- does not exist.
CREATE PROCEDURE Q5_SitePlanSaveEditImage
  @SitePlanID INT = NULL,
  @ImageName VARCHAR(200) = '',
  @ImageSize VARCHAR(20) = ''
AS
UPDATE SitePlan SET ImageName = coalesce(@ImageName, ''), ImageSize = coalesce(@ImageSize, '')
 WHERE pkSitePlanID = @SitePlanID;
UPDATE SitePlan SET ImageNameBig = coalesce(@ImageName, '')
 WHERE fkChildID = @SitePlanID;
SELECT pkSitePlanID FROM SitePlan WHERE pkSitePlanID = @SitePlanID;
GO

-- A new plan without an image, the next page of the property's plans of that type.
CREATE PROCEDURE Q5_SitePlanSaveSitePlanWithoutImage
  @PropertyID INT = NULL,
  @ClientID INT = NULL,
  @crType VARCHAR(20) = '',
  @ClientSiteNumber VARCHAR(50) = NULL
AS
INSERT INTO SitePlan (fkPropertyID, fkClientID, ImageName, IsActive, DateActiveChanged,
       DateCreated, crType, PageNumber, ClientSiteNumber)
SELECT coalesce(@PropertyID, 0), coalesce(@ClientID, 0), '', 1, datetime('now', 'localtime'),
       datetime('now', 'localtime'), coalesce(@crType, ''),
       (SELECT coalesce(max(PageNumber), 0) + 1 FROM SitePlan
         WHERE fkPropertyID = @PropertyID AND crType = coalesce(@crType, '')
           AND fkParentID IS NULL),
       @ClientSiteNumber;
SELECT last_insert_rowid() AS pkSitePlanID;
GO

-- The links of a plan for a drop-down list: the link, its site item and the
-- name of the item's kind, by that name. @pkSitePlanID is the page's text; a
-- text that names no plan lists nothing (the key compared as a number finds
-- the plan's rows by their index, the text comparison keeps the rule exact).
CREATE PROCEDURE Q5_SitePlan_GetSitePlanLinkDropDown
  @pkSitePlanID VARCHAR(20) = ''
AS
SELECT SitePlanLink.pkSitePlanLink, SitePlanLink.fkSiteItemID, SitePlanLink.Coords,
       Item.Item
  FROM SitePlanLink
  LEFT JOIN SiteItem ON SiteItem.pkSiteItemID = SitePlanLink.fkSiteItemID
  LEFT JOIN Item ON Item.pkItemID = SiteItem.fkItemID
 WHERE SitePlanLink.fkSitePlanID = CAST(trim(@pkSitePlanID) AS INTEGER)
   AND CAST(SitePlanLink.fkSitePlanID AS TEXT) = trim(@pkSitePlanID)
 ORDER BY Item.Item, SitePlanLink.pkSitePlanLink
   FOR XML AUTO;
GO

-- The same for the links of the plan's large image (its child plans).
CREATE PROCEDURE Q5_SitePlan_GetSitePlanBigLinkDropDown
  @pkSitePlanID VARCHAR(20) = ''
AS
SELECT SitePlanLink.pkSitePlanLink, SitePlanLink.fkSiteItemID, SitePlanLink.Coords,
       Item.Item
  FROM SitePlanLink
  JOIN SitePlan ON SitePlan.pkSitePlanID = SitePlanLink.fkSitePlanID
  LEFT JOIN SiteItem ON SiteItem.pkSiteItemID = SitePlanLink.fkSiteItemID
  LEFT JOIN Item ON Item.pkItemID = SiteItem.fkItemID
 WHERE SitePlan.fkParentID = CAST(trim(@pkSitePlanID) AS INTEGER)
   AND CAST(SitePlan.fkParentID AS TEXT) = trim(@pkSitePlanID)
 ORDER BY Item.Item, SitePlanLink.pkSitePlanLink
   FOR XML AUTO;
GO
