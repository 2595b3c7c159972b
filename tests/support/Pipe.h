#pragma once
// A pipe whose two ends close on exec, so that programs the tests start never inherit one by
// accident.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "UniqueFd.h"

namespace kovra::test {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Throws std::runtime_error when the system has no pipe to give.
inline Pipe MakePipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error(std::string("pipe2 failed: ") + std::strerror(errno));
    }
    return {UniqueFd(fds[0]), UniqueFd(fds[1])};
}

}  // namespace kovra::test
