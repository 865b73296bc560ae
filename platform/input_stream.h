// A buffered reader over a file descriptor: whole lines copied out with one memchr and
// one memcpy, or handed out in place, 64-bit positions, and returns to a position inside
// the buffer without a system call (a join re-reads groups of lines that usually still
// sit in the buffer).
// In binary mode bytes are passed as read: a carriage return or a byte 26 is an ordinary
// byte. Text mode drops carriage returns and ends at a byte 26 on its own, over a
// descriptor that delivers the file's bytes, so that positions stay exact.
#ifndef PLATFORM_INPUT_STREAM_H_
#define PLATFORM_INPUT_STREAM_H_

#include <cstddef>
#include <cstdint>

#include "platform/stream_mode.h"

namespace platform {

// Opens `path` for reading, bytes unchanged, and returns its descriptor, or -1 with
// errno set. A directory is refused with EISDIR, as it cannot be read as a text file.
int openForReading(const char* path);

// A line handed out in place by InputStream::nextLine().
struct LineView {
  const char* text;  // the line's first byte
  std::size_t size;  // its bytes, the line feed included when it has one
  // The bytes from `text` up to here may be read (a NUL byte follows the line within
  // them), so that a scan may load many bytes at a time past the line's end.
  const char* loadEnd;
};

class InputStream {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 17;

  // Reads from `fd`, which stays open and the caller's, in `mode`. The buffer is
  // allocated at the first read; a failed allocation is a read failure with ENOMEM.
  // Where the C runtime translates line ends (Windows), `fd` is switched to binary
  // mode, as the stream does what its mode asks by itself.
  explicit InputStream(int fd, StreamMode mode = StreamMode::BINARY);
  ~InputStream();
  InputStream(const InputStream&) = delete;
  InputStream& operator=(const InputStream&) = delete;

  // Copies the next bytes of the current line to `destination`: at most capacity - 1
  // of them, stopping after a line feed, which is copied too; a NUL follows them.
  // Returns the number of bytes copied, 0 at the end of input or after a read failure.
  // A NUL byte in the input is copied like any other byte. In text mode carriage
  // returns are not copied and do not count against `capacity`, and a byte 26 is the
  // end of input: the position stays at it until seek() moves elsewhere.
  std::size_t readLine(char* destination, std::size_t capacity);

  // Hands out the next line in place, of any length: its bytes stay valid and
  // unchanged until the next call of nextLine() or readLine() (a seek() alone keeps
  // them). Returns false at the end of input and after a failure (see failed(); a
  // line that cannot be held is a failure with ENOMEM). In text mode the line is the
  // one readLine() would deliver, held in a buffer of the stream's own.
  bool nextLine(LineView* line);

  // Sets the buffer's first size in bytes (at least 1; it still doubles for a line
  // longer than it). Call before the first read; tests take small sizes, so that lines
  // cross the buffer's edges often.
  void setBufferSize(std::size_t size) {
    if (buffer_ == nullptr && size != 0) bufferSize_ = size;
  }

  // For a caller in binary mode that finds line ends itself: the bytes read but not
  // yet delivered, in place, with a NUL after them (size 0 before the first read).
  LineView pending() const {
    if (buffer_ == nullptr) return {nullptr, 0, nullptr};
    return {buffer_ + next_, length_ - next_, buffer_ + length_ + 1};
  }
  // Delivers the first `size` bytes of pending().
  void consume(std::size_t size) { next_ += size; }
  // Moves the pending bytes to the buffer's start and reads more behind them, growing
  // the buffer when they fill it. False at the end of input and on failure: pending()
  // then holds what is left (the last line, without a line feed, or what a read
  // failure left of a line), or nothing when the buffer could not grow (ENOMEM).
  bool readMore();
  bool deliversInPlace() const { return !text_; }

  // Takes the position of the next byte to be read, counted in bytes of the file (in
  // text mode too). Returns false, with errno set and the position -1, when the
  // descriptor cannot be positioned (a pipe, a terminal).
  bool tell(std::int64_t* position) const {
    *position = seekable_ ? bufferStart_ + static_cast<std::int64_t>(next_) : -1;
    return seekable_ || cantPosition();
  }

  // Returns to a position taken with tell() and clears the end of input, so that the
  // next read delivers exactly the bytes that followed it. Returns false with errno set
  // on failure. A position inside the buffer costs no system call.
  bool seek(std::int64_t position);

  // Counts the times the buffer's bytes changed: lines handed out by nextLine() stay in
  // place, unchanged, for as long as this count stays the same, in text mode only until
  // the next line (see deliversInPlace). Seeks inside the buffer do not count.
  std::uint64_t bufferChanges() const { return bufferChanges_; }

  // True once a read has failed; error() is then its errno. A failure is permanent.
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  bool fill();
  bool cantPosition() const;
  bool growBuffer();
  bool nextTextLine(LineView* line);
  std::size_t readTextLine(char* destination, std::size_t room);

  int fd_;
  bool text_;
  // Holds `capacity_` bytes of the file and one more for a NUL behind the last.
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t bufferSize_ = kBufferSize;  // the capacity allocated at the first read
  std::size_t length_ = 0;                // bytes in the buffer
  std::size_t next_ = 0;                  // index of the next byte to deliver
  std::int64_t bufferStart_ = 0;          // file position of buffer_[0]
  bool seekable_ = false;
  int seekError_ = 0;  // why the descriptor cannot be positioned
  bool atEnd_ = false;
  std::uint64_t bufferChanges_ = 0;
  int error_ = 0;
  // Text mode's lines for nextLine(), with their NUL.
  char* textLine_ = nullptr;
  std::size_t textLineCapacity_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_INPUT_STREAM_H_
