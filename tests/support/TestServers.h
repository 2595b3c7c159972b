#pragma once
// Real FTP servers for the engine tests, started on loopback by the tests themselves and stopped
// when the object goes away: pyftpdlib and vsftpd, each serving a temporary folder with a test
// user; and a scripted server that answers from a script and records what it received.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovra::test {

// A temporary folder, removed with everything in it when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A running FTP server on loopback (127.0.0.1, or ::1 when started so) with one account whose home
// is Root().
class FtpServer {
  public:
    virtual ~FtpServer() = default;
    virtual const char* Name() const = 0;
    virtual std::uint16_t Port() const = 0;
    virtual const std::string& User() const = 0;
    virtual const std::string& Password() const = 0;
    virtual const std::filesystem::path& Root() const = 0;
    virtual std::string Host() const { return "127.0.0.1"; }
};

// pyftpdlib (Debian python3-pyftpdlib, run with /usr/bin/python3) on a free port. Throws
// std::runtime_error, with the server's stderr, when it does not start.
std::unique_ptr<FtpServer> StartPyFtpd();
// The same with options for pyftpd_server.py, e.g. {"--masquerade", "192.0.2.1"}, or
// {"--host", "::1"} to listen on IPv6 loopback (Host() then says so).
std::unique_ptr<FtpServer> StartPyFtpd(const std::vector<std::string>& scriptOptions);
// vsftpd in standalone mode with a config of its own, on a free port. Needs root (it logs in a
// system user); returns nullptr with a reason when it cannot run here, and throws
// std::runtime_error, with the server's output, when it should run but does not start. The account
// owns Root(); files a test puts there belong to root, so the account can read but not change them.
std::unique_ptr<FtpServer> StartVsftpd(std::string* whyNot = nullptr);
// vsftpd with TLS (PEM certificate and key), required for logins and data connections and with
// session reuse required on data connections; implicit: TLS from the first byte.
// ipv6: listening on ::1 instead of 127.0.0.1.
struct VsftpdOptions {
    std::filesystem::path tlsCertificate{};
    std::filesystem::path tlsKey{};
    bool implicitTls = false;
    bool ipv6 = false;
};
std::unique_ptr<FtpServer> StartVsftpd(const VsftpdOptions& options, std::string* whyNot);

// pure-ftpd in the foreground on a free port, with a virtual user of its own. Needs root (it
// switches to the test account); nullptr with a reason when it cannot run here.
std::unique_ptr<FtpServer> StartPureFtpd(std::string* whyNot = nullptr);

// The server of that name ("pyftpdlib" or "vsftpd"); nullptr with a reason when it cannot run
// here.
std::unique_ptr<FtpServer> StartNamed(const std::string& name, std::string* whyNot);

// True when ::1 can be bound here (IPv6 is enabled on loopback).
bool Ipv6LoopbackAvailable();

// Under CI (CI=true) every server must run: a test whose server cannot run fails there instead of
// being skipped.
bool ServersMustRun();

// A server and a data-connection mode, for tests that run against each pair.
struct ServerAndMode {
    const char* server;
    const char* mode;  // "PASSIVE" or "ACTIVE"
};
inline const ServerAndMode kServersAndModes[] = {
    {"pyftpdlib", "PASSIVE"}, {"pyftpdlib", "ACTIVE"}, {"vsftpd", "PASSIVE"}, {"vsftpd", "ACTIVE"}};
inline std::string ServerAndModeName(const ServerAndMode& p) {
    return std::string(p.server) + "_" + p.mode;
}

// One step of a scripted conversation. Every member has an initializer, so steps can leave any of
// them out ({"QUIT", {"221 Bye."}} or {.reply = {"220 Hi"}}) without -Wmissing-field-initializers.
struct ScriptStep {
    // The command line this step waits for; empty for the greeting (sent on connect). A received
    // line matches when it equals expect, or starts with it when expect ends with '*'.
    std::string expect{};
    std::vector<std::string> reply{};    // lines sent back, CR LF added to each
    std::chrono::milliseconds delay{0};  // wait before replying
    bool close = false;                  // close the connection after replying
    // Runs on the server's thread after the reply lines were sent (open a data connection, send
    // more, ...). An exception from it is recorded among the mismatches.
    std::function<void()> action{};
    // Lines sent once the action has run (the final reply after a data transfer).
    std::vector<std::string> afterAction{};
};

// Accepts control connections on 127.0.0.1 one after the other and plays the script over them.
// A line that does not match the next step is recorded and answered "500 Unexpected command.";
// lines after the script's end are answered "502 Not scripted.". A FEAT the script does not play
// is recorded (not as a mismatch) and answered "502 Command not implemented.".
class ScriptedServer {
  public:
    explicit ScriptedServer(std::vector<ScriptStep> script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t Port() const;
    // Every command line received so far, in order, without CR LF.
    std::vector<std::string> Received() const;
    // Lines that did not match the step they arrived at (those after the script's end are not
    // counted here, only in Received()).
    std::vector<std::string> Mismatches() const;
    // Waits until n lines have been received; false on time-out.
    bool WaitForReceived(std::size_t n, std::chrono::milliseconds timeout) const;
    // Waits until the client has closed its connection (or the server closed it); false on time-out
    // or when no client has connected yet.
    bool WaitForClientGone(std::chrono::milliseconds timeout) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kovra::test
