#include "CliCommands.h"

#include <ostream>

#include "CliOptions.h"
#include "CliSession.h"
#include "PasswordSource.h"

namespace kovra::cli {
namespace {

int Usage(std::ostream& err, const std::string& problem) {
    err << "kovra-ftp-cli: " << problem << "\n\n" << UsageText();
    return 2;
}

int Fail(std::ostream& err, const std::string& text) {
    err << text << "\n";
    return 1;
}

int Pwd(CliSession& session, std::ostream& out, std::ostream& err) {
    if (!session.Request(MakeMessage(UM_PWD))) {
        return Fail(err, session.FailureText());
    }
    out << session.RemoteFolder() << "\n";
    return 0;
}

bool KnownCommand(const std::string& command) { return command == "pwd"; }

}  // namespace

int Run(const std::vector<std::string>& args, const Environment& env, std::ostream& out,
        std::ostream& err) {
    ParseResult parsed = ParseCommandLine(args);
    if (!parsed.options) {
        return Usage(err, parsed.error);
    }
    CliOptions o = *parsed.options;
    if (o.help) {
        out << UsageText();
        return 0;
    }
    if (!KnownCommand(o.command)) {
        return Usage(err, "unknown command " + o.command);
    }
    PasswordInputs inputs;
    inputs.passwordFile = o.passwordFile;
    inputs.envValue = env.passwordVariable;
    inputs.netrcPath = env.home.empty() ? std::string() : env.home + "/.netrc";
    inputs.interactive = env.interactive;
    PasswordResult password = ResolvePassword(inputs, o.host, o.user, o.userGiven);
    if (!password.error.empty()) {
        return Fail(err, password.error);
    }
    auto settings = std::make_shared<TConfig>();
    settings->SetHost(o.host);
    settings->SetPort(o.port);
    settings->SetUsername(password.user.empty() ? o.user : password.user);
    settings->SetPassword(password.password);
    settings->SetConnectionType(o.passive ? "PASSIVE" : "ACTIVE");
    settings->SetTransferType(o.transferType);
    settings->SetConnected(false);

    CliSession session(o.verbose, err);
    if (!session.Connect(settings)) {
        return Fail(err, session.FailureText());
    }
    if (o.command == "pwd") {
        return Pwd(session, out, err);
    }
    return Usage(err, "unknown command " + o.command);
}

}  // namespace kovra::cli
