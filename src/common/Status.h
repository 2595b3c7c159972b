#pragma once
// Outcomes of operations that can fail in an expected way (a damaged file, a full disk, a key
// store that cannot be used). The windows and the command line show Message(); nothing is thrown
// across the engine's interface for these.

#include <string>
#include <utility>
#include <vector>

namespace kovra {

class Status {
  public:
    Status() = default;  // success

    // message: the text the user is shown; detail: what went wrong underneath, when the message
    // alone does not say it (for example which key file has unsafe permissions).
    static Status Error(std::string message, std::string detail = {}) {
        Status status;
        status.failed_ = true;
        status.message_ = std::move(message);
        status.detail_ = std::move(detail);
        return status;
    }

    bool Ok() const { return !failed_; }
    const std::string& Message() const { return message_; }
    const std::string& Detail() const { return detail_; }
    // Message and detail on one line, for logs and the command line.
    std::string FullText() const { return detail_.empty() ? message_ : message_ + ": " + detail_; }

  private:
    bool failed_ = false;
    std::string message_;
    std::string detail_;
};

// A value and the status of the operation that made it. Where an operation documents it, the
// value is meaningful after a failure too (defaults, or the empty result).
template <typename T>
struct Result {
    T value{};
    Status status;

    bool Ok() const { return status.Ok(); }
};

// What a load of a settings file reports: whether it failed (the file could not be read or
// parsed: nothing was taken from it), and the problems that did not stop it, such as a
// hand-edited number that is not a number.
struct LoadReport {
    Status status;
    std::vector<std::string> warnings;

    bool Ok() const { return status.Ok(); }
};

}  // namespace kovra
