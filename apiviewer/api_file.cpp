/*
 * Turns fixed-size records into pairs of UTF-8 strings and pairs of strings back into record
 * bytes. ReadApiFile opens the file, checks what kind it is, gathers the bytes of the wanted
 * records in one buffer and only then passes it slice by slice to DecodeApiRecord, so a failure at
 * any step throws before there is a result. EncodeApiRecord mirrors the layout but not the
 * conversion: it takes text that is already Windows-1252.
 */
#include "apiviewer/api_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "apiviewer/codepage.h"
#include "platform/files/file_kind.h"

namespace fennick {
namespace {

// Needs at + 1 inside the record; the span's fixed size does not check that. Bytes 0x2C 0x01 give
// 0x2C + 256 = 300.
std::size_t ReadLength(std::span<const unsigned char, kRecordLength> bytes, std::size_t at) {
  return bytes[at] | (std::size_t{bytes[at + 1]} << 8);
}

std::string Quoted(const std::string& file) {
  return "\"" + file + "\"";
}

// Closes a descriptor on every way out of ReadApiFile.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    // A failed open leaves -1 here, which must not be closed. Copying is deleted so that no second
    // owner closes the same number again.
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// The error number comes in by value, so building the message cannot change it.
[[noreturn]] void ThrowUnreadable(const std::string& file, int err) {
  throw ApiFileError("The API list " + Quoted(file) + " cannot be read: " + std::strerror(err) +
                     ". Nothing was loaded.");
}

}  // namespace

ApiRecord DecodeApiRecord(std::span<const unsigned char, kRecordLength> bytes, int number,
                          const std::string& file) {
  const auto damaged = [&](const std::string& why) {
    return ApiFileError("Record " + std::to_string(number) + " of the API list " + Quoted(file) +
                        " is damaged: " + why + ". Nothing was loaded.");
  };
  const std::size_t l1 = ReadLength(bytes, 0);
  // This must come before the second length is read. At the limit, l1 = 532, that field takes
  // bytes 534 and 535, the last two; a larger l1 would read past the record.
  if (l1 > kRecordTextCapacity) {
    throw damaged("its name claims " + std::to_string(l1) + " bytes, more than the " +
                  std::to_string(kRecordTextCapacity) + " a record holds");
  }
  const std::size_t l2 = ReadLength(bytes, 2 + l1);
  if (l1 + l2 > kRecordTextCapacity) {
    throw damaged("its two strings claim " + std::to_string(l1 + l2) + " bytes, more than the " +
                  std::to_string(kRecordTextCapacity) + " a record holds");
  }
  const auto* base = reinterpret_cast<const char*>(bytes.data());
  return ApiRecord{AnsiToUtf8(std::string_view(base + 2, l1)),
                   AnsiToUtf8(std::string_view(base + 4 + l1, l2))};
}

std::vector<ApiRecord> ReadApiFile(const std::filesystem::path& path, int count) {
  const std::string file = path.string();
  // Opened without waiting: the open of a FIFO waits for a writer, and that of a device
  // may wait for it, which would freeze the window. Whatever was opened is then refused
  // unless it is a regular file, where O_NONBLOCK changes nothing and is cleared.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    throw ApiFileError("The API list " + Quoted(file) +
                       " cannot be opened: " + std::strerror(errno) + ". Nothing was loaded.");
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the check holds for the very file that is read even
  // if the path is replaced meanwhile.
  if (::fstat(fd.get(), &st) != 0) ThrowUnreadable(file, errno);
  if (!S_ISREG(st.st_mode)) {
    throw ApiFileError("The API list " + Quoted(file) + " is " + zv::files::KindOf(st.st_mode) +
                       ", not a file that can be read. Nothing was loaded.");
  }
  // F_SETFL replaces the status flags as a set, so the current ones are fetched first and only one
  // is taken out.
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ThrowUnreadable(file, errno);
  }

  const std::size_t wanted = kRecordLength * static_cast<std::size_t>(count);
  std::vector<unsigned char> data(wanted);
  std::size_t have = 0;
  // One read may return fewer bytes than asked for, so reading goes on from where the last one
  // stopped. A signal only repeats the call; 0 means the file has ended.
  while (have < wanted) {
    const ssize_t n = ::read(fd.get(), data.data() + have, wanted - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowUnreadable(file, errno);
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have < wanted) {
    throw ApiFileError("The API list " + Quoted(file) + " is too short: it holds " +
                       std::to_string(have / kRecordLength) + " complete records (" +
                       std::to_string(have) + " bytes) of the " + std::to_string(count) +
                       " needed (" + std::to_string(wanted) + " bytes). Nothing was loaded.");
  }

  std::vector<ApiRecord> records;
  records.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    std::span<const unsigned char, kRecordLength> bytes(data.data() + i * kRecordLength,
                                                        kRecordLength);
    records.push_back(DecodeApiRecord(bytes, i + 1, file));
  }
  return records;
}

RecordBytes EncodeApiRecord(std::string_view name_ansi, std::string_view text_ansi) {
  // This check also keeps the loop below in bounds: no string is longer than 532 bytes, so each
  // size fits its two bytes and both copies end inside the record.
  if (name_ansi.size() + text_ansi.size() > kRecordTextCapacity) {
    throw std::length_error("a record holds at most " + std::to_string(kRecordTextCapacity) +
                            " bytes of text, these strings need " +
                            std::to_string(name_ansi.size() + text_ansi.size()));
  }
  RecordBytes bytes{};
  std::size_t at = 0;
  // For "Ab" and "Cd", at goes 0, 4, 8: 02 00 A b, then 02 00 C d. The rest keeps the zeros it was
  // initialised with.
  for (std::string_view s : {name_ansi, text_ansi}) {
    bytes[at] = static_cast<unsigned char>(s.size() & 0xFF);
    bytes[at + 1] = static_cast<unsigned char>(s.size() >> 8);
    std::memcpy(bytes.data() + at + 2, s.data(), s.size());
    at += 2 + s.size();
  }
  return bytes;
}

}  // namespace fennick
