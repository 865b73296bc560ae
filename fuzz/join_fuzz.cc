// The merge join on two small files made from the input, with options and a field scan
// the input chooses, against the plain in-memory model of the tests and against the
// general loop, which the plain join stands in for. The lines that have their join
// field are sorted on it, as the join requires (now and then not, for the two loops
// alone); the others stay where they fell.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fields/field_scan.h"
#include "fuzz/fuzz_support.h"
#include "join/merge_join.h"
#include "join/output_list.h"
#include "tests/models/options_settings.h"
#include "tests/models/random_join.h"
#include "tests/models/reference_join.h"

namespace {

// Sorts the lines that have their join field among themselves, under the option's
// comparison (unless `unsorted`), and gives each line its line feed (but the last,
// when asked).
std::vector<std::string> sortedFile(std::vector<std::string> bodies,
                                    const JoinOptions& options, int file,
                                    bool lastWithoutLineFeed, bool unsorted) {
  const int index = options.joinField[file];
  std::vector<std::size_t> keyedAt;
  std::vector<std::vector<std::string>> keys;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    std::vector<std::string> fields = referenceSplit(bodies[i], options);
    if (index >= 0 && index < static_cast<int>(fields.size())) keyedAt.push_back(i);
  }
  std::vector<std::string> keyed;
  for (std::size_t at : keyedAt) keyed.push_back(bodies[at]);
  if (!unsorted) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const std::string& a, const std::string& b) {
                       return referenceCompare(referenceSplit(a, options)[index],
                                               referenceSplit(b, options)[index],
                                               options.signedCompare) < 0;
                     });
  }
  for (std::size_t i = 0; i < keyedAt.size(); ++i) bodies[keyedAt[i]] = keyed[i];
  std::vector<std::string> lines;
  for (const std::string& body : bodies) lines.push_back(body + "\n");
  // An empty last line without its line feed would be no line at all.
  if (lastWithoutLineFeed && !lines.empty() && lines.back().size() > 1)
    lines.back().pop_back();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  JoinOptions options;
  const std::uint8_t switches = input.takeByte();
  options.unpaired[0] = switches & 1;
  options.unpaired[1] = switches & 2;
  options.signedCompare = switches & 4;
  const bool lastWithoutLineFeed[2] = {(switches & 8) != 0, (switches & 16) != 0};
  // Each of the field scans, the vector ones where the processor has them.
  const fields_internal::ScanKind kinds[] = {fields_internal::ScanKind::SCALAR,
                                             fields_internal::ScanKind::SSE2,
                                             fields_internal::ScanKind::AVX2};
  fields_internal::useScanKind(kinds[(switches >> 5) % 3]);
  const char* const fillers[] = {"", "NA", "-"};
  options.filler = input.pick(fillers);
  const int joinFields[] = {0, 0, 0, 1, 2, -1};
  options.joinField[0] = input.pick(joinFields);
  options.joinField[1] = input.pick(joinFields);
  // Blank and tab with runs, or a -t set without them (empty: the line is one field), of
  // one byte or several.
  const char* const delimiterSets[] = {" \t", " \t", ",", ",;", " ", "", ",;:|!"};
  options.delimiters = input.pick(delimiterSets);
  options.runs = options.delimiters == " \t";
  const std::uint8_t list = input.takeByte();
  if (list & 1) {
    options.hasList = true;
    for (int entries = (list >> 1) % 5; entries > 0; --entries) {
      const std::uint8_t entry = input.takeByte();
      options.list.emplace_back(1 + (entry & 1), static_cast<int>((entry >> 1) % 5) - 1);
    }
  }
  const std::uint8_t split = input.takeByte();
  // The streams' usual buffers, or buffers of a few bytes up to a page at first, so
  // that lines cross the buffers' edges.
  const std::uint8_t buffering = input.takeByte();
  // Now and then the files as they come, unsorted: then the two join loops are held
  // against each other alone.
  const bool unsorted = (input.takeByte() & 7) == 0;

  // The rest is lines; the first ones go to file 1, the others to file 2.
  const std::string text = input.takeRest();
  std::vector<std::string> bodies;
  for (std::size_t start = 0; start < text.size() && bodies.size() < 80;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    bodies.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  const std::size_t firstOfFile2 = split % (bodies.size() + 1);
  const std::vector<std::string> file1 =
      sortedFile({bodies.begin(), bodies.begin() + firstOfFile2}, options, 0,
                 lastWithoutLineFeed[0], unsorted);
  const std::vector<std::string> file2 =
      sortedFile({bodies.begin() + firstOfFile2, bodies.end()}, options, 1,
                 lastWithoutLineFeed[1], unsorted);

  JoinSettings settings;
  settingsFromOptions(options, &settings);

  // mergeJoin(), which takes the plain join where it fits, and the general loop.
  std::string outputs[2];
  JoinResult results[2];
  for (int loop = 0; loop < 2; ++loop) {
    int fd1 = makeMemoryFile(joinLines(file1));
    int fd2 = makeMemoryFile(joinLines(file2));
    int out = makeMemoryFile("");
    FUZZ_CHECK(fd1 >= 0 && fd2 >= 0 && out >= 0);
    {
      platform::InputStream stream1(fd1), stream2(fd2);
      if (buffering % 3 != 0) {
        const std::size_t size = buffering % 3 == 1 ? 1 + buffering / 3 : 4096;
        stream1.setBufferSize(size);
        stream2.setBufferSize(size);
      }
      platform::OutputStream stream(out);
      results[loop] = loop == 0 ? mergeJoin(settings, &stream1, &stream2, &stream)
                                : merge_join_internal::splitJoin(settings, &stream1,
                                                                 &stream2, &stream);
      FUZZ_CHECK(results[loop].outcome == JoinOutcome::COMPLETE);
      FUZZ_CHECK(stream.flush());
    }
    outputs[loop] = readMemoryFile(out);
    ::close(fd1);
    ::close(fd2);
    ::close(out);
  }
  FUZZ_CHECK(outputs[0] == outputs[1]);
  FUZZ_CHECK(results[0].unsortedLine[0] == results[1].unsortedLine[0] &&
             results[0].unsortedLine[1] == results[1].unsortedLine[1]);
  if (!unsorted) FUZZ_CHECK(outputs[0] == referenceJoin(file1, file2, options));
  return 0;
}
