// The HTML that a site plan hands the pages: the image maps of its links and
// the marker images of its highlights.
#include <string>

#include "core/modtavrin.h"
#include "platform/automation/conversions.h"
#include "platform/com/collection.h"
#include "siteplans/site_plan.h"

namespace zv::siteplans {
namespace {

Text ReplaceAll(Text s, const Text& from, const Text& to) {
  for (std::size_t at = s.find(from); at != Text::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

const Text kMarker = "\" src=\"../images/circ2ptSm.gif\">";
const Text kHistoryArea =
    "><AREA shape=RECT target=_blank coords=728,30,758,50 href=../Log/LogMaintHistory.asp></MAP>";

}  // namespace

Text cSitePlan::ImageMapString() {
  return BuildImageMap(oSitePlanLinks(), "ItemMap");
}

Text cSitePlan::ImageMapBigString() {
  return BuildImageMap(oSitePlanBigLinks(), "ItemMapBig");
}

// Each link becomes one RECT area leading to the maintenance log of its site
// item, or for site item 0 to the plan's maintenance history; the fixed
// history area closes the map. The markup is built by the text replacements
// the pages were written against, so the output stays byte for byte what they
// expect; the stored coordinates are escaped before they enter it.
Text cSitePlan::BuildImageMap(const ObjectPtr& links, const char* map_name) const {
  Text s;
  com::ForEach(*links, [&s](const Variant& item) {
    com::Object& link = *com::ToObject(item);
    s += "coords=" + core::HtmlEscape(automation::ToText(com::GetProperty(link, "Coords"))) +
         " ID=" + std::to_string(automation::ToLong(com::GetProperty(link, "fkSiteItemID"))) + " ";
  });
  while (!s.empty() && s.back() == ' ') s.pop_back();
  const Text client = std::to_string(Value("fkClientID").as<std::int32_t>());
  const Text plan = std::to_string(Key());
  s = ReplaceAll(s, "coords", "> <AREA shape=RECT target=_blank coords");
  s = ReplaceAll(s, "ID", "href=../Log/LogMaint.asp?ClientID=" + client + "&SiteItemID");
  s = ReplaceAll(s, "LogMaint.asp?ClientID=" + client + "&SiteItemID=0",
                 "LogMaintHistory.asp?SitePlanID=" + plan);
  if (s.size() <= 2) return s;
  return "<MAP name=" + Text(map_name) + ">" + s.substr(2) + kHistoryArea;
}

// Entries such as "LEFT: 120px; TOP: 45px", separated by one blank, become
// one marker image each at layer 101. The stored text is escaped first, so
// only the markup of the replacements reaches the page as markup.
Text cSitePlan::HighlightString() const {
  Text s = core::HtmlEscape(highlights_[0]);
  s = ReplaceAll(s, "LEFT", "<IMG style=\"Z-INDEX: 101; LEFT");
  s = ReplaceAll(s, "px;", "px; POSITION: absolute;");
  s = ReplaceAll(s, "px ", "px" + kMarker);
  return s.empty() ? s : s + kMarker;
}

}  // namespace zv::siteplans
