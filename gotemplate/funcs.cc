// The built-in functions. This file's external interface is funcs.h; the
// messages are Go's own, word for word.
#include "gotemplate/funcs.h"

#include <string>
#include <vector>

#include "base/hex.h"
#include "base/utf8.h"
#include "gotemplate/format.h"

namespace gotemplate {

namespace {

// Runs the template language's built-in functions on arguments that have already been evaluated.
// CallBuiltin hands them to Dispatch, which picks the helper for the function and returns a Value
// or an error; CallBuiltin then puts the function's name in front of an error. The comparisons are
// all built from two primitives, Eq and Lt, so a change to either shows in the others. Dispatch
// reads args by position without testing its size, so CheckArgCount must have accepted the count
// first. No state is kept between calls.
constexpr std::string_view kBadComparisonType =
    "invalid type for comparison";
constexpr std::string_view kBadComparison = "incompatible types for comparison";
constexpr std::string_view kNoComparison = "missing argument for comparison";

// A caller that tested just one of these kinds would treat a missing value differently from an
// untyped nil.
bool IsNil(const Value& v) {
  return v.kind() == Kind::kInvalid || v.kind() == Kind::kNil;
}

// Go's classes of comparable basic kinds; a struct or nil has none.
enum class BasicKind { kNone, kBool, kComplex, kInt, kFloat, kString, kUint };

// int and int32 share a class, so they compare directly, while uint8 has its own and needs the
// mixed branches in Eq and Lt.
BasicKind BasicKindOf(const Value& v) {
  switch (v.kind()) {
    case Kind::kBool:
      return BasicKind::kBool;
    case Kind::kInt:
    case Kind::kInt32:
      return BasicKind::kInt;
    case Kind::kUint8:
      return BasicKind::kUint;
    case Kind::kFloat64:
      return BasicKind::kFloat;
    case Kind::kComplex128:
      return BasicKind::kComplex;
    case Kind::kString:
      return BasicKind::kString;
    default:
      return BasicKind::kNone;
  }
}

// Go's == on two values of one type (struct fields included).
bool SameTypeEqual(const Value& a, const Value& b) {
  // b is read through the accessor that a's kind selects, so the two must be matched beforehand.
  // Eq does that by basic class, or by SameStructType for structs.
  switch (a.kind()) {
    case Kind::kBool:
      return a.bool_value() == b.bool_value();
    case Kind::kInt:
    case Kind::kInt32:
    case Kind::kUint8:
      return a.int_value() == b.int_value();
    case Kind::kFloat64:
      // This is the floating-point comparison: a NaN differs even from itself, and 0.0 equals
      // -0.0.
      return a.float_value() == b.float_value();
    case Kind::kComplex128:
      return a.real() == b.real() && a.imag() == b.imag();
    case Kind::kString:
      return a.str() == b.str();
    case Kind::kStruct: {
      // The count comes from a alone; that b has as many fields rests on the type match made
      // before.
      size_t n = a.struct_type().fields().size();
      for (size_t i = 0; i < n; ++i) {
        if (!SameTypeEqual(a.field(i), b.field(i))) return false;
      }
      return true;
    }
    // Kinds with no payload to read, such as nil, count as equal, so two structs with nil in the
    // same field can still match.
    default:
      return true;
  }
}

// A shared descriptor matches by address without a string comparison; two separate descriptors
// with the same name also count as one type.
bool SameStructType(const Value& a, const Value& b) {
  return &a.struct_type() == &b.struct_type() ||
         a.struct_type().name() == b.struct_type().name();
}

// True as soon as the first argument equals one of the others. An incompatible argument is an
// error only if it is reached before a match: eq 1 1 "a" is true, while eq 1 "a" 1 fails.
base::StatusOr<bool> Eq(std::span<const Value> args) {
  // A single argument leaves nothing to compare with; without this test the loop would not run and
  // the answer would be false instead of an error.
  if (args.size() < 2) return base::Status::Error(std::string(kNoComparison));
  const Value& a = args[0];
  BasicKind k1 = BasicKindOf(a);
  for (const Value& b : args.subspan(1)) {
    BasicKind k2 = BasicKindOf(b);
    bool truth = false;
    if (k1 != k2) {
      // Integers compare across signedness; nil differs from anything.
      if (k1 == BasicKind::kInt && k2 == BasicKind::kUint) {
        truth = a.int_value() >= 0 && a.int_value() == b.int_value();
      } else if (k1 == BasicKind::kUint && k2 == BasicKind::kInt) {
        truth = b.int_value() >= 0 && a.int_value() == b.int_value();
      } else if (!IsNil(a) && !IsNil(b)) {
        // Unlike classes with no nil on either side, such as 1 and "1", end here. With a nil,
        // truth stays false and the loop goes on to the next argument.
        return base::Status::Error(std::string(kBadComparison));
      }
    } else if (k1 != BasicKind::kNone) {
      truth = SameTypeEqual(a, b);
    } else if (IsNil(a) || IsNil(b)) {
      // Two equal kNone classes may still be a nil and a struct; a nil equals another nil and
      // nothing else.
      truth = IsNil(a) && IsNil(b);
    } else {
      // Two structs: equal when of one type with equal fields.
      truth = SameStructType(a, b) && SameTypeEqual(a, b);
    }
    if (truth) return true;
  }
  return false;
}

// Orders integers, floats and strings. Two bools or two complex numbers have a class and so pass
// the first test, but the switch at the end refuses them; a bool against an int fails in between
// as incompatible.
base::StatusOr<bool> Lt(const Value& a, const Value& b) {
  BasicKind k1 = BasicKindOf(a);
  BasicKind k2 = BasicKindOf(b);
  if (k1 == BasicKind::kNone || k2 == BasicKind::kNone) {
    return base::Status::Error(std::string(kBadComparisonType));
  }
  if (k1 != k2) {
    if (k1 == BasicKind::kInt && k2 == BasicKind::kUint) {
      // Both sides are read as signed integers, so no conversion to unsigned can spoil the order:
      // -1 is less than byte 0.
      return a.int_value() < b.int_value();
    }
    if (k1 == BasicKind::kUint && k2 == BasicKind::kInt) {
      return a.int_value() < b.int_value();
    }
    return base::Status::Error(std::string(kBadComparison));
  }
  switch (k1) {
    case BasicKind::kInt:
    case BasicKind::kUint:
      return a.int_value() < b.int_value();
    case BasicKind::kFloat:
      return a.float_value() < b.float_value();
    case BasicKind::kString:
      // Strings are ordered by their bytes, so "Z" comes before "a".
      return a.str() < b.str();
    default:
      return base::Status::Error(std::string(kBadComparisonType));
  }
}

base::StatusOr<bool> Le(const Value& a, const Value& b) {
  base::StatusOr<bool> lt = Lt(a, b);
  // An error must leave before Eq runs, because Eq accepts pairs that have no order, such as two
  // bools, and would turn the error into an answer.
  if (!lt.ok() || *lt) return lt;
  const Value pair[] = {a, b};
  return Eq(pair);
}

// An integer index into a sequence of `cap` elements.
base::StatusOr<int64_t> IndexArg(const Value& index, size_t cap) {
  switch (index.kind()) {
    case Kind::kInt:
    case Kind::kInt32:
    case Kind::kUint8:
      break;
    case Kind::kInvalid:
    case Kind::kNil:
      return base::Status::Error("cannot index slice/array with nil");
    default:
      return base::Status::Error("cannot index slice/array with type " +
                                 std::string(index.TypeName()));
  }
  int64_t x = index.int_value();
  // Testing for a negative first keeps the cast to values it cannot change. With cap 5, an index
  // of 5 passes and 6 is out of range.
  if (x < 0 || static_cast<uint64_t>(x) > cap) {
    return base::Status::Error("index out of range: " + std::to_string(x));
  }
  return x;
}

// Applies the indexes one after another, each to the result of the one before. index "abc" 1 gives
// the byte 98; a second index then fails, as a byte cannot be indexed. With no indexes the item
// comes back as it is.
base::StatusOr<Value> Index(std::span<const Value> args) {
  Value item = args[0];
  if (IsNil(item)) return base::Status::Error("index of untyped nil");
  for (const Value& index : args.subspan(1)) {
    if (item.kind() != Kind::kString) {
      return base::Status::Error("can't index item of type " +
                                 std::string(item.TypeName()));
    }
    base::StatusOr<int64_t> x = IndexArg(index, item.str().size());
    if (!x.ok()) return x.status();
    size_t i = static_cast<size_t>(*x);
    // IndexArg admits the length itself, which only slicing may use.
    if (i == item.str().size()) {
      return base::Status::Error("reflect: string index out of range");
    }
    // The cast keeps bytes from 0x80 up positive where char is signed.
    item = Value::Byte(static_cast<uint8_t>(item.str()[i]));
  }
  return item;
}

base::StatusOr<Value> Slice(std::span<const Value> args) {
  const Value& item = args[0];
  if (IsNil(item)) return base::Status::Error("slice of untyped nil");
  std::span<const Value> indexes = args.subspan(1);
  // The count is tested before the type, so an int given four indexes is told about the count.
  if (indexes.size() > 3) {
    return base::Status::Error("too many slice indexes: " +
                               std::to_string(indexes.size()));
  }
  if (item.kind() != Kind::kString) {
    return base::Status::Error("can't slice item of type " +
                               std::string(item.TypeName()));
  }
  if (indexes.size() == 3) {
    return base::Status::Error("cannot 3-index slice a string");
  }
  size_t len = item.str().size();
  // Defaults for bounds that are not given, overwritten from the left: slice "hello" 2 yields
  // "llo" and slice "hello" 1 3 yields "el". Two entries are enough because three indexes were
  // refused above.
  size_t idx[2] = {0, len};
  for (size_t i = 0; i < indexes.size(); ++i) {
    base::StatusOr<int64_t> x = IndexArg(indexes[i], len);
    if (!x.ok()) return x.status();
    idx[i] = static_cast<size_t>(*x);
  }
  // Both bounds lie within the string by now, so only their order is left to check. Equal bounds
  // pass and give an empty string.
  if (idx[0] > idx[1]) {
    return base::Status::Error("invalid slice index: " +
                               std::to_string(idx[0]) + " > " +
                               std::to_string(idx[1]));
  }
  return Value::Substring(item, idx[0], idx[1]);
}

base::StatusOr<Value> Len(const Value& item) {
  switch (item.kind()) {
    case Kind::kString:
      // The length is in bytes, not characters: "é" in UTF-8 counts 2.
      return Value::Int(static_cast<int64_t>(item.str().size()));
    case Kind::kInvalid:
    case Kind::kNil:
      // Go reaches this through a recovered panic in reflect.
      return base::Status::Error(
          "reflect: call of reflect.Value.Type on zero Value");
    default:
      return base::Status::Error("len of type " +
                                 std::string(item.TypeName()));
  }
}

// The text that html, js and urlquery escape: a lone string as it is,
// anything else as fmt.Sprint prints it, with "<no value>" for nil.
std::string EvalArgs(std::span<const Value> args) {
  if (args.size() == 1 && args[0].kind() == Kind::kString) {
    return std::string(args[0].str());
  }
  bool has_nil = false;
  for (const Value& v : args) has_nil |= IsNil(v);
  if (!has_nil) return Sprint(args);
  // The caller's arguments are read-only, so nils are replaced in a copy, which is made only when
  // there is one.
  std::vector<Value> printable(args.begin(), args.end());
  for (Value& v : printable) {
    if (IsNil(v)) v = Value::String("<no value>");
  }
  return Sprint(printable);
}

// Working byte by byte leaves UTF-8 sequences whole, since none of their bytes equals an ASCII
// character. The input is read once, so ampersands in the replacements are not escaped again.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '"': out.append("&#34;"); break;
      case '\'': out.append("&#39;"); break;
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '\0': out.append("\uFFFD"); break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Declared ahead because Dispatch calls both and stands before their definitions.
std::string JsEscape(std::string_view s);
std::string QueryEscape(std::string_view s);

base::StatusOr<Value> Bool(base::StatusOr<bool> b) {
  if (!b.ok()) return b.status();
  return Value::Bool(*b);
}

base::StatusOr<Value> Dispatch(Builtin f, std::span<const Value> args) {
  switch (f) {
    case Builtin::kAnd:
    case Builtin::kOr:
      // Evaluated lazily by the executor; as a plain call, the deciding
      // argument is the same.
      for (const Value& v : args.first(args.size() - 1)) {
        // One comparison serves both functions: a true argument decides `or`, a false one decides
        // `and`. With true, false, true, `and` returns the second argument and `or` the first.
        if (IsTrue(v) == (f == Builtin::kOr)) return v;
      }
      return args.back();
    case Builtin::kCall:
      // `call` has no successful path here; a nil and any other argument differ only in the
      // message.
      if (IsNil(args[0])) return base::Status::Error("call of nil");
      return base::Status::Error("non-function of type " +
                                 std::string(args[0].TypeName()));
    case Builtin::kHtml:
      return Value::String(HtmlEscape(EvalArgs(args)));
    case Builtin::kJs:
      return Value::String(JsEscape(EvalArgs(args)));
    case Builtin::kUrlquery:
      return Value::String(QueryEscape(EvalArgs(args)));
    case Builtin::kIndex:
      return Index(args);
    case Builtin::kSlice:
      return Slice(args);
    case Builtin::kLen:
      return Len(args[0]);
    case Builtin::kNot:
      return Value::Bool(!IsTrue(args[0]));
    case Builtin::kPrint:
      return Value::String(Sprint(args));
    case Builtin::kPrintln:
      return Value::String(Sprintln(args));
    case Builtin::kPrintf:
      // The format is read as a string without a test of its kind, so the caller must have made
      // sure of it.
      return Value::String(Sprintf(args[0].str(), args.subspan(1)));
    case Builtin::kEq:
      return Bool(Eq(args));
    case Builtin::kNe: {
      base::StatusOr<bool> eq = Eq(args);
      if (!eq.ok()) return eq.status();
      return Value::Bool(!*eq);
    }
    case Builtin::kLt:
      return Bool(Lt(args[0], args[1]));
    case Builtin::kLe:
      return Bool(Le(args[0], args[1]));
    case Builtin::kGt: {
      // Greater is the negation of less-or-equal. A failed comparison holds no bool to negate, so
      // its error is returned first.
      base::StatusOr<bool> le = Le(args[0], args[1]);
      if (!le.ok()) return le.status();
      return Value::Bool(!*le);
    }
    case Builtin::kGe: {
      base::StatusOr<bool> lt = Lt(args[0], args[1]);
      if (!lt.ok()) return lt.status();
      return Value::Bool(!*lt);
    }
  }
  return base::Status::Error("unknown function");
}

std::string JsEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Each `continue` here belongs to the for loop, so the code below the switch sees only bytes
    // that have no replacement of their own.
    switch (c) {
      case '\\': out.append("\\\\"); continue;
      case '\'': out.append("\\'"); continue;
      case '"': out.append("\\\""); continue;
      case '<': out.append("\\u003C"); continue;
      case '>': out.append("\\u003E"); continue;
      case '&': out.append("\\u0026"); continue;
      case '=': out.append("\\u003D"); continue;
    }
    if (c < ' ') {
      out.append("\\u");
      base::AppendHex(&out, c, 4, base::kUpperHexDigits);
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Printable runes stay (an invalid byte reads as the printable
      // U+FFFD and so stays too); others become \uXXXX.
      base::DecodedRune d = base::DecodeRune(s, i);
      if (base::IsPrint(d.rune)) {
        out.append(s.substr(i, d.width));
      } else {
        out.append("\\u");
        base::AppendHex(&out, d.rune, 4, base::kUpperHexDigits);
      }
      // The loop itself adds one more, so a three-byte rune advances i by two here.
      i += d.width - 1;
    }
  }
  return out;
}

std::string QueryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    // Where char is signed, a byte from 0x80 up would be negative and reach AppendHex as a wrong
    // number.
    unsigned char c = static_cast<unsigned char>(ch);
    bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                      c == '.' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      base::AppendHex(&out, c, 2, base::kUpperHexDigits);
    }
  }
  return out;
}

}  // namespace

base::Status CheckArgCount(Builtin f, size_t n) {
  const BuiltinInfo& info = GetBuiltinInfo(f);
  // min_args is a lower bound for a variadic function and the exact count for the others: with a
  // minimum of 1, two arguments suit the first sort and fail the second.
  if (info.variadic ? n >= info.min_args : n == info.min_args) {
    return base::Status();
  }
  return base::Status::Error(
      "wrong number of args for " + std::string(info.name) + ": want " +
      (info.variadic ? "at least " : "") + std::to_string(info.min_args) +
      " got " + std::to_string(n));
}

base::StatusOr<Value> CallBuiltin(Builtin f, std::span<const Value> args) {
  base::StatusOr<Value> result = Dispatch(f, args);
  // Only errors are rewritten. The helpers' messages therefore must not name the function
  // themselves, or the name would appear twice.
  if (result.ok()) return result;
  return base::Status::Error("error calling " +
                             std::string(GetBuiltinInfo(f).name) + ": " +
                             result.status().message());
}

}  // namespace gotemplate
