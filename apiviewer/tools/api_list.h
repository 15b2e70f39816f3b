// The text list that winapi.dat is built from: UTF-8, one record per line, the
// function's name, one tab, then its text for the list. Empty lines and lines
// that start with '#' are skipped. Line ends may be LF or CR LF.
//
// ParseApiList is pure and thread-safe.
#pragma once

#include <istream>
#include <stdexcept>
#include <vector>

#include "apiviewer/api_file.h"

namespace fennick {

// A list that cannot become records; what() names the line and the fault.
class ApiListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The records of the list, in its order, encoded in the ANSI code page. Throws
// ApiListError for a line without a tab, a character the code page lacks, a
// record whose strings do not fit, or a list of other than `count` records;
// nothing is returned then.
std::vector<RecordBytes> ParseApiList(std::istream& in, int count = kRecordCount);

}  // namespace fennick
