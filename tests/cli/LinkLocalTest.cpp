// A server on a link-local IPv6 address (fe80::/10), which names a link only with its zone
// ("fe80::1%kv0"): kovra-ftp-cli lists and downloads from it in both data-connection modes. The
// address lives on a veth pair in a network namespace the test makes for itself (root only), so
// this binary holds nothing else: every test here moves the whole thread into a namespace of its
// own. Over TLS the certificate is checked for the address without its zone, which no
// certificate can carry.

#include <gtest/gtest.h>
#include <sched.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/ChildProcess.h"
#include "support/CliProcess.h"
#include "support/TestCertificate.h"
#include "support/TestServers.h"

namespace kovra {
namespace {

constexpr const char* kServerAddress = "fe80::1%kv0";

std::string IpTool() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (std::filesystem::exists(path)) {
            return path;
        }
    }
    return {};
}

// Moves this thread (and what it starts from here on) into a new network namespace with loopback
// up and fe80::1 on one end of a veth pair. Empty when done, else why it could not be.
std::string EnterLinkLocalNetwork() {
    const std::string ip = IpTool();
    if (ip.empty()) {
        return "no ip tool (iproute2)";
    }
    if (::unshare(CLONE_NEWNET) != 0) {
        return std::string("cannot make a network namespace: ") + std::strerror(errno);
    }
    const std::vector<std::vector<std::string>> steps = {
        {"link", "set", "lo", "up"},
        {"link", "add", "kv0", "type", "veth", "peer", "name", "kv1"},
        {"link", "set", "kv0", "up"},
        {"link", "set", "kv1", "up"},
        // nodad: usable at once, not after duplicate address detection.
        {"addr", "add", "fe80::1/64", "dev", "kv0", "nodad"},
    };
    for (const auto& step : steps) {
        std::vector<std::string> argv{ip};
        argv.insert(argv.end(), step.begin(), step.end());
        std::string output;
        const int status = test::RunTool(argv, "", &output);
        if (status != 0) {
            return "ip " + ::testing::PrintToString(step) + ": " +
                   test::DescribeWaitStatus(status) + " " + output;
        }
    }
    return {};
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LinkLocal, CliListsAndDownloadsInBothModes) {
    if (const std::string why = EnterLinkLocalNetwork(); !why.empty()) {
        if (test::ServersMustRun()) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }
    auto server = test::StartPyFtpd({"--host", kServerAddress});
    std::string content(300000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>((i * 7919) >> 3);
    }
    std::ofstream(server->Root() / "linked.bin", std::ios::binary) << content;
    for (const char* mode : {"--passive", "--active"}) {
        const std::vector<std::string> base{
            "-v", "-P", std::to_string(server->Port()), "-u", server->User(), mode, kServerAddress};
        test::CliLaunch list{base, server->Password()};
        list.args.push_back("ls");
        const test::CliResult listed = test::RunCliProgram(list);
        EXPECT_EQ(listed.ExitCode(), 0) << mode << " " << listed.Describe() << "\n" << listed.err;
        EXPECT_NE(listed.out.find("linked.bin"), std::string::npos) << mode << "\n" << listed.out;

        test::TempDir local;
        test::CliLaunch get{base, server->Password()};
        get.args.insert(get.args.end(), {"get", "linked.bin", "-o", local.Path().string()});
        const test::CliResult got = test::RunCliProgram(get);
        EXPECT_EQ(got.ExitCode(), 0) << mode << " " << got.Describe() << "\n" << got.err;
        EXPECT_TRUE(ReadFile(local.Path() / "linked.bin") == content) << mode;
    }
}

TEST(LinkLocal, TlsVerifiesTheAddressWithoutItsZone) {
    if (const std::string why = EnterLinkLocalNetwork(); !why.empty()) {
        if (test::ServersMustRun()) {
            FAIL() << why;
        }
        GTEST_SKIP() << why;
    }
    test::TempDir folder;
    const auto authority = test::MakeCertificateAuthority(folder.Path());
    const auto issued =
        test::MakeIssuedCertificate(authority, folder.Path(), "server", "IP:fe80::1");
    auto server =
        test::StartPyFtpd({"--host", kServerAddress, "--tls-cert", issued.certificate.string(),
                           "--tls-key", issued.key.string(), "--tls-required"});
    std::ofstream(server->Root() / "sealed.txt") << "sealed";
    for (const char* mode : {"--passive", "--active"}) {
        test::TempDir data;
        test::CliLaunch list{
            {"-v", "-P", std::to_string(server->Port()), "-u", server->User(), "--tls", "require",
             "--data-dir", data.Path().string(), mode, kServerAddress, "ls"},
            server->Password()};
        list.environment = {{"SSL_CERT_FILE", authority.certificate.string()},
                            {"SSL_CERT_DIR", folder.Path().string()}};
        const test::CliResult listed = test::RunCliProgram(list);
        EXPECT_EQ(listed.ExitCode(), 0) << mode << " " << listed.Describe() << "\n" << listed.err;
        EXPECT_NE(listed.err.find("TLS connection established."), std::string::npos) << listed.err;
        EXPECT_NE(listed.out.find("sealed.txt"), std::string::npos) << mode << "\n" << listed.out;
    }
}

}  // namespace
}  // namespace kovra
