// Values that templates compute with: Go's values for the kinds that our
// templates can meet, each with its Go type.
//
// A Value is a kind, the Go type that goes with it, and the datum. Basic
// kinds carry Go's predeclared types (the type follows from the kind); a
// struct carries its StructType. Values are immutable and cheap to copy
// (32 bytes): strings and structs share their storage between copies
// through a reference count.
//
// Thread safety: the count is not atomic. A Value and all its copies must
// stay on one thread.
#ifndef TPLFORGE_GOTEMPLATE_VALUE_H_
#define TPLFORGE_GOTEMPLATE_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gotemplate {

enum class Kind : uint8_t {
  kInvalid,     // no value at all (Go's invalid reflect.Value): "<no value>"
  kNil,         // the untyped nil (a nil interface): "<nil>"
  kBool,        // bool
  kInt,         // int, 64 bits
  kInt32,       // int32, alias rune: character constants
  kUint8,       // uint8, alias byte: index of a string
  kFloat64,     // float64
  kComplex128,  // complex128
  // Keep the kinds with shared storage last: Value::counted relies on it.
  kString,      // string
  kStruct,      // a named struct type
};

class StructType;

// The type of a struct field: a basic kind, or a struct type.
struct FieldType {
  Kind kind = Kind::kInvalid;
  std::shared_ptr<const StructType> struct_type;  // set iff kind == kStruct
};

struct StructField {
  std::string name;
  FieldType type;
};

// A named struct type, e.g. "main.Placeholders", with its fields in order.
class StructType {
 public:
  StructType(std::string name, std::vector<StructField> fields);

  // The qualified Go name, as %T and error messages show it.
  const std::string& name() const { return name_; }
  const std::vector<StructField>& fields() const { return fields_; }

  // The index of the field called `name`, or nullopt. Names are compared
  // exactly (Go's field names are case-sensitive).
  std::optional<size_t> FieldIndex(std::string_view name) const;

 private:
  std::string name_;
  std::vector<StructField> fields_;
};

class Value {
 public:
  // A default Value is the invalid one.
  Value() : kind_(Kind::kInvalid) { u_.i = 0; }
  Value(const Value& other) : kind_(other.kind_), u_(other.u_) { Retain(); }
  Value(Value&& other) noexcept : kind_(other.kind_), u_(other.u_) {
    other.kind_ = Kind::kInvalid;
  }
  Value& operator=(const Value& other);
  Value& operator=(Value&& other) noexcept {
    if (this != &other) {
      Release();
      kind_ = other.kind_;
      u_ = other.u_;
      other.kind_ = Kind::kInvalid;
    }
    return *this;
  }
  ~Value() { Release(); }

  static Value Invalid() { return Value(); }
  static Value Nil();
  static Value Bool(bool b);
  static Value Int(int64_t i);
  static Value Rune(int32_t r);
  static Value Byte(uint8_t b);
  static Value Float(double f);
  static Value Complex(double re, double im);
  // Copies the bytes.
  static Value String(std::string_view s);
  // Takes over the string without copying its bytes.
  static Value String(std::string&& s);
  static Value String(const char* s) { return String(std::string_view(s)); }
  // The bytes [begin, end) of the string `s`, sharing its storage.
  // REQUIRES: s.kind() == kString, begin <= end <= s.str().size()
  static Value Substring(const Value& s, size_t begin, size_t end);
  // REQUIRES: type != nullptr, fields.size() == type->fields().size(), and
  // each field's kind (and struct type) matches the declared field type.
  static Value Struct(std::shared_ptr<const StructType> type,
                      std::vector<Value> fields);

  Kind kind() const { return kind_; }
  bool valid() const { return kind_ != Kind::kInvalid; }

  // Go's name of the value's type, as %T prints it: "bool", "int", "int32",
  // "uint8", "float64", "complex128", "string", the struct type's name;
  // "<nil>" for nil and for the invalid value (as fmt shows a nil
  // interface).
  std::string_view TypeName() const;

  // REQUIRES: kind() == kBool
  bool bool_value() const { return u_.b; }
  // The integer of an int, int32 or uint8.
  // REQUIRES: kind() is kInt, kInt32 or kUint8
  int64_t int_value() const { return u_.i; }
  // REQUIRES: kind() == kFloat64
  double float_value() const { return u_.f; }
  // REQUIRES: kind() == kComplex128
  double real() const { return u_.c.re; }
  double imag() const { return u_.c.im; }
  // REQUIRES: kind() == kString. The view lives as long as this Value or
  // any copy of it.
  std::string_view str() const { return {u_.s.data, u_.s.size}; }

  // REQUIRES: kind() == kStruct
  const StructType& struct_type() const;
  // REQUIRES: kind() == kStruct, i < struct_type().fields().size()
  const Value& field(size_t i) const;
  // The field called `name`, or nullptr when the type has none. The
  // pointer lives as long as this Value.
  // REQUIRES: kind() == kStruct
  const Value* FieldByName(std::string_view name) const;

 private:
  struct StringRep;
  struct StructRep;

  explicit Value(Kind kind) : kind_(kind) { u_.i = 0; }
  // Only strings and structs share storage with reference counts.
  bool counted() const { return kind_ >= Kind::kString; }
  void Retain() const {
    if (counted()) RetainShared();
  }
  void Release() {
    if (counted()) ReleaseShared();
    kind_ = Kind::kInvalid;
  }
  void RetainShared() const;
  void ReleaseShared();

  Kind kind_;
  union {
    bool b;
    int64_t i;
    double f;
    struct {
      double re, im;
    } c;
    struct {
      const char* data;
      size_t size;
      StringRep* rep;
    } s;
    StructRep* st;
  } u_;
};

// Go's truth of a value, as `if`, `with`, `and`, `or` and `not` see it:
// false, 0, 0i, the empty string, nil and the invalid value are false;
// everything else, every struct included, is true.
bool IsTrue(const Value& v);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_VALUE_H_
