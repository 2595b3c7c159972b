// pyftpdlib started from pyftpd_server.py with Debian's interpreter.

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ChildProcess.h"
#include "RandomText.h"
#include "TestServers.h"

namespace kovra::test {
namespace {

// The python3 first on PATH may be another interpreter that cannot see Debian's pyftpdlib.
// -I: no PYTHON* variables or user site; -B: no byte code written anywhere.
constexpr const char* kPython = "/usr/bin/python3";
constexpr auto kStartTimeout = std::chrono::seconds(10);

// The first line from fd, without its newline; nothing on end of file or time-out.
std::optional<std::string> ReadFirstLine(int fd, std::chrono::steady_clock::time_point deadline) {
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
}

std::optional<std::uint16_t> ParsePort(const std::string& text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PyFtpdServer final : public FtpServer {
  public:
    explicit PyFtpdServer(const std::vector<std::string>& scriptOptions)
        : user_(RandomText(10)), password_(RandomText(24)) {
        const std::filesystem::path script =
            std::filesystem::path(KOVRA_TEST_SERVERS_DIR) / "pyftpd_server.py";
        std::vector<std::string> argv{kPython,         "-I",  "-B",
                                      script.string(), user_, root_.Path().string()};
        argv.insert(argv.end(), scriptOptions.begin(), scriptOptions.end());
        for (std::size_t i = 0; i + 1 < scriptOptions.size(); ++i) {
            if (scriptOptions[i] == "--host") {
                host_ = scriptOptions[i + 1];
            }
        }
        const std::filesystem::path log = logs_.Path() / "pyftpd.log";
        process_.emplace(ChildSpec{argv, true, true, log});

        // Stdin stays open afterwards: the server ends when it closes, even if this process is
        // killed before it can stop the server.
        WriteWithoutSigpipe(process_->Stdin().Get(), password_ + "\n");
        const auto line = ReadFirstLine(process_->Stdout().Get(),
                                        std::chrono::steady_clock::now() + kStartTimeout);
        const auto port = line ? ParsePort(*line) : std::nullopt;
        if (!port) {
            const std::string reason = line ? "printed \"" + *line + "\" instead of its port"
                                            : "did not print its port within 10 s";
            process_->Stop();
            throw std::runtime_error("pyftpdlib (" + script.string() + ") " + reason +
                                     "; its stderr:\n" + ReadFile(log));
        }
        port_ = *port;
    }

    const char* Name() const override { return "pyftpdlib"; }
    std::string Host() const override { return host_; }
    std::uint16_t Port() const override { return port_; }
    const std::string& User() const override { return user_; }
    const std::string& Password() const override { return password_; }
    const std::filesystem::path& Root() const override { return root_.Path(); }

  private:
    // Declared before the process so that the server is stopped before its folders go away.
    TempDir root_;
    TempDir logs_;
    std::string user_;
    std::string password_;
    std::string host_ = "127.0.0.1";
    std::uint16_t port_ = 0;
    std::optional<ChildProcess> process_;
};

}  // namespace

std::unique_ptr<FtpServer> StartPyFtpd() {
    return StartPyFtpd({});
}

std::unique_ptr<FtpServer> StartPyFtpd(const std::vector<std::string>& scriptOptions) {
    return std::make_unique<PyFtpdServer>(scriptOptions);
}

}  // namespace kovra::test
