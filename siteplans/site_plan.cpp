#include "siteplans/site_plan.h"

#include <string>
#include <vector>

#include "platform/automation/conversions.h"
#include "siteplans/site_plan_link.h"

namespace zv::siteplans {
namespace {

using core::EntityClass;
using core::ExtraMember;
using core::Method;
using core::PropertyGet;
using F = SitePlanFlag;
namespace col = core::col;

constexpr int kNoFlag = -1;
constexpr int kNoText = -1;

// One column as the row readers take it: the field of the row, the column
// property it goes to (none: only its null state is kept), the flag that its
// null test sets, or the highlight slot its text goes to.
struct Field {
  const char* field;
  const char* property;
  int flag = kNoFlag;
  int text = kNoText;
};

constexpr int Flag(F f) {
  return static_cast<int>(f);
}

// Every column a reader can take, numbered 1 to 24 as below.
const Field kFields[] = {
    {"pkSitePlanID", "pksiteplanid"},                                     // 1
    {"fkParentID", "fkParentID", Flag(F::fkParentID)},                    // 2
    {"fkPropertyID", "fkPropertyID"},                                     // 3
    {"fkClientID", "fkClientID"},                                         // 4
    {"ImageName", "ImageName"},                                           // 5
    {"IsActive", "IsActive"},                                             // 6
    {"DateActiveChanged", "DateActiveChanged"},                           // 7
    {"DateCreated", "DateCreated"},                                       // 8
    {"PageCount", "PageCount"},                                           // 9
    {"crType", "crType"},                                                 // 10
    {"ImageSize", "ImageSize"},                                           // 11
    {"PageNumber", "PageNumber"},                                         // 12
    {"crTypeDesc", "crtypedesc"},                                         // 13
    {"ImageMap", "ImageMap", Flag(F::ImageMap)},                          // 14
    {"ImageNameBig", "ImageNameBig"},                                     // 15
    {"ImageMapBig", "ImageMapBig", Flag(F::ImageMapBig)},                 // 16
    {"ImageMapBigString", nullptr, Flag(F::ImageMapBigString)},           // 17
    {"ImageMapString", nullptr, Flag(F::ImageMapString)},                 // 18
    {"ClientSiteNumber", "ClientSiteNumber", Flag(F::ClientSiteNumber)},  // 19
    {"Property", "Property"},                                             // 20
    {"fkChildID", "fkChildID"},                                           // 21
    {"Highlight", nullptr, Flag(F::Highlight), 0},                        // 22
    {"HighlightPrint", nullptr, Flag(F::HighlightPrint), 1},              // 23
    {"HighlightEmail", nullptr, Flag(F::HighlightEmail), 2},              // 24
};

std::vector<int> Range(int from, int to) {
  std::vector<int> out;
  for (int i = from; i <= to; ++i) out.push_back(i);
  return out;
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The property names of a plan's flags, in the order of SitePlanFlag.
const char* const kFlagNames[] = {
    "fkParentID_Null",        "ImageMap_Null",       "ImageMapBig_Null",
    "ImageMapBigString_Null", "ImageMapString_Null", "ClientSiteNumber_Null",
    "Highlight_Null",         "HighlightPrint_Null", "HighlightEmail_Null"};

bool Settable(F f) {
  return f == F::fkParentID || f == F::ImageMap || f == F::ImageMapBig || f == F::ClientSiteNumber;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

Text WithBlank(const Text& text) {
  return text.empty() ? text : text + " ";
}

const core::ChildSpec kLinks{"oSitePlanLinks", "cSitePlanLinks", "LoadByfkSitePlanID", "", ""};
const core::ChildSpec kBigLinks{"oSitePlanBigLinks", "cSitePlanLinks", "LoadByfkParentID", "", ""};

}  // namespace

// A row reader: the columns it takes, in order, and whether it sets the flags
// of the columns that have one.
struct SitePlanReader {
  std::vector<int> columns;
  bool null_tests;

  std::vector<Text> FieldNames() const {
    std::vector<Text> names;
    for (int c : columns) names.push_back(kFields[c - 1].field);
    return names;
  }
};

namespace {

const SitePlanReader& kReadRow() {
  static const SitePlanReader r{Range(1, 21), true};
  return r;
}
const SitePlanReader& kReadRowProperty() {
  static const SitePlanReader r{Join(Range(1, 14), {19}), true};
  return r;
}
const SitePlanReader& kReadRow2() {
  static const SitePlanReader r{Join(Range(1, 8), {10, 12, 19}), false};
  return r;
}
const SitePlanReader& kReadRowHighlight() {
  static const SitePlanReader r{{1, 5, 22, 23, 24}, true};
  return r;
}
const SitePlanReader& kReadRowPage() {
  static const SitePlanReader r{{1}, true};
  return r;
}

Text TextArg(std::span<Variant> args, std::size_t i) {
  return automation::ToText(core::RequiredArg(args, i));
}
std::int32_t LongArg(std::span<Variant> args, std::size_t i) {
  return automation::ToLong(core::RequiredArg(args, i));
}

ado::RecordsetPtr RecordsetArg(std::span<Variant> args) {
  auto rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(core::RequiredArg(args, 0)));
  if (!rs) throw automation::MakeError(automation::errors::kTypeMismatch);
  return rs;
}

template <class Body>
ExtraMember Get(const char* name, Body body) {
  return PropertyGet<cSitePlan>(
      name, [body](cSitePlan& p, std::span<Variant>) { return Variant(body(p)); });
}

ExtraMember FlagGet(F f) {
  return Get(kFlagNames[Flag(f)], [f](cSitePlan& p) { return p.NullFlag(f); });
}
ExtraMember FlagPut(F f) {
  return PropertyPut<cSitePlan>(kFlagNames[Flag(f)], [f](cSitePlan& p, std::span<Variant> args) {
    p.PutNullFlag(f, automation::ToBoolean(core::PutValue(args)));
    return Variant();
  });
}
ExtraMember ColumnPut(const char* property) {
  return PropertyPut<cSitePlan>(property, [property](cSitePlan& p, std::span<Variant> args) {
    p.Put(property, core::PutValue(args));
    return Variant();
  });
}
template <class Body>
ExtraMember Call(const char* name, Body body) {
  return Method<cSitePlan>(name, body);
}
ExtraMember ReaderMember(const char* name, void (cSitePlan::*read)(const ado::RecordsetPtr&)) {
  return Call(name, [read](cSitePlan& p, std::span<Variant> args) {
    (p.*read)(RecordsetArg(args));
    return Variant();
  });
}

const std::vector<Text> kSaveParameters = {
    "@pkSitePlanID", "@fkParentID",        "@fkPropertyID", "@fkClientID", "@ImageName",
    "@IsActive",     "@DateActiveChanged", "@DateCreated",  "@crType",     "@ImageSize",
    "@PageNumber",   "@ClientSiteNumber",  "@ImageMap",     "@ImageMapBig"};

const EntityClass<cSitePlan> kSitePlan{
    {
        .class_name = "cSitePlan",
        // The value columns in the order of the class's properties. The
        // flags, the highlights and the columns that only deliver a null state
        // are the plan's own (see site_plan.h).
        .columns =
            {
                col::Key("pksiteplanid").Field("pkSitePlanID").Parameter("@pkSitePlanID"),
                col::Long("fkParentID").NotSent(),
                col::Long("fkChildID").ReadOnly().NotSent(),
                col::Long("fkPropertyID"),
                col::Long("fkClientID"),
                col::String("ImageName"),
                col::String("crType"),
                col::String("ImageSize"),
                col::String("crtypedesc").Field("crTypeDesc").NotSent(),
                col::Long("PageNumber"),
                col::String("ImageMap").ReadOnly().NotSent(),  // its setter is the plan's
                col::String("Property").ReadOnly().NotSent().KeptBySetup(),
                col::String("ImageMapBig").ReadOnly().NotSent(),
                col::String("ImageNameBig").ReadOnly().NotSent().KeptBySetup(),
                col::Boolean("IsActive"),
                col::DateValue("DateActiveChanged").WithFormatDate(),
                col::DateValue("DateCreated"),
                col::Long("PageCount").ReadOnly().NotSent(),
                col::String("ClientSiteNumber").NotSent(),
            },
        .read_order = {"pksiteplanid", "fkParentID", "fkPropertyID", "fkClientID", "ImageName",
                       "IsActive", "DateActiveChanged", "DateCreated", "PageCount", "crType",
                       "ImageSize", "PageNumber", "crtypedesc", "ImageMap", "ImageNameBig",
                       "ImageMapBig", "ClientSiteNumber", "Property", "fkChildID"},
        .without = {"Setup", "AddParameters", "Delete", "Load", "Save", "ReadRow"},
        .own_procedures =
            {
                {"Q5_SitePlanLoad", {"@Key"}, kReadRow().FieldNames(), false},
                {"Q5_SitePlanSave", kSaveParameters, {}, true},
                {"Q5_SitePlanDelete", {"@Key"}, {}, false},
                {"Q5_SitePlanDeleteHighlight", {"@Key"}, {}, false},
                {"Q5_SitePlanLoadHighlight", {"@Key"}, kReadRowHighlight().FieldNames(), false},
                {"Q5_SitePlanLoadNextPage", {"@SitePlanID"}, kReadRowPage().FieldNames(), false},
                {"Q5_SitePlanLoadPrevPage", {"@SitePlanID"}, kReadRowPage().FieldNames(), false},
                {"Q5_SitePlan_GetSitePlanLinkDropDown", {"@pkSitePlanID"}, {}, false},
                {"Q5_SitePlan_GetSitePlanBigLinkDropDown", {"@pkSitePlanID"}, {}, false},
                {"Q5_SitePlanSaveImage",
                 {"@PropertyID", "@ParentID", "@ImageName", "@crType", "@ImageSize",
                  "@ClientSiteNumber"},
                 {},
                 true},
                {"Q5_SitePlanSaveEditImage", {"@SitePlanID", "@ImageName", "@ImageSize"}, {}, true},
                {"Q5_SitePlanSaveSitePlanWithoutImage",
                 {"@PropertyID", "@ClientID", "@crType", "@ClientSiteNumber"},
                 {},
                 true},
                {"Q5_SitePlanSaveHighlight",
                 {"@SitePlanID", "@Highlight", "@HighlightPrint", "@HighlightEmail"},
                 {},
                 true},
            },
    },
    {
        // Beside the column properties, in the order of the plan's interface.
        FlagGet(F::fkParentID).After("fkChildID"),
        FlagPut(F::fkParentID).After("fkParentID_Null"),
        ColumnPut("ImageMap").After("ImageMap"),
        FlagGet(F::ImageMap).After("ImageMap"),
        FlagPut(F::ImageMap).After("ImageMap_Null"),
        ColumnPut("ImageMapBig").After("ImageMapBig"),
        FlagGet(F::ImageMapBig).After("ImageMapBig"),
        FlagPut(F::ImageMapBig).After("ImageMapBig_Null"),
        Get("ImageMapBigString", [](cSitePlan& p) { return p.ImageMapBigString(); })
            .After("ImageMapBig_Null"),
        FlagGet(F::ImageMapBigString).After("ImageMapBigString"),
        Get("Highlight", [](cSitePlan& p) { return p.Highlight(); })
            .After("ImageMapBigString_Null"),
        Get("HighlightPrint", [](cSitePlan& p) { return p.HighlightPrint(); }).After("Highlight"),
        Get("HighlightEmail", [](cSitePlan& p) { return p.HighlightEmail(); })
            .After("HighlightPrint"),
        Get("HighlightString", [](cSitePlan& p) { return p.HighlightString(); })
            .After("HighlightEmail"),
        FlagGet(F::Highlight).After("HighlightString"),
        FlagGet(F::HighlightPrint).After("Highlight_Null"),
        FlagGet(F::HighlightEmail).After("HighlightPrint_Null"),
        Get("oSitePlanLinks", [](cSitePlan& p) { return p.oSitePlanLinks(); })
            .After("HighlightEmail_Null"),
        Get("oSitePlanBigLinks", [](cSitePlan& p) { return p.oSitePlanBigLinks(); })
            .After("oSitePlanLinks"),
        Get("ImageMapString", [](cSitePlan& p) { return p.ImageMapString(); })
            .After("oSitePlanBigLinks"),
        FlagGet(F::ImageMapString).After("ImageMapString"),
        FlagGet(F::ClientSiteNumber).After("ClientSiteNumber"),
        FlagPut(F::ClientSiteNumber).After("ClientSiteNumber_Null"),
        // The methods, before ConnKey and ConnString.
        Call("Setup",
             [](cSitePlan& p, std::span<Variant>) {
               p.Setup();
               return Variant();
             }),
        Call("AddParameters",
             [](cSitePlan& p, std::span<Variant> args) {
               auto cmd = std::dynamic_pointer_cast<ado::Command>(
                   com::ToObject(core::RequiredArg(args, 0)));
               if (!cmd) throw automation::MakeError(automation::errors::kTypeMismatch);
               p.AddParameters(*cmd);
               return Variant();
             }),
        Call("Delete",
             [](cSitePlan& p, std::span<Variant> args) {
               p.Delete(LongArg(args, 0));
               return Variant();
             }),
        Call("DeleteHighlight",
             [](cSitePlan& p, std::span<Variant> args) {
               p.DeleteHighlight(LongArg(args, 0));
               return Variant();
             }),
        Call("Load",
             [](cSitePlan& p, std::span<Variant> args) {
               p.Load(LongArg(args, 0));
               return Variant();
             }),
        Call("LoadHighlight",
             [](cSitePlan& p, std::span<Variant> args) {
               p.LoadHighlight(LongArg(args, 0));
               return Variant();
             }),
        Call("LoadNextPage",
             [](cSitePlan& p, std::span<Variant> args) {
               p.LoadNextPage(LongArg(args, 0));
               return Variant();
             }),
        Call("LoadPrevPage",
             [](cSitePlan& p, std::span<Variant> args) {
               p.LoadPrevPage(LongArg(args, 0));
               return Variant();
             }),
        Call("GetSitePlanLinkDropDown",
             [](cSitePlan& p, std::span<Variant> args) {
               return Variant(p.GetSitePlanLinkDropDown(TextArg(args, 0)));
             }),
        Call("GetSitePlanBigLinkDropDown",
             [](cSitePlan& p, std::span<Variant> args) {
               return Variant(p.GetSitePlanBigLinkDropDown(TextArg(args, 0)));
             }),
        Call("Save",
             [](cSitePlan& p, std::span<Variant> args) {
               const Variant& r = core::Arg(args, 0);
               return Variant(p.Save(r.IsMissing() ? true : automation::ToBoolean(r)));
             }),
        Call("SaveImage",
             [](cSitePlan& p, std::span<Variant> args) {
               return Variant(p.SaveImage(TextArg(args, 0), TextArg(args, 1), TextArg(args, 2),
                                          TextArg(args, 3), TextArg(args, 4), TextArg(args, 5)));
             }),
        Call("SaveEditImage",
             [](cSitePlan& p, std::span<Variant> args) {
               return Variant(
                   p.SaveEditImage(TextArg(args, 0), TextArg(args, 1), TextArg(args, 2)));
             }),
        Call("SaveSitePlanWithoutImage",
             [](cSitePlan& p, std::span<Variant> args) {
               return Variant(p.SaveSitePlanWithoutImage(TextArg(args, 0), TextArg(args, 1),
                                                         TextArg(args, 2), TextArg(args, 3)));
             }),
        Call("SaveHighlight",
             [](cSitePlan& p, std::span<Variant> args) {
               return Variant(p.SaveHighlight(TextArg(args, 0), TextArg(args, 1), TextArg(args, 2),
                                              TextArg(args, 3)));
             }),
        ReaderMember("ReadRow", &cSitePlan::ReadRow),
        ReaderMember("ReadRowProperty", &cSitePlan::ReadRowProperty),
        ReaderMember("ReadRowHighlight", &cSitePlan::ReadRowHighlight),
        ReaderMember("ReadRowPage", &cSitePlan::ReadRowPage),
        ReaderMember("ReadRow2", &cSitePlan::ReadRow2),
    }};

}  // namespace

cSitePlan::cSitePlan()
    : SiteRecord(kSitePlan), flags_{true, true, true, true, true, true, false, false, false} {}

void cSitePlan::Setup() {
  EntityObject::Setup();
  for (F f : {F::fkParentID, F::ImageMap, F::ImageMapBig, F::ImageMapBigString, F::ImageMapString,
              F::ClientSiteNumber}) {
    flags_[Flag(f)] = true;
  }
  highlights_[1].clear();
  highlights_[2].clear();
  flags_[Flag(F::HighlightPrint)] = false;
  flags_[Flag(F::HighlightEmail)] = false;
}

void cSitePlan::Put(std::string_view property, const Variant& value) {
  EntityObject::Put(property, value);
  // Of the flagged columns only the image maps clear their flags when set: a
  // page sends a parent key or a client site number by clearing the flag too.
  if (SameName(property, "ImageMap")) flags_[Flag(F::ImageMap)] = false;
  if (SameName(property, "ImageMapBig")) flags_[Flag(F::ImageMapBig)] = false;
}

void cSitePlan::PutNullFlag(SitePlanFlag flag, bool value) {
  if (!Settable(flag)) {
    throw automation::MakeError(automation::errors::kObjectDoesNotSupport, kFlagNames[Flag(flag)]);
  }
  bool& current = flags_[Flag(flag)];
  if (current == value) return;
  if (value) {
    // A text column empties; the parent key keeps its number.
    if (flag == F::ImageMap) EntityObject::Put("ImageMap", Variant(Text()));
    if (flag == F::ImageMapBig) EntityObject::Put("ImageMapBig", Variant(Text()));
    if (flag == F::ClientSiteNumber) EntityObject::Put("ClientSiteNumber", Variant(Text()));
  }
  current = value;
}

void cSitePlan::AddParameters(ado::Command& cmd) {
  cmd.CommandTimeout(kImageSaveTimeout);
  EntityObject::AddParameters(cmd);
  if (!NullFlag(F::fkParentID)) cmd.Parameters()["@fkParentID"].Value(Value("fkParentID"));
  if (!NullFlag(F::ClientSiteNumber)) {
    cmd.Parameters()["@ClientSiteNumber"].Value(Value("ClientSiteNumber"));
  }
  // The stored image maps are not the page's to change through a save.
  cmd.Parameters()["@ImageMap"].Value(Variant::Null());
  cmd.Parameters()["@ImageMapBig"].Value(Variant::Null());
}

void cSitePlan::Delete(std::int32_t pKey) {
  RunWithKey("Q5_SitePlanDelete", "@Key", pKey, "SitePlan.Delete");
}

void cSitePlan::DeleteHighlight(std::int32_t pKey) {
  RunWithKey("Q5_SitePlanDeleteHighlight", "@Key", pKey, "SitePlan.DeleteHighlight");
}

void cSitePlan::Load(std::int32_t pKey) {
  LoadWith("Q5_SitePlanLoad", "@Key", pKey, "SitePlan.Load",
           [this](const ado::RecordsetPtr& rs) { ReadRow(rs); });
}

void cSitePlan::LoadHighlight(std::int32_t pKey) {
  LoadWith("Q5_SitePlanLoadHighlight", "@Key", pKey, "SitePlan.Load",
           [this](const ado::RecordsetPtr& rs) { ReadRowHighlight(rs); });
}

void cSitePlan::LoadNextPage(std::int32_t SitePlanID) {
  LoadWith("Q5_SitePlanLoadNextPage", "@SitePlanID", SitePlanID, "SitePlan.LoadNextPage",
           [this](const ado::RecordsetPtr& rs) { ReadRowPage(rs); });
}

void cSitePlan::LoadPrevPage(std::int32_t SitePlanID) {
  LoadWith("Q5_SitePlanLoadPrevPage", "@SitePlanID", SitePlanID, "SitePlan.LoadPrevPage",
           [this](const ado::RecordsetPtr& rs) { ReadRowPage(rs); });
}

Text cSitePlan::GetSitePlanLinkDropDown(const Text& pksiteplanid) {
  return XmlFromProcedure("Q5_SitePlan_GetSitePlanLinkDropDown", [&](ado::Command& cmd) {
    cmd.Parameters()["@pkSitePlanID"].Value(Variant(pksiteplanid));
  });
}

Text cSitePlan::GetSitePlanBigLinkDropDown(const Text& pksiteplanid) {
  return XmlFromProcedure("Q5_SitePlan_GetSitePlanBigLinkDropDown", [&](ado::Command& cmd) {
    cmd.Parameters()["@pkSitePlanID"].Value(Variant(pksiteplanid));
  });
}

std::int32_t cSitePlan::Save(bool ReturnRecordset) {
  try {
    PrepareCommand("Q5_SitePlanSave");
    AddParameters(*command_);
    std::int32_t key = ExecuteForKey();
    if (ReturnRecordset) {
      Load(key);
    } else {
      StoreKey(key);
    }
    EndCommand();
    return key;
  } catch (...) {
    Fail("SitePlan.DoSave");
  }
}

std::int32_t cSitePlan::SaveImage(const Text& Tavrin, const Text& ParentID, const Text& ImageName,
                                  const Text& SitePlanType, const Text& ImageSize,
                                  const Text& ClientSiteNumber) {
  return SaveWithTimeout("Q5_SitePlanSaveImage", "SitePlan.DoSaveImage", [&](ado::Command& cmd) {
    cmd.Parameters()["@PropertyID"].Value(Variant(KeyFromText(Tavrin)));
    if (!ParentID.empty()) cmd.Parameters()["@ParentID"].Value(Variant(KeyFromText(ParentID)));
    cmd.Parameters()["@ImageName"].Value(Variant(ImageName));
    cmd.Parameters()["@crType"].Value(Variant(SitePlanType));
    cmd.Parameters()["@ImageSize"].Value(Variant(ImageSize));
    cmd.Parameters()["@ClientSiteNumber"].Value(Variant(ClientSiteNumber));
  });
}

std::int32_t cSitePlan::SaveEditImage(const Text& iSitePlanID, const Text& ImageName,
                                      const Text& ImageSize) {
  return SaveWithTimeout("Q5_SitePlanSaveEditImage", "SitePlan.DoSaveImage",
                         [&](ado::Command& cmd) {
                           cmd.Parameters()["@SitePlanID"].Value(Variant(KeyFromText(iSitePlanID)));
                           cmd.Parameters()["@ImageName"].Value(Variant(ImageName));
                           cmd.Parameters()["@ImageSize"].Value(Variant(ImageSize));
                         });
}

std::int32_t cSitePlan::SaveSitePlanWithoutImage(const Text& Tavrin, const Text& ClientID,
                                                 const Text& SitePlanType,
                                                 const Text& ClientSiteNumber) {
  return SaveWithTimeout("Q5_SitePlanSaveSitePlanWithoutImage", "SitePlan.SaveSitePlanWithoutImage",
                         [&](ado::Command& cmd) {
                           cmd.Parameters()["@PropertyID"].Value(Variant(KeyFromText(Tavrin)));
                           cmd.Parameters()["@ClientID"].Value(Variant(KeyFromText(ClientID)));
                           cmd.Parameters()["@crType"].Value(Variant(SitePlanType));
                           cmd.Parameters()["@ClientSiteNumber"].Value(Variant(ClientSiteNumber));
                         });
}

std::int32_t cSitePlan::SaveHighlight(const Text& SitePlanID, const Text& Highlight,
                                      const Text& HighlightPrint, const Text& HighlightEmail) {
  return SaveWithTimeout("Q5_SitePlanSaveHighlight", "SitePlan.DoSaveHighlight",
                         [&](ado::Command& cmd) {
                           cmd.Parameters()["@SitePlanID"].Value(Variant(KeyFromText(SitePlanID)));
                           cmd.Parameters()["@Highlight"].Value(Variant(Highlight));
                           cmd.Parameters()["@HighlightPrint"].Value(Variant(HighlightPrint));
                           cmd.Parameters()["@HighlightEmail"].Value(Variant(HighlightEmail));
                         });
}

void cSitePlan::ReadRow(const ado::RecordsetPtr& rs) {
  ReadWith(kReadRow(), rs);
}
void cSitePlan::ReadRowProperty(const ado::RecordsetPtr& rs) {
  ReadWith(kReadRowProperty(), rs);
}
void cSitePlan::ReadRow2(const ado::RecordsetPtr& rs) {
  ReadWith(kReadRow2(), rs);
}
void cSitePlan::ReadRowHighlight(const ado::RecordsetPtr& rs) {
  ReadWith(kReadRowHighlight(), rs);
}
void cSitePlan::ReadRowPage(const ado::RecordsetPtr& rs) {
  ReadWith(kReadRowPage(), rs);
}

void cSitePlan::ReadWith(const SitePlanReader& reader, const ado::RecordsetPtr& rs) {
  if (!setup_done()) Setup();
  if (!rs) return;
  bool eof = true;
  if (!core::resume_next([&] { eof = rs->Eof(); }) || eof) return;
  ado::Fields* fields = nullptr;
  if (!core::resume_next([&] { fields = &rs->Fields(); })) return;
  for (int c : reader.columns) {
    const Field& f = kFields[c - 1];
    // A missing field or a value that does not convert skips this column only.
    core::resume_next([&] {
      const Variant& v = (*fields)[f.field].Value();
      if (reader.null_tests && f.flag != kNoFlag) flags_[f.flag] = v.IsNull();
      if (v.IsNull()) return;
      if (f.property != nullptr) {
        EntityObject::Put(f.property, v);
      } else if (f.text != kNoText) {
        highlights_[f.text] = automation::ToText(v);
      }
    });
  }
}

ObjectPtr cSitePlan::oSitePlanLinks() {
  return LoadChild(kLinks);
}

ObjectPtr cSitePlan::oSitePlanBigLinks() {
  return LoadChild(kBigLinks);
}

Text cSitePlan::Highlight() const {
  return WithBlank(highlights_[0]);
}
Text cSitePlan::HighlightPrint() const {
  return WithBlank(highlights_[1]);
}
Text cSitePlan::HighlightEmail() const {
  return WithBlank(highlights_[2]);
}

}  // namespace zv::siteplans
