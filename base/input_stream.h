// A byte stream read forward once: the body of a download, a decompressor,
// the data of one archive entry.
#ifndef TPLFORGE_BASE_INPUT_STREAM_H_
#define TPLFORGE_BASE_INPUT_STREAM_H_

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "base/status.h"

namespace base {

class InputStream {
 public:
  virtual ~InputStream() = default;

  // Reads up to `n` bytes into `buf` and returns how many were read; 0 means
  // the end of the stream (only when n > 0). A failure carries the stream's
  // own message ("unexpected EOF", "gzip: invalid checksum", ...). After a
  // failure or the end, further reads repeat that outcome.
  virtual StatusOr<size_t> Read(char* buf, size_t n) = 0;
};

// Reads `in` to its end and returns the bytes, or the first read failure.
// With `max`, it stops once it holds more than `max` bytes: a result longer
// than `max` (max + 1 bytes) means that the stream holds more than `max`.
StatusOr<std::string> ReadAll(InputStream& in,
                              size_t max = std::numeric_limits<size_t>::max());

// Reads `in` to its end and drops the bytes; returns the first read
// failure. Memory stays fixed however long the stream.
Status SkipToEnd(InputStream& in);

// Serves the bytes of a string; the string must outlive the stream.
class StringInputStream : public InputStream {
 public:
  explicit StringInputStream(std::string_view data) : data_(data) {}
  StatusOr<size_t> Read(char* buf, size_t n) override;

 private:
  std::string_view data_;
};

}  // namespace base

#endif  // TPLFORGE_BASE_INPUT_STREAM_H_
