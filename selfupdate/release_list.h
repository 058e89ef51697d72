// Reading the body of a successful release-list answer.
#ifndef TPLFORGE_SELFUPDATE_RELEASE_LIST_H_
#define TPLFORGE_SELFUPDATE_RELEASE_LIST_H_

#include <cstddef>
#include <vector>

#include "base/input_stream.h"
#include "base/status.h"
#include "selfupdate/release_record.h"

namespace selfupdate {

// Most bytes of a release list that are read before giving up.
inline constexpr size_t kMaxReleaseListBytes = size_t{32} << 20;

// Reads one JSON value from `body`, an array of release objects, and
// returns its records in order. Reading stops at the end of that first
// value: what follows is never read. An empty body (or white space only)
// and the value null give an empty list.
//
// The keys of ReleaseRecord and AssetRecord are read strictly: a value of
// another JSON type fails ("json: cannot unmarshal number into release
// field tag_name of type string"); other keys are skipped unchecked.
// Malformed JSON fails with the JSON parser's text; a read failure of
// `body` with its own text; more than kMaxReleaseListBytes bytes with
// "release list exceeds 33554432 bytes".
base::StatusOr<std::vector<ReleaseRecord>> ReadReleaseList(
    base::InputStream& body);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_RELEASE_LIST_H_
