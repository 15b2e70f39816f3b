/*
 * Turns the text list into encoded records in one pass. Each line is cut at its first tab, so
 * later tabs belong to the text, and both halves go through Encode before EncodeApiRecord packs
 * them. A fault throws at once, and the records gathered so far are dropped with it.
 */
#include "apiviewer/tools/api_list.h"

#include <string>

#include "apiviewer/codepage.h"

namespace fennick {
namespace {

std::string Encode(const std::string& utf8, int line, const char* what) {
  std::size_t bad = 0;
  auto ansi = Utf8ToAnsi(utf8, &bad);
  if (!ansi) {
    throw ApiListError("line " + std::to_string(line) + ": the " + what +
                       " holds a character the ANSI code page lacks (at byte " +
                       std::to_string(bad + 1) + ")");
  }
  return *std::move(ansi);
}

}  // namespace

std::vector<RecordBytes> ParseApiList(std::istream& in, int count) {
  std::vector<RecordBytes> records;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // getline removes only the LF. Without this step a blank CR LF line would not count as empty,
    // and a CR would end up in the text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() == '#') continue;
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      throw ApiListError("line " + std::to_string(number) +
                         ": no tab between the name and the text");
    }
    const std::string name = Encode(line.substr(0, tab), number, "name");
    const std::string text = Encode(line.substr(tab + 1), number, "text");
    // Measured after encoding, since é takes two bytes in UTF-8 but one in the ANSI code page.
    if (name.size() + text.size() > kRecordTextCapacity) {
      throw ApiListError("line " + std::to_string(number) + ": name and text need " +
                         std::to_string(name.size() + text.size()) + " bytes, a record holds " +
                         std::to_string(kRecordTextCapacity));
    }
    records.push_back(EncodeApiRecord(name, text));
  }
  if (static_cast<int>(records.size()) != count) {
    throw ApiListError("the list holds " + std::to_string(records.size()) +
                       " records, the viewer reads " + std::to_string(count));
  }
  return records;
}

}  // namespace fennick
