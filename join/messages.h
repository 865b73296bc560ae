// Every text that matchup writes to standard error, in one place. Each is written in
// one piece to `errorFd`, the descriptor of the run's standard error.
#ifndef JOIN_MESSAGES_H_
#define JOIN_MESSAGES_H_

// Writes the usage text.
void printUsage(int errorFd);
// "matchup:  out of memory!"
void printOutOfMemory(int errorFd);
// The system error line for `text`: the text, a colon, a blank, the system's
// description of `error` and a line feed.
void printSystemError(int errorFd, const char* text, int error);
// "matchup:  Can't seek file 2: " and the description.
void printCantSeek(int errorFd, int error);
// "matchup:  Can't write standard output: " and the description.
void printCantWrite(int errorFd, int error);

// "matchup:  file N is not sorted on its join field: line L", N being `file` (1 or 2).
void printNotSorted(int errorFd, int file, unsigned long long line);

#endif  // JOIN_MESSAGES_H_
