// Every read, write, seek and allocation of a run, made to fail in turn: for each
// program and a few runs that reach its different paths, a clean run counts the calls,
// then one run per call makes that call fail (once, and once more with every allocation
// after it failing too), and the run must end without a signal, either complete
// (status 0, the whole output) or with status 1, one message that fits the failure and
// what was written before it. Interrupted calls and reads and writes that move fewer
// bytes than asked must change nothing at all. The failures come from an interposing
// library loaded into the runs (injector/), so the programs under test are the
// released ones.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"

namespace {

enum Kind { READ, WRITE, SEEK, ALLOC, KIND_COUNT };
constexpr const char* kKindNames[KIND_COUNT] = {"read", "write", "seek", "alloc"};
// The error each kind fails with: distinct, so that a message names the right failure.
constexpr int kKindErrors[KIND_COUNT] = {EIO, ENOSPC, EINVAL, ENOMEM};

// Beyond this many calls of a kind, an evenly spread sample of this many is changed.
constexpr unsigned long kMostPoints = 300;

struct MatrixCase {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> files;  // written where it runs
  std::string input;                                        // standard input
  // Seeks the clean run must make: a case that means to read a group again from the
  // file says so, lest a larger buffer keep the group in memory and the seek untested.
  unsigned long seeksAtLeast = 0;
};

// Names the case in failure messages (the parameterized test prints its parameter).
void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.name; }

struct Counts {
  unsigned long of[KIND_COUNT] = {};
};

std::string programName(const MatrixCase& c) {
  std::string path = c.program;
  return path.substr(path.rfind('/') + 1);
}

// Lines of the form "read 12" and "changed read 3 4 /path", as the injector writes them.
struct Report {
  Counts counts;
  bool changed = false;
  std::string changedPath;  // what the changed call's descriptor referred to
};

Report readReport(const std::string& path) {
  Report report;
  std::istringstream lines(readFile(path));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "changed") {
      std::string kind, call, fdOrSize;
      words >> kind >> call >> fdOrSize;
      report.changed = true;
      std::getline(words >> std::ws, report.changedPath);
      continue;
    }
    for (int k = 0; k < KIND_COUNT; ++k) {
      if (first == kKindNames[k]) words >> report.counts.of[k];
    }
  }
  return report;
}

// The one message that fits a failure of `kind` in program `c`.
std::string fittingMessage(const MatrixCase& c, Kind kind, const std::string& changedPath) {
  const std::string name = programName(c);
  const std::string description = std::strerror(kKindErrors[kind]);
  switch (kind) {
    case READ: {
      if (name != "matchup") return name + ":  Can't read standard input: " + description + "\n";
      std::string file = changedPath.substr(changedPath.rfind('/') + 1);
      // runProgram hands standard input over as a file of this name.
      if (file == "stdin") file = "-";
      return file + ": " + description + "\n";
    }
    case WRITE:
      return name + ":  Can't write standard output: " + description + "\n";
    case SEEK:
      return name + ":  Can't seek file 2: " + description + "\n";
    case ALLOC:
    case KIND_COUNT:
      break;
  }
  return name + ":  out of memory!\n";
}

// The calls of a kind to change: all of `count`, or an even spread that keeps the first
// and the last.
std::vector<unsigned long> pointsOf(unsigned long count) {
  std::vector<unsigned long> points;
  if (count <= kMostPoints) {
    for (unsigned long n = 1; n <= count; ++n) points.push_back(n);
    return points;
  }
  for (unsigned long i = 0; i < kMostPoints; ++i) {
    points.push_back(1 + i * (count - 1) / (kMostPoints - 1));
  }
  return points;
}

bool isPrefix(const std::string& part, const std::string& whole) {
  return part.size() <= whole.size() && whole.compare(0, part.size(), part) == 0;
}

class FailureMatrix : public ::testing::TestWithParam<MatrixCase> {
 protected:
  void SetUp() override {
#ifdef MATCHUP_SANITIZED
    GTEST_SKIP() << "the injector replaces the allocator, which the sanitizers replace too";
#elif !defined(FAILURE_INJECTOR_PATH)
    GTEST_SKIP() << "no failure injector on this system (it needs glibc's dynamic linker)";
#endif
    for (const auto& [name, content] : GetParam().files) dir_.write(name, content);
  }

  // Runs the case with the injector loaded and `settings` in its environment.
  ProgramRun run(std::vector<std::string> settings, Report* report) {
#ifdef FAILURE_INJECTOR_PATH
    settings.push_back(std::string("LD_PRELOAD=") + FAILURE_INJECTOR_PATH);
#endif
    std::string reportPath = dir_.file("report");
    ::unlink(reportPath.c_str());
    settings.push_back("FAULT_REPORT=" + reportPath);
    RunOptions options;
    options.workingDirectory = dir_.path();
    options.input = GetParam().input;
    options.environment = std::move(settings);
    ProgramRun result = runProgram(GetParam().program, GetParam().args, options);
    *report = readReport(reportPath);
    return result;
  }

  // Changes call `at` of `kind` by `action`, and checks the run against the clean one.
  // Returns whether the call was reached and changed.
  bool check(Kind kind, unsigned long at, const char* action, const std::string& full) {
    Report report;
    ProgramRun result = run({std::string("FAULT_KIND=") + kKindNames[kind],
                             "FAULT_AT=" + std::to_string(at),
                             std::string("FAULT_ACTION=") + action,
                             "FAULT_ERRNO=" + std::to_string(kKindErrors[kind])},
                            &report);
    SCOPED_TRACE(std::string(kKindNames[kind]) + " " + std::to_string(at) + " " + action +
                 (report.changedPath.empty() ? "" : " on " + report.changedPath));
    const bool mustComplete =
        std::strcmp(action, "eintr") == 0 || std::strcmp(action, "short") == 0;
    EXPECT_LT(result.status, 128) << "ended by a signal; standard error: " << result.err;
    if (result.status == 0 || mustComplete) {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_TRUE(result.out == full) << "output of " << result.out.size() << " bytes, not "
                                      << full.size();
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(isPrefix(result.out, full)) << "the output is not the complete output's start";
      const std::string fitting = fittingMessage(GetParam(), kind, report.changedPath);
      // With no memory left, saying so is as good as naming the failure itself.
      if (std::strcmp(action, "fail-exhausted") == 0 && result.err != fitting) {
        EXPECT_EQ(result.err, fittingMessage(GetParam(), ALLOC, ""));
      } else {
        EXPECT_EQ(result.err, fitting);
      }
    }
    return report.changed;
  }

  TempDir dir_;
};

TEST_P(FailureMatrix, EveryCallFailsSoundly) {
  Report clean;
  ProgramRun full = run({}, &clean);
  ASSERT_EQ(full.status, 0) << full.err;
  ASSERT_EQ(full.err, "");
  ASSERT_GT(clean.counts.of[READ], 0u) << "the injector was not loaded";
  EXPECT_GE(clean.counts.of[SEEK], GetParam().seeksAtLeast);

  struct Plan {
    Kind kind;
    const char* action;
  };
  // A seek is never interrupted and never moves part of the way; an allocation either
  // gives memory or not. Each failure comes once, and again with no memory left from
  // then on, which the message about it must survive.
  const Plan plans[] = {
      {READ, "fail"},           {READ, "fail-exhausted"},  {READ, "eintr"},
      {READ, "short"},          {WRITE, "fail"},           {WRITE, "fail-exhausted"},
      {WRITE, "eintr"},         {WRITE, "short"},          {SEEK, "fail"},
      {SEEK, "fail-exhausted"}, {ALLOC, "fail"},           {ALLOC, "fail-exhausted"},
  };
  std::ostringstream summary;
  summary << programName(GetParam()) << " " << GetParam().name << ":";
  for (const Plan& plan : plans) {
    unsigned long count = clean.counts.of[plan.kind];
    std::vector<unsigned long> points = pointsOf(count);
    for (unsigned long at : points) {
      EXPECT_TRUE(check(plan.kind, at, plan.action, full.out))
          << kKindNames[plan.kind] << " " << at << " of " << count << " was not reached";
      if (HasFailure()) return;  // the first failing point says enough
    }
    summary << " " << kKindNames[plan.kind] << "/" << plan.action << " " << points.size()
            << " of " << count << ";";
  }
  std::printf("%s\n", summary.str().c_str());
}

// A file 2 past the stream's buffer (128 KiB), so that it is read in several pieces; its
// lines of 19 bytes make groups straddle the pieces, and such a group is read again
// through a real seek.
std::string largeFile2() {
  std::string text;
  char line[32];
  for (int i = 0; i < 12000; ++i) {
    std::snprintf(line, sizeof line, "k%05d value-%05d\n", i / 2, i);
    text += line;
  }
  return text;
}

// Every key of file 2 in two lines, and after every tenth a key that pairs with nothing.
std::string groupsOfFile1() {
  std::string text;
  char line[64];
  for (int key = 0; key < 6000; ++key) {
    std::snprintf(line, sizeof line, "k%05d first\nk%05d second\n", key, key);
    text += line;
    if (key % 10 == 0) {
      std::snprintf(line, sizeof line, "k%05dx alone\n", key);
      text += line;
    }
  }
  return text;
}

std::string fields(int count, const char* stem) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::string(" ") + stem + std::to_string(i);
  return text;
}

std::string repeated(const std::string& text, std::size_t size) {
  std::string whole;
  while (whole.size() < size) whole += text;
  return whole;
}

const std::string kCSource =
    "/* A comment\n * over lines. */\n#include <stdio.h>\n"
    "int main(void) { char c = '\\''; // one line\n"
    "  printf(\"hello, \\\"world\\\"\\n\"); return c == '*' ? 0 : 1; }\n";
const std::string kShellScript =
    "#!/bin/sh\n# greets\nname='world' # who\necho \"hello, $name\" 'it''s' \\\"x\\\"\n"
    "case $1 in *) echo \"${1:-none}\" ;; esac # end\n";

INSTANTIATE_TEST_SUITE_P(
    Programs, FailureMatrix,
    ::testing::Values(
        MatrixCase{"GroupsReadAgainWithUnpaired",
                   MATCHUP_PATH,
                   {"-a", "f1", "f2"},
                   {{"f1", groupsOfFile1()}, {"f2", largeFile2()}},
                   "",
                   3},
        MatrixCase{"OutputListWithUnpairedOfFile1",
                   MATCHUP_PATH,
                   {"-e", "none", "-o", "2.2", "1.1", "1.3", "2.1", "-a1", "f1", "f2"},
                   {{"f1", "a 1 x\na 2\nb 3 y\nc 4 z\nd 5\nd 6 w\n"},
                    {"f2", "a p q\nc r\nd s t\nd u\ne v\n"}},
                   ""},
        MatrixCase{"LongLinesGrowTheLineBuffer",
                   MATCHUP_PATH,
                   {"-a", "f1", "f2"},
                   {{"f1", "k " + std::string(40000, 'a') + "\nk b\nm c\n"},
                    {"f2", "k 1\nk " + std::string(50000, 'z') + "\nl 2\n"}},
                   ""},
        MatrixCase{"ManyFields",
                   MATCHUP_PATH,
                   {"-t,", "-a2", "f1", "f2"},
                   // The fields begin with a blank, so the key of each line is "k ".
                   {{"f1", "k" + fields(300, ",a") + "\nk ,b\n"},
                    {"f2", "j,0\nk" + fields(500, ",z") + "\nk ,y\n"}},
                   ""},
        MatrixCase{"StandardInputAsFile1",
                   MATCHUP_PATH,
                   {"-a2", "-", "f2"},
                   {{"f2", "a 1\na 2\nb 3\nc 4\n"}},
                   "a x\na y\nc z\n"},
        MatrixCase{"CSource", CPROSE_PATH, {}, {}, repeated(kCSource, 300000)},
        MatrixCase{"ShellScript", SHPROSE_PATH, {}, {}, repeated(kShellScript, 300000)}),
    [](const ::testing::TestParamInfo<MatrixCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
