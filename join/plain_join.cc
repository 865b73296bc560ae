/*
 * Chooses between two joiners by where the keys lie, once both files are known to have one.
 */
#include "join/plain_join.h"

#include "join/plain_joiner.h"

bool plainJoinFits(const JoinSettings& settings) {
  // The joiner casts these to unsigned, so a negative index would become a huge one.
  return settings.joinField[0] >= 0 && settings.joinField[1] >= 0;
}

JoinResult plainJoin(const JoinSettings& settings, platform::InputStream* file1,
                     platform::InputStream* file2, platform::OutputStream* out) {
  // Fields 0 and 1 fail this: PlainJoiner<true> reads field 0 as the key of both files.
  if (settings.joinField[0] == 0 && settings.joinField[1] == 0) {
    return plain_join_internal::PlainJoiner<true>(settings, file1, file2, out).run();
  }
  return plain_join_internal::joinKeyedFurther(settings, file1, file2, out);
}
