// The in-place line split over any line placed as the stream hands it out (its bytes,
// the bytes after it, a NUL at the very end of a heap block), any delimiter set, runs
// or not, a limit and each scan: split in the steps the input chooses, and put back
// from a saved state into another split, the fields are those of the plain model of
// makeFields, and what the split says of its spacing and its empty fields holds. Then
// every line of the input is read and split straight from a stream's buffer, and agrees
// with the model too, the rest of a line taken as one run where the input lets it; the
// end of its text is where the model ends it, and with runs, its rest written from its
// bytes (writeSpaced) is what the model writes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fields/fields.h"
#include "fields/line_fields.h"
#include "fuzz/fuzz_support.h"
#include "platform/descriptor.h"
#include "platform/input_stream.h"
#include "tests/models/split_model.h"

namespace {

// The fields of `split`, checked against the first of `model`.
void checkFields(const LineFields& split, const char* text,
                 const std::vector<ModelSpan>& model) {
  FUZZ_CHECK(split.count() <= model.size());
  for (std::uint32_t i = 0; i < split.count(); ++i) {
    FUZZ_CHECK(static_cast<std::size_t>(split[i].text - text) == model[i].offset);
    FUZZ_CHECK(split[i].size == model[i].size);
  }
}

// What the split says of its fields is true: evenly spaced exactly when every two
// neighbours lie one separator byte apart, and an empty field exactly when one is.
void checkSpacing(const LineFields& split, char separator) {
  bool empty = false;
  bool even = true;
  for (std::uint32_t i = 0; i < split.count(); ++i) {
    if (split[i].size == 0) empty = true;
    if (i > 0) {
      const char* gap = split[i - 1].text + split[i - 1].size;
      if (split[i].text != gap + 1 || *gap != separator) even = false;
    }
  }
  FUZZ_CHECK(split.hasEmptyField() == empty);
  FUZZ_CHECK(split.evenlySpaced() == even);
}

// A line split whole that may take a run after `kept` fields: the model's fields, or
// its first ones and then one field from where the next starts to where the last ends,
// where all lie one separator apart and (with `emptyBreaksRun`) none in the run is empty.
void checkWhole(const LineFields& split, const char* text,
                const std::vector<ModelSpan>& model, char separator, std::uint32_t kept,
                bool emptyBreaksRun) {
  if (split.count() == model.size()) {
    checkFields(split, text, model);
    checkSpacing(split, separator);
    return;
  }
  const std::uint32_t n = split.count();
  FUZZ_CHECK(kept != 0 && n > kept && n < model.size());
  std::vector<ModelSpan> before(model.begin(), model.begin() + (n - 1));
  before.push_back({model[n - 1].offset,
                    model.back().offset + model.back().size - model[n - 1].offset});
  checkFields(split, text, before);
  bool empty = false;
  for (std::size_t i = 0; i < model.size(); ++i) {
    if (model[i].size == 0) {
      empty = true;
      FUZZ_CHECK(!emptyBreaksRun || i < n - 1);
    }
    if (i > 0) {
      const std::size_t gap = model[i - 1].offset + model[i - 1].size;
      FUZZ_CHECK(model[i].offset == gap + 1 && text[gap] == separator);
    }
  }
  FUZZ_CHECK(split.evenlySpaced());
  FUZZ_CHECK(split.hasEmptyField() == empty);
}

// The fields of a plain line by definition: a line that ends in a line feed, holds no
// NUL, and whose only delimiters are the set's first byte, cut at each of them; none
// where a field would be empty, unless `emptyAllowed`. None for any other line.
std::vector<std::string> plainFields(const std::string& line,
                                     const std::string& delimiters, bool emptyAllowed) {
  if (line.empty() || line.back() != '\n') return {};
  std::vector<std::string> pieces(1);
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    const char c = line[i];
    if (c == '\0' || (c != delimiters[0] && delimiters.find(c) != std::string::npos))
      return {};
    if (c == delimiters[0]) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  for (const std::string& piece : pieces) {
    if (piece.empty() && !emptyAllowed) return {};
  }
  return pieces;
}

// Takes the next line of `stream` with readPlain() for key field `key` (and a read more
// where it asks for one) and checks what it says against the definition; true when the
// line was taken.
bool checkPlain(LineFields& split, platform::InputStream& stream, const std::string& line,
                const std::string& delimiters, bool emptyAllowed, std::uint32_t key) {
  LineFields::PlainLine plain{};
  LineFields::Look look = split.readPlain(&stream, emptyAllowed, key, &plain);
  if (look == LineFields::Look::NOT_WHOLE) {
    look = split.readPlainAfterMore(&stream, emptyAllowed, key, &plain)
               ? LineFields::Look::TAKEN
               : LineFields::Look::NOT_PLAIN;
  }
  const std::vector<std::string> pieces = plainFields(line, delimiters, emptyAllowed);
  if (look != LineFields::Look::TAKEN) {
    // A plain line that lies whole in a large buffer is taken.
    FUZZ_CHECK(pieces.empty() || line.size() > platform::InputStream::kBufferSize / 2);
    return false;
  }
  FUZZ_CHECK(!pieces.empty());
  FUZZ_CHECK(plain.size + 1 == line.size() &&
             std::memcmp(plain.text, line.data(), plain.size) == 0);
  if (key < pieces.size()) {
    std::size_t offset = 0;
    for (std::uint32_t i = 0; i < key; ++i) offset += pieces[i].size() + 1;
    FUZZ_CHECK(plain.keyOffset == offset && plain.keySize == pieces[key].size());
  } else {
    FUZZ_CHECK(plain.keyOffset == LineFields::kNoKey);
  }
  for (std::uint32_t i = 0; i <= pieces.size(); ++i) {
    FieldSpan field{};
    const bool found = split.plainField(plain, i, &field);
    FUZZ_CHECK(found == (i < pieces.size()));
    if (found) FUZZ_CHECK(std::string(field.text, field.size) == pieces[i]);
  }
  return true;
}

// Reads every line of `content` through LineFields::readFrom, split as far as `steps`
// choose, and checks each against the model; where a step's top bit is set, first
// through readPlain(). With `kept` other than 0 a split whole may take the rest of a
// line as one run.
void checkStream(const std::string& content, const std::string& delimiters,
                 unsigned char flags, std::uint32_t limit, const std::string& steps,
                 std::uint32_t kept, bool emptyBreaksRun, bool onlyAsWanted) {
  int fd = makeMemoryFile(content);
  if (fd < 0) return;
  platform::InputStream stream(fd);
  LineFields split(delimiters.c_str(), flags, limit);
  split.leaveRuns(kept, emptyBreaksRun);
  if (onlyAsWanted) split.splitOnlyAsWanted();
  const char separator = delimiters.empty() ? '\0' : delimiters[0];
  std::size_t at = 0;
  for (std::size_t n = 0; at < content.size(); ++n) {
    const std::size_t newline = content.find('\n', at);
    const std::size_t end = newline == std::string::npos ? content.size() : newline + 1;
    const std::string line = content.substr(at, end - at);
    const std::uint8_t step =
        steps.empty() ? 0xff : static_cast<std::uint8_t>(steps[n % steps.size()]);
    const std::uint32_t wanted = steps.empty() ? UINT32_MAX : step % 5;
    // With the step's top bit a look, for the first field as the key or (with the next
    // bit) a later one.
    const std::uint32_t key = (step & 0x40) != 0 ? (step >> 3) & 7 : 0;
    if ((step & 0x80) != 0 &&
        checkPlain(split, stream, line, delimiters, (flags & FIELD_RUNS) == 0, key)) {
      at = end;
      continue;
    }
    FUZZ_CHECK(split.readFrom(&stream, wanted) == LineFields::Read::LINE);
    // The line lies whole right before the bytes not yet read.
    const char* text = stream.pending().text - line.size();
    FUZZ_CHECK(std::memcmp(text, line.data(), line.size()) == 0);
    FUZZ_CHECK(split.hadNewline() == (line.back() == '\n'));
    const std::vector<ModelSpan> model = modelSpans(line, delimiters, flags, limit);
    if (wanted == UINT32_MAX) {
      checkWhole(split, text, model, separator, kept, emptyBreaksRun);
    } else {
      FUZZ_CHECK(split.count() >= std::min<std::size_t>(wanted, model.size()));
      checkFields(split, text, model);
      checkSpacing(split, separator);
    }
    const std::size_t textSize = std::min({line.find('\n'), line.find('\0'), line.size()});
    FUZZ_CHECK(split.textEnd() == text + textSize);
    if ((flags & FIELD_RUNS) != 0 && limit == 0) {
      const std::uint32_t n = split.count();
      const std::size_t from =
          n == 0 ? 0 : static_cast<std::size_t>(split[n - 1].text + split[n - 1].size - text);
      const std::string bytes = line.substr(from, textSize - from);
      std::string out(bytes.size() + 1 + 15, '\0');
      for (bool lead : {true, false}) {
        char* stop = split.writeSpaced({text + from, bytes.size()}, lead, out.data());
        FUZZ_CHECK(std::string(out.data(), stop) == modelSpaced(bytes, delimiters, lead));
      }
    }
    if ((step & 0x20) != 0) split.takeRestAsRun();
    FUZZ_CHECK(split.splitWhole());
    checkWhole(split, text, model, separator, kept, emptyBreaksRun);
    at = end;
  }
  FUZZ_CHECK(split.readFrom(&stream, 1) == LineFields::Read::END);
  FUZZ_CHECK(!stream.failed());
  platform::closeDescriptor(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const std::uint8_t control = input.takeByte();
  const unsigned char flags = control & 1 ? FIELD_RUNS : 0;
  const fields_internal::ScanKind kinds[] = {fields_internal::ScanKind::SCALAR,
                                             fields_internal::ScanKind::SSE2,
                                             fields_internal::ScanKind::AVX2};
  fields_internal::useScanKind(kinds[(control >> 1) % 3]);
  const std::uint32_t limits[] = {0, 0, 1, 2, 3, 5};
  const std::uint32_t limit = input.pick(limits);
  std::string delimiters = input.takeString(10);
  delimiters =
      delimiters.substr(0, delimiters.find('\0'));  // the set ends at its first NUL
  const std::string steps = input.takeString(8);
  const std::string rest = input.takeRest();
  // The line runs to its line feed; what follows stands for the next lines in the buffer.
  const std::size_t newline = rest.find('\n');
  const std::size_t lineSize = newline == std::string::npos ? rest.size() : newline + 1;
  if (lineSize == 0) return 0;  // the stream hands out no empty line

  char* block = static_cast<char*>(std::malloc(rest.size() + 1));
  std::memcpy(block, rest.data(), rest.size());
  block[rest.size()] = '\0';
  const platform::LineView view{block, lineSize, block + rest.size() + 1};

  const std::vector<ModelSpan> model =
      modelSpans(rest.substr(0, lineSize), delimiters, flags, limit);

  const char separator = delimiters.empty() ? '\0' : delimiters[0];
  LineFields split(delimiters.c_str(), flags, limit);
  LineFields other(delimiters.c_str(), flags, limit);
  split.start(view);
  FUZZ_CHECK(split.hadNewline() == (block[lineSize - 1] == '\n'));
  std::vector<FieldSpan> saved;
  LineFields::State state{};
  bool haveState = false;
  std::uint32_t wanted = 0;
  for (char step : steps) {
    wanted += static_cast<std::uint8_t>(step) % 4;
    FUZZ_CHECK(split.splitTo(wanted));
    FUZZ_CHECK(split.count() == std::min<std::size_t>(wanted, model.size()));
    checkFields(split, block, model);
    checkSpacing(split, separator);
    if (!haveState && (step & 0x80) != 0) {
      saved.clear();
      for (std::uint32_t i = 0; i < split.count(); ++i) saved.push_back(split[i]);
      state = split.state();
      haveState = true;
    }
  }
  FUZZ_CHECK(split.splitWhole());
  FUZZ_CHECK(split.count() == model.size());
  checkFields(split, block, model);
  checkSpacing(split, separator);
  if (haveState) {
    // Put back into a split that held the whole line before, and finished there.
    other.start(view);
    FUZZ_CHECK(other.splitWhole());
    FUZZ_CHECK(
        other.restore(saved.data(), static_cast<std::uint32_t>(saved.size()), state));
    FUZZ_CHECK(other.count() == saved.size());
    FUZZ_CHECK(other.splitWhole());
    FUZZ_CHECK(other.count() == model.size());
    checkFields(other, block, model);
    FUZZ_CHECK(other.evenlySpaced() == split.evenlySpaced());
    FUZZ_CHECK(other.hasEmptyField() == split.hasEmptyField());
  }
  std::free(block);
  checkStream(rest, delimiters, flags, limit, steps, (control >> 3) & 3,
              (control & 0x20) != 0, (control & 0x40) != 0);
  return 0;
}
