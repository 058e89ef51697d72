#include "gotemplate/value.h"
#include "gotemplate/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gotemplate {
namespace {

using testing::PlaceholdersType;

TEST(ValueTest, KindsTypeNamesAndTruth) {
  struct Case {
    Value v;
    std::string_view type;
    bool truth;
  } cases[] = {
      {Value::Invalid(), "<nil>", false},
      {Value::Nil(), "<nil>", false},
      {Value::Bool(false), "bool", false},
      {Value::Bool(true), "bool", true},
      {Value::Int(0), "int", false},
      {Value::Int(-1), "int", true},
      {Value::Rune(0), "int32", false},
      {Value::Byte(7), "uint8", true},
      {Value::Float(0.0), "float64", false},
      {Value::Float(-0.0), "float64", false},
      {Value::Float(0.5), "float64", true},
      {Value::Complex(0, 0), "complex128", false},
      {Value::Complex(0, 1), "complex128", true},
      {Value::String(""), "string", false},
      {Value::String("x"), "string", true},
      {Value::Struct(PlaceholdersType(),
                     {Value::Bool(false), Value::Bool(false),
                      Value::Bool(false), Value::String(""),
                      Value::String("")}),
       "main.Placeholders", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.TypeName(), c.type);
    EXPECT_EQ(IsTrue(c.v), c.truth) << c.type;
  }
}

TEST(ValueTest, StructFieldsByName) {
  Value p = Value::Struct(PlaceholdersType(),
                          {Value::Bool(false), Value::Bool(true),
                           Value::Bool(false), Value::String("octo-org"),
                           Value::String("hello-world")});
  ASSERT_NE(p.FieldByName("RepoName"), nullptr);
  EXPECT_EQ(p.FieldByName("RepoName")->str(), "hello-world");
  EXPECT_TRUE(p.FieldByName("IsIssue")->bool_value());
  EXPECT_EQ(p.FieldByName("repoName"), nullptr);
  EXPECT_EQ(p.FieldByName("Foo"), nullptr);
  EXPECT_EQ(p.struct_type().FieldIndex("RepoUser"), 3u);
  EXPECT_EQ(p.field(3).str(), "octo-org");
}

// Copies share storage; each outlives the others safely.
TEST(ValueTest, CopiesShareAndOutliveEachOther) {
  Value s = Value::String(std::string(100, 'a') + "b");
  Value sub = Value::Substring(s, 99, 101);
  Value copy = s;
  EXPECT_EQ(copy.str().data(), s.str().data());
  s = Value::Int(1);
  EXPECT_EQ(sub.str(), "ab");
  Value moved = std::move(copy);
  EXPECT_EQ(moved.str().size(), 101u);
  copy = moved;  // assigning to a moved-from value
  moved = moved;
  EXPECT_EQ(copy.str(), moved.str());

  Value p = Value::Struct(PlaceholdersType(),
                          {Value::Bool(false), Value::Bool(true),
                           Value::Bool(false), Value::String("u"),
                           Value::String("n")});
  Value field = *p.FieldByName("RepoUser");
  p = Value::Nil();
  EXPECT_EQ(field.str(), "u");
  EXPECT_EQ(sizeof(Value), 32u);
}

}  // namespace
}  // namespace gotemplate
