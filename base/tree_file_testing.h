// The test seam of ReplaceFileInTree: what tree_file.cc offers its tests
// besides tree_file.h.
#ifndef TPLFORGE_BASE_TREE_FILE_TESTING_H_
#define TPLFORGE_BASE_TREE_FILE_TESTING_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"

namespace base {

// The moments between the steps of a replace, in their order.
enum class ReplaceStep {
  kCreated,  // the hidden file beside the destination exists, empty
  kWritten,  // it holds the whole new text
  kSynced,   // it is on the disk, with the old file's permissions (only
             // when an existing file is replaced)
  kClosed,   // it is closed; the rename comes next
};

// A test's view of a replace: called at each step, returns 0 to go on or
// an errno that fails the step as if the system had reported it. A hook
// that ends the process shows what a crash at that moment leaves.
using ReplaceHook = std::function<int(ReplaceStep)>;

// ReplaceFileInTree with `hook` called at each step.
Status ReplaceFileInTreeWithHook(const std::string& root,
                                 const std::string& path,
                                 std::string_view data,
                                 const ReplaceHook& hook);

}  // namespace base

#endif  // TPLFORGE_BASE_TREE_FILE_TESTING_H_
