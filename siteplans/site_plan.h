// The site-plan record: a picture of a client's property whose clickable
// rectangles (its links) lead to the maintenance log of the site items drawn
// on it. Beside the entity contract it turns its links and its stored
// highlight into the HTML fragments that the pages embed (an image map per
// image, positioned marker images), saves uploaded images and highlights from
// the page's texts, steps between the pages of a plan of several pages and
// answers its link drop-downs as XML.
//
// The plan's table states where it departs from the shared entity rules,
// which the pages rely on: it has five row readers, each taking its own set
// of columns; its parent key and client site number keep their null flags
// when set (a page clears the flag to send them); its stored image maps are
// always saved as Null; Delete passes its key unchanged, 0 included; its saves
// set a command timeout of 240 seconds; two columns deliver only a null
// state, and the three highlights are read only by their own reader.
//
// A plan is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string_view>

#include "siteplans/site_record.h"

namespace zv::siteplans {

// The null flags of a plan, in the order of its columns.
enum class SitePlanFlag {
  fkParentID,
  ImageMap,
  ImageMapBig,
  ImageMapBigString,  // the stored column's null state only; read-only
  ImageMapString,     // the stored column's null state only; read-only
  ClientSiteNumber,
  Highlight,       // read-only
  HighlightPrint,  // read-only
  HighlightEmail,  // read-only
};

class cSitePlan final : public SiteRecord {
 public:
  cSitePlan();

  // The contract's members, as the plan's table has them:
  // - Setup gives every column its default and every flag true, except:
  //   ImageNameBig, Property, Highlight and Highlight_Null stay;
  //   HighlightPrint and HighlightEmail become "" with their flags false.
  // - AddParameters sets the command's timeout to 240 seconds and assigns the
  //   save parameters by name: "@fkParentID" and "@ClientSiteNumber" only
  //   while their flags are false, Null to "@ImageMap" and "@ImageMapBig"
  //   whatever the plan holds.
  // - Delete deletes the plan pKey (0 is passed as 0, never the plan's own
  //   key); the fields stay. Failures report as "SitePlan.Delete".
  // - Load reads the plan pKey through ReadRow; no row copies nothing.
  //   Failures report as "SitePlan.Load".
  // - Save reloads the plan through Load unless ReturnRecordset is false,
  //   when only the key is stored. Failures report as "SitePlan.DoSave".

  // Removes the highlight of the plan pKey, passed as given; the fields stay.
  // Failures report as "SitePlan.DeleteHighlight".
  void DeleteHighlight(std::int32_t pKey) { RunKeyCommand("DeleteHighlight", pKey); }
  // Reads the plan's key, image name and highlights through ReadRowHighlight.
  // Failures report as "SitePlan.Load".
  void LoadHighlight(std::int32_t pKey) { LoadBy("LoadHighlight", pKey); }
  // Sets the key to that of the next or previous page of SitePlanID's plan
  // (ReadRowPage); no such page leaves it. Failures report as
  // "SitePlan.LoadNextPage" / "SitePlan.LoadPrevPage".
  void LoadNextPage(std::int32_t SitePlanID) { LoadBy("LoadNextPage", SitePlanID); }
  void LoadPrevPage(std::int32_t SitePlanID) { LoadBy("LoadPrevPage", SitePlanID); }
  // The links of the plan (or of its large image) for a drop-down, as
  // "<xml>...</xml>"; the text goes to the procedure unconverted. No handler.
  Text GetSitePlanLinkDropDown(const Text& pksiteplanid);
  Text GetSitePlanBigLinkDropDown(const Text& pksiteplanid);
  // The saves from the page's texts. Each answers the key and stores it in
  // pksiteplanid; nothing else of the plan changes. A text that must be a key
  // and is not fails before anything runs. SaveImage sends "@ParentID" only
  // when ParentID is not "". Failures report as "SitePlan.DoSaveImage" (both
  // image saves), "SitePlan.SaveSitePlanWithoutImage" and
  // "SitePlan.DoSaveHighlight", and keep the key.
  std::int32_t SaveImage(const Text& Tavrin, const Text& ParentID, const Text& ImageName,
                         const Text& SitePlanType, const Text& ImageSize,
                         const Text& ClientSiteNumber);
  std::int32_t SaveEditImage(const Text& iSitePlanID, const Text& ImageName, const Text& ImageSize);
  std::int32_t SaveSitePlanWithoutImage(const Text& Tavrin, const Text& ClientID,
                                        const Text& SitePlanType, const Text& ClientSiteNumber);
  std::int32_t SaveHighlight(const Text& SitePlanID, const Text& Highlight,
                             const Text& HighlightPrint, const Text& HighlightEmail);

  // The row readers: Setup first when it has not run since activation, then,
  // unless the recordset is at its end, their columns by name; a missing field
  // or a value that does not convert is skipped; the recordset is not moved.
  // ReadRow: every stored column, null tests on the parent key, the image maps
  // and the client site number. ReadRowProperty: the columns of a property's
  // list. ReadRow2: the columns of the image-name lists, touching no flag.
  // ReadRowHighlight: key, image name and the three highlights with their
  // flags. ReadRowPage: the key only.
  void ReadRowProperty(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRowProperty", rs); }
  void ReadRow2(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRow2", rs); }
  void ReadRowHighlight(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRowHighlight", rs); }
  void ReadRowPage(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRowPage", rs); }

  // The image maps "ItemMap" (the plan's links) and "ItemMapBig" (the links of
  // its large image), built from links loaded anew on every call; "" without
  // links. Stored text is HTML-escaped before it enters the markup. No handler:
  // a loader's failure reaches the caller.
  Text ImageMapString();
  Text ImageMapBigString();
  // One absolutely positioned marker image per entry of the stored highlight
  // ("LEFT: 120px; TOP: 45px", entries separated by one blank); "" for "".
  Text HighlightString() const;
  // The stored highlight texts, each followed by one blank unless it is "".
  Text Highlight() const;
  Text HighlightPrint() const;
  Text HighlightEmail() const;
  // New link lists of the plan and of its large image, loaded and kept (each
  // read replaces the one kept before).
  ObjectPtr oSitePlanLinks();
  ObjectPtr oSitePlanBigLinks();

  using EntityObject::NullFlag;
  using EntityObject::PutNullFlag;
  bool NullFlag(SitePlanFlag flag) const { return NullFlag(FlagColumn(flag)); }
  // The four flags that have setters (the parent key, the two image maps, the
  // client site number): setting a different value first empties a text column
  // when the new flag is true (the parent key keeps its number). The others
  // are read-only: error 438.
  void PutNullFlag(SitePlanFlag flag, bool value) { PutNullFlag(FlagColumn(flag), value); }

 private:
  // The column that carries a flag.
  static const char* FlagColumn(SitePlanFlag flag) noexcept;
  Text BuildImageMap(const ObjectPtr& links, const char* map_name) const;
};

}  // namespace zv::siteplans
