// Go's fmt printing for template values. This file's external interface is
// format.h.
#include "gotemplate/format.h"

namespace gotemplate {

void AppendValue(std::string*, const Value&) {}
void AppendSprint(std::string*, std::span<const Value>) {}
void AppendSprintln(std::string*, std::span<const Value>) {}
void AppendSprintf(std::string*, std::string_view, std::span<const Value>) {}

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
