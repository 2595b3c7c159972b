/*
 * Keeps a request's rate from a sliding window of (seconds, bytes) samples while it runs, and from
 * its first sample to its end once finished. It also turns rates and times into the texts shown.
 * If Finish comes with no sample before it, it records its end as the start too. Both Sample and
 * Finish ignore calls once finished. TotalOf adds up the figures of the running requests for the
 * queue as a whole.
 */
#include "TransferRate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kovra::desktop {

void TransferRate::Sample(double seconds, std::int64_t bytesDone) {
    if (finished_) {
        return;
    }
    if (samples_.empty()) {
        startSeconds_ = seconds;
        startBytes_ = bytesDone;
    } else if (seconds < samples_.back().first) {
        return;  // a clock never runs back; a late sample says nothing new
    }
    samples_.emplace_back(seconds, bytesDone);
    // The oldest sample kept is the last one at or before the window's start, so that the span
    // covers the whole window once the run is that long.
    while (samples_.size() > 2 && samples_[1].first <= seconds - window_) {
        samples_.pop_front();
    }
}

void TransferRate::Finish(double seconds, std::int64_t bytesDone) {
    if (finished_) {
        return;
    }
    if (samples_.empty()) {
        Sample(seconds, bytesDone);
    }
    finished_ = true;
    const double span = seconds - startSeconds_;
    average_ = span > 0 ? static_cast<double>(bytesDone - startBytes_) / span : 0;
}

double TransferRate::BytesPerSecond() const {
    if (finished_) {
        return average_;
    }
    if (samples_.size() < 2) {
        return 0;
    }
    const auto& [t0, b0] = samples_.front();
    const auto& [t1, b1] = samples_.back();
    return t1 > t0 ? static_cast<double>(b1 - b0) / (t1 - t0) : 0;
}

std::optional<double> TransferRate::SecondsLeft(std::int64_t totalBytes) const {
    const double rate = BytesPerSecond();
    if (finished_ || rate <= 0 || samples_.empty()) {
        return std::nullopt;
    }
    // Measured from the last sample's bytes; a total already passed gives 0 rather than a negative
    // time. Example: 1000 B/s with 4000 of 10000 bytes done gives 6 s.
    const std::int64_t left = totalBytes - samples_.back().second;
    return left > 0 ? static_cast<double>(left) / rate : 0.0;
}

QueueTotal TotalOf(const std::vector<RunningRequest>& running) {
    QueueTotal total;
    double left = 0;
    for (const RunningRequest& request : running) {
        total.bytesPerSecond += std::max(0.0, request.bytesPerSecond);
        left += static_cast<double>(std::max<std::int64_t>(0, request.bytesLeft));
    }
    if (total.bytesPerSecond > 0) {
        total.secondsLeft = left / total.bytesPerSecond;
    }
    return total;
}

std::string RateText(double bytesPerSecond) {
    const char* units[] = {"KB/s", "MB/s", "GB/s"};
    char text[32];
    // Negated so that NaN takes this branch too; NaN and negative rates both print as "0 B/s".
    if (!(bytesPerSecond >= 1024)) {
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond > 0 ? bytesPerSecond : 0.0);
        return text;
    }
    double value = bytesPerSecond / 1024;
    int unit = 0;
    // Capped at GB/s, so 5 TB/s shows as "5120.0 GB/s".
    while (value >= 1024 && unit < 2) {
        value /= 1024;
        ++unit;
    }
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::string TimeLeftText(double seconds) {
    const long long whole = seconds > 0 ? static_cast<long long>(std::ceil(seconds)) : 0;
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                      whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace kovra::desktop
