#pragma once
// A file descriptor that is closed when its owner goes away.

#include <unistd.h>

#include <utility>

namespace kovra::platform {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            UniqueFd(std::move(other)).Swap(*this);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes what it holds and takes fd instead.
    void Reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Gives the descriptor up to a new owner without closing it.
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }
    // Closes now and returns close()'s result: some file systems report a failed write only here.
    int CloseNow() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

  private:
    void Swap(UniqueFd& other) noexcept { std::swap(fd_, other.fd_); }
    int fd_ = -1;
};

}  // namespace kovra::platform
