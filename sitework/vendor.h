// Vendors: the firms that do work on a client's sites, the site-plan types
// each serves, the parts a client's vendors supply and each vendor's number
// and price for a part. Every class follows the entity or collection
// contract; cVendors adds the vendor search, cPart the saving of standard
// parts.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::sitework {

using automation::Text;

// One vendor. ClientVendorID and ContactName keep their null state across
// Setup, and that of ClientVendorID is the object's own (no property);
// SitePlanType is only written and sent, and keeps its value for the life of
// the object.
class cVendor final : public core::EntityObject {
 public:
  cVendor();
};

class cVendors final : public core::EntityCollection {
 public:
  cVendors();

  void LoadByfkClientID(std::int32_t fkClientID) {
    RunLoader("LoadByfkClientID", {automation::Variant(fkClientID)});
  }
  void LoadByfkNoteID(std::int32_t fkNoteID) {
    RunLoader("LoadByfkNoteID", {automation::Variant(fkNoteID)});
  }
  void LoadByVendor(const Text& Vendor) {
    RunLoader("LoadByVendor", {automation::Variant(Vendor)});
  }
  // The client's vendors that do not serve the site-plan type. The client
  // key is a full 32-bit key.
  void LoadByfkClientIDNotThisSitePlanType(std::int32_t ClientID, const Text& SitePlanType) {
    RunLoader("LoadByfkClientIDNotThisSitePlanType",
              {automation::Variant(ClientID), automation::Variant(SitePlanType)});
  }
  // The vendor search as "<xml>...</xml>" (the list is left empty): the
  // vendors of the client ClientID (required, a whole number) whose names
  // contain Vendor, only active ones unless IncludeInactive is other than ""
  // and "0", each with its status and summed part costs. A bad ClientID
  // raises kBadCriterion before any command is made.
  Text LoadBySearchCriteria(const Text& Vendor = "", const Text& IncludeInactive = "",
                            const Text& ClientID = "");
};

// One site-plan type that one vendor serves.
class cVendorSitePlanType final : public core::EntityObject {
 public:
  cVendorSitePlanType();
};

class cVendorSitePlanTypes final : public core::EntityCollection {
 public:
  cVendorSitePlanTypes();

  // The rows of a site-plan-type code whose vendor works for the client.
  void LoadByfkcrSitePlanType(const Text& fkcrSitePlanType, std::int32_t ClientID) {
    RunLoader("LoadByfkcrSitePlanType",
              {automation::Variant(fkcrSitePlanType), automation::Variant(ClientID)});
  }
  void LoadByfkVendorID(std::int32_t fkVendorID) {
    RunLoader("LoadByfkVendorID", {automation::Variant(fkVendorID)});
  }
};

// One part, a client's own or (without a client) a standard one.
class cPart final : public core::EntityObject {
 public:
  cPart();

  // Hands a description, a part key as text ("" or "0" for a new part) and a
  // site-plan-type code to the standard-part procedure, which parses the key;
  // the object's fields stay. Failures report as "Part.SaveStandard".
  void SaveStandard(const Text& Part, const Text& PartID, const Text& SitePlanType);
};

class cParts final : public core::EntityCollection {
 public:
  cParts();

  void LoadByPartDescription(const Text& Part) {
    RunLoader("LoadByPartDescription", {automation::Variant(Part)});
  }
  void LoadBySitePlanType(const Text& SitePlanType) {
    RunLoader("LoadBySitePlanType", {automation::Variant(SitePlanType)});
  }
  // The parts of the type that the vendor offers, the client's and standard
  // ones; the texts go to the procedure unconverted.
  void LoadByClientVendorSitePlanType(const Text& ClientID, const Text& VendorID,
                                      const Text& SitePlanType) {
    RunLoader("LoadByClientVendorSitePlanType",
              {automation::Variant(ClientID), automation::Variant(VendorID),
               automation::Variant(SitePlanType)});
  }
  // The same parts that the vendor does not offer yet. ClientID and VendorID
  // are read as 32-bit keys (halves to even; error 13 for no number, 6 beyond
  // 32 bits) after the list was emptied and before the procedure runs.
  void LoadByfkClientIDNotThisVendorSitePlanType(const Text& ClientID, const Text& VendorID,
                                                 const Text& SitePlanType) {
    RunLoader("LoadByfkClientIDNotThisVendorSitePlanType",
              {automation::Variant(ClientID), automation::Variant(VendorID),
               automation::Variant(SitePlanType)});
  }
};

// One vendor's offer of one part.
class cVendorPart final : public core::EntityObject {
 public:
  cVendorPart();
};

class cVendorParts final : public core::EntityCollection {
 public:
  cVendorParts();

  void LoadByfkVendorID(std::int32_t fkVendorID) {
    RunLoader("LoadByfkVendorID", {automation::Variant(fkVendorID)});
  }
  void LoadByfkPartID(std::int32_t fkPartID) {
    RunLoader("LoadByfkPartID", {automation::Variant(fkPartID)});
  }
};

}  // namespace zv::sitework
