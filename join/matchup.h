// The matchup program: reads its command line, opens the two files and joins them.
#ifndef JOIN_MATCHUP_H_
#define JOIN_MATCHUP_H_

// Runs matchup with the given arguments on the process's standard streams and returns
// the exit status: 0 after a complete run, 1 after any failure (with a message).
int runMatchup(int argc, char* const* argv);

#endif  // JOIN_MATCHUP_H_
