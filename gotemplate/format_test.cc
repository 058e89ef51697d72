/*
 * Checks the formatting functions against fixed expected texts. Two tables drive the printf and
 * print/println tests through the functions that return a fresh string, so their rows do not
 * depend on one another. Outputs too long to write out are checked by length, by a short prefix or
 * by the absence of other characters. The action test instead appends its rows to one shared
 * buffer, so the order of its rows matters and earlier text has to survive each later call.
 */
#include "gotemplate/format.h"
#include "gotemplate/test_values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gotemplate {
namespace {

using namespace testing;

// One row formats several directives in a single call, so argument consumption is tested along
// with the text. Directives in a row share one argument cursor: adding or removing one shifts the
// arguments of those after it, unless an explicit index resets the cursor.
struct PrintfCase {
  // The bar between directives is ordinary text only after a complete directive. Where a verb is
  // still due it becomes the verb: "%|" with the integer 1 gives "%!|(int=1)" and prints no
  // separator.
  std::string_view format;
  // An index moves the cursor for what follows. With arguments 1 and 2, "%[2]d %d %[1]d %d" prints
  // 2, then finds no third argument and reports MISSING, then prints 1, and continues with 2.
  // Arguments left over are reported as EXTRA when no index was used.
  std::vector<Value> args;
  // A wrong verb still prints its operand as %v inside the error, keeping width and precision. So
  // "%.1s" of the float 1.5 reads "%!s(float64=2)", as one significant digit rounds the tie to
  // even.
  std::string_view want;
};

// Expected texts are Go's fmt.Sprintf output for the same arguments.
TEST(SprintfTest, MatchesGo) {
  // Non-ASCII bytes are written as octal escapes, which end after three digits; a hex escape would
  // also swallow a following letter such as "a" or "b". Rounding rows work on the exact binary
  // value: "%.0f" turns 0.5, 1.5 and 2.5 into 0, 2 and 2 because ties go to even, while "%.1f" of
  // 0.05 gives 0.1 because the stored double lies slightly above the tie. A negative '*' width
  // means left-justify, so -5 pads 1 to "1    ".
  const PrintfCase cases[] = {
  // Plain %v of each kind, and the record.
    {"%v %v %v %v %v", {I(-42), U(97), R(233), B(true), S("hi")}, "-42 97 233 true hi"},
    {"%v|%v|%v|%v|%v|%v|%v|%v", {F(1e+21), F(1e+20), F(1e+06), F(123456.7), F(1e-05), F(0.0001), F(-0.0), F(5e-324)}, "1e+21|1e+20|1e+06|123456.7|1e-05|0.0001|-0|5e-324"},
    {"%v|%v|%v", {C(1.0, 2.0), C(-1.5, -0.25), C(0.0, 1.0)}, "(1+2i)|(-1.5-0.25i)|(0+1i)"},
    {"%v|%+v|%#v|%T", {P(), P(), P(), P()}, "{false true false octo-org hello-world}|{IsPullRequest:false IsIssue:true IsContributing:false RepoUser:octo-org RepoName:hello-world}|main.Placeholders{IsPullRequest:false, IsIssue:true, IsContributing:false, RepoUser:\"octo-org\", RepoName:\"hello-world\"}|main.Placeholders"},
    {"%d|%s|%x|%5v|%08v", {P(), P(), P(), P(), P()}, "{%!d(bool=false) %!d(bool=true) %!d(bool=false) %!d(string=octo-org) %!d(string=hello-world)}|{%!s(bool=false) %!s(bool=true) %!s(bool=false) octo-org hello-world}|{%!x(bool=false) %!x(bool=true) %!x(bool=false) 6f63746f2d6f7267 68656c6c6f2d776f726c64}|{false  true false octo-org hello-world}|{000false 0000true 000false octo-org hello-world}"},
    {"%v|%d|%T|%p|%5v", {N(), N(), N(), N(), N()}, "<nil>|%!d(<nil>)|<nil>|%!p(<nil>)|<nil>"},
  // Integers: bases, flags, width, precision.
    {"%d|%+d|% d|%5d|%-5d|%05d|%+05d|%-05d", {I(42), I(42), I(42), I(42), I(42), I(-42), I(42), I(42)}, "42|+42| 42|   42|42   |-0042|+0042|42   "},
    {"%b|%o|%O|%x|%X|%#b|%#o|%#O|%#x|%#X", {I(42), I(42), I(42), I(-42), I(255), I(5), I(8), I(8), I(255), I(255)}, "101010|52|0o52|-2a|FF|0b101|010|0o010|0xff|0XFF"},
    {"%#08x|%#.5x|%.5d|%8.5d|%08.3d|%.0d|%5.0d|%#o", {I(42), I(42), I(-42), I(42), I(5), I(0), I(0), I(0)}, "0x0000002a|0x0002a|-00042|   00042|     005||     |0"},
    {"%d|%x|%v|%#v|%#v", {I(INT64_MIN), I(INT64_MIN), U(255), U(255), I(-1)}, "-9223372036854775808|-8000000000000000|255|0xff|-1"},
    {"%c|%c|%c|%c|%5c|%-3c|%05c", {I(65), I(233), I(-1), I(1114112), I(65), I(65), I(65)}, "A|\303\251|\357\277\275|\357\277\275|    A|A  |0000A"},
    {"%q|%q|%+q|%#q|%q|%q|%q", {I(65), I(10), I(233), I(39), I(55296), I(7), I(128512)}, "'A'|'\\n'|'\\u00e9'|'\\''|'\357\277\275'|'\\a'|'\360\237\230\200'"},
    {"%U|%#U|%#U|%.6U|%10U|%010U|%U", {I(65), I(233), I(10), I(65), I(65), I(65), I(-1)}, "U+0041|U+00E9 '\303\251'|U+000A|U+000041|    U+0041|    U+0041|U+FFFFFFFFFFFFFFFF"},
  // Strings.
    {"%s|%5s|%-5s|%.2s|%5.1s|%05s|%.0s", {S("hi"), S("hi"), S("hi"), S("h\303\251llo"), S("h\303\251llo"), S("hi"), S("hi")}, "hi|   hi|hi   |h\303\251|    h|000hi|"},
    {"%x|%X|% x|%#x|% #X|%.1x|%8x|%-8x|%x", {S("hi"), S("hi"), S("hi"), S("hi"), S("hi"), S("hi"), S("hi"), S("hi"), S("")}, "6869|6869|68 69|0x6869|0X68 0X69|68|    6869|6869    |"},
    {"%q|%+q|%#q|%#q|%#q|%#+q|%10q", {S("h\303\251\012\001"), S("h\303\251"), S("a`b"), S("ab"), S("\357\273\277"), S("\303\251"), S("\377")}, "\"h\303\251\\n\\x01\"|\"h\\u00e9\"|\"a`b\"|`ab`|\"\\ufeff\"|`\303\251`|    \"\\xff\""},
    {"%q|%q|%+q|%q", {S("\342\200\250"), S("\177\\\""), S("\360\237\230\200"), S("\360\237\230\200")}, "\"\\u2028\"|\"\\x7f\\\\\\\"\"|\"\\U0001f600\"|\"\360\237\230\200\""},
  // Floats.
    {"%e|%E|%f|%F|%g|%G|%.3e|%.3f|%.3g", {F(1234.5678), F(1234.5678), F(1234.5678), F(1234.5678), F(1234.5678), F(1e+21), F(1234.5678), F(1234.5678), F(1234.5678)}, "1.234568e+03|1.234568E+03|1234.567800|1234.567800|1234.5678|1E+21|1.235e+03|1234.568|1.23e+03"},
    {"%10.2f|%-10.2f|%+.2f|% .2f|%010.2f|%+010.2f|%08v", {F(3.14159), F(3.14159), F(3.14159), F(3.14159), F(-3.14159), F(3.14159), F(1.5)}, "      3.14|3.14      |+3.14| 3.14|-000003.14|+000003.14|000001.5"},
    {"%.0f|%.0f|%.0f|%.0e|%.20e|%.30f|%.1f", {F(0.5), F(1.5), F(2.5), F(2.5), F(0.1), F(0.1), F(0.05)}, "0|2|2|2e+00|1.00000000000000005551e-01|0.100000000000000005551115123126|0.1"},
    {"%g|%.0g|%.1g|%.2g|%.10g|%.5g|%g|%g", {F(100.0), F(123.0), F(150.0), F(100.0), F(1e+06), F(1.5), F(1.234e-05), F(1e-07)}, "100|1e+02|2e+02|1e+02|1000000|1.5|1.234e-05|1e-07"},
    {"%#g|%#.3g|%#e|%#f|%#.0f|%#g|%#.0e|%#v", {F(1.0), F(1.0), F(1.0), F(1.0), F(1.0), F(0.0), F(1.0), F(1e+06)}, "1.00000|1.00|1.000000e+00|1.000000|1.|0.00000|1.e+00|1e+06"},
    {"%x|%X|%b|%.2x|%#x|%.0x|%#.0x|%x|%x", {F(1.5), F(1.5), F(1.5), F(1.5), F(1.0), F(1.5), F(1.5), F(0.0), F(1e-320)}, "0x1.8p+00|0X1.8P+00|6755399441055744p-52|0x1.80p+00|0x1.0000p+00|0x1p+01|0x1.p+01|0x0p+00|0x1.fap-1064"},
    {"%b|%b|%b", {F(0.0), F(1e-320), F(-2.0)}, "0p-1074|2024p-1074|-4503599627370496p-51"},
    {"%v|%.2v|%8.2f|%+v|%e|%-12v|%08.2f", {C(0.0, 1.0), C(0.0, 2.5), C(0.0, 1.0), C(1.5, -2.0), C(0.0, 1.0), C(0.0, 1.0), C(0.0, 1.0)}, "(0+1i)|(0+2.5i)|(    0.00   +1.00i)|(1.5-2i)|(0.000000e+00+1.000000e+00i)|(0           +1          i)|(00000.00+0001.00i)"},
  // Booleans, %T, wrong verbs.
    {"%t|%v|%5t|%-6t|%05t", {B(true), B(false), B(true), B(false), B(true)}, "true|false| true|false |0true"},
    {"%T|%T|%T|%T|%T|%T|%T|%T|%5T|%.2T", {I(1), R(1), U(1), F(1.0), C(1.0, 1.0), S("s"), B(true), P(), I(1), S("abc")}, "int|int32|uint8|float64|complex128|string|bool|main.Placeholders|  int|st"},
    {"%d|%s|%t|%5d|%.1s|%z|%!|%\303\251|%p", {S("hi"), I(1), S("x"), S("hi"), F(1.5), I(1), I(2), I(3), S("a")}, "%!d(string=hi)|%!s(int=1)|%!t(string=x)|%!d(string=   hi)|%!s(float64=2)|%!z(int=1)|%!!(int=2)|%!\303\251(int=3)|%!p(string=a)"},
    {"%w|%+w|%5w|%w|%w|%-5.2w|%w", {P(), P(), P(), I(1), N(), S("abc"), F(1.5)}, "%!w(main.Placeholders={false true false octo-org hello-world})|%!w(main.Placeholders={false true false octo-org hello-world})|%!w(main.Placeholders={false  true false octo-org hello-world})|%!w(int=1)|%!w(<nil>)|%!w(string=ab   )|%!w(float64=1.5)"},
  // Argument errors and indexes.
    {"%d|%d %v", {I(1)}, "1|%!d(MISSING) %!v(MISSING)"},
    {"%d %d", {I(1), I(2), I(3), S("a"), N()}, "1 2%!(EXTRA int=3, string=a, <nil>)"},
    {"%[2]d %[1]d|%[2]d %d %[1]d %d", {I(1), I(2)}, "2 1|2 %!d(MISSING) 1 2"},
    {"%[3]d|%[0]d|%[x]d|%[1]2d|%[1].2d|%[-1]d", {I(1), I(2)}, "%!d(BADINDEX)|%!d(BADINDEX)|%!d(BADINDEX)|%!d(BADINDEX)|%!d(BADINDEX)|%!d(BADINDEX)"},
    {"%[2]*[1]d|%[1]*d|%[5]*d|%.[2]d", {I(12), I(5)}, "   12|           5|%!(BADWIDTH)%!d(BADINDEX)|5"},
    {"%*d|%-*d|%*d|%.*d|%*.*f", {I(5), I(1), I(5), I(1), I(-5), I(1), I(3), I(7), I(8), I(2), F(3.14159)}, "    1|1    |1    |007|    3.14"},
    {"%*d|%.*d|%.*d|%*d", {S("x"), I(5), S("x"), I(5), I(-5), I(5), U(7), I(5)}, "%!(BADWIDTH)5|%!(BADPREC)5|%!(BADPREC)5|      5"},
    {"%|abc%|%-|%5|%.5|%[1]|%!(EXTRA)", {I(1)}, "%!|(int=1)abc%!|(MISSING)%!|(MISSING)%!|(MISSING)%!|(MISSING)%!|(int=1)%!!(MISSING)(EXTRA)"},
    {"%5%|%-5%|%%|%d%%", {I(1)}, "%|%|%|1%"},
    {"%*d|%*d", {I(1000001), I(1), I(-1000001), I(1)}, "%!(BADWIDTH)1|%!(BADWIDTH)1"},
    {"%.*d", {I(1000001), I(1)}, "%!(BADPREC)1"},
    {"%100000000d", {I(1)}, "%!(NOVERB)%!(EXTRA int=1)"},
    {"%5.|%.", {I(1), I(2)}, "%!|(int=    1)%!.(int=2)"},
  // Truncated verbs.
    {"%", {}, "%!(NOVERB)"},
    {"abc%", {I(1)}, "abc%!(NOVERB)%!(EXTRA int=1)"},
    {"%-5", {}, "%!(NOVERB)"},
    {"%.5", {}, "%!(NOVERB)"},
    {"%[1]", {I(1)}, "%!(NOVERB)"},
    {"%*", {I(3)}, "%!(NOVERB)"},
  };
  for (const PrintfCase& c : cases) {
    // The format is added to the message because a mismatch otherwise shows only the two output
    // texts, not the row they came from.
    EXPECT_EQ(Sprintf(c.format, c.args), c.want) << "format " << c.format;
  }
}

// Literal widths stop at Go's limit; '*' widths beyond a million are
// refused; output stays proportional to what was asked.
TEST(SprintfTest, HugeWidthsAndPrecisionsAreBounded) {
  const Value one[] = {I(1)};
  // The limit is tested before each further digit. The prefix 100000 is still within it, so the
  // last digit is read and 1000001 is accepted, one more than '*' may supply.
  EXPECT_EQ(Sprintf("%1000001d", one).size(), 1000001u);
  EXPECT_EQ(Sprintf("%.1000001d", one).size(), 1000001u);
  // Here the value passes the limit after seven digits, so the eighth stops the parse and the rest
  // of the format is consumed. The argument is never used, hence the EXTRA part.
  EXPECT_EQ(Sprintf("%99999999999999999999d", one),
            "%!(NOVERB)%!(EXTRA int=1)");
  // Exactly one million is the largest width '*' may supply; the table above covers 1000001 being
  // refused.
  const Value star[] = {I(1000000), S("")};
  EXPECT_EQ(Sprintf("%*s", star).size(), 1000000u);
  const Value f[] = {F(1e308)};
  std::string big = Sprintf("%.5000000f", f);
  // 1e308 has 309 integer digits, followed by the point and five million decimals.
  ASSERT_EQ(big.size(), 309u + 1 + 5000000);
  // The digits are those of the exact double, not a 1 followed by zeros as the shortest form would
  // suggest.
  EXPECT_EQ(big.substr(0, 20), "10000000000000000109");
  // The point sits at index 309, so the tail from 1200 lies wholly in the fraction, which is zero
  // for an integer value.
  EXPECT_EQ(big.find_first_not_of('0', 1200), std::string::npos);
  const Value g[] = {F(0.1)};
  // %g without '#' drops trailing zeros, so the text ends with the 55 significant digits of the
  // exact double instead of being padded to 3000.
  EXPECT_EQ(Sprintf("%.3000g", g),
            "0.1000000000000000055511151231257827021181583404541015625");
  // The six extra characters are "1." in front and "e-01" behind.
  EXPECT_EQ(Sprintf("%.2000e", g).size(), 2000u + 6);
  // The eight extra characters are "0x1." in front and "p-04" behind, since 0.1 is 1.6 times 2 to
  // the power -4.
  EXPECT_EQ(Sprintf("%.100x", g).size(), 100u + 8);
}

// Sprint looks at both neighbours: 1 and 2 get a space, 2 and "a" do not, and neither do "c" and
// 4.5. Nil counts as a non-string, so 4.5 and nil are separated.
TEST(SprintTest, SpacesOperandsAsGo) {
  struct Case {
    std::vector<Value> args;
    std::string_view print;
    std::string_view println;
  } cases[] = {
      {{}, "", "\n"},
      {{I(1), I(2), S("a"), I(3), S("b"), S("c"), F(4.5), N(), B(true)},
       "1 2a3bc4.5 <nil> true",
       "1 2 a 3 b c 4.5 <nil> true\n"},
      {{S("a"), S("b")}, "ab", "a b\n"},
      {{N(), Value::Invalid(), I(1)}, "<nil> <nil> 1", "<nil> <nil> 1\n"},
      {{P(), U(97), C(1, -1)},
       "{false true false octo-org hello-world} 97 (1-1i)",
       "{false true false octo-org hello-world} 97 (1-1i)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sprint(c.args), c.print);
    EXPECT_EQ(Sprintln(c.args), c.println);
  }
}

// Nil and the invalid value share one text here, which differs from the "<nil>" that Sprint gives
// for both.
TEST(AppendValueTest, PrintsAsAnAction) {
  struct Case {
    Value v;
    std::string_view want;
  } cases[] = {
      {Value::Invalid(), "<no value>"}, {N(), "<no value>"},
      {B(false), "false"},              {I(-7), "-7"},
      {U(98), "98"},                    {R(97), "97"},
      {F(1), "1"},                      {F(1e21), "1e+21"},
      {F(123456789), "1.23456789e+08"}, {C(0, -1.5), "(0-1.5i)"},
      {S("a b"), "a b"},
      {P(), "{false true false octo-org hello-world}"},
  };
  // Starting with text already in the buffer exposes an implementation that clears or overwrites
  // it.
  std::string out = "x";
  std::string want = "x";
  for (const Case& c : cases) {
    AppendValue(&out, c.v);
    want += c.want;
  }
  // Compared once after the loop, so a failure shows the joined texts and the faulty row has to be
  // found by where they diverge.
  EXPECT_EQ(out, want);
}

}  // namespace
}  // namespace gotemplate
