// Reading, printing and comparing semantic versions. The checks run in a
// fixed order so that the first failing rule decides the message.
#include "semver/semver.h"

#include <charconv>

#include "base/quote.h"

namespace semver {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Plain ASCII ranges, independent of the locale. Bytes above 0x7F fail each of them whether char
// is signed or not, so UTF-8 letters are refused.
bool IsIdentChar(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         c == '-';
}

// True for an empty string; ParseCore relies on this to let ParseNumber report an empty number as
// invalid syntax.
bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return true;
}

// Keeps empty parts and returns at least one: "a..b" gives "a", "" and "b", and "" gives one empty
// part. That is how "1.2.3-" gets its message about an empty prerelease. The parts point into the
// caller's text, which must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    size_t i = s.find(sep);
    parts.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return parts;
    s.remove_prefix(i + 1);
  }
}

// Reads a decimal unsigned 64-bit number; the messages are those of the
// number converter that our users know from the rest of the tool chain.
base::StatusOr<uint64_t> ParseNumber(std::string_view s) {
  uint64_t value = 0;
  // from_chars stops without an error at the first character that is no digit, so "12x" shows only
  // by `end` falling short. A number that is too large is consumed whole and so passes on to the
  // range check below.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (s.empty() || ec == std::errc::invalid_argument ||
      end != s.data() + s.size()) {
    return base::Status::Error("strconv.ParseUint: parsing " + base::Quote(s) +
                               ": invalid syntax");
  }
  if (ec == std::errc::result_out_of_range) {
    return base::Status::Error("strconv.ParseUint: parsing " + base::Quote(s) +
                               ": value out of range");
  }
  return value;
}

// Checks one of major, minor and patch; `name` is "major", "minor" or
// "patch".
base::StatusOr<uint64_t> ParseCore(std::string_view s, std::string_view name) {
  if (!AllDigits(s)) {
    return base::Status::Error("Invalid character(s) found in " +
                               std::string(name) + " number " + base::Quote(s));
  }
  // A single "0" is allowed. Digits were checked first, so "0a" is reported for its letter and not
  // for its zero.
  if (s.size() > 1 && s[0] == '0') {
    std::string title(name);
    // Raises the first letter by ASCII arithmetic ("major" to "Major"), so `name` must start with
    // a small letter.
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return base::Status::Error(title + " number must not contain leading zeroes " +
                               base::Quote(s));
  }
  return ParseNumber(s);
}

base::StatusOr<PreRelease> ParsePreRelease(std::string_view s) {
  if (s.empty()) return base::Status::Error("Prerelease is empty");
  PreRelease pr;
  pr.text = std::string(s);
  // Only identifiers made of digits alone fall under the leading zero rule; "00a" is alphanumeric
  // and passes.
  if (AllDigits(s)) {
    if (s.size() > 1 && s[0] == '0') {
      return base::Status::Error(
          "Numeric PreRelease version must not contain leading zeroes " +
          base::Quote(s));
    }
    auto n = ParseNumber(s);
    if (!n.ok()) return n.status();
    pr.numeric = true;
    pr.number = *n;
    return pr;
  }
  for (char c : s) {
    if (!IsIdentChar(c)) {
      return base::Status::Error("Invalid character(s) found in prerelease " +
                                 base::Quote(s));
    }
  }
  return pr;
}

}  // namespace

base::StatusOr<Version> Parse(std::string_view text) {
  if (text.empty()) return base::Status::Error("Version string empty");
  size_t dot1 = text.find('.');
  // A missing first dot is carried over as npos. Searching from npos + 1 would wrap to 0 and start
  // again at the front.
  size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) {
    return base::Status::Error("No Major.Minor.Patch elements found");
  }
  Version v;
  auto major = ParseCore(text.substr(0, dot1), "major");
  if (!major.ok()) return major.status();
  v.major = *major;
  // The length leaves out both dots: in "10.20.3" they are at 2 and 5, so 5 - 2 - 1 = 2
  // characters, "20".
  auto minor = ParseCore(text.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor.ok()) return minor.status();
  v.minor = *minor;

  std::string_view rest = text.substr(dot2 + 1);
  std::vector<std::string_view> build;
  // The build part is cut off before the search for "-", because its identifiers may contain one:
  // "3+a-b" is patch 3 with build "a-b", while cutting at "-" first would leave "3+a" as the
  // patch.
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build = Split(rest.substr(plus + 1), '.');
    rest = rest.substr(0, plus);
  }
  std::vector<std::string_view> pre;
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre = Split(rest.substr(dash + 1), '.');
    rest = rest.substr(0, dash);
  }
  auto patch = ParseCore(rest, "patch");
  if (!patch.ok()) return patch.status();
  v.patch = *patch;

  for (std::string_view id : pre) {
    auto pr = ParsePreRelease(id);
    if (!pr.ok()) return pr.status();
    v.pre.push_back(std::move(*pr));
  }
  // Build identifiers have no leading zero rule, so "001" is kept as written.
  for (std::string_view id : build) {
    if (id.empty()) return base::Status::Error("Build meta data is empty");
    for (char c : id) {
      if (!IsIdentChar(c)) {
        return base::Status::Error(
            "Invalid character(s) found in build meta data " + base::Quote(id));
      }
    }
    v.build.emplace_back(id);
  }
  return v;
}

std::string ToString(const Version& v) {
  std::string s = std::to_string(v.major) + "." + std::to_string(v.minor) +
                  "." + std::to_string(v.patch);
  // Prints the text as it was read, so a parsed version comes back character for character.
  for (size_t i = 0; i < v.pre.size(); ++i) {
    s += i == 0 ? '-' : '.';
    s += v.pre[i].text;
  }
  for (size_t i = 0; i < v.build.size(); ++i) {
    s += i == 0 ? '+' : '.';
    s += v.build[i];
  }
  return s;
}

// Pre-release lists of different length are unequal, so 1.3.0-rc.1 differs from 1.3.0.
bool Equal(const Version& a, const Version& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch &&
         a.pre == b.pre;
}

}  // namespace semver
