// This file's external interface is just Inflater.
#include "archive/inflater.h"

#include <algorithm>
#include <climits>
#include <string>

namespace archive {

Inflater::Inflater() {
  // Negative window bits: raw deflate, no zlib or gzip wrapper; the readers
  // parse their own wrappers.
  ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
}

Inflater::~Inflater() {
  if (ready_) inflateEnd(&z_);
}

void Inflater::Reset() {
  if (ready_) inflateReset(&z_);
  done_ = false;
  consumed_ = 0;
}

base::StatusOr<Inflater::Result> Inflater::Inflate(std::string_view* in,
                                                   char* out, size_t n) {
  if (!ready_) return base::Status::Error("flate: out of memory");
  Result r;
  if (done_ || n == 0) {
    r.done = done_;
    return r;
  }
  // zlib counts in uInt; larger requests are served in part.
  size_t in_len = std::min<size_t>(in->size(), UINT_MAX);
  size_t out_len = std::min<size_t>(n, UINT_MAX);
  z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in->data()));
  z_.avail_in = static_cast<uInt>(in_len);
  z_.next_out = reinterpret_cast<Bytef*>(out);
  z_.avail_out = static_cast<uInt>(out_len);
  int rc = inflate(&z_, Z_NO_FLUSH);
  size_t used = in_len - z_.avail_in;
  in->remove_prefix(used);
  consumed_ += used;
  r.produced = out_len - z_.avail_out;
  switch (rc) {
    case Z_STREAM_END:
      done_ = true;
      r.done = true;
      return r;
    case Z_OK:
    case Z_BUF_ERROR:  // no progress possible: more input is needed
      return r;
    case Z_MEM_ERROR:
      return base::Status::Error("flate: out of memory");
    default:  // Z_DATA_ERROR, Z_NEED_DICT (a preset dictionary is damage here)
      return base::Status::Error("flate: corrupt input before offset " +
                                 std::to_string(consumed_));
  }
}

}  // namespace archive
