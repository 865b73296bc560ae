// The parts of its state that both join loops keep alike: a copy of a key that
// outlives its line, the order check of a file, which notes the first line whose key
// sorts before the key of the keyed line before it, and where file 2's group starts.
#ifndef JOIN_LOOP_PARTS_H_
#define JOIN_LOOP_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fields/field_span.h"
#include "join/copy_bytes.h"
#include "join/key_order.h"

// A copy of a key, kept while the line it came from may move or be replaced.
class KeptKey {
 public:
  KeptKey() = default;
  KeptKey(const KeptKey&) = delete;
  KeptKey& operator=(const KeptKey&) = delete;
  ~KeptKey() { std::free(text_); }

  // Copies `key`. Returns false, with the copy before kept, when no memory could be had.
  bool keep(const FieldSpan& key) {
    if (key.size > capacity_) {
      std::size_t wanted = key.size > 2 * capacity_ ? key.size : 2 * capacity_;
      char* grown = static_cast<char*>(std::realloc(text_, wanted));
      if (grown == nullptr) return false;
      text_ = grown;
      capacity_ = wanted;
    }
    copyBytes(text_, key.text, key.size);
    size_ = key.size;
    return true;
  }
  FieldSpan span() const { return {text_, size_}; }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The order check of one file: sees every line once, in the order of the file (a line
// read again after a return to a group is not seen again), and notes the first keyed
// line whose key sorts before the key of the keyed line before it. It stops looking
// there: the output past that point stands as written.
class OrderCheck {
 public:
  explicit OrderCheck(KeyOrder order) : order_(order) {}

  // Sees line `lineNumber` of the file, with its key or none. The check compares the
  // next key with this one where it lies: its bytes must stay as they are until the
  // next call or holdKey().
  void see(std::uint64_t lineNumber, const FieldSpan* key) {
    if (!noted(lineNumber, key)) return;
    lastKey_ = *key;
    haveLastKey_ = true;
  }
  // Copies the last key seen into the check's own memory, for a caller about to move
  // or change the bytes of its line. Returns false when no memory could be had.
  bool holdKey() {
    if (!haveLastKey_ || lastKey_.text == heldKey_.span().text) return true;
    if (!heldKey_.keep(lastKey_)) return false;
    lastKey_ = heldKey_.span();
    return true;
  }
  // see() and holdKey() in one, for a caller whose lines may move with every read.
  bool seeAndHold(std::uint64_t lineNumber, const FieldSpan* key) {
    if (!noted(lineNumber, key)) return true;
    if (!heldKey_.keep(*key)) return false;
    lastKey_ = heldKey_.span();
    haveLastKey_ = true;
    return true;
  }

  // Whether the check still looks at the lines to come: no line was out of order yet.
  bool running() const { return unsortedLine_ == 0; }
  // How the key of the line last seen compares with the key of the keyed line before
  // it in the file (negative, zero or positive), when the check compared the two:
  // `stepKnown` is false for a line seen before, a line without a key, the first keyed
  // line and any line after the first one out of order.
  //
  // The loop takes this comparison for its own where it compares a new line with the
  // line before it, the one just joined: whether file 2's next line goes on with the
  // group, and whether file 1's next line comes after the group. Under either byte
  // order keys that compare equal are the same bytes, so the joined line's key is the
  // key the check kept. Comparing again (and keeping the file-1 key for it) took
  // about a tenth more CPU time in the benchmark's many-to-many join and some 7% more
  // in its one-to-one join.
  bool stepKnown() const { return stepKnown_; }
  int step() const { return step_; }

  // The number of the first line out of order, 0 when none was seen.
  std::uint64_t unsortedLine() const { return unsortedLine_; }

 private:
  // Compares the key of a line seen for the first time with the last key while the
  // check runs, and notes where it is out of order. Returns true when the key becomes
  // the last key.
  [[gnu::always_inline]] bool noted(std::uint64_t lineNumber, const FieldSpan* key) {
    stepKnown_ = false;
    if (lineNumber <= furthestLine_) return false;
    furthestLine_ = lineNumber;
    if (unsortedLine_ != 0 || key == nullptr) return false;
    if (haveLastKey_) {
      step_ = compareKeys(lastKey_.text, lastKey_.size, key->text, key->size, order_);
      stepKnown_ = true;
      if (step_ > 0) {
        unsortedLine_ = lineNumber;
        return false;
      }
    }
    return true;
  }

  KeyOrder order_;
  std::uint64_t furthestLine_ = 0;  // the most lines of the file seen so far
  FieldSpan lastKey_{};             // the key of the last keyed line seen, where it lies
  KeptKey heldKey_;                 // the last key, once held
  bool haveLastKey_ = false;
  std::uint64_t unsortedLine_ = 0;
  int step_ = 0;
  bool stepKnown_ = false;
};

// Where file 2's current group starts, and which of its lines to pass over. While file
// 2 walks, `position` is where its current line starts and `line` the number of lines
// before it; from a group's first join on they stay on the group's first line, until
// file 2 goes on past the group. `skipCount` counts the lines from `position` on that
// were joined and lie ahead again; `returned` is set by each return and makes the first
// join after it restart the count, so that a file-1 line without a key between two
// lines of a group's key cannot make the count outgrow the group and swallow later
// lines.
struct GroupStart {
  std::int64_t position = 0;
  std::uint64_t line = 0;
  long long skipCount = 0;
  bool returned = false;
  // The key of the file-1 line that joined the group, kept while the next file-1 line
  // is read (which may move its bytes) when the order check no longer compares them.
  KeptKey key;
};

#endif  // JOIN_LOOP_PARTS_H_
