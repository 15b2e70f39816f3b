#include "platform/eventlog/eventlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/files/owner_only.h"
#include "platform/registry/registry.h"

namespace zv::eventlog {
namespace {

constexpr const char* kRegistryKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

struct TypeName {
  EventType type;
  std::string_view name;
  int priority;
};
constexpr TypeName kTypes[] = {
    {EventType::Error, "error", LOG_ERR},
    {EventType::Warning, "warning", LOG_WARNING},
    {EventType::Information, "information", LOG_INFO},
};

const TypeName& NameOf(EventType type) {
  for (const TypeName& t : kTypes) {
    if (t.type == type) return t;
  }
  return kTypes[0];
}

// The time now in UTC, to the millisecond: 2024-05-01T12:34:56.789Z.
std::string Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  ::gmtime_r(&ts.tv_sec, &tm);
  char out[40];
  const std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(out + n, sizeof out - n, ".%03ldZ", ts.tv_nsec / 1000000);
  return out;
}

// The source as one header field: control characters become blanks.
std::string HeaderSource(const std::string& source) {
  std::string out = source;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

std::string Record(const Entry& entry) {
  std::string out = Now();
  out.append(" ").append(NameOf(entry.type).name);
  out.append(" ").append(HeaderSource(entry.source));
  out.append(" ").append(std::to_string(entry.text.size())).append("\n");
  out.append(entry.text).append("\n");
  return out;
}

// The file configured for the log, or "" for none.
std::string ConfiguredFile() {
  if (const char* path = std::getenv("ZV_EVENTLOG"); path != nullptr && *path != '\0') return path;
  using namespace zv::registry;
  HKEY key = 0;
  std::string file;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, kRegistryKey, &key) == ERROR_SUCCESS) {
    RegQueryValue(key, "File", &file);
    RegCloseKey(key);
  }
  return file;
}

std::shared_ptr<Sink> ChooseSink() {
  std::string file = ConfiguredFile();
  if (!file.empty()) return std::make_shared<FileSink>(std::move(file));
  return std::make_shared<SyslogSink>();
}

struct State {
  std::mutex mutex;
  std::shared_ptr<Sink> sink;
};

// Never destroyed, so a report from a static destructor still finds it.
State& state() {
  static State* s = new State;
  return *s;
}

std::shared_ptr<Sink> CurrentSink() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.sink) s.sink = ChooseSink();
  return s.sink;
}

}  // namespace

void ReportEvent(const std::string& source, EventType type, const std::string& text) noexcept {
  try {
    // The sink is used outside the lock: a slow disk holds up only its writer.
    CurrentSink()->Write(Entry{source, type, text});
  } catch (...) {
    // Reporting a failure never raises another.
  }
}

std::shared_ptr<Sink> SetSink(std::shared_ptr<Sink> sink) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return std::exchange(s.sink, std::move(sink));
}

void MemorySink::Write(const Entry& entry) {
  std::lock_guard lock(mutex_);
  entries_.push_back(entry);
}

std::vector<Entry> MemorySink::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void MemorySink::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

namespace {

// Opens the log for appending; a log that does not exist yet is made readable
// and writable by its owner only, whatever the umask: the reports name the
// failed operations and quote the database's messages. An existing log keeps
// the mode its operator gave it.
int OpenLog(const std::string& path) {
  return files::OpenOwnerOnly(path.c_str(), O_WRONLY | O_APPEND);
}

}  // namespace

void FileSink::Write(const Entry& entry) {
  const std::string record = Record(entry);
  const int fd = OpenLog(path_);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < record.size()) {
    const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void SyslogSink::Write(const Entry& entry) {
  std::string message;
  message.reserve(entry.text.size());
  for (char c : entry.text) {
    switch (c) {
      case '\r':
        message += "\\r";
        break;
      case '\n':
        message += "\\n";
        break;
      case '\\':
        message += "\\\\";
        break;
      default:
        message.push_back(c);
    }
  }
  // openlog keeps the ident pointer and is one per process: hold it only for
  // the one message, under a lock of our own.
  static std::mutex* mutex = new std::mutex;
  std::lock_guard lock(*mutex);
  ::openlog(entry.source.c_str(), LOG_PID, LOG_USER);
  ::syslog(NameOf(entry.type).priority, "%s", message.c_str());
  ::closelog();
}

bool ReadLogFile(const std::string& path, std::vector<Entry>* entries) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();
  entries->clear();
  std::size_t at = 0;
  while (at < data.size()) {
    const std::size_t eol = data.find('\n', at);
    if (eol == std::string::npos) return false;
    const std::string_view header(data.data() + at, eol - at);
    const std::size_t first = header.find(' ');
    const std::size_t second =
        first == std::string_view::npos ? first : header.find(' ', first + 1);
    const std::size_t last = header.rfind(' ');
    if (second == std::string_view::npos || last < second) return false;
    Entry entry;
    const std::string_view type = header.substr(first + 1, second - first - 1);
    bool known = false;
    for (const TypeName& t : kTypes) {
      if (t.name == type) {
        entry.type = t.type;
        known = true;
      }
    }
    std::size_t length = 0;
    const std::string_view digits = header.substr(last + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    if (!known || ec != std::errc() || end != digits.data() + digits.size() ||
        length >= data.size()) {
      return false;
    }
    entry.source = last > second ? std::string(header.substr(second + 1, last - second - 1)) : "";
    const std::size_t text_at = eol + 1;
    if (data.size() - text_at < length + 1 || data[text_at + length] != '\n') return false;
    entry.text = data.substr(text_at, length);
    entries->push_back(std::move(entry));
    at = text_at + length + 1;
  }
  return true;
}

}  // namespace zv::eventlog
