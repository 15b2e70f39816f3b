/*
 * Turns appointments, categories and scale lines into numbered elements of control arrays, and
 * turns mouse input on them back into events. The constructor prepares element 0 of the arrays and
 * attaches the handlers; the drawing members load further elements and place them in twips. What
 * the handlers need later is kept in the elements themselves: an appointment's number in its
 * caption, its tool tip text in its tag, a category's number in its tag. The stored row height
 * sizes labels when they are drawn, and the row lines when SetCatLines runs. Clear has to come
 * before the same numbers are drawn again.
 */
#include "timeplan/tplan.h"

#include <cmath>
#include <limits>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/forms/property_bag.h"

namespace zv::kestrune {

using automation::MakeError;
using automation::Variant;
using automation::errors::kOverflow;
using forms::Control;
using forms::Label;
using forms::Line;
using forms::MouseArgs;

namespace {

constexpr float kScaleStart = 1134;  // X of 07:00; the category column lies left of it
constexpr int kDayQuarter = 168;     // twips per quarter hour, day view
// Gives 24. A day of 16 hours has 64 quarters, so it is 1536 twips wide in the week view, the step
// between the day lines in DrawScale. The division is exact only while kDayQuarter is a multiple
// of 7.
constexpr int kWeekQuarter = kDayQuarter / 7;
constexpr int kRowLines = 12;
constexpr char kTermTip[] = "Neuen Termin erfassen durch Doppelclick";
constexpr char kFont[] = "Anwend";

// The code points of a UTF-8 text, so that positions count characters.
std::u32string CodePoints(const Text& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many bytes follow, and the mask below keeps its payload bits: 0x1F,
    // 0x0F or 0x07. For "ß" (C3 9F) that is 3, then 3 << 6 | 0x1F = 0xDF.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    std::size_t k = 1;
    // The bound on i + k ends a sequence cut off by the end of the text; the bytes present then
    // form one code point. Since k starts at 1, the outer loop always advances.
    for (; k <= static_cast<std::size_t>(extra) && i + k < s.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += k;
  }
  return out;
}

// The inverse of CodePoints, with one to four bytes chosen by the size of the value. "€" is 0x20AC
// and becomes E2 82 AC.
Text Utf8(std::u32string_view cps) {
  Text out;
  for (char32_t cp : cps) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The 1-based position of `find` in `s` at or after `start`, or 0. An empty `find` is
// found where the search starts, as long as that lies within the text or just behind it.
std::int64_t InStr(std::int64_t start, const std::u32string& s, const std::u32string& find) {
  // Callers count from 1. A start below 1 would wrap to a huge index and be reported as not found.
  const auto from = static_cast<std::size_t>(start - 1);
  if (from > s.size()) return 0;
  const std::size_t at = s.find(find, from);
  return at == std::u32string::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

// Day number of a civil date (days since 1970-01-01).
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // January and February count to the year before, which puts the leap day at the end of the
  // counted year, so the month formula needs no leap case.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted by 399 to round down.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 2024-03-04 the era is 5, the year within it 24 and the day of that year 3: 730485 + 8769 -
  // 719468 = 19786.
  return era * 146097 + doe - 719468;
}

// A date as its calendar day and its minute of that day (seconds dropped).
struct DayMinute {
  std::int64_t day;
  int minute;
  std::int64_t Minutes() const { return day * 1440 + minute; }
};
DayMinute Split(Date d) {
  const automation::DateParts p = automation::SplitDate(d);
  return {DaysFromCivil(p.year, p.month, p.day), p.hour * 60 + p.minute};
}

// Monday 1 to Sunday 7 (1970-01-01 was a Thursday).
int WeekDay(std::int64_t day) {
  // The second % 7 keeps days before 1970 in range: day -4 gives -1, then 6, a Sunday. Day 0 gives
  // 3, a Thursday.
  const std::int64_t w = ((day + 3) % 7 + 7) % 7;  // Monday 0
  return static_cast<int>(w) + 1;
}

// A whole number within the Integer range, digits with an optional sign; false otherwise.
bool ReadWholeInteger(std::string_view text, std::int16_t* out) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  text = text.substr(i, text.find_last_not_of(' ') - i + 1);
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A lone sign leaves nothing and is refused. At most six digits keeps n below a million, so the
  // sum cannot overflow before the range check; leading zeros count towards the six.
  if (text.empty() || text.size() > 6) return false;
  std::int32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (negative) n = -n;
  // Checked after the sign is applied, so -32768 passes while 32768 does not. On failure the
  // caller's value stays untouched.
  if (n < std::numeric_limits<std::int16_t>::min() ||
      n > std::numeric_limits<std::int16_t>::max()) {
    return false;
  }
  *out = static_cast<std::int16_t>(n);
  return true;
}

}  // namespace

Text Piece(const Text& str, const Text& trenn, std::int16_t Nr) {
  const std::u32string s = CodePoints(str);
  const std::u32string sep = CodePoints(trenn);
  // The position of the separator in front of the field, 0 for the first field. For field 2 of
  // "a\b\c" pos becomes 2 and end 4, so one character is taken from index 2.
  std::int64_t pos = 0;
  for (int i = 1; i < Nr; ++i) {
    pos = InStr(pos + 1, s, sep);
    if (pos == 0) break;
  }
  // A pos of 0 also stands for the first field, so only a higher Nr means that the separators ran
  // out.
  if (Nr > 1 && pos == 0) return "";
  std::int64_t end = InStr(pos + 1, s, sep);
  // The last field ends at an imagined separator just behind the text.
  if (end == 0) end = static_cast<std::int64_t>(s.size()) + 1;
  if (end > std::numeric_limits<std::int16_t>::max()) throw MakeError(kOverflow);
  const std::int64_t count = end - pos - 1;
  // Two separators in a row leave nothing between them. An empty trenn is found right at pos + 1,
  // so it also ends here.
  if (count <= 0) return "";
  return Utf8(std::u32string_view(s).substr(static_cast<std::size_t>(pos),
                                            static_cast<std::size_t>(count)));
}

Tplan::Tplan()
    : UserControl("Tplan"),
      Label1(*this, "Label1"),
      CatLabel(*this, "CatLabel"),
      ToolTip(Add<Label>("ToolTip")),
      Line1(*this, "Line1"),
      Line2(*this, "Line2") {
  SetSize(kDesignWidth, kDesignHeight);

  Label& term = Label1(0);
  term.SetCaption("Label1");
  term.Move(240, 360, 615, 255);
  term.SetVisible(false);
  term.SetBorderStyle(forms::vbBSNone);
  term.SetBackColor(forms::vbWindowBackground);
  term.SetForeColor(forms::vbWindowText);
  // Set once on the template, the handlers also answer for labels loaded from it, and their
  // argument tells which label was hit. They capture this, so the control must stay at its
  // address.
  term.on_dbl_click = [this](Control& c) { TermDblClick(c); };
  term.on_mouse_move = [this](Control& c, const MouseArgs& m) { TermMouseMove(c, m); };

  Label& cat = CatLabel(0);
  cat.SetCaption("Label2");
  cat.Move(240, 0, 855, 375);
  cat.SetVisible(false);
  cat.SetBackStyle(forms::vbTransparent);
  cat.SetToolTipText(kTermTip);
  cat.on_dbl_click = [this](Control& c) { CatDblClick(c); };
  cat.on_mouse_down = [this](Control& c, const MouseArgs& m) { CatMouseDown(c, m); };

  // AutoSize first, so the design size below is what the tool tip starts with.
  ToolTip.SetAutoSize(true);
  ToolTip.SetCaption("Label2");
  ToolTip.Move(120, 480, 555, 255);
  ToolTip.SetVisible(false);
  ToolTip.SetBorderStyle(forms::vbFixedSingle);
  ToolTip.SetBackColor(forms::Rgb(255, 255, 128));
  ToolTip.SetForeColor(forms::vbWindowText);
  ToolTip.SetFont(forms::Font{kFont, 9.75, 400, 0});

  Line1(0).SetEnds(1140, -45, 1140, 7195);

  // The row lines as they were placed in design: 1, 2 and 3 in reverse, the rest in order.
  for (int i = 0; i <= kRowLines; ++i) {
    // Element 0 already exists and is only fetched; the others have to be loaded first.
    Line& line = i == 0 ? Line2(0) : Line2.Load(i);
    line.SetVisible(true);
    const float y = i == 0   ? -45.0f
                    : i <= 3 ? 567.0f * static_cast<float>(4 - i)
                             : 567.0f * static_cast<float>(i);
    line.SetEnds(0, y, i == 6 ? 11880 : 11760, y);
  }

  on_mouse_move = [this](const MouseArgs&) { SurfaceMouseMove(); };
}

Text Tplan::Piece(const Text& str, const Text& trenn, std::int16_t Nr) const {
  // The qualifier is needed: a plain Piece would find this member and call itself without end.
  return kestrune::Piece(str, trenn, Nr);
}

void Tplan::DrawTerm(std::int16_t TermNr, Date titplanstart, Date titplanend, std::int16_t view,
                     std::int32_t color, std::int32_t top, const Text& Caption) {
  const int a = view == 0 ? kDayQuarter : kWeekQuarter;
  // Loading comes first, so a number already in use fails before any setting is touched.
  Label& label = Label1.Load(TermNr);
  label.SetTop(static_cast<float>(top));

  const DayMinute start = Split(titplanstart);
  const DayMinute end = Split(titplanend);
  const auto minutes = static_cast<double>(end.Minutes() - start.Minutes());
  label.SetWidth(static_cast<float>(a * minutes / 15.0));
  // The night hours (23:00 to 07:00) are not on the scale.
  const std::int64_t days = end.day - start.day;
  // Each midnight crossed takes off 8 hours, or 32 quarters. From 22:00 to 08:00 in the day view,
  // 40 quarters give 6720, and 6720 - 5376 leaves 1344: one hour before the night and one after.
  if (days > 0) label.SetWidth(label.Width() - static_cast<float>(days * 32 * a));

  const double offset = view == 1 ? 16.0 * 4 * a * (WeekDay(start.day) - 1) : 0.0;
  const double since_seven = start.minute - 7 * 60;
  // With view 1, a Wednesday at 08:00 lands at 24 * 60 / 15 + 1134 + 2 * 1536 = 4302.
  label.SetLeft(static_cast<float>(a * since_seven / 15.0 + kScaleStart + offset));
  label.SetBackColor(color);
  label.SetVisible(true);
  label.SetHeight(static_cast<float>(theight_));
  label.SetCaption(Caption);
  // TermMouseMove shows this tag as it stands, while TermDblClick reads the number from the
  // caption, so both have to be set.
  label.SetTag(automation::FormatHhNn(titplanstart) + " - " + automation::FormatHhNn(titplanend) +
               "\r\n" + Caption);
  label.SetBorderStyle(forms::vbFixedSingle);
}

void Tplan::Clear() {
  // Line2 is not in the list: the row lines belong to the design surface and stay.
  forms::ControlArrayBase* const arrays[] = {&Label1, &CatLabel, &Line1};
  for (forms::ControlArrayBase* array : arrays) {
    // Taken before the loop because unloading lowers the count. With elements 0 to 2, a fresh
    // count after removing 1 would be 2 and end the loop with element 2 still there.
    const int n = array->Count();
    for (int i = 1; i < n; ++i) array->Unload(i);
  }
}

void Tplan::SetTerminNr(std::int16_t New_TerminNr) {
  // TermDblClick comes through here too, so in design mode a double click does not change the
  // number either.
  if (!Ambient().UserMode) return;
  termin_nr_ = New_TerminNr;
  PropertyChanged("TerminNr");
}

void Tplan::DrawCat(std::int16_t CatNr, const Text& Caption, std::int32_t Catcolor,
                    std::int32_t top, std::int16_t Cat) {
  if (CatNr == std::numeric_limits<std::int16_t>::max()) throw MakeError(kOverflow);
  // Shifted by one because element 0 is the template, so the host may number its categories from
  // 0.
  Label& label = CatLabel.Load(CatNr + 1);
  label.SetLeft(0);
  label.SetTop(static_cast<float>(top));
  label.SetWidth(kScaleStart);
  label.SetHeight(static_cast<float>(theight_));
  label.SetVisible(true);
  label.SetFontName(kFont);
  label.SetFontSize(11);
  label.SetForeColor(Catcolor);
  label.SetFontBold(true);
  label.SetCaption(Caption);
  // Kept as text and turned back into a number by CatDblClick.
  label.SetTag(std::to_string(Cat));
}

void Tplan::DrawScale(std::int16_t view) {
  // One hour is 4 * 168 and one week day 64 * 24, the same scale as in DrawTerm; the two must
  // change together or labels and lines drift apart.
  const int step = view == 0 ? 672 : 1536;
  // The last hour line, 22:00, lies at 11214 and the last day line at 10350, both within the
  // design width. Six lines are enough to part seven days.
  const int count = view == 0 ? 15 : 6;
  for (int i = 1; i <= count; ++i) {
    Line& line = Line1.Load(i);
    const auto x = kScaleStart + static_cast<float>(step * i);
    line.SetX1(x);
    line.SetX2(x);
    line.SetY1(0);
    line.SetVisible(true);
  }
}

// The host is told once the value is stored but before the row lines move. Labels already drawn
// keep their old height until they are drawn again.
void Tplan::SetTHeight(std::int32_t New_THeight) {
  theight_ = New_THeight;
  PropertyChanged("THeight");
  SetCatLines();
}

void Tplan::SetCatLines() {
  for (int i = 1; i <= kRowLines; ++i) {
    const auto y = static_cast<float>(static_cast<double>(theight_) * i);
    Line& line = Line2(i);
    line.SetY1(y);
    line.SetY2(y);
  }
}

// Writes the fields directly: SetTerminNr would be ignored in design mode, and both setters would
// send change notices. The row lines are not moved.
void Tplan::InitProperties() {
  termin_nr_ = 0;
  theight_ = kDefaultTHeight;
}

void Tplan::ReadProperties(const forms::PropertyBag& bag) {
  // Straight into the stored values: the row lines move only when the host asks.
  termin_nr_ = automation::ToInteger(bag.ReadProperty("TerminNr", std::int16_t{0}));
  theight_ = automation::ToLong(bag.ReadProperty("THeight", kDefaultTHeight));
}

// A value equal to its default is left out, so the defaults here must match those in
// ReadProperties; otherwise a saved control would come back with other values.
void Tplan::WriteProperties(forms::PropertyBag& bag) const {
  bag.WriteProperty("TerminNr", termin_nr_, std::int16_t{0});
  bag.WriteProperty("THeight", theight_, kDefaultTHeight);
}

void Tplan::TermDblClick(Control& label) {
  // An appointment is known by the number in its caption's second field. A caption
  // without one names no appointment: reporting the last one again would let the host
  // open the wrong appointment, so such a double click is not passed on.
  std::int16_t number = 0;
  if (!ReadWholeInteger(Piece(label.DisplayText(), "\\", 2), &number)) return;
  SetTerminNr(number);
  // Comes after the number is stored, so the host can read TerminNr in its handler.
  RaiseEvent("DblClick");
}

void Tplan::TermMouseMove(Control& label, const MouseArgs& m) {
  // Set before the width is used below, because AutoSize fits the tip to its text.
  ToolTip.SetCaption(label.Tag());
  if (ToolTip.Visible()) return;  // the text follows the label, the place stays
  // The mouse position is relative to the label, so the label's own place is added.
  ToolTip.SetLeft(label.Left() + m.x);
  // A tip 2000 wide placed at 10100 would end at 12100, so it is pulled back to 9340.
  if (ToolTip.Left() + ToolTip.Width() > kDesignWidth) {
    ToolTip.SetLeft(kDesignWidth - ToolTip.Width());
  }
  ToolTip.SetTop(label.Top() + m.y + 200);
  ToolTip.ZOrder(0);
  ToolTip.SetVisible(true);
}

void Tplan::CatDblClick(Control& label) {
  std::vector<Variant> args{automation::ToInteger(Variant(label.Tag()))};
  RaiseEvent("CatDblClick", args);
}

void Tplan::CatMouseDown(Control& label, const MouseArgs& m) {
  // Single values travel as Double, the nearest type a Variant holds.
  std::vector<Variant> args{static_cast<double>(label.Left() + m.x),
                            static_cast<double>(label.Top() + m.y)};
  RaiseEvent("CatMousedown", args);
}

// Runs for the free surface only. Category labels and the tip have no move handler of their own,
// and the tip stays while the mouse is over them.
void Tplan::SurfaceMouseMove() {
  if (ToolTip.Visible()) ToolTip.SetVisible(false);
}

// The names must match the strings given to RaiseEvent, including the small d in CatMousedown.
const std::vector<Tplan::EventInfo>& Tplan::Events() {
  static const std::vector<EventInfo> kEvents = {
      {"DblClick", {}}, {"CatDblClick", {"Index"}}, {"CatMousedown", {"X", "Y"}}};
  return kEvents;
}

std::string_view Tplan::HelpText(std::string_view member) {
  return member == "TerminNr" ? "Returns the value of dblclicked Termin" : "";
}

}  // namespace zv::kestrune
