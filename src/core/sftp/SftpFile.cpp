#include "core/sftp/SftpFile.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "core/sftp/SftpError.h"
#include "platform/TcpError.h"

namespace kovra::sftp {
namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait on the socket, so that bytes libssh has buffered already are looked at.
constexpr std::chrono::milliseconds kPollSlice{20};

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), kPollSlice).count());
}

}  // namespace

SftpDownload::SftpDownload(FilePtr file, int socket, std::uint64_t offset,
                           std::chrono::milliseconds timeout, std::shared_ptr<int> token)
    : file_(std::move(file)),
      token_(std::move(token)),
      socket_(socket),
      next_(offset),
      timeout_(timeout),
      block_(kBlockSize),
      scratch_(kBlockSize) {
    sftp_file_set_nonblocking(file_.get());
}

SftpDownload::~SftpDownload() {
    if (file_ && !inFlight_.empty()) {
        Drain(Clock::now() + std::min(timeout_, std::chrono::milliseconds(2000)));
    }
}

void SftpDownload::Refill() {
    while (inFlight_.size() < window_) {
        // libssh asks for the bytes at the file's offset and moves it on.
        if (sftp_seek64(file_.get(), next_) != 0) {
            Broke("cannot ask for the next bytes");
        }
        const int id = sftp_async_read_begin(file_.get(), kBlockSize);
        if (id < 0) {
            Broke(ErrorText(file_->sftp));
        }
        inFlight_.push_back({static_cast<std::uint32_t>(id), next_, kBlockSize});
        next_ += kBlockSize;
    }
}

int SftpDownload::Await(const Request& request, char* into, Clock::time_point deadline) {
    while (true) {
        const int result = sftp_async_read(file_.get(), into, request.length, request.id);
        if (result != SSH_AGAIN) {
            return result;
        }
        if (Clock::now() >= deadline) {
            return SSH_AGAIN;
        }
        pollfd waiter{socket_, POLLIN, 0};
        if (::poll(&waiter, 1, MillisecondsUntil(deadline)) < 0 && errno != EINTR) {
            return SSH_ERROR;
        }
    }
}

void SftpDownload::Drain(Clock::time_point deadline) {
    while (!inFlight_.empty()) {
        // libssh answers every read after the end with 0 at once, without taking its reply off the
        // session's queue; a reply left there stays for the session's life and slows every
        // later request.
        file_->eof = 0;
        const int result = Await(inFlight_.front(), scratch_.data(), deadline);
        if (result == SSH_AGAIN || result == SSH_ERROR) {
            break;  // the rest stay unanswered; the handle's close ends them
        }
        inFlight_.pop_front();
    }
    inFlight_.clear();
}

void SftpDownload::Broke(const std::string& what) {
    error_ = what;
    throw platform::TcpError(what);
}

std::optional<std::size_t> SftpDownload::Read(char* data, std::size_t size,
                                              std::chrono::milliseconds wait) {
    if (blockAt_ == blockEnd_) {
        if (ended_) {
            return 0;
        }
        Refill();
        const Request request = inFlight_.front();
        const int result = Await(request, block_.data(), Clock::now() + wait);
        if (result == SSH_AGAIN) {
            return std::nullopt;
        }
        if (result < 0) {
            Broke("The file could not be read: " + ErrorText(file_->sftp));
        }
        inFlight_.pop_front();
        const auto got = static_cast<std::uint32_t>(result);
        if (got == 0) {
            ended_ = true;
            Drain(Clock::now() + timeout_);
            return 0;
        }
        if (got < request.length) {
            // A short reply leaves a gap before the replies that follow: those are asked again.
            Drain(Clock::now() + timeout_);
            next_ = request.offset + got;
        }
        if (got == request.length) {
            // Full replies: the file goes on, so more may be asked for at once.
            window_ = std::min<std::size_t>(window_ * 2, kReadsInFlight);
        }
        blockAt_ = 0;
        blockEnd_ = got;
    }
    const std::size_t taken = std::min(size, blockEnd_ - blockAt_);
    std::memcpy(data, block_.data() + blockAt_, taken);
    blockAt_ += taken;
    return taken;
}

bool SftpDownload::Finish() {
    Drain(Clock::now() + timeout_);
    if (!file_) {
        return false;
    }
    const bool closed = sftp_close(file_.release()) == SSH_NO_ERROR;
    return closed && ended_;
}

void SftpDownload::Abort(std::chrono::milliseconds replyWait, bool quick) {
    if (!quick) {
        Drain(Clock::now() + replyWait);
    }
    inFlight_.clear();
    file_.reset();
}

std::size_t SftpUpload::Write(const char* data, std::size_t size, std::chrono::milliseconds) {
    if (!file_) {
        throw platform::TcpError("The file is closed.");
    }
    const std::size_t block = std::min<std::size_t>(size, kBlockSize);
    const ssize_t written = sftp_write(file_.get(), data, block);
    if (written < 0) {
        error_ = "The file could not be written: " + ErrorText(file_->sftp);
        throw platform::TcpError(error_);
    }
    return static_cast<std::size_t>(written);
}

bool SftpUpload::Finish() {
    if (!file_) {
        return false;
    }
    sftp_session sftp = file_->sftp;
    if (sftp_close(file_.release()) != SSH_NO_ERROR) {
        error_ = "The server did not confirm the file: " + ErrorText(sftp);
        return false;
    }
    return true;
}

void SftpUpload::Abort(std::chrono::milliseconds, bool) {
    file_.reset();
}

}  // namespace kovra::sftp
