// The frame over real descriptors: the end marker, input larger than one block, and
// output that follows input as it arrives.
#include "filters/frame.h"

#include <fcntl.h>
#ifndef _WIN32
#include <poll.h>
#endif
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <string>
#include <thread>

#include "filters/c_machine.h"
#include "filters/sh_machine.h"
#include "tests/models/reference_filters.h"
#include "tests/support/pipe.h"
#include "tests/support/temp_dir.h"

namespace {

filters::BlockFilter cFilter(filters::CMachine& machine) {
  return [&machine](const unsigned char* in, std::size_t size, unsigned char* out) {
    return filters::filterCBlock(machine, in, size, out);
  };
}

// Runs the C filter from a file holding `input` to another file; returns its output.
std::string runOnFiles(const std::string& input, int* status) {
  TempDir dir;
  int in = ::open(dir.write("in", input).c_str(), O_RDONLY);
  int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  filters::CMachine machine;
  *status = filters::runFilter("cprose", in, out, cFilter(machine));
  ::close(in);
  ::close(out);
  return readFile(dir.file("out"));
}

TEST(Frame, StopsAtTheEndMarker) {
  int status = -1;
  EXPECT_EQ(runOnFiles("/* a */ x\x1a/* more */", &status), "   a     ");
  EXPECT_EQ(status, 0);
}

TEST(Frame, InputOfManyBlocksMatchesTheReference) {
  // Several blocks of comment text and stars, so that block ends fall inside comments,
  // between a held star and its slash, and everywhere else.
  std::mt19937 random(3);
  std::string input;
  while (input.size() < 700000) input += "/* x **/ y *"[random() % 12];
  int status = -1;
  std::string output = runOnFiles(input, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(output == referenceCprose(input));
}

TEST(Frame, MemoryFailureKeepsWhatWasWrittenAndSaysSo) {
  // The input is larger than one block; the second block finds no memory.
  TempDir dir;
  std::string input(300000, 'x');
  int in = ::open(dir.write("in", input).c_str(), O_RDONLY);
  int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::size_t calls = 0;
  std::size_t firstSize = 0;
  testing::internal::CaptureStderr();
  int status = filters::runFilter(
      "cprose", in, out, [&](const unsigned char*, std::size_t size, unsigned char* to) {
        if (++calls > 1) throw std::bad_alloc();
        firstSize = size;
        std::memset(to, 'y', size);
        return size;
      });
  std::string message = testing::internal::GetCapturedStderr();
  ::close(in);
  ::close(out);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "cprose:  out of memory!\n");
  EXPECT_EQ(readFile(dir.file("out")), std::string(firstSize, 'y'));
  EXPECT_GT(firstSize, 0U);
}

#ifndef _WIN32

// Waits up to ten seconds for `fd` to be readable and reads what is there.
std::string readWhenReady(int fd) {
  pollfd ready = {fd, POLLIN, 0};
  if (::poll(&ready, 1, 10000) != 1) return "(nothing came)";
  char buffer[256];
  ssize_t got = ::read(fd, buffer, sizeof buffer);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

#endif

TEST(Frame, FiltersEachLineAsItArrives) {
#ifdef _WIN32
  GTEST_SKIP() << "not on Windows: a pipe that can be waited on with a time limit";
#else
  int input[2];
  int output[2];
  ASSERT_TRUE(openPipe(input));
  ASSERT_TRUE(openPipe(output));
  filters::ShMachine machine;
  int status = -1;
  std::thread run([&] {
    status = filters::runFilter(
        "shprose", input[0], output[1],
        [&machine](const unsigned char* in, std::size_t size, unsigned char* out) {
          return filters::filterShBlock(machine, in, size, out);
        });
    ::close(output[1]);
  });
  ASSERT_EQ(::write(input[1], "ls # one\n", 9), 9);
  EXPECT_EQ(readWhenReady(output[0]), "     one\n");
  ASSERT_EQ(::write(input[1], "echo 'two'\n", 11), 11);
  EXPECT_EQ(readWhenReady(output[0]), "      two \n");
  ::close(input[1]);
  run.join();
  EXPECT_EQ(readWhenReady(output[0]), "");
  EXPECT_EQ(status, 0);
  ::close(input[0]);
  ::close(output[0]);
#endif
}

}  // namespace
