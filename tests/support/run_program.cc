#include "tests/support/run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "tests/support/temp_dir.h"

namespace {

void redirect(const std::string& path, int flags, int target) {
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(127);
  ::close(fd);
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  TempDir scratch;
  std::string inPath =
      options.stdinPath.empty() ? scratch.write("stdin", options.input) : options.stdinPath;
  std::string outPath =
      options.stdoutPath.empty() ? scratch.file("stdout") : options.stdoutPath;
  std::string errPath = scratch.file("stderr");

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // A pipe closed early must end the program as it would from a user's shell, even
    // when whoever started the tests ignores SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    redirect(inPath, O_RDONLY, 0);
    redirect(outPath, O_WRONLY | O_CREAT | O_TRUNC, 1);
    redirect(errPath, O_WRONLY | O_CREAT | O_TRUNC, 2);
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      ::_exit(127);
    }
    if (options.addressSpaceLimit != 0) {
      struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0) {
  }
  ProgramRun run;
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = options.stdoutPath.empty() ? readFile(outPath) : std::string();
  run.err = readFile(errPath);
  return run;
}
