// Runs one update of a target file from an asset address, for timing the
// download, unpacking and swap: update_to ASSET_URL TARGET [sha256:HEX]
#include <cstdio>

#include "selfupdate/update.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: update_to ASSET_URL TARGET [DIGEST]\n");
    return 2;
  }
  base::Status s = selfupdate::UpdateTo(argv[1], argv[2], argc > 3 ? argv[3] : "");
  if (!s.ok()) {
    std::fprintf(stderr, "%s\n", s.message().c_str());
    return 1;
  }
  return 0;
}
