#include "sitework/logmaint.h"

#include <array>
#include <cstdlib>
#include <string>

#include "platform/automation/conversions.h"
#include "platform/com/server.h"

namespace zv::sitework {
namespace {

using automation::Variant;
using core::ColumnType;
using core::Method;
using core::OptionalText;
namespace col = core::col;
namespace loader = core::loader;

// The columns of the shorter detail row, in reading order: the full row
// without the client, logo, emergency phone, insurance date and the six
// vendor-address columns.
constexpr std::array<const char*, 21> kDetailFields = {
    "pkLogMaintID", "fkSiteItemID", "fkVendorID",   "MaintDescription",
    "MaintDate",    "DateChanged",  "DateCreated",  "Vendor",
    "Item",         "fkSitePlanID", "DateClosed",   "DateInvoiced",
    "GLCode",       "isWarranty",   "isPaid",       "crStatus",
    "ImageName",    "Property",     "SitePlanType", "StampCreated",
    "StampModified"};

std::vector<Text> DetailFields() {
  return {kDetailFields.begin(), kDetailFields.end()};
}

// The detail columns of rs from its current row (to its end when all_rows,
// which leaves rs at its end; else the current row alone, rs unmoved), as a
// recordset of their own. Columns that rs lacks are left out.
ado::RecordsetPtr DetailRows(ado::Recordset& rs, bool all_rows) {
  ado::Rowset rows;
  ado::Fields& fields = rs.Fields();
  std::vector<std::int32_t> taken;
  for (const char* name : kDetailFields) {
    std::int32_t i = fields.IndexOf(name);
    if (i < 0) continue;
    taken.push_back(i);
    rows.columns.push_back({name, fields.Item(i).Type()});
  }
  while (!rs.Eof()) {
    for (std::int32_t i : taken) rows.values.push_back(fields.Item(i).Value());
    if (!all_rows) break;
    rs.MoveNext();
  }
  auto detail = std::make_shared<ado::Recordset>();
  detail->CursorLocation(ado::adUseClient);
  detail->Open(std::move(rows));
  return detail;
}

const core::ChildSpec kVendorParts{"oLogMaintVendorParts", "cLogMaintVendorParts",
                                   "LoadByfkLogMaintID", "", "Item"};

const core::EntityClass<cLogMaint> kLogMaint{
    {
        .class_name = "cLogMaint",
        .columns =
            {
                col::Key("pkLogMaintID"),
                col::String("ImageName").KeptBySetup(),
                // Joined for display by the load procedures; never sent.
                col::String("Property").ReadOnly().NotSent(),
                col::String("SitePlanType").ReadOnly().NotSent(),
                col::String("Client").ReadOnly().NotSent(),
                col::String("Logo").ReadOnly().NotSent(),
                col::String("EmergencyPhone").ReadOnly().NotSent(),
                col::String("DateInsured").ReadOnly().NotSent(),
                col::String("Vaddr1").ReadOnly().NotSent().KeptBySetup(),
                col::String("Vaddr2").ReadOnly().NotSent().KeptBySetup(),
                col::String("Vcity").ReadOnly().NotSent().KeptBySetup(),
                col::String("Vstate").ReadOnly().NotSent().KeptBySetup(),
                col::String("Vzip").ReadOnly().NotSent().KeptBySetup(),
                col::String("Vfax").ReadOnly().NotSent().KeptBySetup(),
                // Read without a null test and without touching the flags, so a
                // loaded stamp goes back only once the caller writes it.
                col::String("StampCreated").Nullable().ReadPlain(),
                col::String("StampModified").Nullable().ReadPlain(),
                // Its put is the class's own (the flag follows the value); sent
                // in every case, 0 for a general entry.
                col::Long("fkSiteItemID").Nullable().SentAlways().ReadOnly(),
                col::Long("fkVendorID"),
                col::String("MaintDescription").Nullable(),
                col::DateValue("MaintDate").Nullable(),
                col::DateValue("DateChanged").WithFormatDate(),
                col::DateValue("DateCreated").WithFormatDate(),
                col::Long("fkSitePlanID"),
                col::DateValue("DateClosed").Nullable().WithFormatDate(),
                col::DateValue("DateInvoiced").Nullable().WithFormatDate(),
                col::String("GLCode").Nullable(),
                col::Boolean("isWarranty"),
                col::Boolean("isPaid"),
                // Its put is the class's own (the "Open" rule).
                col::String("crStatus").SetupValue(Variant("Open")).ReadOnly(),
                col::String("Vendor").ReadOnly().NotSent(),
                col::String("Item").ReadOnly().NotSent(),
            },
        .read_order = {"pkLogMaintID", "fkSiteItemID", "fkVendorID",   "MaintDescription",
                       "MaintDate",    "DateChanged",  "DateCreated",  "Vendor",
                       "Item",         "fkSitePlanID", "DateClosed",   "DateInvoiced",
                       "GLCode",       "isWarranty",   "isPaid",       "crStatus",
                       "ImageName",    "Client",       "Logo",         "EmergencyPhone",
                       "DateInsured",  "Property",     "SitePlanType", "Vaddr1",
                       "Vaddr2",       "Vcity",        "Vstate",       "Vzip",
                       "Vfax",         "StampCreated", "StampModified"},
        .parameter_order = {"pkLogMaintID", "fkSiteItemID", "fkVendorID", "MaintDescription",
                            "MaintDate", "DateChanged", "DateCreated", "fkSitePlanID", "DateClosed",
                            "DateInvoiced", "GLCode", "isWarranty", "isPaid", "crStatus",
                            "ImageName", "StampCreated", "StampModified"},
        .without = {"Setup", "ReadRow"},
        .children = {kVendorParts},
        .own_procedures = {{"Q5_LogMaintClearImage", {"@Key"}, {}, false},
                           {"Q5_LogMaintSaveImage", {"@LogMaintID", "@ImageName"}, {}, true}},
    },
    {
        PropertyPut<cLogMaint>("fkSiteItemID",
                               [](cLogMaint& m, std::span<Variant> args) {
                                 m.fkSiteItemID(automation::ToLong(core::PutValue(args)));
                                 return Variant();
                               })
            .After("fkSiteItemID"),
        core::PropertyGet<cLogMaint>(
            "FormatMaintDate",
            [](cLogMaint& m, std::span<Variant>) { return Variant(m.FormatMaintDate()); })
            .After("MaintDate"),
        core::PropertyGet<cLogMaint>(
            "FormatWarranty",
            [](cLogMaint& m, std::span<Variant>) { return Variant(m.FormatWarranty()); })
            .After("isWarranty"),
        core::PropertyGet<cLogMaint>(
            "FormatPaid", [](cLogMaint& m, std::span<Variant>) { return Variant(m.FormatPaid()); })
            .After("isPaid"),
        // The caller's variable is written back when the rule turned it into "Open".
        PropertyPut<cLogMaint>("crStatus",
                               [](cLogMaint& m, std::span<Variant> args) {
                                 Text value = automation::ToText(core::PutValue(args));
                                 Text given = value;
                                 m.crStatus(value);
                                 if (value != given) args.back() = Variant(value);
                                 return Variant();
                               })
            .After("crStatus"),
        AdjustedEntity::SetupMember<cLogMaint>(),
        Method<cLogMaint>("ClearImage",
                          [](cLogMaint& m, std::span<Variant> args) {
                            m.ClearImage(core::OptionalLong(args, 0, 0));
                            return Variant();
                          })
            .After("Delete"),
        Method<cLogMaint>("SaveImage",
                          [](cLogMaint& m, std::span<Variant> args) {
                            return Variant(
                                m.SaveImage(automation::ToText(core::RequiredArg(args, 0)),
                                            automation::ToText(core::RequiredArg(args, 1))));
                          })
            .After("Save"),
        AdjustedEntity::ReadRowMember<cLogMaint>("SaveImage"),
        Method<cLogMaint>("ReadRowDetail",
                          [](cLogMaint& m, std::span<Variant> args) {
                            m.ReadRowDetail(RecordsetArg(core::RequiredArg(args, 0)));
                            return Variant();
                          })
            .After("ReadRow"),
    }};

// The ten criteria of a search as a page passes them, each optional.
LogMaintCriteria CriteriaOf(std::span<Variant> args) {
  LogMaintCriteria c;
  Text* fields[] = {&c.LogMaintID, &c.DateType, &c.StartDate,        &c.EndDate, &c.ClientID,
                    &c.Client,     &c.Property, &c.ClientSiteNumber, &c.Vendor,  &c.Status};
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = OptionalText(args, i);
  return c;
}

const core::CollectionClass<cLogMaints> kLogMaints{
    {
        .class_name = "cLogMaints",
        .item_class = "cLogMaint",
        .loaders = {loader::Load(), loader::ByKey("fkSiteItemID"),
                    loader::By("LoadByGeneral", {{"@pKey", ColumnType::Long}})
                        .Procedure("Q5_LogMaintsLoadGeneral")},
        .own_procedures = {{"Q5_LogMaintsLoadByfkSitePlanID", {"@pKey"}, DetailFields(), false},
                           {"Q5_LogMaintsLoadByfkSitePlanIDType", {"@pKey"}, DetailFields(), false},
                           {"Q5_LogMaints_MarkInvoicesSent", {"@LogMaintIDs"}, {}, false}},
    },
    {
        Method<cLogMaints>("LoadBySearchCriteria",
                           [](cLogMaints& c, std::span<Variant> args) {
                             return Variant(c.LoadBySearchCriteria(CriteriaOf(args)));
                           })
            .After("Load"),
        Method<cLogMaints>("LoadByInvoiceSearchCriteria",
                           [](cLogMaints& c, std::span<Variant> args) {
                             return Variant(c.LoadByInvoiceSearchCriteria(CriteriaOf(args)));
                           })
            .After("LoadBySearchCriteria"),
        Method<cLogMaints>("MarkInvoicesSent",
                           [](cLogMaints& c, std::span<Variant> args) {
                             c.MarkInvoicesSent(automation::ToText(core::RequiredArg(args, 0)));
                             return Variant();
                           })
            .After("LoadByInvoiceSearchCriteria"),
        Method<cLogMaints>("LoadByInvoiceSendSearchCriteria",
                           [](cLogMaints& c, std::span<Variant> args) {
                             return Variant(c.LoadByInvoiceSendSearchCriteria(CriteriaOf(args)));
                           })
            .After("MarkInvoicesSent"),
        Method<cLogMaints>("LoadByfkSitePlanID",
                           [](cLogMaints& c, std::span<Variant> args) {
                             c.LoadByfkSitePlanID(automation::ToLong(core::RequiredArg(args, 0)));
                             return Variant();
                           })
            .After("LoadByGeneral"),
        Method<cLogMaints>("LoadByfkSitePlanIDType",
                           [](cLogMaints& c, std::span<Variant> args) {
                             c.LoadByfkSitePlanIDType(
                                 automation::ToLong(core::RequiredArg(args, 0)));
                             return Variant();
                           })
            .After("LoadByfkSitePlanID"),
        Method<cLogMaints>("ReadRowDetails",
                           [](cLogMaints& c, std::span<Variant>) {
                             c.ReadRowDetails();
                             return Variant();
                           })
            .After("ReadRows"),
    }};

const core::EntityClass<cLogMaintVendorPart> kLogMaintVendorPart{
    {
        .class_name = "cLogMaintVendorPart",
        .columns =
            {
                col::Key("pkLogMaintVendorPartID"),
                col::Long("fkVendorPartID"),
                col::Long("fkLogMaintID"),
                col::Money("Quantity").Nullable(),
                col::Money("Amount").Nullable(),
                col::DateValue("DateCreated"),
                // Joined from the part behind the vendor part.
                col::String("PartDescription").ReadOnly().NotSent(),
                col::Long("fkPartID").ReadOnly().NotSent(),
            },
        .own_procedures = {{"Q5_LogMaintVendorPartSaveByLogMaintIDVendorIDPartID",
                            {"@LogMaintID", "@PartID", "@VendorID", "@Quantity", "@Amount"},
                            {},
                            false},
                           {"Q5_LogMaintVendorPartDeleteByLogMaintIDVendorIDPartIDs",
                            {"@LogMaintID", "@PartIDs", "@VendorID"},
                            {},
                            false}},
    },
    {
        core::PropertyGet<cLogMaintVendorPart>(
            "FormatAmount",
            [](cLogMaintVendorPart& p, std::span<Variant>) { return Variant(p.FormatAmount()); })
            .After("Amount"),
        Method<cLogMaintVendorPart>("DeleteByLogMaintIDVendorIDPartIDs",
                                    [](cLogMaintVendorPart& p, std::span<Variant> args) {
                                      p.DeleteByLogMaintIDVendorIDPartIDs(
                                          automation::ToText(core::RequiredArg(args, 0)),
                                          automation::ToText(core::RequiredArg(args, 1)),
                                          automation::ToText(core::RequiredArg(args, 2)));
                                      return Variant();
                                    })
            .After("Delete"),
        Method<cLogMaintVendorPart>("SaveByLogMaintIDVendorIDPartID",
                                    [](cLogMaintVendorPart& p, std::span<Variant> args) {
                                      p.SaveByLogMaintIDVendorIDPartID(
                                          automation::ToText(core::RequiredArg(args, 0)),
                                          automation::ToText(core::RequiredArg(args, 1)),
                                          automation::ToText(core::RequiredArg(args, 2)),
                                          automation::ToText(core::RequiredArg(args, 3)),
                                          automation::ToText(core::RequiredArg(args, 4)));
                                      return Variant();
                                    })
            .After("Save"),
    }};

const core::CollectionClass<cLogMaintVendorParts> kLogMaintVendorParts{{
    .class_name = "cLogMaintVendorParts",
    .item_class = "cLogMaintVendorPart",
    .loaders = {loader::Load(), loader::ByKey("fkVendorPartID"), loader::ByKey("fkLogMaintID")},
}};

}  // namespace

// ---------------------------------------------------------------------------
// cLogMaint

cLogMaint::cLogMaint() : AdjustedEntity(kLogMaint) {
  AdjustSetup();
}

void cLogMaint::AdjustSetup() {
  // The only flag that Setup leaves false: a new entry is a general one.
  PutNullFlag("fkSiteItemID", false);
}

void cLogMaint::fkSiteItemID(std::int32_t value) {
  Put("fkSiteItemID", Variant(value));
  PutNullFlag("fkSiteItemID", value == 0);
}

void cLogMaint::crStatus(Text& value) {
  if (TextOf("crStatus") == value) return;
  if (value.empty()) value = "Open";
  Put("crStatus", Variant(value));
}

Text cLogMaint::FormatWarranty() const {
  return Value("isWarranty") == Variant(true) ? "Yes" : "No";
}

Text cLogMaint::FormatPaid() const {
  return Value("isPaid") == Variant(true) ? "Yes" : "No";
}

void cLogMaint::ClearImage(std::int32_t pKey) {
  try {
    std::int32_t key = pKey == 0 ? Key() : pKey;
    PrepareCommand("Q5_LogMaintClearImage");
    command_->Parameters().Append(
        command_->CreateParameter("@Key", ado::adInteger, ado::adParamInput, 0, Variant(key)));
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail("LogMaint.ClearImage");
  }
}

std::int32_t cLogMaint::SaveImage(const Text& LogMaintID, const Text& ImageName) {
  try {
    PrepareCommand("Q5_LogMaintSaveImage");
    command_->Parameters()["@LogMaintID"].Value(Variant(automation::ToLong(Variant(LogMaintID))));
    command_->Parameters()["@ImageName"].Value(Variant(ImageName));
    std::int32_t key = ExecuteForKey();
    StoreKey(key);
    EndCommand();
    return key;
  } catch (...) {
    Fail("LogMaint.DoSaveImage");
  }
}

void cLogMaint::ReadRowDetail(const ado::RecordsetPtr& rs) {
  ado::RecordsetPtr detail;
  if (rs) core::resume_next([&] { detail = DetailRows(*rs, false); });
  ReadRow(detail);
}

ObjectPtr cLogMaint::oLogMaintVendorParts() {
  return LoadChild(kVendorParts);
}

// ---------------------------------------------------------------------------
// cLogMaints

cLogMaints::cLogMaints() : SearchingCollection(kLogMaints) {}

void cLogMaints::LoadByfkSitePlanID(std::int32_t fkSitePlanID) {
  LoadDetails("Q5_LogMaintsLoadByfkSitePlanID", fkSitePlanID);
}

void cLogMaints::LoadByfkSitePlanIDType(std::int32_t fkSitePlanID) {
  LoadDetails("Q5_LogMaintsLoadByfkSitePlanIDType", fkSitePlanID);
}

void cLogMaints::LoadDetails(const char* procedure, std::int32_t fkSitePlanID) {
  ClearItems();
  PrepareCommand(procedure);
  command_->Parameters()["@pKey"].Value(Variant(fkSitePlanID));
  OpenRecordset();
  ReadRowDetails();
  EndOperation();
}

void cLogMaints::ReadRowDetails() {
  // Every entry of the loop is new, so reading the full row from the detail
  // columns alone is reading the detail row.
  ado::RecordsetPtr full = recordset_;
  ado::RecordsetPtr detail;
  if (full) core::resume_next([&] { detail = DetailRows(*full, true); });
  recordset_ = detail;
  ReadRows();
  recordset_ = full;
}

Text cLogMaints::LoadBySearchCriteria(const LogMaintCriteria& c) {
  return Search([&] { return LogMaintSearchSql(LogMaintSearch::General, c); });
}

Text cLogMaints::LoadByInvoiceSearchCriteria(const LogMaintCriteria& c) {
  return Search([&] { return LogMaintSearchSql(LogMaintSearch::Invoice, c); });
}

Text cLogMaints::LoadByInvoiceSendSearchCriteria(const LogMaintCriteria& c) {
  return Search([&] { return LogMaintSearchSql(LogMaintSearch::InvoiceSend, c); });
}

void cLogMaints::MarkInvoicesSent(const Text& LogMaintIDs) {
  PrepareCommand("Q5_LogMaints_MarkInvoicesSent");
  command_->Parameters()["@LogMaintIDs"].Value(Variant(LogMaintIDs));
  command_->Execute(ado::adOptionUnspecified);
  EndCommand();
}

// ---------------------------------------------------------------------------
// cLogMaintVendorPart

cLogMaintVendorPart::cLogMaintVendorPart() : EntityObject(kLogMaintVendorPart) {}

Text cLogMaintVendorPart::FormatAmount() const {
  return FormatUsCurrency(Value("Amount").as<automation::Currency>());
}

void cLogMaintVendorPart::SaveByLogMaintIDVendorIDPartID(const Text& pKey, const Text& PartID,
                                                         const Text& VendorID, const Text& Quantity,
                                                         const Text& Amount) {
  try {
    PrepareCommand("Q5_LogMaintVendorPartSaveByLogMaintIDVendorIDPartID");
    ado::Parameters& params = command_->Parameters();
    params.Append(TextParameter(*command_, "@LogMaintID", pKey));
    params.Append(TextParameter(*command_, "@PartID", PartID));
    params.Append(TextParameter(*command_, "@VendorID", VendorID));
    // The caller's texts go as they are; the data layer makes money of them.
    if (!Quantity.empty()) {
      params.Append(command_->CreateParameter("@Quantity", ado::adCurrency, ado::adParamInput, 0,
                                              Variant(Quantity)));
    }
    if (!Amount.empty()) {
      params.Append(command_->CreateParameter("@Amount", ado::adCurrency, ado::adParamInput, 0,
                                              Variant(Amount)));
    }
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail("LogMaintVendorPart.DoSaveByLogMaintIDVendorIDPartID");
  }
}

void cLogMaintVendorPart::DeleteByLogMaintIDVendorIDPartIDs(const Text& pKey, const Text& PartIDs,
                                                            const Text& VendorID) {
  try {
    PrepareCommand("Q5_LogMaintVendorPartDeleteByLogMaintIDVendorIDPartIDs");
    ado::Parameters& params = command_->Parameters();
    params.Append(TextParameter(*command_, "@LogMaintID", pKey));
    params.Append(TextParameter(*command_, "@PartIDs", PartIDs));
    params.Append(TextParameter(*command_, "@VendorID", VendorID));
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail("LogMaintVendorPart.DeleteByLogMaintIDVendorIDPartIDs");
  }
}

cLogMaintVendorParts::cLogMaintVendorParts() : EntityCollection(kLogMaintVendorParts) {}

Text FormatUsCurrency(automation::Currency amount) {
  // Cents, halves away from zero, as the regional currency format rounds.
  std::int64_t scaled = amount.scaled;
  bool negative = scaled < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::uint64_t cents = (magnitude + 50) / 100;
  std::string whole = std::to_string(cents / 100);
  for (std::size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, ",");
  std::uint64_t fraction = cents % 100;
  Text text = "$" + whole + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction);
  return negative && cents != 0 ? "(" + text + ")" : text;
}

}  // namespace zv::sitework
