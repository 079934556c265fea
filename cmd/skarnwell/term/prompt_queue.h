// Queues of capacity 1 between the flows of the secret prompt.
#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>

#include "base/errs.h"
#include "base/fd.h"

namespace skarnwell {

// A slot for one value between threads. The receiver takes exactly one value;
// a value sent while the slot is full is dropped rather than leaving its
// sender blocked for good.
template <class T>
class OneSlot {
 public:
  void send(T v) {
    {
      std::lock_guard<std::mutex> g(m_);
      if (value_) return;
      value_ = std::move(v);
    }
    cv_.notify_one();
  }

  T receive() {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return value_.has_value(); });
    T v = std::move(*value_);
    value_.reset();
    return v;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<T> value_;
};

// A yes/no queue backed by a pipe, so that its receiver can wait for it
// together with other descriptors (poll on fd()).
class FlagPipe {
 public:
  Status open();
  int fd() const { return read_.get(); }
  void send(bool v);
  // Reads one value; call when fd() is readable.
  bool receive();

 private:
  Fd read_;
  Fd write_;
};

}  // namespace skarnwell
