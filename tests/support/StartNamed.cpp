/*
 * Picks which FTP server the tests start, and whether a server that cannot start must fail the
 * run.
 */
#include <cstdlib>
#include <string_view>

#include "TestServers.h"

namespace kovra::test {

bool ServersMustRun() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

std::unique_ptr<FtpServer> StartNamed(const std::string& name, std::string* whyNot) {
    // Any name other than pyftpdlib starts vsftpd.
    if (name == "pyftpdlib") {
        return StartPyFtpd();
    }
    return StartVsftpd(whyNot);
}

}  // namespace kovra::test
