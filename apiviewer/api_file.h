// The API list "winapi.dat": a random-access file of fixed records of 536 bytes,
// record n (from 1) at byte (n - 1) * 536. A record holds two strings, each a
// 2-byte little-endian length followed by that many bytes of Windows-1252 text:
// the function's name, then its text for the list. The rest of the record is
// filler and never read.
//
// ReadApiFile reads the whole list before it answers, so a caller that appends
// what it returns either gets every record or nothing. The functions keep no
// state and are thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fennick {

inline constexpr std::size_t kRecordLength = 536;
// The bytes of text a record can hold: its length less the two length fields.
inline constexpr std::size_t kRecordTextCapacity = kRecordLength - 4;
// The number of records the viewer reads.
inline constexpr int kRecordCount = 1543;

using RecordBytes = std::array<unsigned char, kRecordLength>;

// One record in memory: both strings as UTF-8.
struct ApiRecord {
  std::string name;
  std::string text;
  friend bool operator==(const ApiRecord&, const ApiRecord&) = default;
};

// A list that cannot be read: missing, no regular file, unreadable, too short or
// damaged. what() is a sentence for the user that names the file and, for a
// damaged record, the record.
class ApiFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes one record. Throws ApiFileError (naming record `number` of `file`)
// when a length runs past the record's 536 bytes.
ApiRecord DecodeApiRecord(std::span<const unsigned char, kRecordLength> bytes, int number,
                          const std::string& file);

// Reads records 1 to `count` of the file at `path`. On success every record is
// returned, in file order; on any failure ApiFileError is thrown and nothing is
// returned. Anything but a regular file (a FIFO, a folder, a device) is refused at
// once, without waiting for a writer. Bytes past the last record read are ignored.
std::vector<ApiRecord> ReadApiFile(const std::filesystem::path& path, int count = kRecordCount);

// The bytes of a record holding two Windows-1252 strings, the filler zeroed.
// Throws std::length_error when the strings together exceed 532 bytes.
RecordBytes EncodeApiRecord(std::string_view name_ansi, std::string_view text_ansi);

}  // namespace fennick
