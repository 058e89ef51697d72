// Value: reference-counted storage for strings and structs; basic kinds
// live inline.
#include "gotemplate/value.h"

#include <utility>

namespace gotemplate {

struct Value::StringRep {
  size_t refs = 1;
  std::string bytes;
};

struct Value::StructRep {
  size_t refs = 1;
  std::shared_ptr<const StructType> type;
  std::vector<Value> fields;
};

StructType::StructType(std::string name, std::vector<StructField> fields)
    : name_(std::move(name)), fields_(std::move(fields)) {}

std::optional<size_t> StructType::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == name) return i;
  }
  return std::nullopt;
}

Value& Value::operator=(const Value& other) {
  if (this != &other) {
    other.Retain();
    Release();
    kind_ = other.kind_;
    u_ = other.u_;
  }
  return *this;
}

void Value::RetainShared() const {
  if (kind_ == Kind::kString) {
    ++u_.s.rep->refs;
  } else if (kind_ == Kind::kStruct) {
    ++u_.st->refs;
  }
}

void Value::ReleaseShared() {
  if (kind_ == Kind::kString) {
    if (--u_.s.rep->refs == 0) delete u_.s.rep;
  } else {
    if (--u_.st->refs == 0) delete u_.st;
  }
}

Value Value::Nil() { return Value(Kind::kNil); }

Value Value::Bool(bool b) {
  Value v(Kind::kBool);
  v.u_.b = b;
  return v;
}

Value Value::Int(int64_t i) {
  Value v(Kind::kInt);
  v.u_.i = i;
  return v;
}

Value Value::Rune(int32_t r) {
  Value v(Kind::kInt32);
  v.u_.i = r;
  return v;
}

Value Value::Byte(uint8_t b) {
  Value v(Kind::kUint8);
  v.u_.i = b;
  return v;
}

Value Value::Float(double f) {
  Value v(Kind::kFloat64);
  v.u_.f = f;
  return v;
}

Value Value::Complex(double re, double im) {
  Value v(Kind::kComplex128);
  v.u_.c.re = re;
  v.u_.c.im = im;
  return v;
}

Value Value::String(std::string_view s) { return String(std::string(s)); }

Value Value::String(std::string&& s) {
  Value v(Kind::kString);
  auto* rep = new StringRep;
  rep->bytes = std::move(s);
  v.u_.s.rep = rep;
  v.u_.s.data = rep->bytes.data();
  v.u_.s.size = rep->bytes.size();
  return v;
}

Value Value::Substring(const Value& s, size_t begin, size_t end) {
  Value v(s);
  v.u_.s.data += begin;
  v.u_.s.size = end - begin;
  return v;
}

Value Value::Struct(std::shared_ptr<const StructType> type,
                    std::vector<Value> fields) {
  Value v(Kind::kStruct);
  auto* rep = new StructRep;
  rep->type = std::move(type);
  rep->fields = std::move(fields);
  v.u_.st = rep;
  return v;
}

std::string_view Value::TypeName() const {
  switch (kind_) {
    case Kind::kInvalid:
    case Kind::kNil:
      return "<nil>";
    case Kind::kBool:
      return "bool";
    case Kind::kInt:
      return "int";
    case Kind::kInt32:
      return "int32";
    case Kind::kUint8:
      return "uint8";
    case Kind::kFloat64:
      return "float64";
    case Kind::kComplex128:
      return "complex128";
    case Kind::kString:
      return "string";
    case Kind::kStruct:
      return u_.st->type->name();
  }
  return "<nil>";
}

const StructType& Value::struct_type() const { return *u_.st->type; }

const Value& Value::field(size_t i) const { return u_.st->fields[i]; }

const Value* Value::FieldByName(std::string_view name) const {
  std::optional<size_t> i = u_.st->type->FieldIndex(name);
  return i ? &u_.st->fields[*i] : nullptr;
}

bool IsTrue(const Value& v) {
  switch (v.kind()) {
    case Kind::kInvalid:
    case Kind::kNil:
      return false;
    case Kind::kBool:
      return v.bool_value();
    case Kind::kInt:
    case Kind::kInt32:
    case Kind::kUint8:
      return v.int_value() != 0;
    case Kind::kFloat64:
      return v.float_value() != 0;
    case Kind::kComplex128:
      return v.real() != 0 || v.imag() != 0;
    case Kind::kString:
      return !v.str().empty();
    case Kind::kStruct:
      return true;
  }
  return false;
}

}  // namespace gotemplate
