#include "tests/support/run_program.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

#include <cstdlib>
#include <stdexcept>

#include "tests/support/pipe.h"
#include "tests/support/temp_dir.h"

std::string asWrittenInTextMode(const std::string& text) {
#ifdef _WIN32
  std::string written;
  for (char c : text) {
    if (c == '\n') written += '\r';
    written += c;
  }
  return written;
#else
  return text;
#endif
}

namespace {

// Where the program's three standard streams come from and go to.
struct Streams {
  std::string in;
  std::string out;
  std::string err;
};

// Starts the program with its streams redirected to `streams`, waits for it to end and
// returns its exit status. With an output limit, standard error goes through a pipe
// whose content is put into `*piped`.
int startAndWait(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options, const Streams& streams, std::string* piped);

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  TempDir scratch;
  Streams streams;
  streams.in =
      options.stdinPath.empty() ? scratch.write("stdin", options.input) : options.stdinPath;
  streams.out = options.stdoutPath.empty() ? scratch.file("stdout") : options.stdoutPath;
  streams.err = scratch.file("stderr");
  ProgramRun run;
  std::string piped;
  run.status = startAndWait(program, args, options, streams, &piped);
  run.out = options.stdoutPath.empty() ? readFile(streams.out) : std::string();
  run.err = options.outputLimit ? piped : readFile(streams.err);
  return run;
}

#ifdef _WIN32

namespace {

// Quotes `arg` so that a program that makes its arguments from the command line as
// typed (matchup) gets it back unchanged: between apostrophes nothing is special, and
// an apostrophe itself stands between quotes. The filters ignore their arguments.
std::string quoteArgument(const std::string& arg) {
  if (!arg.empty() && arg[0] != '@' &&
      arg.find_first_of(" \t\n\v\f\r'\"*?[") == std::string::npos) {
    return arg;
  }
  std::string quoted = "'";
  for (char c : arg) {
    if (c == '\'') {
      quoted += "'\"'\"'";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// A handle the child inherits, closed when this goes out of scope.
class InheritedFile {
 public:
  InheritedFile(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    handle_ = ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  }
  ~InheritedFile() { ::CloseHandle(handle_); }
  InheritedFile(const InheritedFile&) = delete;
  InheritedFile& operator=(const InheritedFile&) = delete;
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_;
};

int startAndWait(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options, const Streams& streams, std::string*) {
  if (options.outputLimit || options.addressSpaceLimit != 0) {
    throw std::runtime_error("resource limits are not available on Windows");
  }
  // The program's path stays valid in the child's working directory.
  std::string programPath = std::filesystem::absolute(program).string();
  // The program's name is quoted as the system reads it: up to the next quote.
  std::string commandLine = "\"" + programPath + "\"";
  for (const std::string& arg : args) commandLine.append(" ").append(quoteArgument(arg));
  if (!options.commandTail.empty()) commandLine.append(" ").append(options.commandTail);

  InheritedFile in(streams.in, GENERIC_READ, OPEN_EXISTING);
  InheritedFile out(streams.out, GENERIC_WRITE, CREATE_ALWAYS);
  InheritedFile err(streams.err, GENERIC_WRITE, CREATE_ALWAYS);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.handle();
  startup.hStdOutput = out.handle();
  startup.hStdError = err.handle();
  PROCESS_INFORMATION process = {};
  const char* directory =
      options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  // Wine now and then fails to start a process on a loaded machine; a start that failed
  // did nothing, so it is tried again a few times before the test gives up.
  for (int attempt = 1;; ++attempt) {
    if (::CreateProcessA(programPath.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         0, nullptr, directory, &startup, &process)) {
      break;
    }
    if (attempt == 5) {
      throw std::runtime_error("cannot start " + programPath + " (error " +
                               std::to_string(::GetLastError()) + ")");
    }
    ::Sleep(200);
  }
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return static_cast<int>(exitCode);
}

}  // namespace

#else

namespace {

void redirect(const std::string& path, int flags, int target) {
  int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0 || ::dup2(fd, target) < 0) ::_exit(127);
  ::close(fd);
}

void setLimit(int resource, unsigned long long bytes) {
  struct rlimit limit = {bytes, bytes};
  ::setrlimit(resource, &limit);
}

int startAndWait(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options, const Streams& streams, std::string* piped) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // Built before the fork, so that the child only execs. The added entries come first,
  // as a name's first entry is the one a program finds.
  std::vector<char*> environment;
  for (const std::string& entry : options.environment) {
    environment.push_back(const_cast<char*>(entry.c_str()));
  }
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(nullptr);

  int errPipe[2] = {-1, -1};
  if (options.outputLimit && !openPipe(errPipe)) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // A pipe closed early must end the program as it would from a user's shell, even
    // when whoever started the tests ignores SIGPIPE.
    std::signal(SIGPIPE, SIG_DFL);
    redirect(streams.in, O_RDONLY, 0);
    redirect(streams.out, O_WRONLY | O_CREAT | O_TRUNC, 1);
    if (options.outputLimit) {
      if (::dup2(errPipe[1], 2) < 0) ::_exit(127);
      ::close(errPipe[0]);
      ::close(errPipe[1]);
    } else {
      redirect(streams.err, O_WRONLY | O_CREAT | O_TRUNC, 2);
    }
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
      ::_exit(127);
    }
    if (options.addressSpaceLimit != 0) setLimit(RLIMIT_AS, options.addressSpaceLimit);
    if (options.outputLimit) {
      std::signal(SIGXFSZ, SIG_IGN);
      setLimit(RLIMIT_FSIZE, *options.outputLimit);
    }
    ::execve(program.c_str(), argv.data(), environment.data());
    ::_exit(127);
  }
  if (options.outputLimit) {
    ::close(errPipe[1]);
    char buffer[4096];
    for (;;) {
      ssize_t got = ::read(errPipe[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      piped->append(buffer, static_cast<std::size_t>(got));
    }
    ::close(errPipe[0]);
  }
  int wstatus = 0;
  while (::waitpid(child, &wstatus, 0) < 0) {
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

}  // namespace

#endif
