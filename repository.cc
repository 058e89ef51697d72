#include "repository.h"

#include "fatal.h"

namespace tplforge {

Repository NewRepositoryFromURL(std::string_view s) {
  FatalStop("Invalid URL for GitHub: " + std::string(s));
}

}  // namespace tplforge
