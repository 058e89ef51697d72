// The names that the trace of a fatal stop shows for functions.
#include "fatal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tool_runner.h"

namespace {

using testing_tool::RunTool;
using testing_tool::ScratchDir;
using testing_tool::ToolOptions;
using testing_tool::ToolResult;

// Keeps empty lines, which the trace check needs, but a final line break adds none: "a\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// "NAME at SOURCE/FILE:LINE" for a file of this source tree.
bool IsSourceFrame(const std::string& line, const std::string& name,
                   const std::string& file) {
  // TPLFORGE_SOURCE_DIR is a string literal from the build, joined to its neighbours by the
  // compiler.
  const std::string head = name + " at " + TPLFORGE_SOURCE_DIR "/" + file + ":";
  // Asks for at least one character after the colon, and for nothing but digits there.
  return line.size() > head.size() && line.compare(0, head.size(), head) == 0 &&
         line.find_first_not_of("0123456789", head.size()) == std::string::npos;
}

// Outside a repository the run stops in the remote's lookup.
TEST(FatalStopTest, TraceNamesOneCallALineFromTheInnermostToMain) {
  ScratchDir scratch;
  ToolOptions o;
  o.cwd = scratch.path();
  // The template directory is made before the remote is looked up, so it has to land in the
  // scratch directory.
  o.env["TPLFORGE_HOME"] = scratch.path();
  o.env["TPLFORGE_GIT_CMD"] = std::nullopt;
  ToolResult r = RunTool({}, o);
  EXPECT_EQ(r.status, 2);
  std::vector<std::string> lines = Lines(r.err);
  // The message, an empty line and at least three frames: the lookup, App::Run and main.
  ASSERT_GE(lines.size(), 5u) << r.err;
  EXPECT_EQ(lines[0], "panic: Invalid GitHub remote: origin");
  EXPECT_EQ(lines[1], "");
  // Without line tables a frame is a bare name with no " at FILE:LINE", so the checks below have
  // nothing to match.
  if (lines.back() == "main") GTEST_SKIP() << "the tool has no line tables";
  EXPECT_TRUE(IsSourceFrame(lines[2], "tplforge::GitHubRemoteURL", "git.cc")) << r.err;
  EXPECT_TRUE(IsSourceFrame(lines[lines.size() - 2], "tplforge::App::Run", "app.cc"))
      << r.err;
  EXPECT_TRUE(IsSourceFrame(lines.back(), "main", "main.cc")) << r.err;
  // Covers the lines between the innermost frame and App::Run. Adding 2 on the left avoids an
  // unsigned subtraction.
  for (size_t i = 3; i + 2 < lines.size(); ++i) {
    // Calls inlined into the lookup, each a qualified name without its
    // parameters.
    EXPECT_EQ(lines[i].find_first_of("() "), lines[i].find(" at ")) << lines[i];
  }
}

// The cases show why cutting at the first "(" or space won't do: both occur inside template
// arguments, in "(anonymous namespace)", in a lambda's enclosing function and after "operator".
// Text that can't be taken apart, such as a mangled name or an unclosed "(", comes back unchanged.
TEST(FunctionNameTest, DropsWhatFollowsAndPrecedesTheQualifiedName) {
  const struct {
    std::string demangled, name;
  } cases[] = {
      {"main", "main"},
      {"tplforge::App::Run()", "tplforge::App::Run"},
      {"tplforge::Generator::applyTemplate(std::__cxx11::basic_string<char, "
       "std::char_traits<char>, std::allocator<char> > const&, bool)",
       "tplforge::Generator::applyTemplate"},
      {"base::Output::Write(std::basic_string_view<char, std::char_traits<char> >) const &",
       "base::Output::Write"},
      {"tplforge::(anonymous namespace)::Render(int) [clone .cold]",
       "tplforge::(anonymous namespace)::Render"},
      {"tplforge::Name[abi:cxx11](void (*)(int))", "tplforge::Name"},
      {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > "
       "tplforge::Join<std::vector<int, std::allocator<int> > >(int)",
       "tplforge::Join<std::vector<int, std::allocator<int> > >"},
      {"unsigned long tplforge::Count<char>(char const*)", "tplforge::Count<char>"},
      {"tplforge::Exec::Walk(int)::{lambda(int)#1}::operator()(int) const",
       "tplforge::Exec::Walk(int)::{lambda(int)#1}::operator()"},
      {"tplforge::operator<<(std::ostream&, tplforge::Value const&)", "tplforge::operator<<"},
      {"tplforge::Value::operator bool() const", "tplforge::Value::operator bool"},
      {"bool std::operator< <char>(std::string const&, std::string const&)",
       "std::operator< <char>"},
      {"_Z3foov", "_Z3foov"},
      {"f(int", "f(int"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tplforge::FunctionName(c.demangled), c.name) << c.demangled;
  }
}

}  // namespace
