// The test seam of the executable swap: what executable_swap.cc offers its
// tests besides executable_swap.h.
#ifndef TPLFORGE_SELFUPDATE_EXECUTABLE_SWAP_TESTING_H_
#define TPLFORGE_SELFUPDATE_EXECUTABLE_SWAP_TESTING_H_

#include <functional>

namespace selfupdate {

// The steps of the swap that change the disk, as the test seam sees them.
enum class SwapStep {
  kCreateNew,     // open ".NAME.new"
  kWriteNew,      // write its bytes
  kSyncNew,       // flush them
  kLinkOld,       // hard-link the target to ".NAME.old"
  kRenameTarget,  // two-rename order: the target to ".NAME.old"
  kRenameNew,     // ".NAME.new" to the target
  kRollback,      // two-rename order: ".NAME.old" back to the target
  kRemoveOld,     // the final removal of ".NAME.old"
};

// What the seam makes of a step: `errnum` other than 0 fails the step as if
// its system call had failed with it; `stop` ends the swap right there with
// the error "stopped before STEP", doing nothing more, as if the process had
// been killed (the lock goes as it would with the process).
struct SwapFault {
  int errnum = 0;
  bool stop = false;
};

// Test seam: when set, called before each step above. Not for concurrent
// swaps; pass nullptr to clear it.
void SetSwapHookForTesting(std::function<SwapFault(SwapStep)> hook);

}  // namespace selfupdate

#endif  // TPLFORGE_SELFUPDATE_EXECUTABLE_SWAP_TESTING_H_
