#include "join/command_line.h"

#include "join/field_number.h"
#include "join/output_list.h"

namespace {

// The third byte of -a and -j: which files the option applies to, or -1 when it is
// neither 1, 2 nor the end of the argument.
int filesSelected(const char* option) {
  // clang-format off
  switch (option[2]) {
    case '\0': return 3;
    case '1': return 1;
    case '2': return 2;
    default: return -1;
  }
  // clang-format on
}

}  // namespace

ScanResult scanArguments(int argc, char* const* argv, JoinSettings* settings) {
  const int total = argc - 1;
  char* const* args = argv + 1;
  if (total < 2) return ScanResult::USAGE_ERROR;
  int at = 0;
  while (total - at > 2) {
    const char* option = args[at];
    if (option[0] != '-') return ScanResult::USAGE_ERROR;
    // An option is known by its second byte; anything after what it uses is ignored.
    switch (option[1]) {
      case 'a': {
        int files = filesSelected(option);
        if (files < 0) return ScanResult::USAGE_ERROR;
        if (files & 1) settings->printUnpaired[0] = true;
        if (files & 2) settings->printUnpaired[1] = true;
        ++at;
        break;
      }
      case 'e':
        // -e takes the next word even when it begins with '-'.
        settings->emptyFiller = args[at + 1];
        at += 2;
        break;
      case 'j': {
        int files = filesSelected(option);
        if (files < 0) return ScanResult::USAGE_ERROR;
        std::int32_t index = readFieldIndex(args[at + 1]);
        if (files & 1) settings->joinField[0] = index;
        if (files & 2) settings->joinField[1] = index;
        at += 2;
        break;
      }
      case 'o': {
        int taken = readOutputList(args + at + 1, total - at - 1, settings);
        if (taken < 0) return ScanResult::OUT_OF_MEMORY;
        at += 1 + taken;
        break;
      }
      case 's':
        settings->keyOrder = KeyOrder::SIGNED;
        ++at;
        break;
      case 't':
        settings->delimiterSet = option + 2;
        settings->fieldFlags &= static_cast<unsigned char>(~FIELD_RUNS);
        ++at;
        break;
      case 'u':
        settings->keyOrder = KeyOrder::UNSIGNED;
        ++at;
        break;
      default:
        return ScanResult::USAGE_ERROR;
    }
  }
  // An option that took a value may have eaten one of the two file names.
  if (total - at < 2) return ScanResult::USAGE_ERROR;
  settings->fileName[0] = args[at];
  settings->fileName[1] = args[at + 1];
  return ScanResult::OK;
}
