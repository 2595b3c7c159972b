/*
 * Starts one sshd for a whole suite and keeps it in static state that every test shares; each
 * test's SetUp then either skips or fails when the start failed, so no test body reaches Server()
 * with a null server. Settings describes a password login that trusts the server's key. Open makes
 * a session whose log lines collect in log_ for that test. LoggedIn connects, logs in and moves to
 * the server's root, and tests check the results on the served disk directly with ReadWhole and
 * WriteWhole.
 */
#pragma once
// One sshd for a suite of SFTP tests, and sessions to it made the way workers make theirs.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/Sessions.h"
#include "support/SshServer.h"

namespace kovra::test {

class SftpFixture : public ::testing::Test {
  protected:
    // Runs once before the suite's first test; a failed start leaves server_ null and keeps the
    // reason for SetUp to report.
    static void SetUpTestSuite() {
        std::string whyNot;
        server_ = SshServer::Start(&whyNot);
        if (!server_) {
            reason_ = whyNot;
        }
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override {
        // Server() dereferences server_ without a check, so this is what keeps tests away from a
        // null server; ServersMustRun() decides between a failure and a skip.
        if (!server_) {
            if (ServersMustRun()) {
                FAIL() << "sshd cannot run here: " << reason_;
            }
            GTEST_SKIP() << "sshd cannot run here: " << reason_;
        }
    }

    static SshServer& Server() { return *server_; }

    // Logs in by password and trusts the server's key through its known_hosts file.
    static ConnectionSettings Settings() {
        ConnectionSettings settings;
        settings.protocol = Protocol::kSftp;
        settings.host = "127.0.0.1";
        settings.port = server_->Port();
        settings.user = server_->User();
        settings.password = kovra::Password(server_->Password());
        settings.ssh.knownHostsFile = server_->KnownHosts().string();
        return settings;
    }

    std::unique_ptr<RemoteSession> Open(const ConnectionSettings& settings) {
        FtpSessionOptions options;
        // Allows listings up to 30 s of silence.
        options.listingSilence = std::chrono::seconds(30);
        // The callback ignores the colour and appends each text, so LogText() later sees every
        // line this test's sessions logged, in order.
        return OpenSession(settings, options,
                           [this](const std::string& text, LogColour) { log_.push_back(text); });
    }

    // A session logged in with the settings and standing in the server's root folder.
    std::unique_ptr<RemoteSession> LoggedIn(const ConnectionSettings& settings = Settings()) {
        auto session = Open(settings);
        // Connection and login results are only checked with EXPECT, so a failure still returns
        // the session and the test goes on to report its own checks.
        session->Connect(std::chrono::seconds(10));
        const LoginResult login = session->LogIn();
        EXPECT_TRUE(login.Ok()) << login.failure;
        // Starting in the root lets tests use folder names relative to it.
        EXPECT_TRUE(session->ChangeFolder(server_->Root().string()).ok);
        return session;
    }

    std::string LogText() const {
        std::string text;
        for (const std::string& line : log_) {
            text += line + "\n";
        }
        return text;
    }

    static std::string ReadWhole(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static void WriteWhole(const std::filesystem::path& path, const std::string& bytes) {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before the caller's next line.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    std::vector<std::string> log_;

  private:
    // Inline statics shared by every test in the suite; TearDownTestSuite releases the server
    // after the last test.
    static inline std::unique_ptr<SshServer> server_;
    static inline std::string reason_;
};

}  // namespace kovra::test
