// The log links: the item records of the log pages, kept through the "Zv_"
// family of procedures. cLogLink is cItem over "Zv_ItemLoad", "Zv_ItemSave"
// and "Zv_ItemDelete"; cLogLinks is cItems over "Zv_ItemsLoad",
// "Zv_ItemsLoadChecked" and "Zv_ItemsLoadBySitePlanType". Both report under
// the item classes' labels ("Item.Load", "Items.LoadChecked", ...), their two
// searches send the item classes' texts, and the list's entries are cItem
// objects, which save themselves through the item procedures.
//
// Objects are used by one thread at a time.
#pragma once

#include "siteplans/item.h"

namespace zv::siteplans {

class cLogLink final : public ItemRecord {
 public:
  cLogLink();
};

class cLogLinks final : public ItemList {
 public:
  cLogLinks();
};

}  // namespace zv::siteplans
