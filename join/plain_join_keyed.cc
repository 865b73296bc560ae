// The plain join of files keyed past their first fields (either of them).
#include "join/plain_joiner.h"

JoinResult plain_join_internal::joinKeyedFurther(const JoinSettings& settings,
                                                 platform::InputStream* file1,
                                                 platform::InputStream* file2,
                                                 platform::OutputStream* out) {
  return PlainJoiner<false>(settings, file1, file2, out).run();
}
