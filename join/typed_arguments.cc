#include "join/typed_arguments.h"

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "join/messages.h"
#include "platform/process_arguments.h"

bool takeTypedArguments(int* argc, char*** argv, int errorFd) {
  // The settings point into the arguments for the whole run.
  static std::vector<std::string> words;
  static std::vector<char*> pointers;
  std::string failedWord;
  int error = platform::readProcessArguments(*argc > 0 ? (*argv)[0] : "matchup", &words,
                                             &failedWord);
  if (error == 0) {
    try {
      for (std::string& word : words) pointers.push_back(word.data());
      pointers.push_back(nullptr);
    } catch (const std::bad_alloc&) {
      error = ENOMEM;
    }
  }
  if (error == ENOMEM) {
    printOutOfMemory(errorFd);
    return false;
  }
  if (error != 0) {
    printSystemError(errorFd, failedWord.c_str(), error);
    return false;
  }
  // At most kCommandTextLimit words, as each costs at least a byte of it.
  *argc = static_cast<int>(words.size());
  *argv = pointers.data();
  return true;
}
