#pragma once
// A request's transfer rate and time left, from samples of (seconds, bytes done): smoothed over
// the last few seconds while it runs, so that one slow or fast block does not make the figures
// jump; once it has finished, its average rate over the whole run.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kovra::desktop {

class TransferRate {
  public:
    explicit TransferRate(double windowSeconds = 5.0) : window_(windowSeconds) {}

    // Bytes done by that time (seconds on any steady clock). The first sample is the start;
    // samples after Finish are ignored.
    void Sample(double seconds, std::int64_t bytesDone);
    // The request ended at that time with that many bytes done.
    void Finish(double seconds, std::int64_t bytesDone);

    bool Started() const { return !samples_.empty(); }
    bool Finished() const { return finished_; }
    // Bytes per second over the last window (the whole run once finished); 0 before two samples
    // apart in time.
    double BytesPerSecond() const;
    // Seconds until total bytes are done at the current rate; nothing while the rate is 0 or once
    // finished.
    std::optional<double> SecondsLeft(std::int64_t totalBytes) const;

  private:
    double window_;
    std::deque<std::pair<double, std::int64_t>> samples_;
    double startSeconds_ = 0;
    std::int64_t startBytes_ = 0;
    bool finished_ = false;
    double average_ = 0;
};

// The figures of one running request, and of all of them together: their rates add up, and
// the time left is every byte still to move at that total rate (unknown while it is 0).
struct RunningRequest {
    double bytesPerSecond = 0;
    std::int64_t bytesLeft = 0;
};
struct QueueTotal {
    double bytesPerSecond = 0;
    std::optional<double> secondsLeft;
};
QueueTotal TotalOf(const std::vector<RunningRequest>& running);

// "512 B/s", "12.3 KB/s", "1.5 MB/s", "2.0 GB/s" (units of 1024).
std::string RateText(double bytesPerSecond);
// "0:05", "12:34", "1:02:03"; rounded up to whole seconds.
std::string TimeLeftText(double seconds);

}  // namespace kovra::desktop
