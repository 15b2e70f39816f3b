/*
 * Describes the vendor, part and site-plan-type records and their lists as constant tables, which
 * the constructors at the end hand to the entity and collection bases. The inline loaders of the
 * header pick an entry of a list's table by its text name, so a name changed here must change
 * there too. Two operations have bodies of their own: the vendor search, which returns text, and
 * the saving of a standard part, which runs its own procedure. The tables are built during static
 * initialisation, so an object of these classes made by another file's static initialiser could
 * meet a table not yet built.
 */
#include "sitework/vendor.h"

#include "platform/automation/conversions.h"
#include "sitework/search.h"

namespace zv::sitework {
namespace {

using automation::Variant;
using core::Column;
using core::ColumnType;
using core::Method;
using core::OptionalText;
namespace col = core::col;
namespace loader = core::loader;

// The columns in the class's property order.
std::vector<Column> VendorColumns() {
  // Split from the tail because the shared address columns belong between Name and Phone.
  std::vector<Column> head = {
      col::Key("pkVendorID"),
      col::Long("fkNoteID").Nullable(),
      col::Long("fkClientID"),
      // Its null state is the object's own: no property, and Setup leaves it.
      col::String("ClientVendorID").Nullable().FlagKeptBySetup(),
      col::String("Name"),
  };
  // DateChanged and DateCreated are read but not sent, so they stand in the read order below and
  // not in the parameter order; SitePlanType is the reverse case.
  std::vector<Column> tail = {
      col::String("Phone").Nullable(),
      col::String("PhoneExt").Nullable(),
      col::String("CellPhone").Nullable(),
      col::String("Fax").Nullable(),
      col::String("Email").Nullable(),
      col::String("ContactName").Nullable().FlagKeptBySetup(),
      col::Boolean("IsActive"),
      col::DateValue("DateActiveChanged").WithFormatDate(),
      col::DateValue("DateChanged").WithFormatDate().NotSent(),
      col::DateValue("DateCreated").WithFormatDate().NotSent(),
      col::String("EmergencyPhone").Nullable(),
      col::String("DateInsured").Nullable(),
      // Written by the page and sent with every save; never read.
      col::String("SitePlanType").KeptBySetup().NotRead(),
  };
  return col::Join({head, col::AddressColumns(), tail});
}

// Both orders are spelled out because they differ from the column list: ClientVendorID is fourth
// among the columns but second when read and sent. A new column therefore goes into the columns
// and into whichever of the two lists applies to it.
const core::EntityClass<cVendor> kVendor{{
    .class_name = "cVendor",
    .columns = VendorColumns(),
    .read_order = col::Names(
        {{"pkVendorID", "ClientVendorID", "fkNoteID", "fkClientID", "Name"},
         col::AddressNames(),
         {"Phone", "PhoneExt", "CellPhone", "Fax", "Email", "ContactName", "IsActive",
          "DateActiveChanged", "DateChanged", "DateCreated", "EmergencyPhone", "DateInsured"}}),
    .parameter_order =
        col::Names({{"pkVendorID", "ClientVendorID", "fkNoteID", "fkClientID", "Name"},
                    col::AddressNames(),
                    {"Phone", "PhoneExt", "CellPhone", "Fax", "Email", "ContactName", "IsActive",
                     "DateActiveChanged", "SitePlanType", "EmergencyPhone", "DateInsured"}}),
    .without = {"ClientVendorID_Null", core::MemberRef::Get("SitePlanType")},
}};

// A loader's arguments are matched by position, so the parameter lists here keep the order in
// which the header's wrappers pass their values, such as the client before the site-plan type.
const core::CollectionClass<cVendors> kVendors{
    {
        .class_name = "cVendors",
        .item_class = "cVendor",
        .loaders = {loader::Load(), loader::ByKey("fkClientID"), loader::ByKey("fkNoteID"),
                    loader::By("LoadByVendor", {{"@Vendor", ColumnType::Text}}),
                    loader::By(
                        "LoadByfkClientIDNotThisSitePlanType",
                        {{"@ClientID", ColumnType::Long}, {"@SitePlanType", ColumnType::Text}})},
    },
    {Method<cVendors>("LoadBySearchCriteria", [](cVendors& c, std::span<Variant> args) {
      // The client key is taken as optional here although the search requires it; refusing a bad
      // one is left to the search itself, so both ways of calling it fail alike.
      return Variant(c.LoadBySearchCriteria(OptionalText(args, 0), OptionalText(args, 1),
                                            OptionalText(args, 2)));
    })}};

const core::EntityClass<cVendorSitePlanType> kVendorSitePlanType{{
    .class_name = "cVendorSitePlanType",
    .columns =
        {
            col::Key("pkVendorSitePlanTypeID"),
            col::String("fkcrSitePlanType"),
            col::Long("fkVendorID"),
            col::Boolean("IsActive"),
            col::DateValue("DateCreated"),
            // The vendor's name as the load procedures join it.
            col::String("Vendor").ReadOnly().NotSent(),
        },
}};

const core::CollectionClass<cVendorSitePlanTypes> kVendorSitePlanTypes{{
    .class_name = "cVendorSitePlanTypes",
    .item_class = "cVendorSitePlanType",
    .loaders = {loader::Load(),
                // "@pKey" carries the site-plan-type code here, a text.
                loader::By("LoadByfkcrSitePlanType",
                           {{"@pKey", ColumnType::Text}, {"@ClientID", ColumnType::Long}}),
                loader::ByKey("fkVendorID")},
}};

// IsActive is the last column but comes third, before DateCreated, when read and sent. The
// parameter names listed for Q5_PartSaveStandard are the ones SaveStandard appends by hand, so the
// two must be changed together.
const core::EntityClass<cPart> kPart{
    {
        .class_name = "cPart",
        .columns =
            {
                col::Key("pkPartID"),
                col::String("PartDescription").Nullable(),
                col::DateValue("DateCreated"),
                col::Long("fkClientID").Nullable(),
                col::String("fkcrSitePlanType").Nullable(),
                col::Boolean("IsActive"),
            },
        .read_order = {"pkPartID", "PartDescription", "IsActive", "DateCreated", "fkClientID",
                       "fkcrSitePlanType"},
        .parameter_order = {"pkPartID", "PartDescription", "IsActive", "DateCreated", "fkClientID",
                            "fkcrSitePlanType"},
        .own_procedures =
            {{"Q5_PartSaveStandard", {"@Part", "@PartID", "@SitePlanType"}, {}, false}},
    },
    {Method<cPart>("SaveStandard", [](cPart& p, std::span<Variant> args) {
       p.SaveStandard(automation::ToText(core::RequiredArg(args, 0)),
                      automation::ToText(core::RequiredArg(args, 1)),
                      automation::ToText(core::RequiredArg(args, 2)));
       // SaveStandard returns nothing, so the caller gets an empty value.
       return Variant();
     })
         .WithHandler()
         .After("Save")}};

// The declared types decide how the keys travel, though the header takes them as text in both
// three-argument loaders: "12" stays a text for LoadByClientVendorSitePlanType, but becomes the
// number 12 for the NotThisVendor one, where "2.5" would become 2.
const core::CollectionClass<cParts> kParts{{
    .class_name = "cParts",
    .item_class = "cPart",
    .loaders = {loader::Load(), loader::By("LoadByPartDescription", {{"@Part", ColumnType::Text}}),
                loader::By("LoadBySitePlanType", {{"@SitePlanType", ColumnType::Text}}),
                loader::By("LoadByClientVendorSitePlanType", {{"@ClientID", ColumnType::Text},
                                                              {"@VendorID", ColumnType::Text},
                                                              {"@SitePlanType", ColumnType::Text}}),
                // The keys go as 32-bit numbers; the procedure's name lacks "Vendor".
                loader::By("LoadByfkClientIDNotThisVendorSitePlanType",
                           {{"@ClientID", ColumnType::Long},
                            {"@VendorID", ColumnType::Long},
                            {"@SitePlanType", ColumnType::Text}})
                    .Procedure("Q5_PartsLoadByfkClientIDNotThisSitePlanType")},
}};

// fkcrSitePlanType is the last column but fifth when read and sent, between VendorNumber and
// VendorDescription.
const core::EntityClass<cVendorPart> kVendorPart{{
    .class_name = "cVendorPart",
    .columns =
        {
            col::Key("pkVendorPartID"),
            col::Long("fkVendorID"),
            col::Long("fkPartID"),
            col::String("VendorNumber").Nullable(),
            col::String("VendorDescription").Nullable(),
            col::Money("VendorPrice").Nullable(),
            col::DateValue("DateCreated"),
            col::String("fkcrSitePlanType").Nullable(),
        },
    .read_order = {"pkVendorPartID", "fkVendorID", "fkPartID", "VendorNumber", "fkcrSitePlanType",
                   "VendorDescription", "VendorPrice", "DateCreated"},
    .parameter_order = {"pkVendorPartID", "fkVendorID", "fkPartID", "VendorNumber",
                        "fkcrSitePlanType", "VendorDescription", "VendorPrice", "DateCreated"},
}};

const core::CollectionClass<cVendorParts> kVendorParts{{
    .class_name = "cVendorParts",
    .item_class = "cVendorPart",
    .loaders = {loader::Load(), loader::ByKey("fkVendorID"), loader::ByKey("fkPartID")},
}};

}  // namespace

cVendor::cVendor() : EntityObject(kVendor) {}

cVendors::cVendors() : EntityCollection(kVendors) {}

Text cVendors::LoadBySearchCriteria(const Text& Vendor, const Text& IncludeInactive,
                                    const Text& ClientID) {
  // The statement is built inside the callback, so a criterion it refuses raises while XmlSearch
  // is running. The callback holds references to the arguments and must not outlive this call.
  return XmlSearch(ado::adCmdText,
                   [&] { return VendorSearchSql(Vendor, IncludeInactive, ClientID); });
}

cVendorSitePlanType::cVendorSitePlanType() : EntityObject(kVendorSitePlanType) {}
cVendorSitePlanTypes::cVendorSitePlanTypes() : EntityCollection(kVendorSitePlanTypes) {}

cPart::cPart() : EntityObject(kPart) {}

// Works from its three arguments alone and neither reads nor changes the part's own fields.
void cPart::SaveStandard(const Text& Part, const Text& PartID, const Text& SitePlanType) {
  try {
    // Has to come first: the parameters below are appended to the command it prepares.
    PrepareCommand("Q5_PartSaveStandard");
    ado::Parameters& params = command_->Parameters();
    params.Append(core::TextParameter(*command_, "@Part", Part));
    // The key goes as text, so "" and "0" reach the procedure as they are.
    params.Append(core::TextParameter(*command_, "@PartID", PartID));
    params.Append(core::TextParameter(*command_, "@SitePlanType", SitePlanType));
    // Whatever the procedure answers is dropped unread.
    command_->Execute(ado::adOptionUnspecified);
    // Reached only when the procedure ran without an error; a throw above skips it and goes to the
    // handler.
    EndCommand();
  } catch (...) {
    // Takes exceptions of every type, from preparing the command to ending it; the reported name
    // has no leading "c", unlike the class.
    Fail("Part.SaveStandard");
  }
}

cParts::cParts() : EntityCollection(kParts) {}
cVendorPart::cVendorPart() : EntityObject(kVendorPart) {}
cVendorParts::cVendorParts() : EntityCollection(kVendorParts) {}

}  // namespace zv::sitework
