// A FIFO that nobody writes, where the viewer expects its data file: the reader must
// refuse it at once. Should a reader open it and wait for a writer after all, the
// FIFO's watch opens the writing end after a generous while and closes it again, so
// that the reader goes on (and its test fails) instead of hanging the test.
//
// For tests. The watch runs on a thread of its own and touches nothing but the FIFO.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace fennick::fixtures {

class UnopenedFifo {
 public:
  // Makes the FIFO at `path`; throws std::system_error when it cannot.
  explicit UnopenedFifo(std::filesystem::path path) : path_(std::move(path)) {
    if (::mkfifo(path_.c_str(), 0600) != 0) {
      throw std::system_error(errno, std::generic_category(), "mkfifo " + path_.string());
    }
    watch_ = std::thread([this] { Watch(); });
  }
  UnopenedFifo(const UnopenedFifo&) = delete;
  UnopenedFifo& operator=(const UnopenedFifo&) = delete;
  ~UnopenedFifo() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    woken_.notify_all();
    watch_.join();
  }

  // Whether a reader waited in the FIFO's open until the watch released it.
  bool ReleasedAWaitingReader() const noexcept { return released_; }

 private:
  void Watch() {
    std::unique_lock lock(mutex_);
    if (woken_.wait_for(lock, std::chrono::seconds(60), [this] { return done_; })) return;
    // Opening the writing end without waiting succeeds only once a reader has it open.
    while (!done_) {
      lock.unlock();
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ::close(fd);
        released_ = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lock.lock();
    }
  }

  std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool done_ = false;
  std::atomic<bool> released_{false};
  std::thread watch_;
};

}  // namespace fennick::fixtures
