/*
 * Runs the built-in functions through their public interface and compares results and error texts
 * with literal expectations. One table drives the calls: a name is looked up, the argument count
 * is checked, the function is called, and its outcome is turned into a single string. That is the
 * same order a caller has to keep, since CallBuiltin relies on an accepted count. A second table
 * covers the count check by itself, including counts that must not reach CallBuiltin. The last
 * test covers the lookup by name.
 */
#include "gotemplate/funcs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gotemplate/format.h"
#include "gotemplate/test_values.h"

namespace gotemplate {
namespace {

using namespace std::literals;
using namespace testing;

// One call and its outcome. A single string serves for success and failure alike, because the type
// name printed in front of a value keeps results such as int 1 and uint8 1 apart.
struct CallCase {
  std::string_view name;
  std::vector<Value> args;
  // "TYPE VALUE" of the result (printed with "%T %v"), or the whole error.
  std::string_view want;
};

// Results and messages as Go's text/template gives them.
TEST(CallBuiltinTest, MatchesGo) {
  // Where a function has several checks, rows with more than one thing wrong fix which message
  // wins. Non-ASCII text is written as byte escapes, so the expected bytes do not depend on the
  // encoding of the source. A hex escape takes in any hex digits that follow it, which must be
  // kept in mind when adding rows. The html row with a NUL needs its sv suffix, since a plain C
  // string would end at that byte.
  const CallCase cases[] = {
      {"len", {S("h\xc3\xa9llo")}, "int 6"},
      {"len", {I(3)}, "error calling len: len of type int"},
      {"len", {P()}, "error calling len: len of type main.Placeholders"},
      {"len", {N()},
       "error calling len: reflect: call of reflect.Value.Type on zero "
       "Value"},

      {"index", {S("abc"), I(1)}, "uint8 98"},
      {"index", {S("abc")}, "string abc"},
      {"index", {I(1)}, "int 1"},
      {"index", {S("abc"), U(2)}, "uint8 99"},
      {"index", {S("abc"), I(5)}, "error calling index: index out of range: 5"},
      {"index", {S("abc"), I(-1)},
       "error calling index: index out of range: -1"},
      {"index", {S("abc"), I(3)},
       "error calling index: reflect: string index out of range"},
      {"index", {S("abc"), I(1), I(2)},
       "error calling index: can't index item of type uint8"},
      {"index", {S("abc"), S("x")},
       "error calling index: cannot index slice/array with type string"},
      {"index", {S("abc"), F(1)},
       "error calling index: cannot index slice/array with type float64"},
      {"index", {S("abc"), N()},
       "error calling index: cannot index slice/array with nil"},
      {"index", {N(), I(1)}, "error calling index: index of untyped nil"},
      {"index", {P(), I(1)},
       "error calling index: can't index item of type main.Placeholders"},

      {"slice", {S("abc"), I(1), I(2)}, "string b"},
      {"slice", {S("abc")}, "string abc"},
      {"slice", {S("abc"), I(3)}, "string "},
      {"slice", {S("abc"), I(4)}, "error calling slice: index out of range: 4"},
      {"slice", {S("abc"), I(2), I(1)},
       "error calling slice: invalid slice index: 2 > 1"},
      {"slice", {S("abc"), I(1), I(2), I(3)},
       "error calling slice: cannot 3-index slice a string"},
      {"slice", {S("abc"), I(1), I(2), I(3), I(4)},
       "error calling slice: too many slice indexes: 4"},
      {"slice", {S("abc"), S("a")},
       "error calling slice: cannot index slice/array with type string"},
      {"slice", {I(3)}, "error calling slice: can't slice item of type int"},
      {"slice", {N()}, "error calling slice: slice of untyped nil"},

      {"not", {I(0)}, "bool true"},
      {"not", {P()}, "bool false"},
      {"not", {N()}, "bool true"},
      {"not", {S("")}, "bool true"},
      {"and", {I(1), I(0), I(2)}, "int 0"},
      {"and", {I(1), S("x")}, "string x"},
      {"or", {I(0), S(""), F(0)}, "float64 0"},
      {"or", {I(0), S("y"), I(2)}, "string y"},

      {"eq", {I(1), I(2), I(1)}, "bool true"},
      {"eq", {S("a"), S("a"), S("b")}, "bool true"},
      {"eq", {I(1), F(1)}, "error calling eq: incompatible types for comparison"},
      {"eq", {I(1), I(2), S("a")},
       "error calling eq: incompatible types for comparison"},
      {"eq", {I(1), I(1), S("a")}, "bool true"},
      {"eq", {I(1)}, "error calling eq: missing argument for comparison"},
      {"eq", {U(97), I(97)}, "bool true"},
      {"eq", {U(97), I(-159)}, "bool false"},
      {"eq", {C(0, 1), C(0, 1)}, "bool true"},
      {"eq", {P(), P()}, "bool true"},
      {"eq", {P(), I(1)}, "error calling eq: incompatible types for comparison"},
      {"eq", {P(), N()}, "bool false"},
      {"eq", {N(), N()}, "bool true"},
      {"eq", {I(1), N()}, "bool false"},
      {"ne", {I(1), I(2)}, "bool true"},
      {"ne", {N(), I(1)}, "bool true"},
      {"ne", {I(1), S("a")}, "error calling ne: incompatible types for comparison"},
      {"lt", {S("a"), S("b")}, "bool true"},
      {"lt", {U(97), I(98)}, "bool true"},
      {"lt", {U(97), I(-98)}, "bool false"},
      {"lt", {I(-1), U(0)}, "bool true"},
      {"lt", {I(1), F(2)}, "error calling lt: incompatible types for comparison"},
      {"lt", {P(), P()}, "error calling lt: invalid type for comparison"},
      {"lt", {C(0, 1), C(0, 2)}, "error calling lt: invalid type for comparison"},
      {"lt", {B(true), B(false)}, "error calling lt: invalid type for comparison"},
      {"lt", {N(), I(1)}, "error calling lt: invalid type for comparison"},
      {"le", {I(2), I(2)}, "bool true"},
      {"le", {U(97), I(97)}, "bool true"},
      {"le", {C(0, 1), C(0, 1)}, "error calling le: invalid type for comparison"},
      {"gt", {I(2), I(1)}, "bool true"},
      {"gt", {I(1), S("a")}, "error calling gt: incompatible types for comparison"},
      {"ge", {I(1), I(2)}, "bool false"},
      {"ge", {F(2.5), F(2.5)}, "bool true"},

      {"call", {I(1)}, "error calling call: non-function of type int"},
      {"call", {P()},
       "error calling call: non-function of type main.Placeholders"},
      {"call", {N()}, "error calling call: call of nil"},

      {"print", {I(1), I(2), S("a"), I(3), N()}, "string 1 2a3 <nil>"},
      {"println", {S("a"), I(1)}, "string a 1\n"},
      {"printf", {S("%d-%q"), I(1), S("x")}, "string 1-\"x\""},
      {"html", {S("<a href='x'>\"&\0</a>"sv)},
       "string &lt;a href=&#39;x&#39;&gt;&#34;&amp;\xef\xbf\xbd&lt;/a&gt;"},
      {"html", {N(), I(1)}, "string &lt;no value&gt;1"},
      {"html", {I(1), I(2)}, "string 1 2"},
      {"html", {P()}, "string {false true false octo-org hello-world}"},
      {"js", {S("\\ ' \" < > & = \x01 \x7f \xc3\xa9 \xe2\x80\xa8 \t `")},
       "string \\\\ \\' \\\" \\u003C \\u003E \\u0026 \\u003D \\u0001 \x7f "
       "\xc3\xa9 \\u2028 \\u0009 `"},
      {"js", {S("a\xc2\xa0\xe2\x80\x8b\xf3\xa0\x80\x81\xff")},
       "string a\\u00A0\\u200B\\uE0001\xff"},
      {"js", {N()}, "string \\u003Cno value\\u003E"},
      {"urlquery", {S("a b&c=d/e?f~g-h_i.j+k%\xc3\xa9")},
       "string a+b%26c%3Dd%2Fe%3Ff~g-h_i.j%2Bk%25%C3%A9"},
      {"urlquery", {I(1), S("a b"), N()}, "string 1a+b%3Cno+value%3E"},
  };
  for (const CallCase& c : cases) {
    // Going from the name to the enumerator and from there to the function also checks that the
    // table rows and the enumerators agree. With the rows for lt and gt swapped, for instance, the
    // name lt would run the code for gt, and the lt and gt rows here would fail.
    std::optional<Builtin> f = LookupBuiltin(c.name);
    // The optional is dereferenced on the next line, so a failure has to leave the test here. That
    // also skips the remaining rows.
    ASSERT_TRUE(f.has_value()) << c.name;
    // This is the precondition of CallBuiltin. Rows with a wrong count therefore belong in
    // ArgumentCounts below. The row eq with one argument passes here, because its error comes from
    // the call itself.
    ASSERT_TRUE(CheckArgCount(*f, c.args.size()).ok()) << c.name;
    base::StatusOr<Value> got = CallBuiltin(*f, c.args);
    // "%T %v" takes two operands, so the result is needed twice. The second element copies the
    // first, which is already initialized at that point because the initializers of a braced list
    // are evaluated in order. After an error the array holds an empty Value that is not printed.
    const Value shown[] = {got.ok() ? *got : Value(), shown[0]};
    // On failure the entire message is compared, including the "error calling NAME: " prefix that
    // CallBuiltin adds. EXPECT lets the following rows run after a mismatch, and the printed
    // arguments tell rows of the same function apart.
    EXPECT_EQ(got.ok() ? Sprintf("%T %v", shown) : got.status().message(),
              c.want)
        << c.name << " " << Sprint(c.args);
  }
}

// Fixed and variadic functions word their messages differently: len with two arguments says "want
// 1 got 2", while index with none says "want at least 1 got 0". The accepted rows take a variadic
// function at its minimum, as print with 0, and above it, as html with 3.
TEST(CallBuiltinTest, ArgumentCounts) {
  struct Case {
    std::string_view name;
    size_t n;
    std::string_view want;  // empty when accepted
  } cases[] = {
      {"len", 1, ""},
      {"len", 2, "wrong number of args for len: want 1 got 2"},
      {"not", 0, "wrong number of args for not: want 1 got 0"},
      {"lt", 1, "wrong number of args for lt: want 2 got 1"},
      {"ne", 3, "wrong number of args for ne: want 2 got 3"},
      {"index", 0, "wrong number of args for index: want at least 1 got 0"},
      {"and", 0, "wrong number of args for and: want at least 1 got 0"},
      {"call", 0, "wrong number of args for call: want at least 1 got 0"},
      {"printf", 0, "wrong number of args for printf: want at least 1 got 0"},
      {"eq", 1, ""},
      {"print", 0, ""},
      {"html", 3, ""},
  };
  for (const Case& c : cases) {
    // The lookup is dereferenced without a check, so a name in this table must be one the language
    // has.
    base::Status s = CheckArgCount(*LookupBuiltin(c.name), c.n);
    // An accepted count is mapped to the empty string, which lets one comparison cover both
    // outcomes.
    EXPECT_EQ(s.ok() ? "" : s.message(), c.want) << c.name;
  }
}

TEST(LookupBuiltinTest, KnowsGoNamesOnly) {
  // A new built-in has to be added to this list by hand, since the test does not walk the table.
  for (std::string_view name :
       {"and", "call", "html", "index", "slice", "js", "len", "not", "or",
        "print", "printf", "println", "urlquery", "eq", "ge", "gt", "le", "lt",
        "ne"}) {
    std::optional<Builtin> f = LookupBuiltin(name);
    ASSERT_TRUE(f.has_value()) << name;
    // The enumerator must lead back to the row it came from, name included.
    EXPECT_EQ(GetBuiltinInfo(*f).name, name);
  }
  EXPECT_FALSE(LookupBuiltin("foo").has_value());
  // A name that differs only in case is unknown.
  EXPECT_FALSE(LookupBuiltin("Len").has_value());
  // The row is addressed by its enumerator, not by its name. As printf is the one row with this
  // flag set, the check fails if that row leaves the position of kPrintf.
  EXPECT_TRUE(GetBuiltinInfo(Builtin::kPrintf).string_first);
}

}  // namespace
}  // namespace gotemplate
