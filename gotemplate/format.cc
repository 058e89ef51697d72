// Go's fmt printing for template values. This file's external interface is
// format.h: a Printer holds fmt's flags for one verb and writes straight
// into the caller's string.
#include "gotemplate/format.h"

#include <charconv>
#include <cstdint>
#include <cstring>

#include "base/hex.h"
#include "base/quote.h"
#include "base/utf8.h"
#include "gotemplate/strconv.h"

namespace gotemplate {

namespace {

// Print and the verbs show this for nil and for no value alike. AppendValue writes "<no value>"
// for both, so {{.}} and {{print .}} differ when there is no data.
constexpr std::string_view kNilAngle = "<nil>";

// Tests both directions because a number taken from a '*' argument may be negative.
bool TooLarge(int64_t x) {
  return x > kFormatNumberLimit || x < -kFormatNumberLimit;
}

// The state of one % directive; DoPrintf starts each directive with a fresh copy. The numbers wid
// and prec count only when their _present flag is set, which keeps "%.0d" apart from "%d". Parsing
// a minus clears zero, since padding on the right is done with spaces.
struct Flags {
  bool plus = false;
  bool minus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  // For the verb v, DoPrintf moves plus and sharp into these two. Left where they were, "%+v"
  // would put a sign on each number in a struct besides naming the fields.
  bool plus_v = false;   // %+v
  bool sharp_v = false;  // %#v
  bool wid_present = false;
  bool prec_present = false;
  int wid = 0;
  int prec = 0;
};

// Appends to a string that the caller owns and that must outlive the printer. DoPrint and DoPrintf
// choose an argument and a verb, PrintArg picks a Print method by kind, and that one picks a Fmt
// method by verb, where flags and padding are applied. A verb that the kind does not know ends in
// BadVerb.
class Printer {
 public:
  explicit Printer(std::string* out) : out_(out) {}

  void DoPrint(std::span<const Value> args, bool spaced, bool newline);
  void DoPrintf(std::string_view format, std::span<const Value> args);
  void PrintArg(const Value& v, char32_t verb);

 private:
  // Fills with zeros whenever the zero flag is set, so callers that need spaces clear the flag
  // first and restore it afterwards. A count of zero or less writes nothing, which lets Pad pass
  // the difference for text wider than the field.
  void WritePadding(int n) {
    if (n > 0) out_->append(static_cast<size_t>(n), f_.zero ? '0' : ' ');
  }
  void Pad(std::string_view s);
  void FmtInteger(uint64_t u, int base, bool is_signed, char32_t verb,
                  bool upper);
  void FmtC(uint64_t c);
  void FmtQc(uint64_t c);
  void FmtUnicode(uint64_t u);
  void FmtS(std::string_view s);
  void FmtSx(std::string_view s, bool upper);
  void FmtQ(std::string_view s);
  void FmtFloatAs(double v, char verb, int prec);

  void PrintBool(bool b, const Value& v, char32_t verb);
  void PrintInteger(const Value& v, char32_t verb);
  // The extra v is there for BadVerb, which shows the whole argument; for a complex number f is
  // just one of its parts.
  void PrintFloat(double f, const Value& v, char32_t verb);
  void PrintComplex(const Value& v, char32_t verb);
  void PrintString(const Value& v, char32_t verb);
  void PrintStruct(const Value& v, char32_t verb);
  void BadVerb(const Value& v, char32_t verb);
  // "TYPE=VALUE", or "<nil>" for no value, as the error forms show an
  // argument.
  void PrintTypedArg(const Value& v);

  // Argument parsing helpers of DoPrintf.
  struct Num {
    // ok is set once a digit has been read, and next is the index where parsing goes on.
    int value;
    bool ok;
    size_t next;
  };
  static Num ParseNum(std::string_view s, size_t start, size_t end);
  // Returns the index behind "[n]", or i itself when there is none. *arg_num changes only for an
  // index in range. *found is also true for a well-formed index out of range, but then
  // good_arg_num_ is cleared.
  size_t ArgNumber(std::string_view format, size_t i, size_t num_args,
                   size_t* arg_num, bool* found);

  std::string* out_;
  Flags f_;
  std::string scratch_;  // formatted text awaiting padding
  // Set again for each directive. Once it is false, the verb prints BADINDEX and uses up no
  // argument, except that %% still prints a percent sign.
  bool good_arg_num_ = true;
  // Holds for the whole format: a single index anywhere turns off the EXTRA report at the end.
  bool reordered_ = false;
};

// The width counts runes, so "%3s" of a two-byte é gets two spaces, not one.
void Printer::Pad(std::string_view s) {
  if (!f_.wid_present || f_.wid == 0) {
    out_->append(s);
    return;
  }
  int width = f_.wid - static_cast<int>(base::RuneCount(s));
  if (!f_.minus) {
    WritePadding(width);
    out_->append(s);
  } else {
    out_->append(s);
    WritePadding(width);
  }
}

// Writes fill, prefix, zeros and digits in that order. Zero padding is turned into a precision so
// that the zeros land behind the sign: for "%+06d" of 42 the width 6 becomes precision 5, which
// gives three zeros and "+00042".
void Printer::FmtInteger(uint64_t u, int base, bool is_signed, char32_t verb,
                         bool upper) {
  bool negative = is_signed && static_cast<int64_t>(u) < 0;
  // Negating the unsigned value wraps, so the smallest int64 gets its true magnitude,
  // 9223372036854775808, which a signed negation could not hold.
  if (negative) u = -u;
  int prec = 0;
  if (f_.prec_present) {
    prec = f_.prec;
    // A precision of 0 prints nothing for 0, not even zero padding.
    if (prec == 0 && u == 0) {
      bool old_zero = f_.zero;
      f_.zero = false;
      WritePadding(f_.wid_present ? f_.wid : 0);
      f_.zero = old_zero;
      return;
    }
  } else if (f_.zero && f_.wid_present) {
    prec = f_.wid;
    // Only a sign takes a place from the zeros, a 0x does not: "%#06x" of 255 gives "0x0000ff".
    if (negative || f_.plus || f_.space) --prec;  // room for the sign
  }
  const char* digits = upper ? base::kUpperHexDigits : base::kLowerHexDigits;
  // Room for the longest case, 64 binary digits; the buffer is filled from its end.
  char buf[72];
  char* end = buf + sizeof buf;
  char* p = end;
  // The test comes last so that 0 still produces one digit.
  do {
    *--p = digits[u % static_cast<unsigned>(base)];
    u /= static_cast<unsigned>(base);
  } while (u != 0);
  int ndigits = static_cast<int>(end - p);
  int zeros = prec > ndigits ? prec - ndigits : 0;
  // The prefix, built right to left in front of the zeros and digits.
  char pre[6];
  // At most four characters are used: "%+#O" of 8 has a sign, "0o" and a leading 0, giving
  // "+0o010".
  char* q = pre + sizeof pre;
  if (f_.sharp) {
    if (base == 2) {
      *--q = 'b';
      *--q = '0';
    } else if (base == 8) {
      // The 0 is added only if the number does not already begin with one, so 8 gives "010" while
      // 0 stays "0".
      if (zeros == 0 && *p != '0') *--q = '0';
    } else if (base == 16) {
      *--q = upper ? 'X' : 'x';
      *--q = '0';
    }
  }
  if (verb == 'O') {
    *--q = 'o';
    *--q = '0';
  }
  if (negative) {
    *--q = '-';
  } else if (f_.plus) {
    *--q = '+';
  } else if (f_.space) {
    *--q = ' ';
  }
  int npre = static_cast<int>(pre + sizeof pre - q);
  int total = npre + zeros + ndigits;
  // Zero padding, if asked for, is already in the precision.
  int fill = f_.wid_present && f_.wid > total ? f_.wid - total : 0;
  if (!f_.minus) out_->append(static_cast<size_t>(fill), ' ');
  out_->append(q, static_cast<size_t>(npre));
  out_->append(static_cast<size_t>(zeros), '0');
  out_->append(p, static_cast<size_t>(ndigits));
  if (f_.minus) out_->append(static_cast<size_t>(fill), ' ');
}

void Printer::FmtC(uint64_t c) {
  // A negative int arrives here as a huge unsigned number, so it becomes the replacement rune just
  // like a value above the last code point.
  char32_t r = c > base::kMaxRune ? base::kRuneError : static_cast<char32_t>(c);
  scratch_.clear();
  base::AppendRune(&scratch_, r);
  Pad(scratch_);
}

void Printer::FmtQc(uint64_t c) {
  char32_t r = c > base::kMaxRune ? base::kRuneError : static_cast<char32_t>(c);
  scratch_.clear();
  base::AppendQuotedRune(&scratch_, r, f_.plus);
  Pad(scratch_);
}

void Printer::FmtUnicode(uint64_t u) {
  // A given precision can only raise the minimum of 4; "%.2U" still uses 4.
  int prec = 4;
  if (f_.prec_present && f_.prec > 4) prec = f_.prec;
  scratch_.clear();
  base::AppendUnicodeNotation(&scratch_, u, prec, f_.sharp);
  // With the zero flag left on, Pad would put zeros in front of the notation.
  bool old_zero = f_.zero;
  f_.zero = false;
  Pad(scratch_);
  f_.zero = old_zero;
}

// The precision of a string counts runes, not bytes.
std::string_view Truncate(std::string_view s, const Flags& f) {
  if (!f.prec_present) return s;
  return base::FirstRunes(s, static_cast<size_t>(f.prec));
}

void Printer::FmtS(std::string_view s) { Pad(Truncate(s, f_)); }

// The full width is worked out first, because left padding must be written before the digits. For
// "ab" the plain form 6162 takes 4 columns, "% x" takes 5, "%#x" 6 and "%# x", with 0x before each
// byte, 9. Here the precision counts bytes, not runes.
void Printer::FmtSx(std::string_view s, bool upper) {
  const char* digits = upper ? base::kUpperHexDigits : base::kLowerHexDigits;
  int length = static_cast<int>(s.size());
  if (f_.prec_present && f_.prec < length) length = f_.prec;
  int width = 2 * length;
  // An empty string gets padding but no 0x. Without this return, the space flag would also lower
  // the width to -1.
  if (width == 0) {
    if (f_.wid_present) WritePadding(f_.wid);
    return;
  }
  if (f_.space) {
    if (f_.sharp) width *= 2;  // each byte gets its own 0x
    width += length - 1;
  } else if (f_.sharp) {
    width += 2;
  }
  if (f_.wid_present && f_.wid > width && !f_.minus) {
    WritePadding(f_.wid - width);
  }
  if (f_.sharp) {
    out_->push_back('0');
    out_->push_back(upper ? 'X' : 'x');
  }
  for (int i = 0; i < length; ++i) {
    if (f_.space && i > 0) {
      out_->push_back(' ');
      if (f_.sharp) {
        out_->push_back('0');
        out_->push_back(upper ? 'X' : 'x');
      }
    }
    unsigned char c = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
    out_->push_back(digits[c >> 4]);
    out_->push_back(digits[c & 15]);
  }
  if (f_.wid_present && f_.wid > width && f_.minus) {
    WritePadding(f_.wid - width);
  }
}

// The cut comes before the quoting, so the precision counts runes of the string itself and cannot
// split an escape or drop the closing quote.
void Printer::FmtQ(std::string_view s) {
  s = Truncate(s, f_);
  scratch_.clear();
  if (f_.sharp && base::CanBackquote(s)) {
    scratch_.push_back('`');
    scratch_.append(s);
    scratch_.push_back('`');
  } else {
    base::AppendQuoted(&scratch_, s, f_.plus);
  }
  Pad(scratch_);
}

// fmt's float layout: strconv's digits, then the sign, '#' and padding.
void Printer::FmtFloatAs(double v, char verb, int prec) {
  // The caller passes the default of the verb; a precision in the format replaces it.
  if (f_.prec_present) prec = f_.prec;
  std::string& num = scratch_;
  num.assign("+");
  AppendGoFloat(&num, v, verb, prec);
  if (num[1] == '-' || num[1] == '+') num.erase(0, 1);
  if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';
  // Infinities and NaN are never zero padded.
  if (num[1] == 'I' || num[1] == 'N') {
    bool old_zero = f_.zero;
    f_.zero = false;
    std::string_view s = num;
    // NaN loses the sign unless a flag asked for it, whereas an infinity keeps its plus.
    if (num[1] == 'N' && !f_.space && !f_.plus) s.remove_prefix(1);
    Pad(s);
    f_.zero = old_zero;
    return;
  }
  // '#' keeps the point, and for %g the trailing zeros up to the
  // precision (6 when none was given).
  if (f_.sharp && verb != 'b') {
    // Counts the significant digits still owed. For "%#.3g" of 1 the digit 1 lowers it from 3 to
    // 2, the point is added, and two zeros make "1.00". For verbs such as f it stays at zero or
    // below, so only the point is added.
    int digits = 0;
    if (verb == 'v' || verb == 'g' || verb == 'G' || verb == 'x') {
      digits = prec == -1 ? 6 : prec;
    }
    std::string tail;
    bool has_point = false;
    bool saw_nonzero = false;
    for (size_t i = 1; i < num.size(); ++i) {
      char c = num[i];
      if (c == '.') {
        has_point = true;
      } else if (c == 'p' || c == 'P' ||
                 ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
        // The exponent is set aside so that the point and zeros go before it: "%#.3g" of 1e20
        // gives "1.00e+20". With the hex verbs an e is a digit, hence the test of the verb.
        tail = num.substr(i);
        num.resize(i);
        break;
      } else {
        if (c != '0') saw_nonzero = true;
        if (saw_nonzero) --digits;
      }
    }
    if (!has_point) {
      // A lone 0 has not been counted, as the loop starts counting at a nonzero digit; it still
      // stands for one, so "%#.3g" of 0 is "0.00".
      if (num.size() == 2 && num[1] == '0') --digits;
      num.push_back('.');
    }
    if (digits > 0) num.append(static_cast<size_t>(digits), '0');
    num.append(tail);
  }
  if (f_.plus || num[0] != '+') {
    // The sign goes before zero padding.
    if (f_.zero && f_.wid_present && f_.wid > static_cast<int>(num.size())) {
      // For "%06.1f" of -2.5 this writes the minus, two zeros and then "2.5", giving "-002.5".
      out_->push_back(num[0]);
      WritePadding(f_.wid - static_cast<int>(num.size()));
      out_->append(num, 1);
      return;
    }
    Pad(num);
    return;
  }
  // Nobody asked for a sign and the number is not negative, so the leading "+" is dropped.
  Pad(std::string_view(num).substr(1));
}

// Gives forms such as "%!d(string=x)". The value inside is printed with v, which every kind
// handled by PrintArg accepts, so this cannot call itself without end.
void Printer::BadVerb(const Value& v, char32_t verb) {
  out_->append("%!");
  base::AppendRune(out_, verb);
  out_->push_back('(');
  PrintTypedArg(v);
  out_->push_back(')');
}

// Nil is written directly because it has no type to show; for the rest, the flags in force still
// shape the value.
void Printer::PrintTypedArg(const Value& v) {
  if (v.kind() == Kind::kInvalid || v.kind() == Kind::kNil) {
    out_->append(kNilAngle);
  } else {
    out_->append(v.TypeName());
    out_->push_back('=');
    PrintArg(v, 'v');
  }
}

void Printer::PrintBool(bool b, const Value& v, char32_t verb) {
  if (verb == 't' || verb == 'v') {
    Pad(b ? "true" : "false");
  } else {
    BadVerb(v, verb);
  }
}

// The kinds other than uint8 are signed. Their bits are passed on unsigned and FmtInteger restores
// the sign, so "%x" of -255 is "-ff".
void Printer::PrintInteger(const Value& v, char32_t verb) {
  bool is_signed = v.kind() != Kind::kUint8;
  uint64_t u = static_cast<uint64_t>(v.int_value());
  switch (verb) {
    case 'v':
      // "%#v" shows a byte in hex. The sharp flag was moved to sharp_v earlier, so it is switched
      // on for this one call to get the 0x, as in 0x3.
      if (f_.sharp_v && !is_signed) {
        bool old_sharp = f_.sharp;
        f_.sharp = true;
        FmtInteger(u, 16, false, 'v', false);
        f_.sharp = old_sharp;
      } else {
        FmtInteger(u, 10, is_signed, verb, false);
      }
      return;
    case 'd':
      return FmtInteger(u, 10, is_signed, verb, false);
    case 'b':
      return FmtInteger(u, 2, is_signed, verb, false);
    case 'o':
    case 'O':
      return FmtInteger(u, 8, is_signed, verb, false);
    case 'x':
      return FmtInteger(u, 16, is_signed, verb, false);
    case 'X':
      return FmtInteger(u, 16, is_signed, verb, true);
    case 'c':
      return FmtC(u);
    case 'q':
      return FmtQc(u);
    case 'U':
      return FmtUnicode(u);
    default:
      return BadVerb(v, verb);
  }
}

void Printer::PrintFloat(double f, const Value& v, char32_t verb) {
  switch (verb) {
    case 'v':
      // A precision of -1 asks for the fewest digits that still read back as the same number; the
      // f and e verbs default to 6 instead.
      return FmtFloatAs(f, 'g', -1);
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X':
      return FmtFloatAs(f, static_cast<char>(verb), -1);
    case 'f':
    case 'e':
    case 'E':
      return FmtFloatAs(f, static_cast<char>(verb), 6);
    case 'F':
      return FmtFloatAs(f, 'f', 6);
    default:
      return BadVerb(v, verb);
  }
}

void Printer::PrintComplex(const Value& v, char32_t verb) {
  switch (verb) {
    case 'v':
    case 'b':
    case 'g':
    case 'G':
    case 'x':
    case 'X':
    case 'f':
    case 'F':
    case 'e':
    case 'E': {
      // A width applies to each part, not to the whole. The plus flag is put back afterwards
      // because the next struct field is printed with the same flags. Unknown verbs are refused
      // before the parts are split, so the error shows the number once.
      bool old_plus = f_.plus;
      out_->push_back('(');
      PrintFloat(v.real(), v, verb);
      f_.plus = true;  // the imaginary part always has a sign
      PrintFloat(v.imag(), v, verb);
      out_->append("i)");
      f_.plus = old_plus;
      return;
    }
    default:
      return BadVerb(v, verb);
  }
}

void Printer::PrintString(const Value& v, char32_t verb) {
  switch (verb) {
    case 'v':
      // As sharp has been cleared for v, "%#v" quotes with double quotes and does not take the
      // backquote form.
      return f_.sharp_v ? FmtQ(v.str()) : FmtS(v.str());
    case 's':
      return FmtS(v.str());
    case 'x':
      return FmtSx(v.str(), false);
    case 'X':
      return FmtSx(v.str(), true);
    case 'q':
      return FmtQ(v.str());
    default:
      return BadVerb(v, verb);
  }
}

// Fields take the verb and flags of the struct, one by one.
void Printer::PrintStruct(const Value& v, char32_t verb) {
  // "%+v" gives {name:value name:value}; "%#v" puts the type name in front and commas between the
  // fields. Width and precision apply to each field, and a verb that does not fit one field's kind
  // marks that field alone.
  const StructType& type = v.struct_type();
  if (f_.sharp_v) out_->append(type.name());
  out_->push_back('{');
  for (size_t i = 0; i < type.fields().size(); ++i) {
    if (i > 0) out_->append(f_.sharp_v ? ", " : " ");
    if (f_.plus_v || f_.sharp_v) {
      out_->append(type.fields()[i].name);
      out_->push_back(':');
    }
    const Value& field = v.field(i);
    if (field.kind() == Kind::kStruct) {
      PrintStruct(field, verb);
    } else {
      PrintArg(field, verb);
    }
  }
  out_->push_back('}');
}

void Printer::PrintArg(const Value& v, char32_t verb) {
  switch (v.kind()) {
    case Kind::kInvalid:
    case Kind::kNil:
      // Handled ahead of the general T case, since these two have no type name; "%T" prints
      // "<nil>" for them.
      if (verb == 'T' || verb == 'v') {
        Pad(kNilAngle);
      } else {
        BadVerb(v, verb);
      }
      return;
    default:
      break;
  }
  // The type name is treated as a string, so width and precision apply to it.
  if (verb == 'T') return FmtS(v.TypeName());
  // No value here is a pointer or an error, so %p and %w refuse the
  // argument as a whole, before a struct would hand the verb to its
  // fields.
  if (verb == 'p' || verb == 'w') return BadVerb(v, verb);
  switch (v.kind()) {
    case Kind::kBool:
      return PrintBool(v.bool_value(), v, verb);
    case Kind::kInt:
    case Kind::kInt32:
    case Kind::kUint8:
      return PrintInteger(v, verb);
    case Kind::kFloat64:
      return PrintFloat(v.float_value(), v, verb);
    case Kind::kComplex128:
      return PrintComplex(v, verb);
    case Kind::kString:
      return PrintString(v, verb);
    case Kind::kStruct:
      return PrintStruct(v, verb);
    default:
      return;
  }
}

void Printer::DoPrint(std::span<const Value> args, bool spaced,
                      bool newline) {
  // Without spaced, a space goes only between two operands that are both not strings: 1 and 2 give
  // "1 2", but 1 and "a" give "1a".
  bool prev_string = false;
  for (size_t i = 0; i < args.size(); ++i) {
    bool is_string = args[i].kind() == Kind::kString;
    if (i > 0 && (spaced || (!is_string && !prev_string))) {
      out_->push_back(' ');
    }
    PrintArg(args[i], 'v');
    prev_string = is_string;
  }
  if (newline) out_->push_back('\n');
}

// A run of decimal digits in s[start, end). A number that grows past the
// limit gives up and consumes the rest of the format, as in Go.
Printer::Num Printer::ParseNum(std::string_view s, size_t start, size_t end) {
  Num n{0, false, start};
  for (; n.next < end && s[n.next] >= '0' && s[n.next] <= '9'; ++n.next) {
    // Tested before the multiplication, so that a long run of digits stops early instead of
    // overflowing the int. For a width, the returned end makes DoPrintf report NOVERB.
    if (TooLarge(n.value)) return {0, false, end};
    n.value = n.value * 10 + (s[n.next] - '0');
    n.ok = true;
  }
  return n;
}

// An argument index "[n]" at format[i], if there is one.
size_t Printer::ArgNumber(std::string_view format, size_t i, size_t num_args,
                          size_t* arg_num, bool* found) {
  *found = false;
  if (i >= format.size() || format[i] != '[') return i;
  // Set even if the index turns out to be bad, so a faulty index does not bring an EXTRA report as
  // well.
  reordered_ = true;
  std::string_view rest = format.substr(i);
  // Without a closing bracket only the '[' is skipped and the rest is read on: "%[2d" takes 2 as
  // the width and prints "%!d(BADINDEX)".
  size_t width = 1;
  bool ok = false;
  int index = 0;
  if (rest.size() >= 3) {
    size_t close = rest.find(']', 1);
    if (close != std::string_view::npos) {
      Num n = ParseNum(rest, 1, close);
      width = close + 1;
      if (n.ok && n.next == close) {
        ok = true;
        index = n.value - 1;  // one-based
      }
    }
  }
  // "[0]" gives index -1 and is refused here together with indexes past the last argument.
  if (ok && index >= 0 && static_cast<size_t>(index) < num_args) {
    *arg_num = static_cast<size_t>(index);
    *found = true;
    return i + width;
  }
  good_arg_num_ = false;
  *found = ok;
  return i + width;
}

// The integer of a '*' argument, when it is one.
bool IntFromArg(std::span<const Value> args, size_t* arg_num, int* num) {
  *num = 0;
  if (*arg_num >= args.size()) return false;
  const Value& v = args[*arg_num];
  // The argument is used up even when it is no integer: "%*d" with "x" and 5 prints
  // "%!(BADWIDTH)5".
  ++*arg_num;
  Kind k = v.kind();
  if (k != Kind::kInt && k != Kind::kInt32 && k != Kind::kUint8) return false;
  if (TooLarge(v.int_value())) return false;
  *num = static_cast<int>(v.int_value());
  return true;
}

void Printer::DoPrintf(std::string_view format, std::span<const Value> args) {
  const size_t end = format.size();
  // The next argument to use. A '*' and a printed verb each move it on by one, and "[n]" sets it.
  // Each round of the loop copies the text up to a percent sign, then reads flags, index, width,
  // precision, index and verb in that order.
  size_t arg_num = 0;
  bool after_index = false;
  reordered_ = false;
  size_t i = 0;
  while (i < end) {
    good_arg_num_ = true;
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) pct = end;
    out_->append(format.substr(i, pct - i));
    i = pct;
    if (i >= end) break;
    ++i;
    f_ = Flags();
    for (bool flags = true; flags && i < end;) {
      switch (format[i]) {
        case '#':
          f_.sharp = true;
          break;
        case '0':
          f_.zero = !f_.minus;  // no zero padding to the right
          break;
        case '+':
          f_.plus = true;
          break;
        case '-':
          f_.minus = true;
          f_.zero = false;
          break;
        case ' ':
          f_.space = true;
          break;
        default:
          flags = false;
          // Goes past the ++i below, so that i stays on the first character that is no flag.
          continue;
      }
      ++i;
    }

    i = ArgNumber(format, i, args.size(), &arg_num, &after_index);

    if (i < end && format[i] == '*') {
      ++i;
      f_.wid_present = IntFromArg(args, &arg_num, &f_.wid);
      if (!f_.wid_present) out_->append("%!(BADWIDTH)");
      // A negative width from an argument means left alignment: -5 acts as "%-5d" does.
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
      // The star has used the index, so another may stand before the verb: "%[2]*[1]d" takes its
      // width from the second argument and its value from the first.
      after_index = false;
    } else {
      Num n = ParseNum(format, i, end);
      f_.wid = n.value;
      f_.wid_present = n.ok;
      i = n.next;
      if (after_index && f_.wid_present) good_arg_num_ = false;  // "%[3]2d"
    }

    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (after_index) good_arg_num_ = false;  // "%[3].2d"
      i = ArgNumber(format, i, args.size(), &arg_num, &after_index);
      if (i < end && format[i] == '*') {
        ++i;
        f_.prec_present = IntFromArg(args, &arg_num, &f_.prec);
        // A negative precision counts as none and is reported as BADPREC below.
        if (f_.prec < 0) {
          f_.prec = 0;
          f_.prec_present = false;
        }
        if (!f_.prec_present) out_->append("%!(BADPREC)");
        after_index = false;
      } else {
        Num n = ParseNum(format, i, end);
        f_.prec = n.value;
        // Present even without digits, so "%.d" means precision 0.
        f_.prec_present = true;
        i = n.next;
      }
    }

    // An index that has been read but not yet used belongs to the verb, so a second one is not
    // looked for.
    if (!after_index) {
      i = ArgNumber(format, i, args.size(), &arg_num, &after_index);
    }

    if (i >= end) {
      out_->append("%!(NOVERB)");
      break;
    }

    char32_t verb = static_cast<unsigned char>(format[i]);
    size_t size = 1;
    // A verb outside ASCII is decoded whole, so that the error forms can repeat it and i moves
    // past all its bytes.
    if (verb >= 0x80) {
      base::DecodedRune d = base::DecodeRune(format, i);
      verb = d.rune;
      size = d.width;
    }
    i += size;

    if (verb == '%') {
      out_->push_back('%');  // takes no operand, ignores width and flags
    } else if (!good_arg_num_) {
      out_->append("%!");
      base::AppendRune(out_, verb);
      out_->append("(BADINDEX)");
    } else if (arg_num >= args.size()) {
      out_->append("%!");
      base::AppendRune(out_, verb);
      out_->append("(MISSING)");
    } else {
      if (verb == 'v') {
        f_.sharp_v = f_.sharp;
        f_.sharp = false;
        f_.plus_v = f_.plus;
        f_.plus = false;
      }
      PrintArg(args[arg_num], verb);
      // Counting goes on from an explicit index: in "%[2]d %d" the second verb takes the third
      // argument.
      ++arg_num;
    }
  }

  // Arguments taken out of order may be left unused on purpose.
  if (!reordered_ && arg_num < args.size()) {
    // Clears the width and flags of the last directive, which would otherwise shape the leftovers.
    // "%d" with 1 and 2 gives "1%!(EXTRA int=2)".
    f_ = Flags();
    out_->append("%!(EXTRA ");
    for (size_t k = arg_num; k < args.size(); ++k) {
      if (k > arg_num) out_->append(", ");
      PrintTypedArg(args[k]);
    }
    out_->push_back(')');
  }
}

}  // namespace

// Strings and ints are appended directly, with the same text that PrintArg would give for v
// without flags. Nil and no value are where the result differs from print.
void AppendValue(std::string* out, const Value& v) {
  switch (v.kind()) {
    case Kind::kInvalid:
    case Kind::kNil:
      out->append("<no value>");
      return;
    case Kind::kString:
      out->append(v.str());
      return;
    case Kind::kInt: {
      // The longest int64 text is 20 characters, a sign and 19 digits, so to_chars has room and
      // its error code needs no test.
      char buf[24];
      out->append(buf, std::to_chars(buf, buf + sizeof buf, v.int_value()).ptr);
      return;
    }
    default:
      Printer(out).PrintArg(v, 'v');
  }
}

// Each call uses a new Printer, so no flags carry over, and text already in the string stays.
void AppendSprint(std::string* out, std::span<const Value> args) {
  Printer(out).DoPrint(args, false, false);
}

void AppendSprintln(std::string* out, std::span<const Value> args) {
  Printer(out).DoPrint(args, true, true);
}

void AppendSprintf(std::string* out, std::string_view format,
                   std::span<const Value> args) {
  Printer(out).DoPrintf(format, args);
}

std::string Sprint(std::span<const Value> args) {
  std::string s;
  AppendSprint(&s, args);
  return s;
}

std::string Sprintln(std::span<const Value> args) {
  std::string s;
  AppendSprintln(&s, args);
  return s;
}

std::string Sprintf(std::string_view format, std::span<const Value> args) {
  std::string s;
  AppendSprintf(&s, format, args);
  return s;
}

}  // namespace gotemplate
