// Checks of what the join loop takes for granted, in debug and sanitizer builds: a
// check that fails says where and ends the program at once, before a wrong line is
// written. Release builds compile the checks out.
#ifndef JOIN_JOIN_CHECK_H_
#define JOIN_JOIN_CHECK_H_

#if !defined(NDEBUG) || defined(MATCHUP_SANITIZED)
#include <cstdio>
#include <cstdlib>

#define JOIN_CHECK(condition)                                                      \
  ((condition) ? static_cast<void>(0)                                              \
               : (std::fprintf(stderr, "%s:%d: join check failed: %s\n", __FILE__, \
                               __LINE__, #condition),                              \
                  std::abort()))
#else
#define JOIN_CHECK(condition) static_cast<void>(0)
#endif

#endif  // JOIN_JOIN_CHECK_H_
