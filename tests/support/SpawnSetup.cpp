/*
 * Keeps posix_spawn's file-action and attribute objects alive for one SpawnSetup. The constructor
 * initialises both objects and the destructor destroys both. Dup, Open and OwnGroup record what
 * each later child gets, and Spawn starts programs with everything recorded so far.
 */
#include "SpawnSetup.h"

#include <signal.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace kovra::test {
namespace {

// The posix_spawn functions return an error number instead of setting errno, so result itself goes
// to strerror; zero means success.
void Check(int result, const char* what) {
    if (result != 0) {
        throw std::runtime_error(std::string(what) + " failed: " + std::strerror(result));
    }
}

// The strings as the NULL-terminated array of pointers exec takes; they must outlive it.
std::vector<char*> CStrings(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string& text : strings) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    // This is the terminating null that exec needs; an empty list still yields one entry, a lone
    // null.
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

SpawnSetup::SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attributes_);
}

SpawnSetup::~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
}

void SpawnSetup::Dup(int fd, int to) {
    Check(::posix_spawn_file_actions_adddup2(&actions_, fd, to),
          "posix_spawn_file_actions_adddup2");
}

void SpawnSetup::Open(int to, const char* path, int flags, mode_t mode) {
    Check(::posix_spawn_file_actions_addopen(&actions_, to, path, flags, mode),
          "posix_spawn_file_actions_addopen");
}

void SpawnSetup::OwnGroup(std::initializer_list<int> alsoDefault) {
    sigset_t defaults;
    ::sigemptyset(&defaults);
    // These four signals always return to default handling in the child, whatever alsoDefault
    // holds.
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGCHLD}) {
        ::sigaddset(&defaults, signal);
    }
    for (int signal : alsoDefault) {
        ::sigaddset(&defaults, signal);
    }
    sigset_t noneBlocked;
    ::sigemptyset(&noneBlocked);
    // Without these flags the process group, signal default and signal mask settings below would
    // be stored but not applied.
    Check(::posix_spawnattr_setflags(
              &attributes_, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
          "posix_spawnattr_setflags");
    // Group 0 means the child's process group id becomes its own pid.
    Check(::posix_spawnattr_setpgroup(&attributes_, 0), "posix_spawnattr_setpgroup");
    Check(::posix_spawnattr_setsigdefault(&attributes_, &defaults),
          "posix_spawnattr_setsigdefault");
    Check(::posix_spawnattr_setsigmask(&attributes_, &noneBlocked), "posix_spawnattr_setsigmask");
}

pid_t SpawnSetup::Spawn(const std::vector<std::string>& argv) {
    return SpawnWith(argv, environ);
}

pid_t SpawnSetup::Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // The temporary pointer array, and the env strings it points into, live until the end of this
    // full expression, so they outlive the posix_spawn call inside SpawnWith.
    return SpawnWith(argv, CStrings(env).data());
}

pid_t SpawnSetup::SpawnWith(const std::vector<std::string>& argv, char* const* env) {
    if (argv.empty()) {
        throw std::runtime_error("no program to start");
    }
    std::vector<char*> args = CStrings(argv);
    pid_t pid = -1;
    // posix_spawn, unlike posix_spawnp, does no PATH search, so args[0] is used as the path
    // exactly as given.
    const int result = ::posix_spawn(&pid, args[0], &actions_, &attributes_, args.data(), env);
    if (result != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(result));
    }
    return pid;
}

}  // namespace kovra::test
