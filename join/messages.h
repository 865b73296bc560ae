// Every text that matchup writes to standard error, in one place.
#ifndef JOIN_MESSAGES_H_
#define JOIN_MESSAGES_H_

// Writes the usage text.
void printUsage();
// "matchup:  out of memory!"
void printOutOfMemory();
// The system error line for `text`: the text, a colon, a blank, the system's
// description of `error` and a line feed, written in one piece.
void printSystemError(const char* text, int error);
// "matchup:  Can't seek file 2: " and the description.
void printCantSeek(int error);
// "matchup:  Can't write standard output: " and the description.
void printCantWrite(int error);

// "matchup:  file N is not sorted on its join field: line L", N being `file` (1 or 2).
void printNotSorted(int file, unsigned long long line);

#endif  // JOIN_MESSAGES_H_
