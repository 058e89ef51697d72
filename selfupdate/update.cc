#include "selfupdate/update.h"

namespace selfupdate {

base::StatusOr<Release> UpdateSelf(const semver::Version&, std::string_view) {
  return base::Status::Error("self-update is not available in this build");
}

}  // namespace selfupdate
