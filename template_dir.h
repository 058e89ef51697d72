// The user's template directory: ".github" under $TPLFORGE_HOME or home.
#ifndef TPLFORGE_TEMPLATE_DIR_H_
#define TPLFORGE_TEMPLATE_DIR_H_

#include <string>

namespace tplforge {

// The base directory: $TPLFORGE_HOME when non-empty, the home directory
// otherwise. A failed home-directory lookup is a fatal stop.
std::string baseDir();

// The template directory, made with its parents when missing. A failed
// creation is a fatal stop.
std::string TemplateDir();

}  // namespace tplforge

#endif  // TPLFORGE_TEMPLATE_DIR_H_
