// The matchup program: reads its command line, opens the two files and joins them.
#ifndef JOIN_MATCHUP_H_
#define JOIN_MATCHUP_H_

// The descriptors a run uses as its standard streams; by default the process's own.
struct MatchupStreams {
  int input = 0;   // read as file 1 when that is named "-"
  int output = 1;  // the joined lines
  int error = 2;   // the messages
};

// Runs matchup with the given arguments on `streams` and returns the exit status: 0
// after a complete run, 1 after any failure (with a message). The output is written out
// before it returns. The files it opens by name are closed again; the descriptors of
// `streams` stay open and the caller's.
int runMatchup(int argc, char* const* argv, const MatchupStreams& streams);

#endif  // JOIN_MATCHUP_H_
