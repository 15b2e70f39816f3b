// The application event log: one entry per report, with the source that
// reported it, its type and its text exactly as given.
//
// Where entries go is chosen on first use, and again after SetSink(nullptr):
// the file named by ZV_EVENTLOG, else the file named by the registry value
// "File" under HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Services\EventLog\Application,
// else syslog (facility user). A test installs a MemorySink with SetSink.
// Every function here is thread-safe, and so is every sink defined here.
//
// The log file holds one record per entry:
//
//   <time> <type> <source> <length>\n<text>\n
//
// with the time in UTC as 2024-05-01T12:34:56.789Z, the type as "error",
// "warning" or "information", and the length of the text in bytes, so a text
// with line ends of its own (the error reports begin with CR LF) reads back
// unambiguously. Line ends and other control characters in the source are
// written as blanks. Records are appended with O_APPEND in one write each, so
// processes sharing the file do not mix their records.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zv::eventlog {

enum class EventType { Error = 1, Warning = 2, Information = 4 };

struct Entry {
  std::string source;
  EventType type = EventType::Error;
  std::string text;

  bool operator==(const Entry&) const = default;
};

// Where entries go. Write must not throw and must not report its own failure:
// reporting a failure never raises another.
class Sink {
 public:
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  virtual ~Sink() = default;
  virtual void Write(const Entry& entry) = 0;
};

// Writes one entry to the process's sink. A sink that fails (a full disk, a
// closed syslog, a sink that throws) loses the entry silently.
void ReportEvent(const std::string& source, EventType type, const std::string& text) noexcept;

// Replaces the process's sink; returns the previous one (null when none had
// been chosen yet). Null makes the next report choose again from the
// environment and the registry.
std::shared_ptr<Sink> SetSink(std::shared_ptr<Sink> sink);

// A sink that keeps every entry in memory, for tests.
class MemorySink : public Sink {
 public:
  void Write(const Entry& entry) override;
  // A copy of the entries so far, oldest first.
  std::vector<Entry> entries() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// Appends records to a log file (format above), opening it for each entry so
// that a rotated file is picked up; the file is created when missing, readable
// and writable by its owner only (0600, whatever the umask). An entry that
// cannot be written is dropped.
class FileSink : public Sink {
 public:
  explicit FileSink(std::string path) : path_(std::move(path)) {}
  void Write(const Entry& entry) override;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Sends each entry to syslog with the source as its ident, facility LOG_USER,
// priority LOG_ERR, LOG_WARNING or LOG_INFO. syslog readers show control
// characters in their own ways, so the text is sent as one line with CR as
// "\r", LF as "\n" and a backslash as "\\".
class SyslogSink : public Sink {
 public:
  void Write(const Entry& entry) override;
};

// Reads a log file back. Returns false when the file cannot be read or a record
// is broken; *entries then holds the records before it.
bool ReadLogFile(const std::string& path, std::vector<Entry>* entries);

}  // namespace zv::eventlog
