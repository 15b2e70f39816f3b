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
  ImageMap VARCHAR(8000) COLLATE TSQL NULL,
  ImageNameBig VARCHAR(200) COLLATE TSQL NULL,
  ImageMapBig VARCHAR(8000) COLLATE TSQL NULL,
  ImageMapBigString VARCHAR(8000) COLLATE TSQL NULL,
  ImageMapString VARCHAR(8000) COLLATE TSQL NULL,
  ClientSiteNumber VARCHAR(50) COLLATE TSQL NULL,
  fkChildID INT NULL,
  Highlight VARCHAR(8000) COLLATE TSQL NULL,
  HighlightPrint VARCHAR(8000) COLLATE TSQL NULL,
  HighlightEmail VARCHAR(8000) COLLATE TSQL NULL
);

CREATE INDEX SitePlanProperty ON SitePlan (fkPropertyID);
CREATE INDEX SitePlanClient ON SitePlan (fkClientID);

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
