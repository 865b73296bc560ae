#include "join/settings.h"

#include <cstdlib>
#include <cstring>

int compareUnsigned(const char* first, const char* second) {
  // strcmp compares bytes as unsigned char and treats the end as 0.
  return std::strcmp(first, second);
}

int compareSigned(const char* first, const char* second) {
  for (;; ++first, ++second) {
    int a = static_cast<signed char>(*first);
    int b = static_cast<signed char>(*second);
    if (a != b || a == 0) return a - b;
  }
}

JoinSettings::~JoinSettings() { std::free(outputList); }
