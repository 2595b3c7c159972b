#pragma once
// A bandwidth cap shared by every transfer of the program that moves data one way: a token
// bucket that fills at the set rate and holds a fraction of a second's worth, so that a burst
// after a quiet moment stays small. The rate may change while transfers run.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace kovra {

class RateLimit {
  public:
    // Bytes per second; 0 takes the cap away.
    void Set(std::int64_t bytesPerSecond);
    std::int64_t Rate() const;

    // How many bytes the caller may move now, at most want: 0 when it must wait, after waiting up
    // to maxWait for the bucket to fill (so that the caller can look for a stop meanwhile).
    std::size_t Grant(std::size_t want, std::chrono::milliseconds maxWait);
    // Gives back what a grant did not use.
    void Return(std::size_t unused);

  private:
    using Clock = std::chrono::steady_clock;
    void FillLocked(Clock::time_point now);

    mutable std::mutex mutex_;
    std::int64_t rate_ = 0;
    double tokens_ = 0;
    Clock::time_point filled_ = Clock::now();
};

// The program's caps, one per direction.
struct SpeedLimits {
    RateLimit download;
    RateLimit upload;
};

// "500K", "2M", "1G" or bytes as digits, as curl's --limit-rate takes them; none when the text
// is no such rate.
std::optional<std::int64_t> ParseRate(const std::string& text);

}  // namespace kovra
