// The property record and the property collection: the sites of a client
// company, optionally sorted into the client's property groups and subgroups.
// cProperty follows the entity contract with text dates and adds its address
// fragment, its inactivation and its site plans; cPropertys follows the
// collection contract and adds the property lists, the drop-down that hands
// the caller an open recordset and the two XML drop-downs.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::core {

class cProperty final : public EntityObject {
 public:
  cProperty();

  // The address as an HTML fragment: the lines joined with "<br>", city and
  // state as "City, State ", the postal code appended directly, no country.
  // Each field's text is escaped; "" when every field is empty.
  Text FormatAddress() const;
  // Has the database inactivate the property pKey (0: this one's own key). The
  // object's fields stay as they are. Failures report as
  // "Property.InactivateProperty".
  void InactivateProperty(std::int32_t pKey = 0);
};

class cPropertys final : public EntityCollection {
 public:
  cPropertys();

  // The client's properties for a drop-down, as an open recordset that the
  // caller reads and closes. The rows are in memory and the command is
  // released: the recordset holds no connection and no lock, and the list is
  // left as it was. A failure raises the data layer's error and returns nothing.
  ado::RecordsetPtr LoadByPropertyDropDownbyClient(const Text& ClientID);
  // The client's properties as "<xml>...</xml>"; the list is left empty.
  Text GetPropertyDropDownbyClient(const Text& ClientID);
  // The client's properties with a site plan of the type SitePlanType, the same way.
  Text GetPropertySitePlanDropDownbyClientSitePlanType(const Text& ClientID,
                                                       const Text& SitePlanType);
};

}  // namespace zv::core
