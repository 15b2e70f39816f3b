// The property bag: the named values a placed control saves with its host and reads back
// when the host is opened again. A value equal to its default is not stored, so a bag
// holds only what differs; reading a missing name gives the default the reader names.
//
// The bag's text form, one property a line, "<name> = <type> <value>", is what a host
// keeps in its file:
//   TerminNr = Integer 17
//   THeight = Long 400
//   Caption = String "Plan \"A\"\n"
// Types are Integer, Long, Double, Boolean, Date (serial), Currency (ten-thousandths) and
// String (quoted, with \\ \" \n \r \t escapes). A bag is a plain value; not thread-safe.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/variant.h"

namespace zv::forms {

using automation::Text;
using automation::Variant;

class PropertyBag {
 public:
  // The stored value of `name` (case-insensitive), or `default_value` when it is not
  // stored. The value comes back as the type it was written with.
  Variant ReadProperty(std::string_view name, const Variant& default_value) const;
  // Stores `value` under `name`, or removes the name when `value` equals `default_value`
  // (same type and value). A name must be non-empty and free of '=', blanks at its ends
  // and control characters, and the value one of the types above: otherwise error 380
  // ("Invalid property value") and the bag stays as it was.
  void WriteProperty(std::string_view name, const Variant& value, const Variant& default_value);

  // The names in the order they were first written.
  std::vector<std::string> Names() const;
  bool empty() const noexcept { return items_.empty(); }

  // The text form; Parse reads it back. Parse fails with error 380 naming the line for a
  // line it cannot read and returns no bag then. Empty lines and lines starting with ';'
  // are skipped.
  std::string ToText() const;
  static PropertyBag Parse(std::string_view text);

  // The text form in a file, written to a temporary file and renamed into place, so a
  // crash leaves the old file or the new one. Failures are error 75 ("Path/File access
  // error") with the path; a failed save leaves the old file.
  void SaveToFile(const std::string& path) const;
  static PropertyBag LoadFromFile(const std::string& path);

 private:
  std::vector<std::pair<std::string, Variant>> items_;
};

}  // namespace zv::forms
