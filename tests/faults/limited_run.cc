/*
 * Forks a child that redirects its streams, limits its own file size and executes the program,
 * while the parent drains standard error, reaps the child and reads the output file back.
 */
#include "tests/faults/limited_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "tests/support/temp_dir.h"

ProgramRun runWithOutputLimit(const std::string& program, const std::vector<std::string>& args,
                              const std::string& directory, const std::string& inputPath,
                              const std::string& outputPath, unsigned long long outputLimit) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  int errPipe[2];
  if (::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // An ignored signal stays ignored across execv, so the limit shows up as a failed write, not a
    // death.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_DFL);
    // Opened before chdir, so relative paths resolve against the caller's directory.
    int in = ::open(inputPath.c_str(), O_RDONLY);
    int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
        ::dup2(errPipe[1], 2) < 0 || ::chdir(directory.c_str()) != 0) {
      ::_exit(127);
    }
    ::close(errPipe[0]);
    struct rlimit limit = {outputLimit, outputLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(errPipe[1]);
  ProgramRun run;
  char buffer[4096];
  // Draining the pipe before waitpid matters: a child blocked on a full pipe would never exit.
  for (;;) {
    ssize_t got = ::read(errPipe[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.err.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(errPipe[0]);
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0) {
  }
  // Death by SIGPIPE (13) gives 128 + 13 = 141, as in a shell.
  run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  run.out = readFile(outputPath);
  return run;
}
