// A raw deflate (RFC 1951) decoder over zlib, fed by the caller in pieces.
#ifndef TPLFORGE_ARCHIVE_INFLATER_H_
#define TPLFORGE_ARCHIVE_INFLATER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <zlib.h>

#include "base/status.h"

namespace archive {

// Decodes one raw deflate stream at a time. The state (zlib's 32 KiB window
// and its tables) is fixed in size: nothing the input declares drives an
// allocation.
class Inflater {
 public:
  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Forgets the current stream and starts a new one; offsets in messages
  // count from here.
  void Reset();

  struct Result {
    size_t produced = 0;  // bytes written to the output
    bool done = false;    // the stream's final block has ended
  };

  // Decodes from the front of `*in` into out[0, n), removing the bytes it
  // consumes from `*in`. Returns with produced == 0 and done == false only
  // when `*in` is empty or n == 0: the caller then supplies more input, and
  // reports "unexpected EOF" when there is none. Once done, further calls
  // produce nothing and consume nothing.
  //
  // Damaged data fails with "flate: corrupt input before offset N", N the
  // number of compressed bytes consumed since Reset when the damage was seen.
  // After a failure the decoder must be Reset before further use.
  base::StatusOr<Result> Inflate(std::string_view* in, char* out, size_t n);

 private:
  z_stream z_{};
  bool ready_ = false;  // inflateInit2 succeeded
  bool done_ = false;
  uint64_t consumed_ = 0;  // compressed bytes since Reset, for the message
};

}  // namespace archive

#endif  // TPLFORGE_ARCHIVE_INFLATER_H_
