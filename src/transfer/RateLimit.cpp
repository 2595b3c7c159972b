/*
 * Paces one direction's bytes with a token bucket guarded by one mutex. Grant refills from the
 * time passed, sleeps outside the lock when a slice is missing, and hands out whole bytes; Return
 * puts back what a caller did not move. Set may run at any time.
 */
#include "transfer/RateLimit.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <thread>

namespace kovra {
namespace {

// A grant is at least this share of a second's worth (and a few hundred bytes), so that a cap
// does not turn a transfer into a stream of tiny reads.
constexpr std::int64_t kSlicesPerSecond = 50;
constexpr std::int64_t kSmallestSlice = 512;
// The bucket holds this share of a second's worth: the burst after a pause.
constexpr std::int64_t kBucketsPerSecond = 20;

}  // namespace

void RateLimit::Set(std::int64_t bytesPerSecond) {
    std::lock_guard lock(mutex_);
    // A negative rate counts as 0, no cap, and the bucket starts empty at the new rate.
    rate_ = std::max<std::int64_t>(0, bytesPerSecond);
    tokens_ = 0;
    filled_ = Clock::now();
}

std::int64_t RateLimit::Rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

void RateLimit::FillLocked(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - filled_).count();
    filled_ = now;
    // At 1,000,000 B/s the bucket holds 50,000 bytes; at 10,000 B/s it holds the 1,024-byte floor,
    // so the 512-byte smallest slice always fits.
    const double most =
        static_cast<double>(std::max<std::int64_t>(rate_ / kBucketsPerSecond, 2 * kSmallestSlice));
    // Tokens given back past the capacity are cut down here at the next fill.
    tokens_ = std::min(most, tokens_ + seconds * static_cast<double>(rate_));
}

std::size_t RateLimit::Grant(std::size_t want, std::chrono::milliseconds maxWait) {
    std::unique_lock lock(mutex_);
    if (rate_ == 0 || want == 0) {
        return want;
    }
    // Only a slice must be there, not the whole want: at 1,000,000 B/s that is 20,000 bytes, while
    // a want of 100 waits only for 100.
    const std::int64_t smallest = std::max(rate_ / kSlicesPerSecond, kSmallestSlice);
    const double slice = want < static_cast<std::size_t>(smallest) ? static_cast<double>(want)
                                                                   : static_cast<double>(smallest);
    FillLocked(Clock::now());
    if (tokens_ < slice) {
        const double missing = (slice - tokens_) / static_cast<double>(rate_);
        const auto wait = std::min<Clock::duration>(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(missing)),
            maxWait);
        // The lock is let go while sleeping, so Set, Rate and Return on other threads are not held
        // up.
        lock.unlock();
        std::this_thread::sleep_for(wait);
        lock.lock();
        if (rate_ == 0) {
            return want;  // the cap went while this waited
        }
        FillLocked(Clock::now());
        if (tokens_ < slice) {
            // 0 tells the caller to look for a stop and ask again.
            return 0;
        }
    }
    const auto granted = std::min(want, static_cast<std::size_t>(tokens_));
    tokens_ -= static_cast<double>(granted);
    return granted;
}

void RateLimit::Return(std::size_t unused) {
    std::lock_guard lock(mutex_);
    if (rate_ != 0) {
        tokens_ += static_cast<double>(unused);
    }
}

std::optional<std::int64_t> ParseRate(const std::string& text) {
    std::int64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    // No digits, or more than one character after them, is no rate: "", "K" and "5KB" all fail.
    if (i == 0 || i + 1 < text.size()) {
        return std::nullopt;
    }
    std::int64_t unit = 1;
    if (i < text.size()) {
        switch (std::tolower(static_cast<unsigned char>(text[i]))) {
            case 'k':
                unit = 1024;
                break;
            case 'm':
                unit = 1024 * 1024;
                break;
            case 'g':
                unit = 1024 * 1024 * 1024;
                break;
            default:
                return std::nullopt;
        }
    }
    if (value > std::numeric_limits<std::int64_t>::max() / unit) {
        return std::nullopt;
    }
    return value * unit;
}

}  // namespace kovra
