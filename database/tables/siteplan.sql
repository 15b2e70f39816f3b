-- SitePlan: a picture of a client's property, possibly one page of several and
-- with a parent and a child plan; Item: the kinds of things that stand on a
-- site; SiteItem: one item placed on one site plan. The property's name, the
-- type's description and the page count that the load procedures hand out
-- beside a plan are joined or counted, not stored.
CREATE TABLE SitePlan (
  pkSitePlanID INTEGER PRIMARY KEY,
  fkParentID INT NULL,
  fkPropertyID INT NOT NULL DEFAULT 0,
  fkClientID INT NOT NULL DEFAULT 0,
  ImageName VARCHAR(200) COLLATE TSQL NOT NULL DEFAULT '',
  IsActive BIT NOT NULL DEFAULT 1,
  DateActiveChanged DATETIME NULL,
  DateCreated DATETIME NULL,
  crType VARCHAR(20) COLLATE TSQL NOT NULL DEFAULT '',
  ImageSize VARCHAR(20) COLLATE TSQL NOT NULL DEFAULT '',
  PageNumber INT NOT NULL DEFAULT 1,
  ImageMap TEXT COLLATE TSQL NULL,
  ImageNameBig VARCHAR(200) COLLATE TSQL NULL,
  ImageMapBig TEXT COLLATE TSQL NULL,
  ImageMapBigString TEXT COLLATE TSQL NULL,
  ImageMapString TEXT COLLATE TSQL NULL,
  ClientSiteNumber VARCHAR(50) COLLATE TSQL NULL,
  fkChildID INT NULL,
  Highlight TEXT COLLATE TSQL NULL,
  HighlightPrint TEXT COLLATE TSQL NULL,
  HighlightEmail TEXT COLLATE TSQL NULL
);

CREATE INDEX SitePlanProperty ON SitePlan (fkPropertyID);
CREATE INDEX SitePlanClient ON SitePlan (fkClientID);
-- A plan's pages and its large image are its children: the plan lists look
-- them up for every plan they answer.
CREATE INDEX SitePlanParent ON SitePlan (fkParentID);
CREATE INDEX SitePlanChild ON SitePlan (fkChildID);

CREATE TABLE Item (
  pkItemID INTEGER PRIMARY KEY,
  Item VARCHAR(100) COLLATE TSQL NOT NULL DEFAULT '',
  LinkWidth INT NOT NULL DEFAULT 0,
  LinkHeight INT NOT NULL DEFAULT 0,
  IsActive BIT NOT NULL DEFAULT 1,
  DateActiveChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE TABLE SiteItem (
  pkSiteItemID INTEGER PRIMARY KEY,
  fkSitePlanID INT NOT NULL DEFAULT 0,
  fkItemID INT NOT NULL DEFAULT 0,
  DateCreated DATETIME NULL
);

CREATE INDEX SiteItemSitePlan ON SiteItem (fkSitePlanID);
CREATE INDEX SiteItemItem ON SiteItem (fkItemID);

-- ItemAttribute: one coded attribute of one site item (crAttribute, a code of
-- the code group "ItemAttribute") with its value, which may be null.
CREATE TABLE ItemAttribute (
  pkItemAttributeID INTEGER PRIMARY KEY,
  fkSiteItemID INT NOT NULL DEFAULT 0,
  crAttribute VARCHAR(20) COLLATE TSQL NOT NULL DEFAULT '',
  AttributeValue VARCHAR(255) COLLATE TSQL NULL,
  DateChanged DATETIME NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX ItemAttributeSiteItem ON ItemAttribute (fkSiteItemID);

-- The log classes keep items and site items through procedures of their own
-- ("Zv_"), over the tables Item and SiteItem: a log link is an item and a log
-- page a site item, so an entry that a log list hands out saves itself
-- through the item or site-item procedures into the same row. Log ties a site
-- plan to a log link; SitePlanItem places a log link on a site plan at a
-- coordinate (a whole number: the position of the link's cell on the plan's
-- image, row by row).
CREATE TABLE Log (
  pkLogID INTEGER PRIMARY KEY,
  fkSitePlanID INT NOT NULL DEFAULT 0,
  fkLogLinkID INT NOT NULL DEFAULT 0,
  DateCreated DATETIME NULL
);

CREATE INDEX LogSitePlan ON Log (fkSitePlanID);
CREATE INDEX LogLogLink ON Log (fkLogLinkID);

CREATE TABLE SitePlanItem (
  pkSitePlanItemID INTEGER PRIMARY KEY,
  fkSitePlanID INT NOT NULL DEFAULT 0,
  fkItemID INT NOT NULL DEFAULT 0,
  Coordinate INT NOT NULL DEFAULT 0,
  DateCreated DATETIME NULL
);

CREATE INDEX SitePlanItemSitePlan ON SitePlanItem (fkSitePlanID);
CREATE INDEX SitePlanItemItem ON SitePlanItem (fkItemID);

-- A site plan as the plan lists return it: the stored columns with the page
-- count, the type's description (code group "SitePlanType"), the large
-- image's name and the child plan (the stored ones, else those of the first
-- child) and the property's name.
CREATE VIEW SitePlanRow AS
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
  LEFT JOIN Property pr ON pr.pkPropertyID = s.fkPropertyID;

-- A site item as its lists return it: the stored columns with the name and
-- active flag of its item.
CREATE VIEW SiteItemRow AS
SELECT si.pkSiteItemID, si.fkSitePlanID, si.fkItemID, si.DateCreated, i.Item, i.IsActive
  FROM SiteItem si
  LEFT JOIN Item i ON i.pkItemID = si.fkItemID;
