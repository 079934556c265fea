// A file descriptor with one owner.
#pragma once

namespace skarnwell {

// Owns an open file descriptor and closes it when it goes. Moving hands the
// descriptor on; the moved-from Fd owns none. -1 stands for none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  // Gives the descriptor up without closing it; the caller owns it now.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the descriptor held (an error of that close is not seen) and
  // takes fd instead. Where a failed close matters, as after writing a
  // file, release() the descriptor and close it by hand.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

}  // namespace skarnwell
