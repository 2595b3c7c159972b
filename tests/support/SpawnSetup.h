#pragma once
// posix_spawn's C structures, released on every path, with the few set-ups the test programs need.

#include <spawn.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace kovra::test {

class SpawnSetup {
  public:
    SpawnSetup();
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // The setters throw std::runtime_error when posix_spawn cannot take them.

    // fd becomes the program's descriptor `to`.
    void Dup(int fd, int to);
    // The program's descriptor `to` is path, opened with flags (and mode, when they create it).
    void Open(int to, const char* path, int flags, mode_t mode = 0);
    // A group of its own, so that stopping reaches everything the program starts; default handling
    // of SIGPIPE, SIGTERM, SIGINT, SIGCHLD and alsoDefault, and no signal blocked, so that what the
    // test runner ignores or blocks does not leak into the program.
    void OwnGroup(std::initializer_list<int> alsoDefault = {});

    // Starts argv[0] (a full path) with this process's environment, or with env. Returns its pid;
    // throws std::runtime_error "cannot start <program>: <reason>" when it cannot be started.
    pid_t Spawn(const std::vector<std::string>& argv);
    pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env);

  private:
    pid_t SpawnWith(const std::vector<std::string>& argv, char* const* env);

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace kovra::test
