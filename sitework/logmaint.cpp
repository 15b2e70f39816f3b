/*
 * Describes maintenance log entries and their vendor parts in constant tables of columns, loaders
 * and procedures, from which the shared base classes do the ordinary loading, saving and dispatch.
 * The methods written out here are those the tables cannot express: saves from a page's texts,
 * three searches answered as XML, and display formats. Automation calls enter through the lambdas
 * in the tables, which turn Variants into texts and then call the same C++ methods. A hand-built
 * command runs in a fixed order: PrepareCommand, parameters, execution, EndCommand. Tables and
 * methods find each other by name strings, so a rename must reach both sides.
 */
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
const std::vector<std::string> kDetailColumns = {
    "pkLogMaintID", "fkSiteItemID", "fkVendorID",   "MaintDescription",
    "MaintDate",    "DateChanged",  "DateCreated",  "Vendor",
    "Item",         "fkSitePlanID", "DateClosed",   "DateInvoiced",
    "GLCode",       "isWarranty",   "isPaid",       "crStatus",
    "ImageName",    "Property",     "SitePlanType", "StampCreated",
    "StampModified"};

// The two puts with rules of their own. An empty status written over another
// one becomes "Open", in the caller's variable too; the site item's flag
// follows the value, true for a general entry.
void StatusRule(core::EntityObject& m, const core::Column& c, Variant& value) {
  // This runs before the put, so TextOf still gives the old status. With "Closed" stored, writing
  // "" gives "Open"; with "" stored, writing "" stays "". After the put the old status would be
  // gone and the two cases could not be told apart.
  if (c.property == "crStatus" && automation::ToText(value).empty() &&
      !m.TextOf("crStatus").empty()) {
    // The value is changed by reference, so the put that follows stores "Open" and a by-reference
    // caller gets it back.
    value = Variant(Text("Open"));
  }
}
void SiteItemFlag(core::EntityObject& m, const core::Column& c) {
  // The hook is handed the column being put, so it has to pick out its own by name and leave the
  // others alone.
  if (c.property == "fkSiteItemID") {
    // This has to follow the put, because Value must already give the new key: a put of 0 sets the
    // flag, a put of 42 clears it.
    m.PutNullFlag("fkSiteItemID", m.Value("fkSiteItemID") == Variant(std::int32_t{0}));
  }
}

// The loader named here is the one that ByKey("fkLogMaintID") makes in the vendor part
// collection's table below. The class table and oLogMaintVendorParts share this one spec.
const core::ChildSpec kVendorParts{"oLogMaintVendorParts", "cLogMaintVendorParts",
                                   "LoadByfkLogMaintID", "", "Item"};

// Three orders live side by side. The columns list declares the properties, read_order names all
// of them in the order a full row is read, and parameter_order names exactly those not marked
// NotSent, in the order a save sends them. A new column therefore needs a place in read_order, in
// parameter_order too if it is saved, and in kDetailColumns if the shorter row carries it.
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
                // A new entry is a general one: the only flag Setup leaves false.
                // Its put sets the flag from the value; sent in every case, 0
                // for a general entry.
                col::Long("fkSiteItemID").Nullable().SentAlways().FlagAfterSetup(false),
                col::Long("fkVendorID"),
                col::String("MaintDescription").Nullable(),
                col::DateValue("MaintDate").Nullable().FormatDateName("FormatMaintDate"),
                col::DateValue("DateChanged").WithFormatDate(),
                col::DateValue("DateCreated").WithFormatDate(),
                col::Long("fkSitePlanID"),
                col::DateValue("DateClosed").Nullable().WithFormatDate(),
                col::DateValue("DateInvoiced").Nullable().WithFormatDate(),
                col::String("GLCode").Nullable(),
                col::Boolean("isWarranty"),
                col::Boolean("isPaid"),
                // Its put keeps the "Open" rule; a row's status is stored as read.
                col::String("crStatus").SetupValue(Variant("Open")),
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
        .readers = {{"ReadRowDetail", kDetailColumns}},
        .commands = {{"ClearImage", "Q5_LogMaintClearImage", "LogMaint.ClearImage"}},
        .steps = {.before_put = StatusRule, .after_put = SiteItemFlag},
        .children = {kVendorParts},
        .own_procedures = {{"Q5_LogMaintSaveImage", {"@LogMaintID", "@ImageName"}, {}, true}},
    },
    {
        core::PropertyGet<cLogMaint>(
            "FormatWarranty",
            [](cLogMaint& m, std::span<Variant>) { return Variant(m.FormatWarranty()); })
            .After("isWarranty"),
        // Between the get and the put of isPaid.
        core::PropertyGet<cLogMaint>(
            "FormatPaid", [](cLogMaint& m, std::span<Variant>) { return Variant(m.FormatPaid()); })
            .After(core::MemberRef::Get("isPaid")),
        Method<cLogMaint>("SaveImage",
                          [](cLogMaint& m, std::span<Variant> args) {
                            return Variant(
                                m.SaveImage(automation::ToText(core::RequiredArg(args, 0)),
                                            automation::ToText(core::RequiredArg(args, 1))));
                          })
            .WithHandler()
            .After("Save"),
    }};

// The ten criteria of a search as a page passes them, each optional.
LogMaintCriteria CriteriaOf(std::span<Variant> args) {
  LogMaintCriteria c;
  // The position in this array is the position of the page's argument: argument 0 fills
  // LogMaintID, argument 4 ClientID, argument 9 Status. All fields are Text, so the compiler would
  // not notice two of them swapped.
  Text* fields[] = {&c.LogMaintID, &c.DateType, &c.StartDate,        &c.EndDate, &c.ClientID,
                    &c.Client,     &c.Property, &c.ClientSiteNumber, &c.Vendor,  &c.Status};
  // The loop runs over the fields, not over args, so a call with fewer arguments still visits each
  // field and OptionalText deals with the index past the end.
  for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = OptionalText(args, i);
  return c;
}

// A loader without a Reader uses the full row, so its procedure has to return the full set of
// columns. ReadRowDetail must be spelled as in the readers of kLogMaint, since the row loop finds
// it by that name. LoadByGeneral states its procedure outright because the name does not follow
// the method's.
const core::CollectionClass<cLogMaints> kLogMaints{
    {
        .class_name = "cLogMaints",
        .item_class = "cLogMaint",
        .loaders = {loader::Load(), loader::ByKey("fkSiteItemID"),
                    loader::By("LoadByGeneral", {{"@pKey", ColumnType::Long}})
                        .Procedure("Q5_LogMaintsLoadGeneral"),
                    // The entries of a site plan come in the shorter detail row.
                    loader::ByKey("fkSitePlanID").Reader("ReadRowDetail"),
                    loader::By("LoadByfkSitePlanIDType", {{"@pKey", ColumnType::Long}})
                        .Reader("ReadRowDetail")},
        .row_loops = {{"ReadRowDetails", "ReadRowDetail"}},
        .own_procedures = {{"Q5_LogMaints_MarkInvoicesSent", {"@LogMaintIDs"}, {}, false}},
    },
    {
        Method<cLogMaints>("LoadBySearchCriteria",
                           [](cLogMaints& c, std::span<Variant> args) {
                             // The three searches take the same ten arguments through CriteriaOf
                             // and differ only in the kind of search they ask for.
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
                             // The method has no result, so automation callers get an empty
                             // Variant.
                             return Variant();
                           })
            .After("LoadByInvoiceSearchCriteria"),
        Method<cLogMaints>("LoadByInvoiceSendSearchCriteria",
                           [](cLogMaints& c, std::span<Variant> args) {
                             return Variant(c.LoadByInvoiceSendSearchCriteria(CriteriaOf(args)));
                           })
            .After("MarkInvoicesSent"),
    }};

// Quantity is a Money column like Amount, so it holds fractions exactly to four decimal places:
// 2.5 is kept as 2.5. The description and fkPartID come from a join and are never sent; the save
// below takes the part's key as an argument instead.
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
        // Between the get and the put of Amount.
        core::PropertyGet<cLogMaintVendorPart>(
            "FormatAmount",
            [](cLogMaintVendorPart& p, std::span<Variant>) { return Variant(p.FormatAmount()); })
            .After(core::MemberRef::Get("Amount")),
        Method<cLogMaintVendorPart>("DeleteByLogMaintIDVendorIDPartIDs",
                                    [](cLogMaintVendorPart& p, std::span<Variant> args) {
                                      // The list of parts comes second and the vendor third. All
                                      // three are texts, so a wrong order would compile and reach
                                      // the procedure unnoticed.
                                      p.DeleteByLogMaintIDVendorIDPartIDs(
                                          automation::ToText(core::RequiredArg(args, 0)),
                                          automation::ToText(core::RequiredArg(args, 1)),
                                          automation::ToText(core::RequiredArg(args, 2)));
                                      return Variant();
                                    })
            .WithHandler()
            .After("Delete"),
        Method<cLogMaintVendorPart>("SaveByLogMaintIDVendorIDPartID",
                                    [](cLogMaintVendorPart& p, std::span<Variant> args) {
                                      // The order is log entry, part, vendor, quantity, amount.
                                      // All five must be present; to leave out a quantity or an
                                      // amount the caller passes "".
                                      p.SaveByLogMaintIDVendorIDPartID(
                                          automation::ToText(core::RequiredArg(args, 0)),
                                          automation::ToText(core::RequiredArg(args, 1)),
                                          automation::ToText(core::RequiredArg(args, 2)),
                                          automation::ToText(core::RequiredArg(args, 3)),
                                          automation::ToText(core::RequiredArg(args, 4)));
                                      return Variant();
                                    })
            .WithHandler()
            .After("Save"),
    }};

// The loader on fkLogMaintID also serves the child list of a log entry, which asks for it by name
// through kVendorParts.
const core::CollectionClass<cLogMaintVendorParts> kLogMaintVendorParts{{
    .class_name = "cLogMaintVendorParts",
    .item_class = "cLogMaintVendorPart",
    .loaders = {loader::Load(), loader::ByKey("fkVendorPartID"), loader::ByKey("fkLogMaintID")},
}};

}  // namespace

// ---------------------------------------------------------------------------
// cLogMaint

cLogMaint::cLogMaint() : EntityObject(kLogMaint) {}

// The put rule works on a Variant, so the text travels through a local one and is copied back
// afterwards. A caller who passes "" for an entry that was "Closed" finds "Open" in the variable.
// If the put throws, the copy back is skipped and the caller's text stays as it was.
void cLogMaint::crStatus(Text& value) {
  Variant v(value);
  PutByRef("crStatus", v);
  value = v.as<Text>();
}

Text cLogMaint::FormatWarranty() const {
  // Only a stored true gives "Yes"; whatever else the column holds reads as "No".
  return Value("isWarranty") == Variant(true) ? "Yes" : "No";
}

Text cLogMaint::FormatPaid() const {
  return Value("isPaid") == Variant(true) ? "Yes" : "No";
}

// The name picks the entry in the class table's commands, which supplies both the procedure and
// the label for failures.
void cLogMaint::ClearImage(std::int32_t pKey) {
  RunKeyCommand("ClearImage", pKey);
}

// Works from the two texts alone and answers the key that the procedure returns. The name goes to
// the database only: this method does not put it into the record's ImageName property.
std::int32_t cLogMaint::SaveImage(const Text& LogMaintID, const Text& ImageName) {
  try {
    PrepareCommand("Q5_LogMaintSaveImage");
    // The key is converted before anything runs, so a text that is no number ends in the handler
    // with the database untouched. The parameters are looked up by name here, not appended, so the
    // names must match the procedure's.
    command_->Parameters()["@LogMaintID"].Value(Variant(automation::ToLong(Variant(LogMaintID))));
    command_->Parameters()["@ImageName"].Value(Variant(ImageName));
    std::int32_t key = ExecuteForKey();
    // The key is stored only after the command has answered, so a failed save leaves the record
    // with the key it had.
    StoreKey(key);
    EndCommand();
    return key;
  } catch (...) {
    // Fail has to leave by an exception, since no key is returned after it. The label is not the
    // method's name, so renaming the method should leave it alone.
    Fail("LogMaint.DoSaveImage");
  }
}

ObjectPtr cLogMaint::oLogMaintVendorParts() {
  // Using the spec from the class table keeps the list a C++ caller gets the same as the one
  // automation callers get.
  return LoadChild(kVendorParts);
}

// ---------------------------------------------------------------------------
// cLogMaints

cLogMaints::cLogMaints() : EntityCollection(kLogMaints) {}

Text cLogMaints::LoadBySearchCriteria(const LogMaintCriteria& c) {
  // The SQL is built inside the callback, so XmlSearch decides when that happens and criteria that
  // raise an error do so within the search. The callback borrows c and must not outlive this call.
  return XmlSearch(ado::adCmdText, [&] { return LogMaintSearchSql(LogMaintSearch::General, c); });
}

Text cLogMaints::LoadByInvoiceSearchCriteria(const LogMaintCriteria& c) {
  return XmlSearch(ado::adCmdText, [&] { return LogMaintSearchSql(LogMaintSearch::Invoice, c); });
}

Text cLogMaints::LoadByInvoiceSendSearchCriteria(const LogMaintCriteria& c) {
  // adCmdText marks the command as SQL text; the other commands written out here name a stored
  // procedure.
  return XmlSearch(ado::adCmdText,
                   [&] { return LogMaintSearchSql(LogMaintSearch::InvoiceSend, c); });
}

// The keys travel as one text, which nothing here splits or checks. There is no handler, so an
// error reaches the caller as raised and without a label.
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
  // The null flag is not consulted: the stored amount is formatted whatever the flag says.
  return FormatUsCurrency(Value("Amount").as<automation::Currency>());
}

// Saves one part of a log entry from the page's texts, found by entry, part and vendor, not by the
// row's own key. The record's properties are neither read nor changed here, so a caller who needs
// the saved values must load them.
void cLogMaintVendorPart::SaveByLogMaintIDVendorIDPartID(const Text& pKey, const Text& PartID,
                                                         const Text& VendorID, const Text& Quantity,
                                                         const Text& Amount) {
  try {
    PrepareCommand("Q5_LogMaintVendorPartSaveByLogMaintIDVendorIDPartID");
    // The reference belongs to the command that PrepareCommand has just set up, so it cannot be
    // taken earlier or kept for a later command.
    ado::Parameters& params = command_->Parameters();
    params.Append(core::TextParameter(*command_, "@LogMaintID", pKey));
    params.Append(core::TextParameter(*command_, "@PartID", PartID));
    params.Append(core::TextParameter(*command_, "@VendorID", VendorID));
    // The caller's texts go as they are; the data layer makes money of them.
    if (!Quantity.empty()) {
      params.Append(command_->CreateParameter("@Quantity", ado::adCurrency, ado::adParamInput, 0,
                                              Variant(Quantity)));
    }
    // The same rule applies independently of the quantity: quantity "2" with amount "" sends four
    // parameters, and both empty sends three.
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

// Removes several parts of one entry and vendor with a single command. PartIDs goes over as one
// text in whatever form the procedure expects; nothing is parsed here.
void cLogMaintVendorPart::DeleteByLogMaintIDVendorIDPartIDs(const Text& pKey, const Text& PartIDs,
                                                            const Text& VendorID) {
  try {
    PrepareCommand("Q5_LogMaintVendorPartDeleteByLogMaintIDVendorIDPartIDs");
    ado::Parameters& params = command_->Parameters();
    params.Append(core::TextParameter(*command_, "@LogMaintID", pKey));
    params.Append(core::TextParameter(*command_, "@PartIDs", PartIDs));
    params.Append(core::TextParameter(*command_, "@VendorID", VendorID));
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail("LogMaintVendorPart.DeleteByLogMaintIDVendorIDPartIDs");
  }
}

cLogMaintVendorParts::cLogMaintVendorParts() : EntityCollection(kLogMaintVendorParts) {}

// Writes an amount in dollars with grouped thousands and two decimals, negatives in parentheses.
// Currency counts ten-thousandths, so 1234.565 arrives as 12345650, becomes 123457 cents and reads
// "$1,234.57".
Text FormatUsCurrency(automation::Currency amount) {
  // Cents, halves away from zero, as the regional currency format rounds.
  std::int64_t scaled = amount.scaled;
  bool negative = scaled < 0;
  // The sign is removed in unsigned arithmetic because the lowest 64-bit value has no positive
  // counterpart, and negating it as a signed number would overflow.
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  // Adding 50 before the division rounds half a cent up. As the sign is already off, negatives
  // round away from zero too: 50 ten-thousandths give 1 cent, 49 give 0.
  std::uint64_t cents = (magnitude + 50) / 100;
  std::string whole = std::to_string(cents / 100);
  // Commas go in from the right, so an insertion never shifts the places still to come: "1234567"
  // becomes "1234,567", then "1,234,567". Stopping at 3 keeps a comma from the front and i from
  // wrapping below zero.
  for (std::size_t i = whole.size(); i > 3; i -= 3) whole.insert(i - 3, ",");
  std::uint64_t fraction = cents % 100;
  // The added zero keeps two decimals: 5 cents read ".05", not ".5".
  Text text = "$" + whole + "." + (fraction < 10 ? "0" : "") + std::to_string(fraction);
  // The rounded value decides on the parentheses: -0.004 rounds to no cents and reads "$0.00",
  // while -0.005 reads "($0.01)".
  return negative && cents != 0 ? "(" + text + ")" : text;
}

}  // namespace zv::sitework
