/*
 * Parses boolean command-line flags against a list of definitions and reports misuse both as text
 * and as an error. Parse repeats ParseOne, which moves an index over the arguments and says when
 * to stop; what lies past the index becomes the rest. Values are written into the cells whose
 * addresses were handed out at definition, so flags must be defined before Parse. When an argument
 * fails, flags set by earlier arguments keep their new values and the rest is not updated.
 */
#include "goflag/flag_set.h"

#include <algorithm>

#include "base/quote.h"

namespace goflag {

const char* const kHelpRequested = "flag: help requested";

base::StatusOr<bool> ParseBool(std::string_view v) {
  if (v == "1" || v == "t" || v == "T" || v == "TRUE" || v == "true" ||
      v == "True") {
    return true;
  }
  if (v == "0" || v == "f" || v == "F" || v == "FALSE" || v == "false" ||
      v == "False") {
    return false;
  }
  return base::Status::Error("goflag.ParseBool: parsing " + base::Quote(v) +
                             ": invalid syntax");
}

FlagSet::FlagSet(std::string name) : name_(std::move(name)) {}

const bool* FlagSet::Bool(std::string name, bool value, std::string usage) {
  // The value has its own heap allocation because a later definition can move the Flag records,
  // while the returned pointer must stay good.
  flags_.push_back(Flag{std::move(name), std::move(usage), value,
                        std::make_unique<bool>(value)});
  return flags_.back().value.get();
}

void FlagSet::CallUsage() {
  if (usage_) {
    usage_();
    return;
  }
  if (output_) output_->Write("Usage of " + name_ + ":\n");
  PrintDefaults();
}

base::Status FlagSet::Fail(std::string message) {
  if (output_) output_->Write(message + "\n");
  CallUsage();
  return base::Status::Error(std::move(message));
}

base::Status FlagSet::Parse(const std::vector<std::string>& args) {
  size_t i = 0;
  bool done = false;
  while (!done) {
    base::Status s = ParseOne(args, &i, &done);
    if (!s.ok()) return s;
  }
  rest_.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
  return base::Status();
}

base::Status FlagSet::ParseOne(const std::vector<std::string>& args, size_t* i,
                               bool* done) {
  if (*i >= args.size()) {
    *done = true;
    return base::Status();
  }
  const std::string& arg = args[*i];
  // A lone "-" or an empty string is a plain argument. The index stays on it, so it becomes the
  // first of the rest.
  if (arg.size() < 2 || arg[0] != '-') {
    *done = true;
    return base::Status();
  }
  size_t dashes = 1;
  if (arg[1] == '-') {
    dashes = 2;
    if (arg.size() == 2) {  // "--" ends the flags
      ++*i;
      *done = true;
      return base::Status();
    }
  }
  std::string_view text = std::string_view(arg).substr(dashes);
  if (text.empty() || text[0] == '-' || text[0] == '=') {
    return Fail("bad flag syntax: " + arg);
  }
  ++*i;
  std::string_view name = text;
  std::string_view value;
  bool has_value = false;
  // Position 0 was ruled out as '=' above. "a=b=c" splits into the name "a" and the value "b=c".
  size_t eq = text.find('=', 1);
  if (eq != std::string_view::npos) {
    name = text.substr(0, eq);
    value = text.substr(eq + 1);
    has_value = true;
  }
  auto flag = std::find_if(flags_.begin(), flags_.end(),
                           [&](const Flag& f) { return f.name == name; });
  if (flag == flags_.end()) {
    if (name == "help" || name == "h") {
      CallUsage();
      return base::Status::Error(kHelpRequested);
    }
    return Fail("flag provided but not defined: -" + std::string(name));
  }
  // A bare flag does not consume the next argument: "-v false" sets v, and "false" then ends the
  // parse.
  if (!has_value) {
    *flag->value = true;
    return base::Status();
  }
  base::StatusOr<bool> b = ParseBool(value);
  if (!b.ok()) {
    return Fail("invalid boolean value " + base::Quote(value) + " for -" +
                std::string(name) + ": " + b.status().message());
  }
  *flag->value = *b;
  return base::Status();
}

void FlagSet::PrintDefaults() const {
  std::vector<const Flag*> sorted;
  for (const Flag& f : flags_) sorted.push_back(&f);
  std::sort(sorted.begin(), sorted.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  std::string listing;
  for (const Flag* f : sorted) {
    // The length test below counts the prefix: "  -a" has 4 bytes, "  -zeta" has 7.
    std::string line = "  -" + f->name;
    // One-letter names keep their help on the same line.
    line += line.size() <= 4 ? "\t" : "\n    \t";
    line += f->usage;
    // A default of false is the zero value, which the listing leaves out.
    if (f->default_value) line += " (default true)";
    line += '\n';
    listing += line;
  }
  if (output_) output_->Write(listing);
}

}  // namespace goflag
