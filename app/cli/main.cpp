// kovra-ftp-cli: the headless front end over the connection engine.

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "CliCommands.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    kovra::cli::Environment env;
    // Only the variable's presence is checked, so an empty KOVRA_FTP_PASSWORD is still passed on.
    if (const char* p = std::getenv("KOVRA_FTP_PASSWORD")) {
        env.passwordVariable = std::string(p);
    }
    if (const char* home = std::getenv("HOME")) {
        env.home = home;
    }
    // Each stream is tested on its own, so redirecting one leaves the other two flags as they
    // were.
    env.interactive = ::isatty(STDIN_FILENO) != 0;
    env.outTerminal = ::isatty(STDOUT_FILENO) != 0;
    env.errTerminal = ::isatty(STDERR_FILENO) != 0;
    return kovra::cli::Run(args, env, std::cout, std::cerr);
}
