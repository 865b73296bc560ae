// matchup's arguments where the system gives the program its command line as typed
// (Windows): built by the platform's rules before the argument scan sees them.
#ifndef JOIN_TYPED_ARGUMENTS_H_
#define JOIN_TYPED_ARGUMENTS_H_

// Replaces `*argc` and `*argv` with the arguments built from the process's command
// line; argument 0 stays as it was. The new list lives until the program ends. On a
// failure it writes the message to `errorFd` and returns false: the system error line
// for the word at which the building stopped (a response file that could not be read,
// a list too long), or the out-of-memory message.
bool takeTypedArguments(int* argc, char*** argv, int errorFd);

#endif  // JOIN_TYPED_ARGUMENTS_H_
