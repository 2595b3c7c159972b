#pragma once
// An upload over SFTP with several writes in flight, so that the round trips overlap as a
// download's reads do. libssh 0.10 writes one request at a time and waits for its answer, so the
// write requests go out on the session's channel from here and their answers are read here;
// none is left for libssh to find once the file ends.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/RemoteSession.h"
#include "core/sftp/SshHandles.h"

namespace kovra::sftp {

// 64 writes of 32 KiB in flight keep 2 MiB on its way.
inline constexpr std::size_t kWritesInFlight = 64;
inline constexpr std::uint32_t kWriteSize = 32 * 1024;

class SftpUpload final : public RemoteFile {
  public:
    // file is open for writing; the bytes go from offset on. token is the session's: held while
    // the file is open.
    SftpUpload(FilePtr file, std::uint64_t offset, std::chrono::milliseconds timeout,
               std::shared_ptr<int> token);
    ~SftpUpload() override;

    std::optional<std::size_t> Read(char*, std::size_t, std::chrono::milliseconds) override {
        return 0;
    }
    std::size_t Write(const char* data, std::size_t size, std::chrono::milliseconds wait) override;
    bool EndedWhole(std::int64_t) override { return true; }
    // Every write answered, then closing the handle is the server's word that every byte is in.
    bool Finish() override;
    void Abort(std::chrono::milliseconds replyWait, bool quick) override;
    std::string Error() const override { return error_; }

  private:
    using Clock = std::chrono::steady_clock;
    // Reads answers until at most leave writes wait for one; false when deadline came first.
    // Throws platform::TcpError when the connection broke, and unless quiet when a write was
    // refused.
    bool TakeAnswers(std::size_t leave, Clock::time_point deadline, bool quiet = false);
    // Takes the first whole answer in received_; false when none is whole yet. A refusal is kept
    // in refused_.
    bool TakeOneAnswer();
    // The connection cannot be used once its stream is out of step: it is given up.
    [[noreturn]] void Broke(const std::string& what, bool outOfStep);

    FilePtr file_;
    std::shared_ptr<int> token_;
    std::uint64_t offset_;
    std::chrono::milliseconds timeout_;
    std::deque<std::uint32_t> waiting_;  // the ids of the writes not yet answered
    std::string received_;               // answers' bytes not yet taken
    std::vector<char> request_;
    std::string refused_;  // why the server refused a write, the first time it did
    std::string error_;
};

}  // namespace kovra::sftp
