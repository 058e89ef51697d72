// A thread with a large stack, for the parser and the executor.
#include "gotemplate/deep_stack.h"

#include <pthread.h>

#include <exception>
#include <string>

#include "base/sys_error.h"

namespace gotemplate {
namespace {

// What one level of nesting may take: at least twice the most that the
// parser or the executor was measured to take (under 1 KiB optimized,
// 3.5 KiB unoptimized under AddressSanitizer, which pads every frame).
#if defined(__SANITIZE_ADDRESS__)
#define TPLFORGE_PADDED_FRAMES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TPLFORGE_PADDED_FRAMES 1
#endif
#endif
#ifdef TPLFORGE_PADDED_FRAMES
constexpr size_t kBytesPerLevel = 8 * 1024;
#else
constexpr size_t kBytesPerLevel = 4 * 1024;
#endif

// The stack of a thread that can hold kMaxNestingDepth levels, with room
// to spare.
constexpr size_t kDeepStackBytes =
    static_cast<size_t>(kMaxNestingDepth) * kBytesPerLevel + (1 << 20);

struct Job {
  const std::function<void(size_t)>* fn;
  std::exception_ptr failure;  // what fn threw, for the caller to rethrow
};

void* RunJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->fn)(kDeepStackBytes - kShallowStackBudget);
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

base::Status RunOnDeepStack(std::string_view name,
                            const std::function<void(size_t)>& fn) {
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc == 0) {
    rc = pthread_attr_setstacksize(&attr, kDeepStackBytes);
    Job job{&fn, nullptr};
    pthread_t thread;
    if (rc == 0) rc = pthread_create(&thread, &attr, RunJob, &job);
    pthread_attr_destroy(&attr);
    if (rc == 0) {
      pthread_join(thread, nullptr);
      if (job.failure) std::rethrow_exception(job.failure);
      return base::Status();
    }
  }
  return base::Status::Error("template: " + std::string(name) +
                             ": cannot start a thread for deep nesting: " +
                             base::ErrnoText(rc));
}

}  // namespace gotemplate
