// Whether a stream passes bytes unchanged or follows the rules of text files.
#ifndef PLATFORM_STREAM_MODE_H_
#define PLATFORM_STREAM_MODE_H_

namespace platform {

enum class StreamMode {
  // Every byte passes unchanged in both directions.
  BINARY,
  // Input drops every carriage return and ends before the first byte 26; a position
  // still counts the bytes of the file, dropped ones included. Output writes each line
  // feed as a carriage return and a line feed.
  TEXT,
};

// The byte that ends the input of a text-mode stream, and of the filters in every mode.
inline constexpr char kEndMarker = 26;

// The mode in which this system's text files are read and written: TEXT on Windows,
// where lines end in CR LF, BINARY where text files are plain bytes.
#ifdef _WIN32
inline constexpr StreamMode kTextFileMode = StreamMode::TEXT;
#else
inline constexpr StreamMode kTextFileMode = StreamMode::BINARY;
#endif

}  // namespace platform

#endif  // PLATFORM_STREAM_MODE_H_
