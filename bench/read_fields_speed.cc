// The field-record library alone: reads a file line by line with readFields, splitting
// at blanks and tabs in runs, and prints the input bytes per CPU second (user and
// system time) of the best of a few passes, with the lines' buffers shrunk to their
// length (the default) and kept at their size (FIELD_NO_SHRINK).
// Usage: read_fields_speed FILE [PASSES]
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fields/fields.h"
#include "platform/descriptor.h"
#include "platform/input_stream.h"

namespace {

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Pass {
  std::uint64_t lines = 0;
  std::uint64_t fields = 0;
  double seconds = 0;
  bool failed = false;
};

Pass readAll(const char* path, unsigned char flags) {
  Pass pass;
  int fd = platform::openForReading(path);
  if (fd < 0) {
    pass.failed = true;
    return pass;
  }
  const double start = cpuSeconds();
  {
    platform::InputStream stream(fd);
    FieldRecordPtr record;
    for (;;) {
      record.reset();
      record.reset(readFields(&stream, " \t", flags, 0));
      if (!record) break;
      ++pass.lines;
      pass.fields += record->count;
    }
    pass.failed = stream.failed();
  }
  pass.seconds = cpuSeconds() - start;
  platform::closeDescriptor(fd);
  return pass;
}

long fileSize(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fclose(file);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: read_fields_speed FILE [PASSES]\n");
    return 2;
  }
  const long size = fileSize(argv[1]);
  const int passes = argc == 3 ? std::atoi(argv[2]) : 3;
  if (size < 0 || passes < 1) {
    std::fprintf(stderr, "read_fields_speed: cannot read %s\n", argv[1]);
    return 1;
  }
  const struct {
    const char* name;
    unsigned char flags;
  } variants[] = {{"FIELD_RUNS", FIELD_RUNS},
                  {"FIELD_RUNS|FIELD_NO_SHRINK", FIELD_RUNS | FIELD_NO_SHRINK}};
  for (const auto& variant : variants) {
    double best = 0;
    Pass last;
    for (int i = 0; i < passes; ++i) {
      last = readAll(argv[1], variant.flags);
      if (last.failed) {
        std::fprintf(stderr, "read_fields_speed: reading %s failed\n", argv[1]);
        return 1;
      }
      if (i == 0 || last.seconds < best) best = last.seconds;
    }
    std::printf("readFields %-28s %8.1f MB/s  (%ld bytes, %llu lines, %llu fields, %.3f cpu s)\n",
                variant.name, best > 0 ? static_cast<double>(size) / best / 1e6 : 0.0, size,
                static_cast<unsigned long long>(last.lines),
                static_cast<unsigned long long>(last.fields), best);
  }
  return 0;
}
