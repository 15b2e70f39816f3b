/*
 * Walks the surface's controls once and appends SVG markup for each visible one: lines take a
 * short path of their own, and everything else becomes a group with a clipped box and its text.
 * Coordinates stay in twips all the way through; only the picture's outer width and height are
 * divided down to pixels, and the viewBox does the scaling. Names, tool tips, captions and
 * attribute values go through XmlEscape on their way into the string. Writing to disk streams the
 * same string and checks the stream at the end.
 */
#include "platform/forms/svg.h"

#include <charconv>
#include <fstream>

#include "platform/automation/error.h"

namespace zv::forms {

namespace {

constexpr float kTwipsPerPixel = 15.0f;

// to_chars ignores the locale, so the decimal separator is a point everywhere, and it writes the
// shortest text that reads back as the same float: 756.0f becomes "756". The buffer is not
// null-terminated, hence the end pointer.
std::string Num(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::string Attr(std::string_view name, std::string_view value) {
  return " " + std::string(name) + "=\"" + XmlEscape(value) + "\"";
}

std::string Attr(std::string_view name, float value) {
  return Attr(name, Num(value));
}

// The views point into `text`, which must outlive them. At least one line comes back, even for
// empty text, and "a\r\n" gives "a" and an empty second line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (true) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) return lines;
    text = text.substr(nl + 1);
  }
}

std::string Title(const Control& c) {
  if (c.ToolTipText().empty()) return {};
  return "<title>" + XmlEscape(c.ToolTipText()) + "</title>";
}

void DrawLine(const Line& line, std::string& out) {
  if (line.BorderStyle() == vbBSNone) return;
  // A width of 0 or less is drawn one pixel wide; a BorderWidth of 2 gives 30 twips.
  const float width = static_cast<float>(std::max(1, line.BorderWidth())) * kTwipsPerPixel;
  out += "<line" + Attr("id", line.QualifiedName()) + Attr("x1", line.X1()) +
         Attr("y1", line.Y1()) + Attr("x2", line.X2()) + Attr("y2", line.Y2()) +
         Attr("stroke", HtmlColor(line.BorderColor())) + Attr("stroke-width", width);
  // A single dash number serves as both dash and gap: a 30 twip line gets 120 on, 120 off.
  if (line.BorderStyle() == vbBSDash) out += Attr("stroke-dasharray", Num(4 * width));
  if (line.BorderStyle() == vbBSDot) out += Attr("stroke-dasharray", Num(width));
  out += "/>\n";
}

// Any other control: a box (filled unless a transparent label, outlined when bordered) and
// its display text, cut off at the box.
void DrawBox(const Control& c, int clip_id, std::string& out) {
  if (c.Width() <= 0 || c.Height() <= 0) return;  // nothing of it is on the surface
  // Null for a control that is not a Label; such a control is filled, outlined and has centred
  // text.
  const auto* label = dynamic_cast<const Label*>(&c);
  const bool filled = label == nullptr || label->BackStyle() != vbTransparent;
  const bool bordered = label == nullptr || c.BorderStyle() != vbBSNone;
  // The text finds its clip by this id, so the caller must pass a different number for each box in
  // the document.
  const std::string clip = "clip" + std::to_string(clip_id);

  out += "<g" + Attr("id", c.QualifiedName()) + ">" + Title(c) + "\n";
  out += "<clipPath" + Attr("id", clip) + "><rect" + Attr("x", c.Left()) + Attr("y", c.Top()) +
         Attr("width", c.Width()) + Attr("height", c.Height()) + "/></clipPath>\n";
  if (filled || bordered) {
    out += "<rect" + Attr("x", c.Left()) + Attr("y", c.Top()) + Attr("width", c.Width()) +
           Attr("height", c.Height()) +
           Attr("fill", filled ? HtmlColor(c.BackColor()) : std::string("none"));
    if (bordered) {
      out += Attr("stroke", HtmlColor(vbWindowFrame)) + Attr("stroke-width", kTwipsPerPixel);
    }
    out += "/>\n";
  }
  const Text text = c.DisplayText();
  if (!text.empty()) {
    const Font& font = c.GetFont();
    // A point is 20 twips, so a 10 point font has an em of 200.
    const float em = static_cast<float>(font.size * 20.0);
    // Keeps text two pixels clear of a border. Centred text ignores it sideways but is still moved
    // down by it.
    const float pad = c.BorderStyle() != vbBSNone ? 2 * kTwipsPerPixel : 0.0f;
    const int alignment = label != nullptr ? label->Alignment() : vbCenter;
    float x = c.Left() + pad;
    std::string anchor = "start";
    // With text-anchor "middle", x is the centre of the line, so no text width has to be measured:
    // Left 100 and Width 1000 give 600.
    if (alignment == vbCenter) {
      x = c.Left() + c.Width() / 2;
      anchor = "middle";
    } else if (alignment == vbRightJustify) {
      x = c.Left() + c.Width() - pad;
      anchor = "end";
    }
    out += "<text" + Attr("clip-path", "url(#" + clip + ")") +
           Attr("font-family", font.name + ", sans-serif") + Attr("font-size", em) +
           Attr("font-weight", font.bold() ? "bold" : "normal") +
           Attr("fill", HtmlColor(c.ForeColor())) + Attr("text-anchor", anchor) +
           Attr("xml:space", "preserve") + ">";
    float baseline = c.Top() + pad + 0.95f * em;
    for (std::string_view line : SplitLines(text)) {
      out += "<tspan" + Attr("x", x) + Attr("y", baseline) + ">" + XmlEscape(line) + "</tspan>";
      baseline += 1.25f * em;
    }
    out += "</text>\n";
  }
  out += "</g>\n";
}

}  // namespace

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, the bytes of a UTF-8 sequence are negative and would pass for control
    // characters below; as unsigned values they are 0x80 or more and are kept.
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        if (u < 0x20 && ch != '\t' && ch != '\n' && ch != '\r') break;
        out += ch;
    }
  }
  return out;
}

std::string RenderSvg(const Surface& surface) {
  const float w = surface.Width(), h = surface.Height();
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // A surface of 11340 by 7200 twips becomes 756 by 480 pixels, while the viewBox keeps the twips.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\"" + Attr("width", w / kTwipsPerPixel) +
         Attr("height", h / kTwipsPerPixel) + Attr("viewBox", "0 0 " + Num(w) + " " + Num(h)) +
         ">\n";
  out += "<title>" + XmlEscape(surface.Name()) + "</title>\n";
  // SVG paints in document order, so the background has to come before the controls.
  out += "<rect" + Attr("x", 0.0f) + Attr("y", 0.0f) + Attr("width", w) + Attr("height", h) +
         Attr("fill", HtmlColor(surface.BackColor())) + "/>\n";
  int clip_id = 0;
  for (const Control* c : surface.Controls()) {
    if (!c->Visible()) continue;
    if (const auto* line = dynamic_cast<const Line*>(c)) {
      DrawLine(*line, out);
    } else {
      DrawBox(*c, ++clip_id, out);
    }
  }
  out += "</svg>\n";
  return out;
}

void WriteSvg(const Surface& surface, const std::string& path) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << RenderSvg(surface);
  // Flushing first brings out errors that buffered output would hide until the destructor. The
  // check also catches a failed open, since the stream then stays in its failed state.
  file.flush();
  if (!file) {
    throw automation::Error(75, "WriteSvg", "Path/File access error: " + path);
  }
}

}  // namespace zv::forms
