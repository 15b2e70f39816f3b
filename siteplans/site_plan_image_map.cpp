// The HTML that a site plan hands the pages: the image maps of its links and
// the marker images of its highlights.
//
// Both fragments were first written as text replacements run over the stored
// text, which let stored text take part in the markup: a blank or a word such
// as "coords" in a link's coordinates made attributes of its own. They are
// built here element by element instead, with the stored text written only as
// an attribute value or as text, escaped for where it stands; the fragments of
// ordinary links and highlights are byte for byte what the replacements gave.
#include <string>
#include <string_view>

#include "core/modtavrin.h"
#include "platform/automation/conversions.h"
#include "platform/com/collection.h"
#include "siteplans/site_plan.h"

namespace zv::siteplans {
namespace {

constexpr std::string_view kAreaStart = "<AREA shape=RECT target=_blank coords=";
constexpr std::string_view kHistoryArea =
    "><AREA shape=RECT target=_blank coords=728,30,758,50 href=../Log/LogMaintHistory.asp></MAP>";

constexpr std::string_view kMarkerStart = "<IMG style=\"Z-INDEX: 101; ";
constexpr std::string_view kMarkerEnd = "\" src=\"../images/circ2ptSm.gif\">";

}  // namespace

Text cSitePlan::ImageMapString() {
  return BuildImageMap(oSitePlanLinks(), "ItemMap");
}

Text cSitePlan::ImageMapBigString() {
  return BuildImageMap(oSitePlanBigLinks(), "ItemMapBig");
}

// Each link becomes one RECT area leading to the maintenance log of its site
// item, or for site item 0 to the plan's maintenance history; the fixed
// history area closes the map. The areas stand as the pages expect them: " > "
// between two, the last closed by the ">" of the history area. The stored
// coordinates are the value of an unquoted attribute, escaped so that nothing
// in them ends it; the other values are numbers.
Text cSitePlan::BuildImageMap(const ObjectPtr& links, const char* map_name) const {
  const Text client = std::to_string(Value("fkClientID").as<std::int32_t>());
  const Text plan = std::to_string(Key());
  Text areas;
  com::ForEach(*links, [&](const Variant& item) {
    com::Object& link = *com::ToObject(item);
    const Text coords = automation::ToText(com::GetProperty(link, "Coords"));
    const std::int32_t site_item = automation::ToLong(com::GetProperty(link, "fkSiteItemID"));
    if (!areas.empty()) areas += " > ";
    areas += kAreaStart;
    areas += core::HtmlUnquotedAttributeEscape(coords);
    areas += site_item == 0 ? " href=../Log/LogMaintHistory.asp?SitePlanID=" + plan
                            : " href=../Log/LogMaint.asp?ClientID=" + client +
                                  "&SiteItemID=" + std::to_string(site_item);
  });
  if (areas.empty()) return areas;
  return "<MAP name=" + Text(map_name) + ">" + areas + Text(kHistoryArea);
}

// Entries such as "LEFT: 120px; TOP: 45px", separated by one blank, become
// one marker image each at layer 101: "LEFT" opens a marker with its style,
// "px;" gains " POSITION: absolute;", "px " closes the marker, and the end of
// the text closes the last one. Everything else is the stored text, escaped,
// inside the style of the open marker or as text between markers. A "LEFT"
// inside a marker's style stays text: it cannot open a second marker within
// the first one's attribute.
Text cSitePlan::HighlightString() const {
  const Text s = core::HtmlEscape(TextOf("Highlight"));
  Text out;
  out.reserve(s.size() + s.size() / 2);
  bool in_marker = false;
  for (std::size_t i = 0; i < s.size();) {
    const std::string_view rest = std::string_view(s).substr(i);
    if (!in_marker && rest.starts_with("LEFT")) {
      out += kMarkerStart;
      out += "LEFT";
      in_marker = true;
      i += 4;
    } else if (rest.starts_with("px;")) {
      out += "px; POSITION: absolute;";
      i += 3;
    } else if (rest.starts_with("px ")) {
      out += "px";
      out += kMarkerEnd;
      in_marker = false;
      i += 3;
    } else {
      out += s[i];
      ++i;
    }
  }
  if (!out.empty()) out += kMarkerEnd;
  return out;
}

}  // namespace zv::siteplans
