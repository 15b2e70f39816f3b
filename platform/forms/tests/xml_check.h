// A small well-formedness check for the XML our SVG writer produces: one root element,
// every start tag closed in order, attributes quoted and unique per element, entities
// among the five predefined ones or numeric, no '<' or bare '&' in text. It reads the
// XML subset we write (declaration, elements, attributes, text, comments), not all of XML.
// Used by the tests of the forms layer and of the controls that draw on it.
#pragma once

#include <cctype>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zv::forms::testing {

// "" when `xml` is well formed, else what is wrong and where.
inline std::string XmlProblem(std::string_view xml) {
  std::size_t i = 0;
  std::vector<std::string> open;
  int roots = 0;
  auto fail = [&](const std::string& what) { return what + " at offset " + std::to_string(i); };
  auto is_name = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ':' || c == '_' || c == '-' ||
           c == '.';
  };
  auto check_text = [&](std::string_view text) -> std::string {
    for (std::size_t k = 0; k < text.size(); ++k) {
      if (text[k] == '<') return "'<' in text";
      if (text[k] != '&') continue;
      std::size_t semi = text.find(';', k);
      if (semi == std::string_view::npos) return "unterminated entity";
      std::string_view ent = text.substr(k + 1, semi - k - 1);
      static const std::set<std::string_view> kKnown = {"amp", "lt", "gt", "quot", "apos"};
      if (!kKnown.count(ent) && !(ent.size() > 1 && ent[0] == '#')) return "unknown entity";
      k = semi;
    }
    return "";
  };
  if (xml.substr(0, 5) == "<?xml") {
    i = xml.find("?>");
    if (i == std::string_view::npos) return "unterminated declaration";
    i += 2;
  }
  while (i < xml.size()) {
    if (xml[i] != '<') {
      std::size_t next = xml.find('<', i);
      std::string_view text = xml.substr(i, next - i);
      if (open.empty() && text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        return fail("text outside the root");
      }
      if (std::string p = check_text(text); !p.empty()) return fail(p);
      if (next == std::string_view::npos) break;
      i = next;
      continue;
    }
    if (xml.substr(i, 4) == "<!--") {
      std::size_t end = xml.find("-->", i);
      if (end == std::string_view::npos) return fail("unterminated comment");
      i = end + 3;
      continue;
    }
    bool closing = xml.substr(i, 2) == "</";
    i += closing ? 2 : 1;
    std::size_t start = i;
    while (i < xml.size() && is_name(xml[i])) ++i;
    std::string name(xml.substr(start, i - start));
    if (name.empty()) return fail("tag without a name");
    if (closing) {
      while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i]))) ++i;
      if (i >= xml.size() || xml[i] != '>') return fail("bad end tag");
      if (open.empty() || open.back() != name) return fail("end tag </" + name + "> unmatched");
      open.pop_back();
      ++i;
      continue;
    }
    if (open.empty() && ++roots > 1) return fail("second root element");
    std::set<std::string> attrs;
    while (true) {
      while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i]))) ++i;
      if (i >= xml.size()) return fail("unterminated tag");
      if (xml[i] == '>') {
        open.push_back(name);
        ++i;
        break;
      }
      if (xml.substr(i, 2) == "/>") {
        i += 2;
        break;
      }
      std::size_t a = i;
      while (i < xml.size() && is_name(xml[i])) ++i;
      std::string attr(xml.substr(a, i - a));
      if (attr.empty()) return fail("bad attribute");
      if (!attrs.insert(attr).second) return fail("attribute " + attr + " twice");
      if (i + 1 >= xml.size() || xml[i] != '=' || (xml[i + 1] != '"' && xml[i + 1] != '\'')) {
        return fail("attribute " + attr + " not quoted");
      }
      char quote = xml[i + 1];
      std::size_t end = xml.find(quote, i + 2);
      if (end == std::string_view::npos) return fail("unterminated attribute");
      if (std::string p = check_text(xml.substr(i + 2, end - i - 2)); !p.empty()) return fail(p);
      i = end + 1;
    }
  }
  if (!open.empty()) return "element <" + open.back() + "> not closed";
  if (roots != 1) return "no root element";
  return "";
}

}  // namespace zv::forms::testing
