-- The log pages: the site items of the log pages, kept through procedures of
-- their own names over the same table SiteItem. Each is a synonym of its
-- site-item procedure (siteitem.sql), with that procedure's parameters, rules
-- and rows, so that a log page saved here and the site item that a log-page
-- list hands out are one record.

CREATE SYNONYM Zv_SiteItemLoad FOR Q5_SiteItemLoad;
CREATE SYNONYM Zv_SiteItemSave FOR Q5_SiteItemSave;
CREATE SYNONYM Zv_SiteItemDelete FOR Q5_SiteItemDelete;
CREATE SYNONYM Zv_SiteItemsLoad FOR Q5_SiteItemsLoad;
CREATE SYNONYM Zv_SiteItemsLoadByfkSitePlanID FOR Q5_SiteItemsLoadByfkSitePlanID;
CREATE SYNONYM Zv_SiteItemsLoadByfkItemID FOR Q5_SiteItemsLoadByfkItemID;
CREATE SYNONYM Zv_SiteItemsLoadBySitePlanIDDropDown FOR Q5_SiteItemsLoadBySitePlanIDDropDown;
