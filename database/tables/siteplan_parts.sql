-- The parts that hang off a site plan: SitePlanLink, one clickable rectangle on
-- a plan's image leading to a site item (0: to the plan's maintenance
-- history); SitePlanTypeItem, one item that belongs to a site-plan type (the
-- type is the text of its code, not a key); SiteImage, one image file attached
-- to a client, a property, a site plan or a site item (0 where it belongs to
-- none of that kind).
CREATE TABLE SitePlanLink (
  pkSitePlanLink INTEGER PRIMARY KEY,
  fkSitePlanID INT NOT NULL DEFAULT 0,
  fkSiteItemID INT NOT NULL DEFAULT 0,
  Coords VARCHAR(100) COLLATE TSQL NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX SitePlanLinkSitePlan ON SitePlanLink (fkSitePlanID);
CREATE INDEX SitePlanLinkSiteItem ON SitePlanLink (fkSiteItemID);

CREATE TABLE SitePlanTypeItem (
  SitePlanTypeItemID INTEGER PRIMARY KEY,
  fkcrSitePlanType VARCHAR(20) COLLATE TSQL NULL,
  fkItemID INT NULL,
  DateCreated DATETIME NULL
);

CREATE INDEX SitePlanTypeItemType ON SitePlanTypeItem (fkcrSitePlanType);
CREATE INDEX SitePlanTypeItemItem ON SitePlanTypeItem (fkItemID);

CREATE TABLE SiteImage (
  pkSiteImageID INTEGER PRIMARY KEY,
  fkPropertyID INT NOT NULL DEFAULT 0,
  fkClientID INT NOT NULL DEFAULT 0,
  fkSitePlanID INT NOT NULL DEFAULT 0,
  fkSiteItemID INT NOT NULL DEFAULT 0,
  ImageName VARCHAR(200) COLLATE TSQL NOT NULL DEFAULT '',
  IsActive BIT NOT NULL DEFAULT 1,
  DateCreated DATETIME NULL
);

CREATE INDEX SiteImageProperty ON SiteImage (fkPropertyID);
CREATE INDEX SiteImageSitePlan ON SiteImage (fkSitePlanID);
CREATE INDEX SiteImageSiteItem ON SiteImage (fkSiteItemID);

-- The entries of a type's mapping text as the mapping procedure adds them: an
-- entry is an item key written as a whole number; anything else fails the
-- insert (and so the whole call) with a clear message.
CREATE VIEW SitePlanTypeItemEntry AS
SELECT fkcrSitePlanType, CAST(fkItemID AS TEXT) AS Entry FROM SitePlanTypeItem;

CREATE TRIGGER SitePlanTypeItemEntryAdd INSTEAD OF INSERT ON SitePlanTypeItemEntry
BEGIN
  SELECT RAISE(ABORT, 'a site-plan type mapping lists item keys, whole numbers separated by commas')
   WHERE NEW.Entry GLOB '*[^0-9]*' OR length(NEW.Entry) NOT BETWEEN 1 AND 10
      OR CAST(NEW.Entry AS INTEGER) > 2147483647;
  INSERT INTO SitePlanTypeItem (fkcrSitePlanType, fkItemID, DateCreated)
  VALUES (NEW.fkcrSitePlanType, CAST(NEW.Entry AS INTEGER), datetime('now', 'localtime'));
END;
