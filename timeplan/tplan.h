// The time-plan control Tplan of the library Kestrune: a host places it on a form to show
// a day or a week of appointments. Category labels stand in a column on the left (X 0 to
// 1134), appointments are coloured labels on the time scale right of it (from X 1134 at
// 07:00), thirteen horizontal lines separate the category rows, and a yellow tool tip
// shows an appointment's times while the mouse is over it. The host fills the plan with
// DrawScale, DrawCat and DrawTerm, empties it with Clear, and learns from the events
// DblClick, CatDblClick and CatMousedown what the user double-clicked or pressed.
//
// Every position and size is in twips, from the control's top-left corner. The control
// keeps no list of what it drew: each drawing member adds elements to the control's
// element arrays (Label1, CatLabel, Line1), and Clear removes them. No member catches an
// error: a failing step ends the member with the container's error and the steps before
// it stay done. The control runs on its host's thread only and starts no thread or timer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/forms/control.h"
#include "platform/forms/surface.h"

namespace zv::kestrune {

using automation::Date;
using automation::Text;

// The field `Nr` of `str`, the fields separated by `trenn` (1-based; Nr 1 or less is the
// first field; a field past the last is ""). The comparison is exact. A field begins one
// character after the first character of the separator in front of it, so a separator
// of several characters counts as one character ("a--b" gives "-b" as field 2).
// Positions count characters (code points); a field that ends behind position 32767 is
// error 6 (overflow).
Text Piece(const Text& str, const Text& trenn, std::int16_t Nr);

class Tplan final : public com::Object, public forms::UserControl {
 public:
  static constexpr std::string_view kProgId = "Kestrune.Tplan";
  static constexpr std::string_view kEventInterface = "__Tplan";
  static constexpr float kDesignWidth = 11340;
  static constexpr float kDesignHeight = 7200;
  static constexpr std::int32_t kDefaultTHeight = 567;

  // A new control with its design surface: the templates, the tool tip and the row lines
  // at their design places. TerminNr 0, THeight 567.
  Tplan();
  ~Tplan() override = default;

  const com::ClassInfo& GetClassInfo() const override;
  // The events in order, each with the names of its arguments.
  struct EventInfo {
    std::string_view name;
    std::vector<std::string_view> args;
  };
  static const std::vector<EventInfo>& Events();
  // The help text a member carries for object browsers ("" for none).
  static std::string_view HelpText(std::string_view member);

  // --- _Tplan, in dispatch order ---
  Text Piece(const Text& str, const Text& trenn, std::int16_t Nr) const;
  // Adds Label1(TermNr) for an appointment from titplanstart to titplanend. view 0 is
  // the day view (168 twips a quarter hour), any other the week view (24); only view 1
  // shifts the label into its week day's column. Fails with 360 when TermNr is in use
  // (TermNr 0 is the template) and leaves the element as it was.
  void DrawTerm(std::int16_t TermNr, Date titplanstart, Date titplanend, std::int16_t view,
                std::int32_t color, std::int32_t top, const Text& Caption);
  // Unloads the drawn elements of Label1, then CatLabel, then Line1, each from 1 upwards
  // to its count as it stands when its turn comes. Stops with 340 at the first gap in
  // the numbering: what was removed stays removed, the rest stays drawn.
  void Clear();
  std::int16_t TerminNr() const noexcept { return termin_nr_; }
  // Taken only while the host runs (ambient user mode); in design it is dropped quietly.
  void SetTerminNr(std::int16_t New_TerminNr);
  // Adds CatLabel(CatNr + 1): the category caption in the left column, THeight high, its
  // tag the host's number Cat. CatNr 32767 is error 6 before anything is added; CatNr -1
  // (the template) is 360.
  void DrawCat(std::int16_t CatNr, const Text& Caption, std::int32_t Catcolor, std::int32_t top,
               std::int16_t Cat);
  // Adds the vertical scale lines: 15 hour lines for view 0, 6 day lines otherwise.
  // Drawing it twice without Clear fails with 360 at Line1(1).
  void DrawScale(std::int16_t view);
  std::int32_t THeight() const noexcept { return theight_; }
  // Takes every value (0 and negative ones too), tells the host, and moves the row lines.
  void SetTHeight(std::int32_t New_THeight);
  // Puts Line2(i) at THeight * i for i from 1 to 12.
  void SetCatLines();

  // --- what the host's container calls ---
  void InitProperties() override;
  void ReadProperties(const forms::PropertyBag& bag) override;
  void WriteProperties(forms::PropertyBag& bag) const override;

  // The surface objects, for the host's container and for tests.
  forms::ControlArray<forms::Label> Label1;
  forms::ControlArray<forms::Label> CatLabel;
  forms::Label& ToolTip;
  forms::ControlArray<forms::Line> Line1;
  forms::ControlArray<forms::Line> Line2;

 private:
  void TermDblClick(forms::Control& label);
  void TermMouseMove(forms::Control& label, const forms::MouseArgs& m);
  void CatDblClick(forms::Control& label);
  void CatMouseDown(forms::Control& label, const forms::MouseArgs& m);
  void SurfaceMouseMove();

  std::int16_t termin_nr_ = 0;
  std::int32_t theight_ = kDefaultTHeight;
};

// The toolbox picture (resource 30000): a 16 x 15 pixel, 16-colour Windows bitmap file.
inline constexpr int kToolboxBitmapId = 30000;
const std::vector<unsigned char>& ToolboxBitmap();

}  // namespace zv::kestrune

// The library's resources by number: the bytes and their count, or null for a number the
// library does not hold. The bytes live as long as the library is loaded.
ZV_SERVER_EXPORT const unsigned char* ZvGetResource(int id, std::size_t* size);
