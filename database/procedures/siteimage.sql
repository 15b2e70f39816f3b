-- Site images: image files attached to a client, a property, a site plan or a
-- site item. A new image is stored only through Q5_SiteImageSave, which
-- answers its key; the lists come in the order of the keys.

CREATE PROCEDURE Q5_SiteImageLoad
  @Key INT = NULL
AS
SELECT pkSiteImageID, fkPropertyID, fkClientID, fkSitePlanID, fkSiteItemID, ImageName,
       IsActive, DateCreated
  FROM SiteImage
 WHERE pkSiteImageID = @Key;
GO

CREATE PROCEDURE Q5_SiteImageDelete
  @Key INT = NULL
AS
DELETE FROM SiteImage WHERE pkSiteImageID = @Key;
GO

CREATE PROCEDURE Q5_SiteImageSave
  @ClientID INT = 0,
  @PropertyID INT = 0,
  @SitePlanID INT = 0,
  @SiteItemID INT = 0,
  @ImageName VARCHAR(200) = ''
AS
INSERT INTO SiteImage (fkPropertyID, fkClientID, fkSitePlanID, fkSiteItemID, ImageName,
       IsActive, DateCreated)
VALUES (coalesce(@PropertyID, 0), coalesce(@ClientID, 0), coalesce(@SitePlanID, 0),
        coalesce(@SiteItemID, 0), coalesce(@ImageName, ''), 1, datetime('now', 'localtime'));
SELECT last_insert_rowid() AS pkSiteImageID;
GO

CREATE PROCEDURE Q5_SiteImagesLoad
AS
SELECT pkSiteImageID, fkPropertyID, fkClientID, fkSitePlanID, fkSiteItemID, ImageName,
       IsActive, DateCreated
  FROM SiteImage
 ORDER BY pkSiteImageID;
GO

CREATE PROCEDURE Q5_SiteImagesLoadByProperty
  @pKey INT = NULL
AS
SELECT pkSiteImageID, fkPropertyID, fkClientID, fkSitePlanID, fkSiteItemID, ImageName,
       IsActive, DateCreated
  FROM SiteImage
 WHERE fkPropertyID = @pKey
 ORDER BY pkSiteImageID;
GO

CREATE PROCEDURE Q5_SiteImagesLoadBySitePlan
  @pKey INT = NULL
AS
SELECT pkSiteImageID, fkPropertyID, fkClientID, fkSitePlanID, fkSiteItemID, ImageName,
       IsActive, DateCreated
  FROM SiteImage
 WHERE fkSitePlanID = @pKey
 ORDER BY pkSiteImageID;
GO

CREATE PROCEDURE Q5_SiteImagesLoadBySiteItem
  @pKey INT = NULL
AS
SELECT pkSiteImageID, fkPropertyID, fkClientID, fkSitePlanID, fkSiteItemID, ImageName,
       IsActive, DateCreated
  FROM SiteImage
 WHERE fkSiteItemID = @pKey
 ORDER BY pkSiteImageID;
GO
