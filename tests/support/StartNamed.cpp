#include "TestServers.h"

namespace kovra::test {

std::unique_ptr<FtpServer> StartNamed(const std::string& name, std::string* whyNot) {
    if (name == "pyftpdlib") {
        return StartPyFtpd();
    }
    return StartVsftpd(whyNot);
}

}  // namespace kovra::test
