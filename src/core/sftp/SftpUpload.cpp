/*
 * Uploads an open SFTP file by building write requests itself and sending them straight on the
 * session's channel, so several writes can wait for replies at once. Write sends one request per
 * call and records its id in waiting_. TakeAnswers reads status replies into received_, matches
 * each by id and keeps the first refusal in refused_. Finish waits for every reply and only then
 * closes the handle through libssh; Abort either waits for replies or cuts the connection. Any
 * error that may leave bytes out of step on the channel disconnects the session.
 */
#include "core/sftp/SftpUpload.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/sftp/SftpError.h"
#include "platform/TcpError.h"

namespace kovra::sftp {
namespace {

constexpr std::uint8_t kWriteRequest = 6;    // SSH_FXP_WRITE
constexpr std::uint8_t kStatusAnswer = 101;  // SSH_FXP_STATUS
// A status answer is a code and two short texts; a longer one is not an answer to a write.
constexpr std::uint32_t kMaxAnswer = 64 * 1024;

// Big-endian, as SFTP fields are sent: 0x01020304 goes out as the bytes 01 02 03 04.
void Put32(std::vector<char>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// The high word goes first, which keeps the whole 64-bit value big-endian.
void Put64(std::vector<char>& out, std::uint64_t value) {
    Put32(out, static_cast<std::uint32_t>(value >> 32));
    Put32(out, static_cast<std::uint32_t>(value));
}

// Each byte goes through unsigned char, so a byte of 0x80 or above is not sign-extended into the
// higher bits.
std::uint32_t Get32(const char* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(in[i]);
    }
    return value;
}

// Rounds down to whole milliseconds and gives 0 once the deadline has passed, never a negative
// wait.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(left.count(), 0));
}

}  // namespace

SftpUpload::SftpUpload(FilePtr file, std::uint64_t offset, std::chrono::milliseconds timeout,
                       std::shared_ptr<int> token)
    : file_(std::move(file)), token_(std::move(token)), offset_(offset), timeout_(timeout) {}

// A file dropped without Finish or Abort still waits for its replies, for at most two seconds.
SftpUpload::~SftpUpload() {
    if (file_) {
        Abort(std::min(timeout_, std::chrono::milliseconds(2000)), false);
    }
}

// outOfStep marks errors after which the channel may hold half a packet or replies nobody will
// read; only then is the session cut.
void SftpUpload::Broke(const std::string& what, bool outOfStep) {
    error_ = what;
    if (outOfStep && file_) {
        // Answers still due would be read by libssh as answers to its own requests.
        ssh_silent_disconnect(file_->sftp->session);
    }
    throw platform::TcpError(what);
}

std::size_t SftpUpload::Write(const char* data, std::size_t size, std::chrono::milliseconds wait) {
    if (!file_) {
        throw platform::TcpError("The file is closed.");
    }
    // At the limit, waits for one reply to free a slot. If none comes within wait, it returns 0
    // and sends nothing.
    if (waiting_.size() >= kWritesInFlight &&
        !TakeAnswers(kWritesInFlight - 1, Clock::now() + wait)) {
        return 0;
    }
    // One request carries at most kWriteSize bytes; the rest of data is left for later calls, as
    // the returned count shows.
    const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(size, kWriteSize));
    sftp_session sftp = file_->sftp;
    const std::uint32_t id = ++sftp->id_counter;  // as libssh numbers its own requests
    const auto handleLength = static_cast<std::uint32_t>(ssh_string_len(file_->handle));
    request_.clear();
    // The length counts everything after itself: type 1, id 4, handle length 4, the handle, offset
    // 8, data length 4 and the data. With a 4-byte handle and 1000 bytes that is 1025, and 1029
    // bytes go on the channel.
    Put32(request_, 1 + 4 + 4 + handleLength + 8 + 4 + length);
    request_.push_back(static_cast<char>(kWriteRequest));
    Put32(request_, id);
    Put32(request_, handleLength);
    const auto* handle = static_cast<const char*>(ssh_string_data(file_->handle));
    request_.insert(request_.end(), handle, handle + handleLength);
    Put64(request_, offset_);
    Put32(request_, length);
    request_.insert(request_.end(), data, data + length);
    const int sent = ssh_channel_write(sftp->channel, request_.data(),
                                       static_cast<std::uint32_t>(request_.size()));
    // A partial send (sent > 0) leaves half a packet on the channel, so the session is cut; a
    // failed send of nothing keeps it.
    if (sent != static_cast<int>(request_.size())) {
        Broke(std::string("The file could not be written: ") + ssh_get_error(sftp->session),
              sent > 0);
    }
    // Only after the whole packet went out does the id join waiting_ and the offset move on.
    waiting_.push_back(id);
    offset_ += length;
    return length;
}

// Consumes one complete reply from the front of received_. It returns false while fewer bytes are
// there than the length field promises.
bool SftpUpload::TakeOneAnswer() {
    if (received_.size() < 4) {
        return false;
    }
    const std::uint32_t length = Get32(received_.data());
    // Under 9 bytes a reply cannot hold type, id and status; above kMaxAnswer it is refused rather
    // than buffered.
    if (length < 1 + 4 + 4 || length > kMaxAnswer) {
        Broke("The server's answer to a write is malformed.", true);
    }
    if (received_.size() < 4 + std::size_t{length}) {
        return false;
    }
    const char* answer = received_.data() + 4;
    const std::uint32_t id = Get32(answer + 1);
    const auto found = std::find(waiting_.begin(), waiting_.end(), id);
    // A reply that is not a status for an outstanding write means the channel no longer matches
    // what was sent.
    if (static_cast<std::uint8_t>(answer[0]) != kStatusAnswer || found == waiting_.end()) {
        Broke("The server's answer to a write is not one.", true);
    }
    waiting_.erase(found);
    const std::uint32_t status = Get32(answer + 5);
    std::string said;
    // The message text starts at byte 13, after its own length. That length is capped by what the
    // packet holds, so a larger claim cannot read past it.
    if (length >= 13) {
        const std::uint32_t textLength = std::min(Get32(answer + 9), length - 13);
        said.assign(answer + 13, textLength);
    }
    received_.erase(0, 4 + std::size_t{length});
    // Only the first refusal is kept. Later replies are still taken, so the channel stays in step.
    if (status != SSH_FX_OK && refused_.empty()) {
        refused_ = "The file could not be written: " +
                   (said.empty() ? std::string(StatusName(static_cast<int>(status))) : said);
    }
    return true;
}

// Reads until at most leave writes are unanswered and returns false if the deadline comes first.
// quiet keeps a recorded refusal from being thrown, which Abort relies on.
bool SftpUpload::TakeAnswers(std::size_t leave, Clock::time_point deadline, bool quiet) {
    std::array<char, 16 * 1024> buffer{};
    ssh_channel channel = file_->sftp->channel;
    while (waiting_.size() > leave) {
        if (TakeOneAnswer()) {
            continue;
        }
        const int wait = MillisecondsUntil(deadline);
        // wait can be 0 while the deadline is still under a millisecond away; then one more read
        // without waiting is tried.
        if (wait == 0 && Clock::now() >= deadline) {
            return false;
        }
        const int got = ssh_channel_read_timeout(
            channel, buffer.data(), static_cast<std::uint32_t>(buffer.size()), 0, wait);
        if (got < 0) {
            Broke(std::string("The connection broke: ") + ssh_get_error(file_->sftp->session),
                  true);
        }
        // A read of nothing on a channel that is at its end or closed will never bring the missing
        // replies.
        if (got == 0 && (ssh_channel_is_eof(channel) != 0 || ssh_channel_is_open(channel) == 0)) {
            Broke("The server closed the connection.", true);
        }
        received_.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // Raising here rather than in TakeOneAnswer lets every reply down to leave be taken first.
    if (!refused_.empty() && !quiet) {
        Broke(refused_, false);  // in step: every answer taken is whole
    }
    return true;
}

bool SftpUpload::Finish() {
    if (!file_) {
        return false;
    }
    // Every reply must be in before sftp_close, since libssh would otherwise meet these replies on
    // the channel.
    if (!TakeAnswers(0, Clock::now() + timeout_)) {
        Broke("The server did not answer the last writes in time.", true);
    }
    // The session is kept aside before release, since ErrorText needs it after the handle is gone.
    sftp_session sftp = file_->sftp;
    if (sftp_close(file_.release()) != SSH_NO_ERROR) {
        error_ = "The server did not confirm the file: " + ErrorText(sftp);
        return false;
    }
    return true;
}

void SftpUpload::Abort(std::chrono::milliseconds replyWait, bool quick) {
    // When not quick, waits up to replyWait for all replies and ignores refusals; if they do not
    // all come, the session is cut.
    if (!quick && file_ && !waiting_.empty()) {
        try {
            if (!TakeAnswers(0, Clock::now() + replyWait, true)) {
                ssh_silent_disconnect(file_->sftp->session);
            }
        } catch (const platform::TcpError&) {
            // The connection broke: the file ends all the same.
        }
    } else if (file_ && !waiting_.empty()) {
        ssh_silent_disconnect(file_->sftp->session);  // answers would come to nobody
    }
    // The ids are forgotten either way, since the session is now either in step or cut.
    waiting_.clear();
    file_.reset();
}

}  // namespace kovra::sftp
