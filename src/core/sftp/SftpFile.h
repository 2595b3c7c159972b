#pragma once
// One file on its way over SFTP. A download keeps several read requests in flight, so that the
// round trips overlap; an upload writes its blocks one request at a time (libssh 0.10 has no
// pipelined write).

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/RemoteSession.h"
#include "core/sftp/SshHandles.h"

namespace kovra::sftp {

// Requests in flight and the size of each: 64 of 32 KiB keep 2 MiB on its way. A file starts
// with one and doubles with each full reply, so a small file costs no requests past its end.
inline constexpr std::size_t kReadsInFlight = 64;
inline constexpr std::uint32_t kBlockSize = 32 * 1024;

class SftpDownload final : public RemoteFile {
  public:
    // file is open for reading at offset; socket is the session's, waited on while replies come.
    // token is the session's: held while the file is open.
    SftpDownload(FilePtr file, int socket, std::uint64_t offset, std::chrono::milliseconds timeout,
                 std::shared_ptr<int> token);
    ~SftpDownload() override;

    std::optional<std::size_t> Read(char* data, std::size_t size,
                                    std::chrono::milliseconds wait) override;
    std::size_t Write(const char*, std::size_t, std::chrono::milliseconds) override { return 0; }
    // The server said where the file ends: a reply of no bytes is its end, not a cut.
    bool EndedWhole(std::int64_t) override { return ended_; }
    bool Finish() override;
    void Abort(std::chrono::milliseconds replyWait, bool quick) override;
    std::string Error() const override { return error_; }

  private:
    struct Request {
        std::uint32_t id = 0;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    void Refill();
    // The reply to request as it comes before deadline: its byte count, 0 at the end, SSH_AGAIN
    // when none came in time, SSH_ERROR when it failed.
    int Await(const Request& request, char* into, std::chrono::steady_clock::time_point deadline);
    // Takes the replies to every request still in flight until deadline, discarding their bytes.
    void Drain(std::chrono::steady_clock::time_point deadline);
    [[noreturn]] void Broke(const std::string& what);

    FilePtr file_;
    std::shared_ptr<int> token_;
    int socket_;
    std::uint64_t next_;  // the byte the next request asks for
    std::chrono::milliseconds timeout_;
    std::deque<Request> inFlight_;
    std::size_t window_ = 1;  // how many requests may be in flight now
    std::vector<char> block_;
    std::vector<char> scratch_;  // where drained replies go
    std::size_t blockAt_ = 0;
    std::size_t blockEnd_ = 0;
    bool ended_ = false;
    std::string error_;
};

class SftpUpload final : public RemoteFile {
  public:
    SftpUpload(FilePtr file, std::shared_ptr<int> token)
        : file_(std::move(file)), token_(std::move(token)) {}

    std::optional<std::size_t> Read(char*, std::size_t, std::chrono::milliseconds) override {
        return 0;
    }
    std::size_t Write(const char* data, std::size_t size, std::chrono::milliseconds wait) override;
    bool EndedWhole(std::int64_t) override { return true; }
    // Closing the handle is the server's word that every byte is in the file.
    bool Finish() override;
    void Abort(std::chrono::milliseconds replyWait, bool quick) override;
    std::string Error() const override { return error_; }

  private:
    FilePtr file_;
    std::shared_ptr<int> token_;
    std::string error_;
};

}  // namespace kovra::sftp
