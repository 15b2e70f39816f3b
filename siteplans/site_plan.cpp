/*
 * Ties cSitePlan to its stored procedures and to the members that pages call by name. A constant
 * table holds the columns, row readers, loads, procedures and extra members; the constructor hands
 * it to the base class, which keeps the values of each plan. The methods further down cover what
 * the table cannot state: four saves and two drop-down queries, each of which fills procedure
 * parameters by name in a callback. The two link lists load through the same child specs that the
 * table lists. Highlights are held as stored, and a blank is added on the way out, both in the
 * table's gets and in the C++ getters.
 */
#include "siteplans/site_plan.h"

#include <string>
#include <vector>

#include "platform/automation/conversions.h"
#include "siteplans/site_plan_link.h"

namespace zv::siteplans {
namespace {

using core::EntityClass;
using core::ExtraMember;
using core::MemberRef;
using core::Method;
using core::PropertyGet;
using core::RequiredLong;
using core::RequiredText;
namespace col = core::col;

// "LEFT: 12px; TOP: 5px" comes back with one blank at its end, so a further entry can be appended
// directly; "" stays "", so an emptiness test on the result still works. HighlightString reads the
// held text without this blank: there "px " closes a marker and the end of the text closes the
// last one, so the added blank would close the last marker twice.
Text WithBlank(const Text& text) {
  return text.empty() ? text : text + " ";
}

// How the pages see a stored highlight: followed by one blank unless it is "".
Variant ShownWithBlank(const Variant& held) {
  // The table's counterpart of the C++ getters at the end of the file. Both go through WithBlank,
  // so a highlight reads the same by name and from C++; a change to one path has to reach the
  // other.
  return Variant(WithBlank(held.as<Text>()));
}

// Used twice, in the table's children and in oSitePlanLinks(), so both ways of reading the links
// load them alike. The loader name has to match a loader of cSitePlanLinks.
const core::ChildSpec kLinks{"oSitePlanLinks", "cSitePlanLinks", "LoadByfkSitePlanID", "",
                             "HighlightEmail_Null"};
// The same list class with another loader: the large image is a plan of its own whose parent is
// this plan, so its links are found through the parent key and not through their own plan's key.
const core::ChildSpec kBigLinks{"oSitePlanBigLinks", "cSitePlanLinks", "LoadByfkParentID", "",
                                "oSitePlanLinks"};

// The columns as ReadRow reads them, numbered 1 to 21; the three highlights
// (22 to 24) only ReadRowHighlight reads.
const std::vector<std::string> kRowColumns = {
    "pksiteplanid", "fkParentID",        "fkPropertyID",   "fkClientID",       "ImageName",
    "IsActive",     "DateActiveChanged", "DateCreated",    "PageCount",        "crType",
    "ImageSize",    "PageNumber",        "crtypedesc",     "ImageMap",         "ImageNameBig",
    "ImageMapBig",  "ImageMapBigString", "ImageMapString", "ClientSiteNumber", "Property",
    "fkChildID"};

// Columns `from` to `to` of kRowColumns (numbered from 1), then `more`.
std::vector<std::string> Columns(std::size_t from, std::size_t to,
                                 std::vector<std::string> more = {}) {
  // The minus 1 turns the first number into an offset, while the last is used as it stands because
  // an end iterator is exclusive. Columns(1, 8) thus runs from "pksiteplanid" to "DateCreated",
  // eight names. The numbers are not checked: from must be at least 1 and to at most 21. Inserting
  // a name into kRowColumns shifts the ranges that the readers ask for.
  std::vector<std::string> columns(kRowColumns.begin() + static_cast<std::ptrdiff_t>(from - 1),
                                   kRowColumns.begin() + static_cast<std::ptrdiff_t>(to));
  // The extra names let a reader pick columns beyond its range: ReadRowProperty takes 1 to 14 and
  // then "ClientSiteNumber", leaving out 15 to 18.
  columns.insert(columns.end(), more.begin(), more.end());
  return columns;
}

// Wraps a function of the plan as a property get without arguments, for the three members whose
// HTML is built on each read instead of being held in a column.
template <class Body>
ExtraMember Get(const char* name, Body body) {
  // The body is captured by value because the resulting member sits in the table and is called
  // long after this function has returned.
  return PropertyGet<cSitePlan>(
      name, [body](cSitePlan& p, std::span<Variant>) { return Variant(body(p)); });
}

// Must stay below kRowColumns, kLinks and kBigLinks: objects of one source file are initialised in
// the order of their definitions, and this initialiser reads all three.
const EntityClass<cSitePlan> kSitePlan{
    {
        .class_name = "cSitePlan",
        // The columns in the order of the plan's properties; the members that
        // are the plan's own, and the few that stand apart, are placed below.
        .columns =
            {
                col::Key("pksiteplanid").Field("pkSitePlanID").Parameter("@pkSitePlanID"),
                // A page sends the parent key and the client site number by
                // clearing their flags: their puts leave the flags as they are.
                col::Long("fkParentID").Nullable().PutKeepsFlag(),
                col::Long("fkChildID").ReadOnly().NotSent(),
                col::Long("fkPropertyID"),
                col::Long("fkClientID"),
                col::String("ImageName"),
                col::String("crType"),
                col::String("ImageSize"),
                col::String("crtypedesc").Field("crTypeDesc").NotSent(),
                col::Long("PageNumber"),
                // The stored image maps are not the page's to change through a save.
                col::String("ImageMap").Nullable().SentAsNull(),
                col::String("Property").ReadOnly().NotSent().KeptBySetup(),
                col::String("ImageMapBig").Nullable().SentAsNull(),
                // Two columns that deliver only their null state: the
                // properties of their names are the maps built from the links.
                col::String("ImageMapBigString").Nullable().ReadOnly().FlagReadOnly().NotSent(),
                // The highlights, read by ReadRowHighlight alone and saved only
                // through SaveHighlight; their gets add a blank.
                col::String("Highlight")
                    .ShownAs(ShownWithBlank)
                    .Nullable()
                    .ReadOnly()
                    .FlagReadOnly()
                    .NotSent()
                    .KeptBySetup(),
                col::String("HighlightPrint")
                    .ShownAs(ShownWithBlank)
                    .Nullable()
                    .ReadOnly()
                    .FlagReadOnly()
                    .NotSent()
                    .FlagAfterSetup(false),
                col::String("HighlightEmail")
                    .ShownAs(ShownWithBlank)
                    .Nullable()
                    .ReadOnly()
                    .FlagReadOnly()
                    .NotSent()
                    .FlagAfterSetup(false),
                col::String("ImageMapString").Nullable().ReadOnly().FlagReadOnly().NotSent(),
                col::String("ImageNameBig").ReadOnly().NotSent().KeptBySetup(),
                col::Boolean("IsActive"),
                col::DateValue("DateActiveChanged").WithFormatDate(),
                col::DateValue("DateCreated"),
                col::Long("PageCount").ReadOnly().NotSent(),
                col::String("ClientSiteNumber").Nullable().PutKeepsFlag(),
            },
        .read_order = kRowColumns,
        .parameter_order = {"pksiteplanid", "fkParentID", "fkPropertyID", "fkClientID", "ImageName",
                            "IsActive", "DateActiveChanged", "DateCreated", "crType", "ImageSize",
                            "PageNumber", "ClientSiteNumber", "ImageMap", "ImageMapBig"},
        .delete_arg = core::KeyArg::AsGiven,
        .readers =
            {{"ReadRowProperty", Columns(1, 14, {"ClientSiteNumber"})},
             {"ReadRowHighlight",
              {"pksiteplanid", "ImageName", "Highlight", "HighlightPrint", "HighlightEmail"}},
             {"ReadRowPage", {"pksiteplanid"}},
             // The image-name lists: no flag is touched.
             {"ReadRow2", Columns(1, 8, {"crType", "PageNumber", "ClientSiteNumber"}), false}},
        .loads = {{"LoadHighlight", "Q5_SitePlanLoadHighlight", "@Key", "ReadRowHighlight",
                   "SitePlan.Load"},
                  {"LoadNextPage", "Q5_SitePlanLoadNextPage", "@SitePlanID", "ReadRowPage",
                   "SitePlan.LoadNextPage"},
                  {"LoadPrevPage", "Q5_SitePlanLoadPrevPage", "@SitePlanID", "ReadRowPage",
                   "SitePlan.LoadPrevPage"}},
        .commands = {{"DeleteHighlight", "Q5_SitePlanDeleteHighlight", "SitePlan.DeleteHighlight",
                      core::KeyArg::AsGiven}},
        .steps = {.before_parameters =
                      [](core::EntityObject&, ado::Command& cmd) {
                        // ADO gives a command 30 seconds by default, which a longer save would
                        // overrun. The constant has to agree with the 240 seconds that the header
                        // promises.
                        cmd.CommandTimeout(kImageSaveTimeout);
                      }},
        .without = {MemberRef::Get("ImageMapBigString"), MemberRef::Get("ImageMapString")},
        // fkChildID stands between the parent key and its flag, the three
        // highlights before their flags, the setter of DateCreated after
        // PageCount.
        .moves = {{"fkChildID", {"fkParentID"}},
                  {"HighlightPrint", {"Highlight"}},
                  {"HighlightEmail", {"HighlightPrint"}},
                  {MemberRef::Put("DateCreated"), {"PageCount"}}},
        .children = {kLinks, kBigLinks},
        .own_procedures =
            {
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
        Get("ImageMapBigString", [](cSitePlan& p) { return p.ImageMapBigString(); })
            .Before("ImageMapBigString_Null"),
        Get("HighlightString", [](cSitePlan& p) { return p.HighlightString(); })
            .Before("Highlight_Null"),
        Get("ImageMapString", [](cSitePlan& p) { return p.ImageMapString(); })
            .Before("ImageMapString_Null"),
        Method<cSitePlan>("GetSitePlanLinkDropDown",
                          [](cSitePlan& p, std::span<Variant> args) {
                            // Registered without WithHandler, unlike the four saves, in keeping
                            // with the header: a failure of the query goes to the caller.
                            return Variant(p.GetSitePlanLinkDropDown(RequiredText(args, 0)));
                          })
            .After("LoadPrevPage"),
        Method<cSitePlan>("GetSitePlanBigLinkDropDown",
                          [](cSitePlan& p, std::span<Variant> args) {
                            return Variant(p.GetSitePlanBigLinkDropDown(RequiredText(args, 0)));
                          })
            .After("GetSitePlanLinkDropDown"),
        Method<cSitePlan>("SaveImage",
                          [](cSitePlan& p, std::span<Variant> args) {
                            // All six arguments are texts, so swapping two of them still compiles;
                            // the positions are property, parent, image name, type, size and
                            // client site number. A plan without a parent is given as "" in
                            // position 1, which SaveImage tests for.
                            return Variant(p.SaveImage(RequiredText(args, 0), RequiredText(args, 1),
                                                       RequiredText(args, 2), RequiredText(args, 3),
                                                       RequiredText(args, 4),
                                                       RequiredText(args, 5)));
                          })
            .WithHandler()
            .After("Save"),
        Method<cSitePlan>("SaveEditImage",
                          [](cSitePlan& p, std::span<Variant> args) {
                            // The After names link the saves into a chain that starts at "Save",
                            // so renaming one of them means changing the anchor of the next as
                            // well.
                            return Variant(p.SaveEditImage(RequiredText(args, 0),
                                                           RequiredText(args, 1),
                                                           RequiredText(args, 2)));
                          })
            .WithHandler()
            .After("SaveImage"),
        Method<cSitePlan>("SaveSitePlanWithoutImage",
                          [](cSitePlan& p, std::span<Variant> args) {
                            // Position 1 is the client's key here, where SaveImage has the
                            // parent's key.
                            return Variant(p.SaveSitePlanWithoutImage(
                                RequiredText(args, 0), RequiredText(args, 1), RequiredText(args, 2),
                                RequiredText(args, 3)));
                          })
            .WithHandler()
            .After("SaveEditImage"),
        Method<cSitePlan>("SaveHighlight",
                          [](cSitePlan& p, std::span<Variant> args) {
                            // The three highlight texts come in the order screen, print, email
                            // after the key; nothing but the position tells them apart.
                            return Variant(
                                p.SaveHighlight(RequiredText(args, 0), RequiredText(args, 1),
                                                RequiredText(args, 2), RequiredText(args, 3)));
                          })
            .WithHandler()
            .After("SaveSitePlanWithoutImage"),
    }};

}  // namespace

// The class has no data members of its own: all plans share the one constant table, and what
// differs between them lives in the base.
cSitePlan::cSitePlan() : SiteRecord(kSitePlan) {}

// Lets the typed NullFlag and PutNullFlag of the header reuse the versions that take a column
// name. Each name returned has to be a column marked Nullable in the table, spelled the same way.
// The pointers are to string literals and stay valid for the whole run.
const char* cSitePlan::FlagColumn(SitePlanFlag flag) noexcept {
  // There is no default case, so a compiler that checks switches over enumerations can report an
  // enumerator added without a name here.
  switch (flag) {
    case SitePlanFlag::fkParentID:
      return "fkParentID";
    case SitePlanFlag::ImageMap:
      return "ImageMap";
    case SitePlanFlag::ImageMapBig:
      return "ImageMapBig";
    // Says whether the stored column was Null, not whether ImageMapBigString() has anything to
    // return: that text is built from the links, so the flag can be true while the map is not "".
    case SitePlanFlag::ImageMapBigString:
      return "ImageMapBigString";
    case SitePlanFlag::ImageMapString:
      return "ImageMapString";
    case SitePlanFlag::ClientSiteNumber:
      return "ClientSiteNumber";
    case SitePlanFlag::Highlight:
      return "Highlight";
    // Setup leaves this flag and the email one false while their texts are "", so false does not
    // prove that a text is there.
    case SitePlanFlag::HighlightPrint:
      return "HighlightPrint";
    case SitePlanFlag::HighlightEmail:
      return "HighlightEmail";
  }
  // Reached only for a value outside the nine enumerators, such as 9 cast to SitePlanFlag; the
  // function still has to return something.
  return "";
}

// Works from the key passed in and not from the plan's own, so the plan need not be loaded first.
Text cSitePlan::GetSitePlanLinkDropDown(const Text& pksiteplanid) {
  // The key goes out as text, without the KeyFromText check that the saves apply, so a malformed
  // key is not caught in this method. The callback refers to the argument by reference and
  // therefore has to run before this call returns.
  return XmlSearch(
      ado::adCmdStoredProc, "Q5_SitePlan_GetSitePlanLinkDropDown",
      [&](ado::Command& cmd) { cmd.Parameters()["@pkSitePlanID"].Value(Variant(pksiteplanid)); });
}

Text cSitePlan::GetSitePlanBigLinkDropDown(const Text& pksiteplanid) {
  // Only the procedure differs from the query above; the parameter has the same name in both.
  return XmlSearch(
      ado::adCmdStoredProc, "Q5_SitePlan_GetSitePlanBigLinkDropDown",
      [&](ado::Command& cmd) { cmd.Parameters()["@pkSitePlanID"].Value(Variant(pksiteplanid)); });
}

std::int32_t cSitePlan::SaveImage(const Text& Tavrin, const Text& ParentID, const Text& ImageName,
                                  const Text& SitePlanType, const Text& ImageSize,
                                  const Text& ClientSiteNumber) {
  // The callback only fills parameters; SaveWithTimeout does the rest, including the key it
  // answers. The procedure and each parameter name must match the entry in own_procedures.
  return SaveWithTimeout("Q5_SitePlanSaveImage", "SitePlan.DoSaveImage", [&](ado::Command& cmd) {
    cmd.Parameters()["@PropertyID"].Value(Variant(KeyFromText(Tavrin)));
    // "" is no key and KeyFromText would reject it, so the parameter is left unassigned for an
    // image without a parent; "57" sends 57.
    if (!ParentID.empty()) cmd.Parameters()["@ParentID"].Value(Variant(KeyFromText(ParentID)));
    cmd.Parameters()["@ImageName"].Value(Variant(ImageName));
    cmd.Parameters()["@crType"].Value(Variant(SitePlanType));
    cmd.Parameters()["@ImageSize"].Value(Variant(ImageSize));
    // Sent even when it is "", while the save that the table describes sends this number only as
    // long as its null flag is false.
    cmd.Parameters()["@ClientSiteNumber"].Value(Variant(ClientSiteNumber));
  });
}

std::int32_t cSitePlan::SaveEditImage(const Text& iSitePlanID, const Text& ImageName,
                                      const Text& ImageSize) {
  // Sends just the key, the new name and the new size, so type, property and parent are not part
  // of an edit. Failures carry the same name as those of SaveImage, so that name alone does not
  // tell which of the two failed.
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
                           // Both keys are converted without the test for "" that the parent gets
                           // in SaveImage: here property and client must both be given.
                           cmd.Parameters()["@PropertyID"].Value(Variant(KeyFromText(Tavrin)));
                           cmd.Parameters()["@ClientID"].Value(Variant(KeyFromText(ClientID)));
                           cmd.Parameters()["@crType"].Value(Variant(SitePlanType));
                           cmd.Parameters()["@ClientSiteNumber"].Value(Variant(ClientSiteNumber));
                         });
}

std::int32_t cSitePlan::SaveHighlight(const Text& SitePlanID, const Text& Highlight,
                                      const Text& HighlightPrint, const Text& HighlightEmail) {
  // All three texts are sent on each call, so a caller that changes one has to pass the other two
  // again. They go out as given: a text taken from the getters below still has its added blank.
  // The plan's own fields stay as they were, so Highlight() shows the new text only after
  // LoadHighlight.
  return SaveWithTimeout("Q5_SitePlanSaveHighlight", "SitePlan.DoSaveHighlight",
                         [&](ado::Command& cmd) {
                           cmd.Parameters()["@SitePlanID"].Value(Variant(KeyFromText(SitePlanID)));
                           cmd.Parameters()["@Highlight"].Value(Variant(Highlight));
                           cmd.Parameters()["@HighlightPrint"].Value(Variant(HighlightPrint));
                           cmd.Parameters()["@HighlightEmail"].Value(Variant(HighlightEmail));
                         });
}

// Each call runs the loader again, so keep the returned pointer instead of calling this in a loop.
// ImageMapString() calls it too, which means that building the map also replaces the list kept
// before.
ObjectPtr cSitePlan::oSitePlanLinks() {
  return LoadChild(kLinks);
}

// ImageMapBigString() reads its links through this member, with the same cost and the same
// replacement on each call.
ObjectPtr cSitePlan::oSitePlanBigLinks() {
  return LoadChild(kBigLinks);
}

// Load does not fill the highlights, since ReadRow leaves them out; LoadHighlight has to run
// before this and the next two getters can show stored texts.
Text cSitePlan::Highlight() const {
  return WithBlank(TextOf("Highlight"));
}
Text cSitePlan::HighlightPrint() const {
  return WithBlank(TextOf("HighlightPrint"));
}
Text cSitePlan::HighlightEmail() const {
  return WithBlank(TextOf("HighlightEmail"));
}

}  // namespace zv::siteplans
