// Short makers of values for the engine's tests, benchmarks and fuzz
// targets, and the record that the tool renders with.
#ifndef TPLFORGE_GOTEMPLATE_TEST_VALUES_H_
#define TPLFORGE_GOTEMPLATE_TEST_VALUES_H_

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "gotemplate/value.h"

namespace gotemplate::testing {

inline Value I(int64_t i) { return Value::Int(i); }
inline Value R(int32_t r) { return Value::Rune(r); }
inline Value U(int b) { return Value::Byte(static_cast<uint8_t>(b)); }
inline Value F(double f) { return Value::Float(f); }
inline Value C(double re, double im) { return Value::Complex(re, im); }
inline Value B(bool b) { return Value::Bool(b); }
inline Value S(std::string_view s) { return Value::String(s); }
inline Value N() { return Value::Nil(); }

// The type of the record that the tool renders with.
inline std::shared_ptr<const StructType> PlaceholdersType() {
  static const auto type = std::make_shared<const StructType>(
      "main.Placeholders",
      std::vector<StructField>{{"IsPullRequest", {Kind::kBool, nullptr}},
                               {"IsIssue", {Kind::kBool, nullptr}},
                               {"IsContributing", {Kind::kBool, nullptr}},
                               {"RepoUser", {Kind::kString, nullptr}},
                               {"RepoName", {Kind::kString, nullptr}}});
  return type;
}

// A "main.Placeholders" record as the tool fills it for an issue template
// of octo-org/hello-world: {false true false octo-org hello-world}.
inline Value P() {
  return Value::Struct(PlaceholdersType(), {B(false), B(true), B(false),
                                            S("octo-org"), S("hello-world")});
}

}  // namespace gotemplate::testing

#endif  // TPLFORGE_GOTEMPLATE_TEST_VALUES_H_
