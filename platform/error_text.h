// The words in which the system describes an error number, for the programs' messages.
#ifndef PLATFORM_ERROR_TEXT_H_
#define PLATFORM_ERROR_TEXT_H_

namespace platform {

// The system's description of the error number `error`, such as "No such file or
// directory". The text is valid until the next call.
const char* describeError(int error);

}  // namespace platform

#endif  // PLATFORM_ERROR_TEXT_H_
