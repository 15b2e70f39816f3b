// The application event log: one entry per report, with the source that
// reported it, its type and its text exactly as given.
//
// Where entries go is chosen once per process, on first use: the memory sink
// when a test installed it, else the file named by ZV_EVENTLOG or by the
// registry value HKEY_LOCAL_MACHINE\SYSTEM\EventLog\Application "File", else
// syslog (facility user). Thread-safe.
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
};

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void Write(const Entry& entry) = 0;
};

// Writes one entry. A sink that fails (a full disk, a closed syslog) loses the
// entry silently: reporting a failure never raises another.
void ReportEvent(const std::string& source, EventType type, const std::string& text);

// Replaces the process's sink; returns the previous one. Null restores the
// default choice.
std::shared_ptr<Sink> SetSink(std::shared_ptr<Sink> sink);

// A sink that keeps every entry in memory, for tests.
class MemorySink : public Sink {
 public:
  void Write(const Entry& entry) override;
  std::vector<Entry> entries() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace zv::eventlog
