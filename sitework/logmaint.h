// The maintenance log: an entry is a piece of work that a vendor did on a
// site plan, either on one site item or on the plan as a whole (a general
// entry); the vendor parts used on it are its lines. cLogMaint and
// cLogMaintVendorPart follow the entity contract, cLogMaints and
// cLogMaintVendorParts the collection contract; cLogMaints also carries the
// maintenance-log searches and the marking of invoices as sent.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"
#include "sitework/search.h"

namespace zv::sitework {

using automation::ObjectPtr;

// A maintenance-log entry. A new one (and one after Setup) is an open general
// entry: crStatus "Open", fkSiteItemID 0 with its flag false.
class cLogMaint final : public core::EntityObject {
 public:
  cLogMaint();

  // The property puts of the two columns with rules of their own, as the
  // late-bound puts run them:
  // stores the site item and sets fkSiteItemID_Null from it: true for 0 (a
  // general entry), false otherwise;
  void fkSiteItemID(std::int32_t value) { Put("fkSiteItemID", automation::Variant(value)); }
  // stores a new status: an empty status written over another one becomes
  // "Open", and `value` then holds "Open" too; the same status changes nothing.
  void crStatus(Text& value);
  // "" for the zero date, else the short date.
  Text FormatMaintDate() const { return FormatDate("MaintDate"); }
  // "Yes" when the flag is true, else "No".
  Text FormatWarranty() const;
  Text FormatPaid() const;

  // Clears the image of the entry pKey (0: this entry's key) through its
  // procedure; the object's fields, ImageName included, stay. Failures report
  // as "LogMaint.ClearImage".
  void ClearImage(std::int32_t pKey = 0);
  // Stores ImageName for the entry whose key LogMaintID holds (text read as a
  // 32-bit number) and keeps the key the procedure answers; ImageName of the
  // object stays. Failures (no number, no such entry) report as
  // "LogMaint.DoSaveImage".
  std::int32_t SaveImage(const Text& LogMaintID, const Text& ImageName);
  // Reads the shorter detail row: ReadRow without the client, logo,
  // emergency phone, insurance date and vendor address columns, whatever the
  // recordset holds. Skips what cannot be read; does not move rs.
  void ReadRowDetail(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRowDetail", rs); }
  // A new cLogMaintVendorParts with this entry's ConnKey, loaded with the
  // lines of this entry's key (no handler: errors reach the caller).
  ObjectPtr oLogMaintVendorParts();
};

class cLogMaints final : public core::EntityCollection {
 public:
  cLogMaints();

  void LoadByfkSiteItemID(std::int32_t fkSiteItemID) {
    RunLoader("LoadByfkSiteItemID", {automation::Variant(fkSiteItemID)});
  }
  void LoadByGeneral(std::int32_t fkSitePlanID) {
    RunLoader("LoadByGeneral", {automation::Variant(fkSitePlanID)});
  }
  // The entries of the site plan, read in the shorter detail row. No handler:
  // errors reach the caller, and the items read so far stay.
  void LoadByfkSitePlanID(std::int32_t fkSitePlanID) {
    RunLoader("LoadByfkSitePlanID", {automation::Variant(fkSitePlanID)});
  }
  // The entries of the site plans of the same property and type, likewise.
  void LoadByfkSitePlanIDType(std::int32_t fkSitePlanID) {
    RunLoader("LoadByfkSitePlanIDType", {automation::Variant(fkSitePlanID)});
  }
  // The row loop of the two detail loaders: one new entry per row, each read
  // by ReadRowDetail. Errors are skipped; the recordset ends at its end.
  void ReadRowDetails() { ReadRowsWith("ReadRowDetail"); }

  // The three searches, as "<xml>...</xml>" (the list is left empty). A key or
  // date criterion that fails its rule raises kBadCriterion before any command
  // is made; database errors reach the caller unlogged.
  Text LoadBySearchCriteria(const LogMaintCriteria& c);
  Text LoadByInvoiceSearchCriteria(const LogMaintCriteria& c);
  Text LoadByInvoiceSendSearchCriteria(const LogMaintCriteria& c);
  // Hands the list of entry keys (whole numbers separated by commas) to the
  // procedure that records their invoices as sent; the list is bound as a
  // parameter and parsed there, which refuses a malformed one and changes
  // nothing then. The items are not touched.
  void MarkInvoicesSent(const Text& LogMaintIDs);
};

class cLogMaintVendorPart final : public core::EntityObject {
 public:
  cLogMaintVendorPart();

  // The amount as U.S. currency text with two decimals ("$1,234.50",
  // "($3.10)" for a negative one); Amount_Null is not consulted.
  Text FormatAmount() const;
  // Saves the line of the entry pKey for the part PartID of the vendor
  // VendorID (keys as text, parsed by the procedure); Quantity and Amount are
  // sent as currency when they are not "". The object's fields stay. Failures
  // report as "LogMaintVendorPart.DoSaveByLogMaintIDVendorIDPartID".
  void SaveByLogMaintIDVendorIDPartID(const Text& pKey, const Text& PartID, const Text& VendorID,
                                      const Text& Quantity, const Text& Amount);
  // Deletes the lines of the entry pKey for the vendor VendorID and the parts
  // in PartIDs (keys separated by commas). Failures report as
  // "LogMaintVendorPart.DeleteByLogMaintIDVendorIDPartIDs".
  void DeleteByLogMaintIDVendorIDPartIDs(const Text& pKey, const Text& PartIDs,
                                         const Text& VendorID);
};

class cLogMaintVendorParts final : public core::EntityCollection {
 public:
  cLogMaintVendorParts();

  void LoadByfkVendorPartID(std::int32_t fkVendorPartID) {
    RunLoader("LoadByfkVendorPartID", {automation::Variant(fkVendorPartID)});
  }
  void LoadByfkLogMaintID(std::int32_t fkLogMaintID) {
    RunLoader("LoadByfkLogMaintID", {automation::Variant(fkLogMaintID)});
  }
};

// Money as U.S. currency text: "$" and grouped digits with two decimals,
// a negative amount in parentheses.
Text FormatUsCurrency(automation::Currency amount);

}  // namespace zv::sitework
