// Runs a program the way a user does and catches what it prints, for the tests of the programs
// themselves.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

namespace gyrovue::test_support {

struct ProcessRun {
  int status = -1;  // the exit status; -1 when it could not start or did not exit
  std::string out, err;
};

// Runs `argv` (argv[0] the program's path) with this process's environment and waits for it. Its
// output and errors go through the files "stdout" and "stderr" in `scratch`; it runs in
// `workingDir` when that is given.
inline ProcessRun RunProcess(std::vector<std::string> argv, const TempDir& scratch,
                             const std::string& workingDir = {}) {
  std::vector<char*> raw;
  for (std::string& a : argv)
    raw.push_back(a.data());
  raw.push_back(nullptr);
  const std::string outPath = scratch.File("stdout"), errPath = scratch.File("stderr");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
  pid_t pid = 0;
  ProcessRun run;
  if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadText(outPath);
  run.err = ReadText(errPath);
  return run;
}

}  // namespace gyrovue::test_support
