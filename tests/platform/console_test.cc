// The console test: files and pipes are never the console.
#include "platform/console.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "platform/input_stream.h"
#include "tests/support/pipe.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(IsConsole, FilesAndPipesAreNot) {
  TempDir dir;
  int file = platform::openForReading(dir.write("in", "x\n").c_str());
  // A failed open gives a negative number, and a false answer for that would say nothing about
  // files.
  ASSERT_GE(file, 0);
  EXPECT_FALSE(platform::isConsole(file));
  ::close(file);
  int ends[2];
  ASSERT_TRUE(openPipe(ends));
  // Both ends are tried, since a pipe may serve as a program's input or its output.
  EXPECT_FALSE(platform::isConsole(ends[0]));
  EXPECT_FALSE(platform::isConsole(ends[1]));
  ::close(ends[0]);
  ::close(ends[1]);
}

}  // namespace
