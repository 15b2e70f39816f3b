// The dispatch interface of every class of the library, slot by slot.
//
// Pages and scripts that bind early call members by their slot in the
// interface, so a member out of place, a get where a get+put belongs, or a
// spelling that differs is a broken interface even when every member works.
// The table below lists, for each class, its members in slot order as the
// class's interface lists them: the name as spelled and its kind (method, get,
// put, or get+put for a property whose read and write stand together). The
// generated members are written out: the <Column>_Null flag beside each
// nullable column, the formatted dates, and the contract members of every
// entity and every collection.
//
// Each class is created by its ProgID from a hive in which the library is
// registered, as a page creates it, and its member table is compared with its
// row; a class that differs fails once, with both sequences side by side.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/classes.h"
#include "platform/com/object.h"
#include "platform/com/server.h"

namespace zv::core {
namespace {

enum class Kind { Method, Get, Put, GetPut };

// Where a member stands among the special dispatch ids: the default member
// (DISPID 0), the enumerator (DISPID -4, hidden from object browsers), or an
// ordinary member.
enum class Place { Ordinary, Default, Enumerator };

struct Slot {
  std::string name;
  Kind kind = Kind::Method;
  Place place = Place::Ordinary;
};
using Slots = std::vector<Slot>;

struct Row {
  std::string class_name;
  Slots slots;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.class_name;
}

// One slot, as a line of the comparison.
std::string Describe(const Slot& s) {
  static const char* const kKinds[] = {"method", "get", "put", "get+put"};
  std::string text = s.name + " " + kKinds[static_cast<int>(s.kind)];
  if (s.place == Place::Default) text += " [default]";
  if (s.place == Place::Enumerator) text += " [enumerator, hidden]";
  return text;
}

// ---- writing the rows ------------------------------------------------------

Slots M(const std::string& name) {
  return {{name, Kind::Method}};
}
Slots G(const std::string& name) {
  return {{name, Kind::Get}};
}
Slots P(const std::string& name) {
  return {{name, Kind::Put}};
}
Slots GP(const std::string& name) {
  return {{name, Kind::GetPut}};
}

// Several members of one kind, in the order given.
Slots Many(Slots (*one)(const std::string&), std::initializer_list<const char*> names) {
  Slots out;
  for (const char* n : names) {
    Slots s = one(n);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}
Slots Ms(std::initializer_list<const char*> names) {
  return Many(M, names);
}
Slots Gs(std::initializer_list<const char*> names) {
  return Many(G, names);
}
Slots GPs(std::initializer_list<const char*> names) {
  return Many(GP, names);
}

// A nullable column: its property, then at once its flag.
Slots N(const std::string& column) {
  return {{column, Kind::GetPut}, {column + "_Null", Kind::GetPut}};
}
Slots Ns(std::initializer_list<const char*> columns) {
  return Many(N, columns);
}

Slots Cat(std::initializer_list<Slots> parts) {
  Slots out;
  for (const Slots& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The entity contract's operations and connection members, in their order.
Slots EntityOperations() {
  return Ms({"Setup", "AddParameters", "Delete", "Load", "Save", "ReadRow"});
}
Slots Connection() {
  return GPs({"ConnKey", "ConnString"});
}
Slots EntityContract() {
  return Cat({EntityOperations(), Connection()});
}

// The collection contract around a class's own members: Item (default), Remove,
// Count, Load, then the class's loaders and searches, NewEnum (enumerator),
// ReadRows, then the class's further row loops, ConnKey, ConnString.
Slots Collection(std::initializer_list<const char*> loaders,
                 std::initializer_list<const char*> row_loops = {}) {
  return Cat({{{"Item", Kind::Get, Place::Default}},
              Ms({"Remove"}),
              G("Count"),
              M("Load"),
              Ms(loaders),
              {{"NewEnum", Kind::Get, Place::Enumerator}},
              M("ReadRows"),
              Ms(row_loops),
              Connection()});
}

// The two address blocks that clients, vendors, tenants and plots share, each
// column nullable.
Slots Address() {
  return Ns({"Address1", "Address2", "City", "State", "PostalCode", "Country"});
}
Slots BillingAddress() {
  return Ns({"BillingAddress1", "BillingAddress2", "BillingCity", "BillingState",
             "BillingPostalCode", "BillingCountry"});
}

// ---- the table ---------------------------------------------------------------

// The item classes and the log-link classes share one interface, and so do the
// site-item and log-page classes.
Slots ItemMembers() {
  return Cat({G("pkItemID"),
              GPs({"Item", "LinkWidth", "LinkHeight", "IsActive", "DateActiveChanged"}),
              G("FormatDateActiveChanged"), GP("DateCreated"), G("FormatDateCreated"),
              GP("SelectValue"), EntityOperations(), M("ReadRowChecked"), Connection()});
}
Slots ItemsMembers() {
  return Collection({"LoadChecked", "LoadBySearchCriteria", "LoadByItem", "LoadBySitePlanType"},
                    {"ReadRowsChecked"});
}
Slots SiteItemMembers() {
  return Cat({G("pkSiteItemID"), GPs({"fkSitePlanID", "fkItemID", "DateCreated"}), G("Item"),
              Gs({"oLogMaints", "oGeneralLogMaints"}), GP("IsActive"), EntityContract()});
}
Slots SiteItemsMembers() {
  return Collection({"LoadByfkSitePlanID", "LoadBySitePlanIDDropDown", "LoadByfkItemID"});
}

const std::vector<Row>& Table() {
  static const std::vector<Row> rows = {
      // ---- business-object core ----
      {"cClient",
       Cat({G("pkClientID"), Ns({"fkNoteID", "fkPersonID", "ClientNotes"}), GP("Name"), Address(),
            BillingAddress(), Ns({"Phone", "PhoneExt", "Fax", "Email"}), GP("IsActive"),
            GP("DateActiveChanged"), G("FormatDateActiveChanged"), GP("DateChanged"),
            G("FormatDateChanged"), GP("DateCreated"), G("FormatDateCreated"),
            Ns({"InvoiceEmail", "Website", "ContactFirstName", "ContactLastName", "CompanyLogo"}),
            Gs({"FormatAddress", "FormatBillingAddress", "oPropertys", "oPropertyGroups",
                "oPropertySubGroups"}),
            EntityContract(), M("SaveLogo")})},
      {"cClients", Collection({"LoadByName", "LoadBySearchCriteria"})},
      // InactivateProperty and oSitePlans stand between Delete and Load; the
      // formatted dates follow their dates.
      {"cProperty",
       Cat({G("pkPropertyID"),
            GPs({"fkClientID", "fkPropertyGroupID", "fkPropertySubGroupID", "Property"}),
            G("FormatAddress"), Address(), Ns({"PropertyGroup", "PropertySubGroup"}),
            GP("IsActive"), GP("DateActiveChanged"), G("FormatDateActiveChanged"),
            GP("DateChanged"), G("FormatDateChanged"), GP("DateCreated"), G("FormatDateCreated"),
            Ms({"Setup", "AddParameters", "Delete", "InactivateProperty"}), G("oSitePlans"),
            Ms({"Load", "Save", "ReadRow"}), Connection()})},
      {"cPropertys", Collection({"LoadByfkClientID", "LoadByfkClientIDNotGrouped",
                                 "LoadByfkPropertyGroupIDNotSubGrouped", "LoadNavigation",
                                 "LoadByPropertyClientID", "LoadByfkPropertySubGroupID",
                                 "LoadByPropertyDropDownbyClient", "GetPropertyDropDownbyClient",
                                 "GetPropertySitePlanDropDownbyClientSitePlanType"})},
      {"cPropertyGroup", Cat({G("pkPropertyGroupID"),
                              GPs({"fkClientID", "PropertyGroup", "DateChanged", "DateCreated"}),
                              G("oPropertySubGroups"), EntityContract()})},
      {"cPropertyGroups", Collection({"LoadByfkClientID", "LoadByPropertyGroupClientID"})},
      // The key is spelled in lower case, and fkClientID, joined from the
      // group, has no put.
      {"cPropertySubGroup",
       Cat({G("pkpropertysubgroupid"), GP("fkPropertyGroupID"), G("fkClientID"),
            GPs({"PropertySubGroup", "PropertyGroup", "DateChanged", "DateCreated"}),
            G("oPropertys"), EntityContract()})},
      {"cPropertySubGroups",
       Collection({"LoadByfkPropertyGroupID", "LoadByfkClientID",
                   "LoadByfkClientIDfkPropertyGroupIDProc", "LoadByfkClientIDfkPropertyGroupID"})},
      {"cCommonXref",
       Cat({G("pkCommonXrefID"), GPs({"CodeGroup", "Code", "Decode", "Sort", "Active", "IsSystem"}),
            EntityContract()})},
      {"cCommonXrefs", Collection({"LoadByCodeGroup"})},
      // fkClientID stands second; FormatDateChanged stands between DateChanged
      // and its flag.
      {"cNote",
       Cat({G("pkNoteID"), GPs({"fkClientID", "fkSiteUserID"}), Ns({"Note", "crType"}),
            GP("DateChanged"), G("FormatDateChanged"), GP("DateChanged_Null"), GP("DateCreated"),
            G("FormatDateCreated"), GP("ChangedByName"), EntityContract()})},
      {"cNotes", Collection({"LoadByfkSiteUserID"})},

      // ---- people and site access ----
      // FullName stands between the get and the put of FirstName.
      {"cPerson",
       Cat({G("pkPersonID"), Ns({"fkVendorID", "fkClientID", "fkTenantID"}), G("FirstName"),
            G("FullName"), P("FirstName"), N("MiddleName"), GP("LastName"), Address(),
            Ns({"Email", "Fax", "Phone", "PhoneExt", "Gender"}), GP("IsActive"),
            GP("DateActiveChanged"), G("FormatDateActiveChanged"), GP("DateChanged"),
            G("FormatDateChanged"), GP("DateCreated"), G("FormatDateCreated"), EntityContract()})},
      {"cPersons", Collection({"LoadByNamePhone", "LoadByClientID", "LoadBySearchCriteria"})},
      // Client stands among the columns, Authenticate between Load and Save.
      {"cSiteUser",
       Cat({G("pkSiteUserID"), GP("fkPersonID"), N("fkClientID"),
            GPs({"Login", "Password", "DateCreated"}), G("FormatDateCreated"), G("Client"),
            GPs({"IsActive", "DateActiveChanged"}), G("FormatDateActiveChanged"),
            Ms({"Setup", "AddParameters", "Delete", "Load", "Authenticate", "Save", "ReadRow"}),
            Connection()})},
      {"cSiteUsers",
       Collection({"LoadByfkPersonID", "LoadByfkClientID", "LoadByLogin", "LoadBySearchCriteria"})},
      {"cPermission",
       Cat({G("pkPermissionID"), GPs({"Permission", "DateCreated"}), EntityContract()})},
      {"cPermissions", Collection({})},
      // The sixteen access flags and the two joined texts are read-only.
      {"cSiteUserPermission",
       Cat({G("pkSiteUserPermissionID"), GPs({"fkSiteUserID", "fkPermissionID", "DateCreated"}),
            Gs({"Tenant", "Plot", "Lease", "WorkOrder", "Invoice", "Vendor", "Property", "Company",
                "SiteUser", "SitePlanAdmin", "MaterialsUsed", "SymbolMapping", "AddressBook",
                "ClientSitePlan", "InspectionForm", "Permission", "PermissionValue",
                "PermissionChecked"}),
            Ms({"Setup", "AddParameters", "Delete", "Load", "Save", "SavePermissions",
                "SaveCompanyPermissions", "ReadRow", "ReadRowChecked", "ReadRowAccess"}),
            Connection()})},
      {"cSiteUserPermissions", Collection({"LoadByfkSiteUserID", "LoadByfkSiteUserIDfkPersonID",
                                           "LoadByfkSiteUserIDfkClientID",
                                           "AccessLoadByfkSiteUserID", "LoadByfkPermissionID"},
                                          {"ReadRowsChecked", "ReadRowsAccess"})},
      // The flags keep the interface's own spellings: class_Null beside Class,
      // pkpropertygroupid_Null beside pkPropertyGroupID, and so on.
      {"cNavigation",
       Cat({G("pknavigationid"), Ns({"nav", "navdesc", "navsort", "page"}),
            GPs({"Class", "class_Null"}), Ns({"color", "pksiteplanid", "crType", "crtypedesc"}),
            GPs({"pkPropertyGroupID", "pkpropertygroupid_Null"}), N("PropertyGroup"),
            N("pkpropertysubgroupid"), N("PropertySubGroup"),
            GPs({"pkPropertyID", "pkpropertyid_Null"}), GPs({"Property", "property_Null"}),
            EntityContract()})},
      {"cNavigations", Collection({})},

      // ---- vendors and site work ----
      // The interface lists the properties without their flags, so their
      // places are open. Each flag is written right after its column, and for
      // MaintDate, DateClosed and DateInvoiced after the column's formatted
      // date: the place every entity gives a flag (the value, its formatted
      // date, then its flag). FormatPaid stands between the get and the put of
      // isPaid.
      {"cLogMaint", Cat({G("pkLogMaintID"),
                         GP("ImageName"),
                         Gs({"Property", "SitePlanType", "Client", "Logo", "EmergencyPhone",
                             "DateInsured", "Vaddr1", "Vaddr2", "Vcity", "Vstate", "Vzip", "Vfax"}),
                         Ns({"StampCreated", "StampModified", "fkSiteItemID"}),
                         GP("fkVendorID"),
                         N("MaintDescription"),
                         GP("MaintDate"),
                         G("FormatMaintDate"),
                         GP("MaintDate_Null"),
                         GP("DateChanged"),
                         G("FormatDateChanged"),
                         GP("DateCreated"),
                         G("FormatDateCreated"),
                         GP("fkSitePlanID"),
                         GP("DateClosed"),
                         G("FormatDateClosed"),
                         GP("DateClosed_Null"),
                         GP("DateInvoiced"),
                         G("FormatDateInvoiced"),
                         GP("DateInvoiced_Null"),
                         N("GLCode"),
                         GP("isWarranty"),
                         G("FormatWarranty"),
                         G("isPaid"),
                         G("FormatPaid"),
                         P("isPaid"),
                         GP("crStatus"),
                         Gs({"Vendor", "Item", "oLogMaintVendorParts"}),
                         Ms({"Setup", "AddParameters", "Delete", "ClearImage", "Load", "Save",
                             "SaveImage", "ReadRow", "ReadRowDetail"}),
                         Connection()})},
      {"cLogMaints",
       Collection({"LoadBySearchCriteria", "LoadByInvoiceSearchCriteria", "MarkInvoicesSent",
                   "LoadByInvoiceSendSearchCriteria", "LoadByfkSiteItemID", "LoadByGeneral",
                   "LoadByfkSitePlanID", "LoadByfkSitePlanIDType"},
                  {"ReadRowDetails"})},
      // FormatAmount stands between the get and the put of Amount.
      {"cLogMaintVendorPart",
       Cat({G("pkLogMaintVendorPartID"), GPs({"fkVendorPartID", "fkLogMaintID"}), N("Quantity"),
            G("Amount"), G("FormatAmount"), P("Amount"), GP("Amount_Null"), GP("DateCreated"),
            Gs({"PartDescription", "fkPartID"}),
            Ms({"Setup", "AddParameters", "Delete", "DeleteByLogMaintIDVendorIDPartIDs", "Load",
                "Save", "SaveByLogMaintIDVendorIDPartID", "ReadRow"}),
            Connection()})},
      {"cLogMaintVendorParts", Collection({"LoadByfkVendorPartID", "LoadByfkLogMaintID"})},
      // ClientVendorID's null state is internal, not a property; SitePlanType
      // is write-only.
      {"cVendor",
       Cat({G("pkVendorID"), N("fkNoteID"), GPs({"fkClientID", "ClientVendorID", "Name"}),
            Address(), BillingAddress(),
            Ns({"Phone", "PhoneExt", "CellPhone", "Fax", "Email", "ContactName"}), GP("IsActive"),
            GP("DateActiveChanged"), G("FormatDateActiveChanged"), GP("DateChanged"),
            G("FormatDateChanged"), GP("DateCreated"), G("FormatDateCreated"),
            Ns({"EmergencyPhone", "DateInsured"}), P("SitePlanType"), EntityContract()})},
      {"cVendors", Collection({"LoadByfkClientID", "LoadByfkNoteID", "LoadByVendor",
                               "LoadByfkClientIDNotThisSitePlanType", "LoadBySearchCriteria"})},
      {"cVendorSitePlanType",
       Cat({G("pkVendorSitePlanTypeID"),
            GPs({"fkcrSitePlanType", "fkVendorID", "IsActive", "DateCreated"}), G("Vendor"),
            EntityContract()})},
      {"cVendorSitePlanTypes", Collection({"LoadByfkcrSitePlanType", "LoadByfkVendorID"})},
      {"cPart",
       Cat({G("pkPartID"), N("PartDescription"), GP("DateCreated"),
            Ns({"fkClientID", "fkcrSitePlanType"}), GP("IsActive"),
            Ms({"Setup", "AddParameters", "Delete", "Load", "Save", "SaveStandard", "ReadRow"}),
            Connection()})},
      {"cParts",
       Collection({"LoadByPartDescription", "LoadBySitePlanType", "LoadByClientVendorSitePlanType",
                   "LoadByfkClientIDNotThisVendorSitePlanType"})},
      {"cVendorPart", Cat({G("pkVendorPartID"), GPs({"fkVendorID", "fkPartID"}),
                           Ns({"VendorNumber", "VendorDescription", "VendorPrice"}),
                           GP("DateCreated"), N("fkcrSitePlanType"), EntityContract()})},
      {"cVendorParts", Collection({"LoadByfkVendorID", "LoadByfkPartID"})},
      // FormatDateInspected and FormatDateNextInspect stand between the get and
      // the put of their dates, ahead of the dates' flags.
      {"cLightingInspection",
       Cat({G("pkLightingInspectionID"), GPs({"fkPlotID", "fkSitePlanID"}),
            Ns({"fkNoteID", "fkTenantID", "fkTenantPersonID", "fkInspectorPersonID"}),
            G("DateInspected"), G("FormatDateInspected"), P("DateInspected"),
            GP("DateInspected_Null"), N("TimeInspected"), G("DateNextInspect"),
            G("FormatDateNextInspect"), P("DateNextInspect"), GP("DateNextInspect_Null"),
            N("DateSent"), GPs({"DateChanged", "DateCreated"}), EntityContract()})},
      // The search stands first, ahead of Item.
      {"cLightingInspections", Cat({M("LoadBySearchCriteria"),
                                    {{"Item", Kind::Get, Place::Default}},
                                    M("Remove"),
                                    G("Count"),
                                    Ms({"Load", "LoadByfkPlotID", "LoadByfkNoteID",
                                        "LoadByfkTenantID", "LoadByfkTenantPersonID"}),
                                    {{"NewEnum", Kind::Get, Place::Enumerator}},
                                    M("ReadRows"),
                                    Connection()})},
      {"cLightingInspectionItem", Cat({G("pkLightingInspectionItemID"),
                                       GPs({"fkLightingInspectionID", "fkSiteItemID"}), G("Item"),
                                       Ns({"ParkingLot", "Canopy", "UnderCanopy", "Neon",
                                           "Landscape", "Pylon", "EnterExit", "WallPack"}),
                                       GPs({"DateChanged", "DateCreated"}), EntityContract()})},
      {"cLightingInspectionItems",
       Collection({"LoadbySitePlanID", "LoadByfkLightingInspectionID"})},

      // ---- site plans ----
      // The key is spelled in lower case; fkChildID stands between fkParentID
      // and its flag; DateCreated's get stands before PageCount and its put
      // after it.
      {"cSitePlan",
       Cat({G("pksiteplanid"), GP("fkParentID"), G("fkChildID"), GP("fkParentID_Null"),
            GPs({"fkPropertyID", "fkClientID", "ImageName", "crType", "ImageSize", "crtypedesc",
                 "PageNumber"}),
            N("ImageMap"), G("Property"), N("ImageMapBig"),
            Gs({"ImageMapBigString", "ImageMapBigString_Null"}),
            Gs({"Highlight", "HighlightPrint", "HighlightEmail", "HighlightString",
                "Highlight_Null", "HighlightPrint_Null", "HighlightEmail_Null", "oSitePlanLinks",
                "oSitePlanBigLinks", "ImageMapString", "ImageMapString_Null", "ImageNameBig"}),
            GPs({"IsActive", "DateActiveChanged"}), G("FormatDateActiveChanged"), G("DateCreated"),
            G("PageCount"), P("DateCreated"), N("ClientSiteNumber"),
            Ms({"Setup",
                "AddParameters",
                "Delete",
                "DeleteHighlight",
                "Load",
                "LoadHighlight",
                "LoadNextPage",
                "LoadPrevPage",
                "GetSitePlanLinkDropDown",
                "GetSitePlanBigLinkDropDown",
                "Save",
                "SaveImage",
                "SaveEditImage",
                "SaveSitePlanWithoutImage",
                "SaveHighlight",
                "ReadRow",
                "ReadRowProperty",
                "ReadRowHighlight",
                "ReadRowPage",
                "ReadRow2"}),
            Connection()})},
      {"cSitePlans", Collection({"LoadByfkPropertyID", "LoadByfkClientID", "LoadByImageName",
                                 "LoadByImageNameandSitePlan", "LoadBySearchCriteria",
                                 "GetClientDropDown", "GetClientPropertyDropDown"},
                                {"ReadRowsProperty", "ReadRows2"})},
      {"cItem", ItemMembers()},
      {"cItems", ItemsMembers()},
      {"cSiteItem", SiteItemMembers()},
      {"cSiteItems", SiteItemsMembers()},
      {"cItemAttribute",
       Cat({G("pkItemAttributeID"), GPs({"fkSiteItemID", "crAttribute"}), N("AttributeValue"),
            GPs({"DateChanged", "DateCreated"}), EntityContract()})},
      {"cItemAttributes", Collection({"LoadByfkSiteItemID"})},
      {"cLogLink", ItemMembers()},
      {"cLogLinks", ItemsMembers()},
      {"cLogPage", SiteItemMembers()},
      {"cLogPages", SiteItemsMembers()},
      {"cLog",
       Cat({G("pkLogID"), GPs({"fkSitePlanID", "fkLogLinkID", "DateCreated"}), EntityContract()})},
      {"cLogs", Collection({"LoadByfkSitePlanID", "LoadByfkLogLinkID"})},
      {"cSitePlanLogLink",
       Cat({G("pkSitePlanItemID"), GPs({"fkSitePlanID", "fkItemID", "Coordinate", "DateCreated"}),
            G("FormatDateCreated"), EntityContract()})},
      {"cSitePlanLogLinks", Collection({"LoadByfkSitePlanID", "LoadByfkLogLinkID"})},
      // The key has no closing "ID"; DeleteBySitePlanID follows Delete.
      {"cSitePlanLink",
       Cat({G("pkSitePlanLink"), GPs({"fkSitePlanID", "fkSiteItemID", "Coords", "DateCreated"}),
            Ms({"Setup", "AddParameters", "Delete", "DeleteBySitePlanID", "Load", "Save",
                "ReadRow"}),
            Connection()})},
      {"cSitePlanLinks",
       Collection({"LoadByfkSitePlanID", "LoadByfkParentID", "LoadByfkSiteItemID"})},
      {"cSitePlanTypeItem",
       Cat({G("pkSitePlanTypeItemID"), Ns({"fkcrSitePlanType", "fkItemID", "DateCreated"}),
            Ms({"Setup", "AddParameters", "Delete", "Load", "Save", "SaveMapping", "ReadRow"}),
            Connection()})},
      {"cSitePlanTypeItems", Collection({"LoadByfkcrSitePlanType", "LoadByfkItemID"})},
      // No Save: a site image is stored through SaveImage alone.
      {"cSiteImage", Cat({G("pkSiteImageID"),
                          GPs({"fkPropertyID", "fkClientID", "fkSitePlanID", "fkSiteItemID",
                               "ImageName", "IsActive", "DateCreated"}),
                          Ms({"Setup", "AddParameters", "Delete", "Load", "SaveImage", "ReadRow"}),
                          Connection()})},
      // Item is no default member and NewEnum an ordinary, visible read-only
      // property; the three loaders stand before Load. Item's kind is not
      // spelled out for this class: it is the read property that Item is in
      // every collection.
      {"cSiteImages", Cat({G("Item"), M("Remove"), G("Count"),
                           Ms({"LoadByProperty", "LoadBySitePlan", "LoadBySiteItem", "Load"}),
                           G("NewEnum"), M("ReadRows"), Connection()})},

      // ---- plots and leasing ----
      {"cPlot",
       Cat({G("pkPlotID"), GPs({"fkPropertyID", "fkPlotPlanID"}), Ns({"fkNoteID",
                                                                      "fkRoofVendorID",
                                                                      "fkRoofManufVendor1ID",
                                                                      "fkRoofManufVendor2ID",
                                                                      "fkRoofNoteID",
                                                                      "fkUtilityNoteID",
                                                                      "fkDeliveryAreaNoteID",
                                                                      "fkEnvNoteID",
                                                                      "crRoofResp",
                                                                      "crRoofWarranty1",
                                                                      "crRoofWarranty2",
                                                                      "crSprinklerResp",
                                                                      "crDeliveryArea1",
                                                                      "crDeliveryArea2",
                                                                      "crDeliveryArea3",
                                                                      "IsRoofWarranty",
                                                                      "IsSprinkler",
                                                                      "RoofWarranty",
                                                                      "RoofConstruction",
                                                                      "RoofWarrantyNo1",
                                                                      "RoofWarrantyNo2",
                                                                      "ElectricMeterService",
                                                                      "ElectricMeterNo",
                                                                      "ElectricMeterLocation",
                                                                      "ElectricSubmeterNo",
                                                                      "GasMeterService",
                                                                      "GasMeterNo",
                                                                      "GasMeterLocation",
                                                                      "GasSubmeterNo",
                                                                      "WaterMeterService",
                                                                      "WaterMeterLocation",
                                                                      "WaterSubmeterNo",
                                                                      "RemoteMeterNo",
                                                                      "DeliveryArea",
                                                                      "EnvSurveyCompleted",
                                                                      "EnvSurveyAgency",
                                                                      "EnvAsbRemREq",
                                                                      "EnvAsbRemComp",
                                                                      "SpaceNumbers",
                                                                      "SpaceName",
                                                                      "SquareFootage"}),
            Address(), BillingAddress(), GP("IsActive"),
            Ns({"DateRoofWarrantyExpired1", "DateRoofWarrantyExpired2", "DateEnvSurvey",
                "DateEnvAsbRemComp"}),
            GPs({"DateActiveChanged", "DateChanged", "DateCreated"}), EntityContract()})},
      {"cPlots",
       Collection({"LoadByfkPropertyID", "LoadByfkPlotPlanID", "LoadByfkNoteID",
                   "LoadByfkRoofVendorID", "LoadByfkRoofManufVendor1ID",
                   "LoadByfkRoofManufVendor2ID", "LoadByfkRoofNoteID", "LoadByfkUtilityNoteID",
                   "LoadByfkDeliveryAreaNoteID", "LoadByfkEnvNoteID"})},
      {"cPlotPlan",
       Cat({G("pkPlotPlanID"), GPs({"fkPropertyID", "ImageName"}),
            Ns({"PageNumber", "ImageMap", "ClientSiteNumber", "Highlight", "HighlightPrint"}),
            GPs({"IsActive", "DateActiveChanged", "DateChanged", "DateCreated"}),
            EntityContract()})},
      {"cPlotPlans", Collection({"LoadByfkPropertyID"})},
      {"cTenant", Cat({G("pkTenantID"), GP("fkClientID"), N("fkNoteID"), GP("Tenant"), Address(),
                       BillingAddress(), Ns({"Phone", "PhoneExt", "Fax", "Email"}),
                       GPs({"IsActive", "DateActiveChanged", "DateChanged", "DateCreated"}),
                       EntityContract()})},
      // The member is spelled with a lower-case "b".
      {"cTenants", Collection({"LoadByfkClientID", "LoadByfkNoteID", "LoadbyPropertyID"})},
      {"cLease",
       Cat({G("pkLeaseID"), GPs({"fkTenantID", "fkPlotID"}), N("fkTenantPersonID"),
            Ns({"fkCAMNoteID", "fkHVACNoteID", "fkInteriorPaintingNoteID",
                "fkInteriorPlumbingNoteID", "fkRoofNoteID", "fkSignageNoteID", "fkStorefrontNoteID",
                "fkStructureNoteID", "fkTrashNoteID", "fkElectricNoteID", "fkGasNoteID",
                "fkSewerNoteID", "fkWaterNoteID", "fkOtherNoteID1", "fkOtherNoteID2"}),
            Ns({"OptionInfo", "LeaseAssignment"}),
            Ns({"crCAMResp", "crHVACResp", "crInteriorPaintingResp", "crInteriorPlumbingResp",
                "crRoofResp", "crSignageResp", "crStorefrontResp", "crStructureResp", "crTrashResp",
                "crElectricResp", "crGasResp", "crSewerResp", "crWaterResp", "crOtherResp1",
                "crOtherResp2"}),
            GP("IsActive"),
            Ns({"DateOption", "DateTender", "DateAssigned", "DateExpired", "DateVacated"}),
            GPs({"DateActiveChanged", "DateChanged", "DateCreated"}), EntityContract()})},
      {"cLeases",
       Collection({"LoadByfkTenantID", "LoadByfkPlotID", "LoadByfkTenantPersonID",
                   "LoadByfkCAMNoteID", "LoadByfkHVACNoteID", "LoadByfkInteriorPaintingNoteID",
                   "LoadByfkInteriorPlumbingNoteID", "LoadByfkRoofNoteID", "LoadByfkSignageNoteID",
                   "LoadByfkStorefrontNoteID", "LoadByfkStructureNoteID", "LoadByfkTrashNoteID",
                   "LoadByfkElectricNoteID", "LoadByfkGasNoteID", "LoadByfkSewerNoteID",
                   "LoadByfkWaterNoteID", "LoadByfkOtherNoteID1", "LoadByfkOtherNoteID2"})},
  };
  return rows;
}

// ---- reading a class's member table -----------------------------------------

// The members in slot order, a get followed at once by the put of the same
// name (spelled alike) folded into one get+put slot. A put before its get, or
// a get and put of differing spellings, stays two slots, so that the
// comparison shows it.
Slots Published(const com::ClassInfo& info) {
  Slots out;
  const auto& members = info.members();
  for (std::size_t i = 0; i < members.size(); ++i) {
    const com::Member& m = members[i];
    Slot s{m.name, Kind::Method};
    if (m.kind == com::MemberKind::PropertyGet) s.kind = Kind::Get;
    if (m.kind == com::MemberKind::PropertyPut) s.kind = Kind::Put;
    if (s.kind == Kind::Get && i + 1 < members.size() &&
        members[i + 1].kind == com::MemberKind::PropertyPut && members[i + 1].name == m.name) {
      s.kind = Kind::GetPut;
      ++i;
    }
    out.push_back(s);
    // A member carries its special place in the rendering only when it is the
    // standard one; anything else is spelled out.
    std::string& last = out.back().name;
    if (m.dispid == com::DISPID_VALUE) {
      out.back().place = Place::Default;
    } else if (m.dispid == com::DISPID_NEWENUM && m.hidden) {
      out.back().place = Place::Enumerator;
    } else if (m.dispid == com::DISPID_NEWENUM) {
      last += " (enumerator id, not hidden)";
    } else if (m.hidden) {
      last += " (hidden)";
    }
  }
  return out;
}

// The two sequences side by side, aligned on the longest sequence of slots
// they share: each line carries the expected and the actual slot number, "-"
// for a slot that only the table has and "+" for one that only the class has.
std::string SideBySide(const Slots& expected, const Slots& actual) {
  std::vector<std::string> a, b;
  for (const Slot& s : expected) a.push_back(Describe(s));
  for (const Slot& s : actual) b.push_back(Describe(s));
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      lcs[i][j] = a[i] == b[j] ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    }
  }
  std::ostringstream out;
  out << "(table slot, class slot; - only in the table, + only in the class)\n";
  auto line = [&out](char mark, std::size_t x, std::size_t y, const std::string& text) {
    out << mark << ' ';
    out.width(4);
    out << (x ? std::to_string(x) : std::string(""));
    out << ' ';
    out.width(4);
    out << (y ? std::to_string(y) : std::string(""));
    out << "  " << text << '\n';
  };
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[i] == b[j]) {
      line(' ', i + 1, j + 1, a[i]);
      ++i, ++j;
    } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
      line('+', 0, j + 1, b[j]);
      ++j;
    } else {
      line('-', i + 1, 0, a[i]);
      ++i;
    }
  }
  return out.str();
}

// ---- the tests -----------------------------------------------------------------

// One hive for the test program, with the library registered in it, so that
// every class is created by its ProgID through the registry as a page creates
// it. Creating an object touches no database.
class InterfaceTest : public ::testing::TestWithParam<Row> {
 protected:
  static void SetUpTestSuite() {
    std::string templ = (std::filesystem::temp_directory_path() / "zv_iface_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    ASSERT_EQ(::setenv("ZV_REGISTRY", (dir_ / "registry.reg").c_str(), 1), 0);
    com::ResetFactoryCache();
    std::string why;
    ASSERT_EQ(com::RegisterLibrary(ZV_CORE_LIBRARY, true, &why), 0) << why;
  }
  static void TearDownTestSuite() {
    com::ResetFactoryCache();
    ::unsetenv("ZV_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static std::filesystem::path dir_;
};
std::filesystem::path InterfaceTest::dir_;

TEST_P(InterfaceTest, MembersStandInTheirSlots) {
  const Row& row = GetParam();
  com::ObjectPtr object = com::CreateObject(std::string(kProgIdPrefix) + row.class_name);
  ASSERT_NE(object, nullptr);
  const com::ClassInfo& info = object->GetClassInfo();
  // A ProgID that hands out another class with the same members (the log
  // classes repeat the item and site-item interfaces) would pass the slots.
  EXPECT_EQ(info.name(), row.class_name);
  EXPECT_EQ(info.interface_name(), "_" + row.class_name);

  const Slots actual = Published(info);
  std::vector<std::string> want, got;
  for (const Slot& s : row.slots) want.push_back(Describe(s));
  for (const Slot& s : actual) got.push_back(Describe(s));
  EXPECT_TRUE(want == got) << row.class_name << " differs from its interface "
                           << SideBySide(row.slots, actual);
}

INSTANTIATE_TEST_SUITE_P(Library, InterfaceTest, ::testing::ValuesIn(Table()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return info.param.class_name;
                         });

// The table and the library name the same classes, each once.
TEST(InterfaceTableTest, EveryRegisteredClassHasOneRowAndEveryRowARegisteredClass) {
  std::map<std::string, int> rows;
  for (const Row& row : Table()) ++rows[row.class_name];
  std::set<std::string> registered;
  for (const ClassEntry& entry : Classes()) registered.insert(entry.class_name);

  std::vector<std::string> without_row, unregistered, twice;
  for (const std::string& name : registered) {
    if (!rows.contains(name)) without_row.push_back(name);
  }
  for (const auto& [name, count] : rows) {
    if (!registered.contains(name)) unregistered.push_back(name);
    if (count > 1) twice.push_back(name);
  }
  EXPECT_EQ(without_row, std::vector<std::string>{}) << "registered classes without a row";
  EXPECT_EQ(unregistered, std::vector<std::string>{}) << "rows that name no registered class";
  EXPECT_EQ(twice, std::vector<std::string>{}) << "classes with more than one row";
  EXPECT_EQ(registered.size(), 68u);
}

}  // namespace
}  // namespace zv::core
