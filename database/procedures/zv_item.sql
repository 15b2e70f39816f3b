-- The log links: the items of the log pages, kept through procedures of their
-- own names over the same table Item. Each is a synonym of its item procedure
-- (item.sql), with that procedure's parameters, rules and rows, so that a log
-- link saved here and the item that a log-link list hands out are one record.

CREATE SYNONYM Zv_ItemLoad FOR Q5_ItemLoad;
CREATE SYNONYM Zv_ItemSave FOR Q5_ItemSave;
CREATE SYNONYM Zv_ItemDelete FOR Q5_ItemDelete;
CREATE SYNONYM Zv_ItemsLoad FOR Q5_ItemsLoad;
CREATE SYNONYM Zv_ItemsLoadChecked FOR Q5_ItemsLoadChecked;
CREATE SYNONYM Zv_ItemsLoadBySitePlanType FOR Q5_ItemsLoadBySitePlanType;
