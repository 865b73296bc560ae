/*
 * Turns the job into settings, two input descriptors and an output file, hands them to the loop as
 * streams, then reads the output back by path.
 */
#include "tests/join/join_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/models/options_settings.h"

JoinRun runJoinLoop(JoinLoop loop, const RandomJoin& job, const TempDir& dir,
                    std::size_t bufferSize) {
  JoinSettings settings;
  settingsFromOptions(job.options, &settings);
  int fd1 = ::open(dir.write("f1", job.file1Text()).c_str(), O_RDONLY);
  int fd2 = ::open(dir.write("f2", job.file2Text()).c_str(), O_RDONLY);
  const std::string outPath = dir.file("out");
  // Tests run several loops in one folder, so without O_TRUNC a longer earlier output would leave
  // its tail here.
  int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  JoinRun run{};
  {
    // The block ends the streams' lives before their descriptors are closed.
    platform::InputStream file1(fd1), file2(fd2);
    if (bufferSize != 0) {
      file1.setBufferSize(bufferSize);
      file2.setBufferSize(bufferSize);
    }
    platform::OutputStream stream(out);
    run.result = loop(settings, &file1, &file2, &stream);
    EXPECT_TRUE(stream.flush());
  }
  ::close(fd1);
  ::close(fd2);
  ::close(out);
  run.out = readFile(outPath);
  return run;
}
