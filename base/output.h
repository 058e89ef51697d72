// Output streams: where the run's lines go.
//
// Every Write goes out at once, as one piece, so that lines printed before a
// fatal stop stay on their stream, in their order. Write failures are
// ignored, as the run ignores them.
#ifndef TPLFORGE_BASE_OUTPUT_H_
#define TPLFORGE_BASE_OUTPUT_H_

#include <string>
#include <string_view>

namespace base {

class Output {
 public:
  virtual ~Output() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Writes straight to a file descriptor, unbuffered. Does not own the fd.
class FdOutput : public Output {
 public:
  explicit FdOutput(int fd) : fd_(fd) {}
  void Write(std::string_view bytes) override;

 private:
  int fd_;
};

// Collects everything written, for tests.
class StringOutput : public Output {
 public:
  void Write(std::string_view bytes) override { text_.append(bytes); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace base

#endif  // TPLFORGE_BASE_OUTPUT_H_
