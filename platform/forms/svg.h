// A picture of a surface as SVG, so that a person can look at what a surface shows
// without a screen: one user unit per twip, the picture 15 twips to a pixel. Visible
// labels are a rectangle (filled unless transparent, outlined when they have a border)
// and their caption (one text line per caption line, in the label's font and colour, cut
// off at the label's edge); visible lines are lines; other controls are an outlined
// rectangle with their display text. Hidden controls are left out; a control's tool-tip
// text becomes its <title>. The document is well-formed XML with every text escaped.
// Reads the surface only; call it on the surface's thread.
#pragma once

#include <string>

#include "platform/forms/surface.h"

namespace zv::forms {

// The SVG document of the surface, in stacking order (bottom first).
std::string RenderSvg(const Surface& surface);
// Writes it to `path`; error 75 with the path when the file cannot be written.
void WriteSvg(const Surface& surface, const std::string& path);
// `text` with &, <, >, " and ' escaped for XML, and characters XML cannot carry (control
// characters other than tab, LF and CR) dropped.
std::string XmlEscape(std::string_view text);

}  // namespace zv::forms
