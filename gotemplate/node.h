// The parse tree of a template, and the set of named trees that one parse
// produces.
//
// Nodes are plain structs allocated in the set's arena and never freed on
// their own: they hold views of the template text and of arena memory,
// and pointers to constants that the set owns. A node's kind says which
// struct it is. Nodes print themselves back in Go's form with
// AppendNode/NodeString; execution errors quote elements that way.
#ifndef TPLFORGE_GOTEMPLATE_NODE_H_
#define TPLFORGE_GOTEMPLATE_NODE_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "gotemplate/funcs.h"
#include "gotemplate/value.h"

namespace gotemplate {

enum class NodeKind : uint8_t {
  kList,
  kText,
  kAction,
  kIf,
  kRange,
  kWith,
  kTemplate,
  kBreak,
  kContinue,
  kPipe,
  kCommand,
  kField,
  kChain,
  kVariable,
  kIdentifier,
  kDot,
  kNil,
  kBool,
  kNumber,
  kString,
};

struct Node {
  NodeKind kind;
  size_t pos;  // byte offset in the template text, for error locations
};

struct CommandNode;
struct VariableNode;
struct Tree;

struct ListNode : Node {
  std::span<Node* const> nodes;
};

struct TextNode : Node {
  std::string_view text;
};

// A pipeline, with its declared or assigned variables ($x := / $x =).
struct PipeNode : Node {
  bool is_assign;
  std::span<VariableNode* const> decls;
  std::span<CommandNode* const> cmds;
};

struct ActionNode : Node {
  PipeNode* pipe;
};

// if, range and with. `else_list` is null without {{else}}; an
// {{else if}} / {{else with}} is an else list holding one nested node.
struct BranchNode : Node {
  PipeNode* pipe;
  ListNode* list;
  ListNode* else_list;
};

// {{template "name" pipeline}}, also what a {{block}} leaves in place.
struct TemplateNode : Node {
  std::string_view name;
  PipeNode* pipe;  // null without a pipeline
  const Tree* target = nullptr;  // resolved once the set is complete
};

// One command of a pipeline: an operand and its arguments.
struct CommandNode : Node {
  std::span<Node* const> args;
};

// .A.B: the names without their dots.
struct FieldNode : Node {
  std::span<const std::string_view> idents;
};

// (pipeline).A.B, or any other term followed by fields.
struct ChainNode : Node {
  Node* node;
  std::span<const std::string_view> fields;
};

// $x.A.B: idents[0] is the variable's name with its "$".
struct VariableNode : Node {
  std::span<const std::string_view> idents;
};

// A function name, resolved to its built-in at parse time.
struct IdentifierNode : Node {
  std::string_view name;
  Builtin builtin;
};

struct BoolNode : Node {
  bool value;
};

// A number as written; `constant` is its value with Go's default type,
// null when it is an integer too large for int.
struct NumberNode : Node {
  std::string_view text;
  const Value* constant;
};

// A string literal as written, and its value.
struct StringNode : Node {
  std::string_view quoted;
  const Value* value;
};

// A named template: the file's own or one that {{define}} or {{block}}
// made.
struct Tree {
  std::string name;
  ListNode* root = nullptr;
};

// Bump allocation for nodes and their arrays; everything lives until the
// arena goes. Only trivially destructible objects may be placed here.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Allocate(size_t size, size_t align);

  template <typename T>
  T* New() {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (Allocate(sizeof(T), alignof(T))) T();
  }

  // A copy of `items` in the arena.
  template <typename T>
  std::span<T* const> Copy(std::span<T* const> items) {
    if (items.empty()) return {};
    auto* p = static_cast<T**>(Allocate(sizeof(T*) * items.size(), alignof(T*)));
    std::copy(items.begin(), items.end(), p);
    return {p, items.size()};
  }
  std::span<const std::string_view> Copy(std::span<const std::string_view> v);
  std::string_view Copy(std::string_view s);

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// What one parse produces: the template text, its trees by name, and the
// memory of their nodes. Move-only; nodes point into it.
class TreeSet {
 public:
  explicit TreeSet(std::string text) : text_(std::move(text)) {}
  TreeSet(const TreeSet&) = delete;
  TreeSet& operator=(const TreeSet&) = delete;

  // The template text; node positions are offsets in it.
  std::string_view text() const { return text_; }

  // The tree called `name`, or null.
  const Tree* Find(std::string_view name) const;
  Tree* FindMutable(std::string_view name);
  // Adds or replaces the tree called `tree.name`.
  void Put(std::unique_ptr<Tree> tree);

  Arena& arena() { return arena_; }
  const Value* AddConstant(Value v);

 private:
  std::string text_;
  Arena arena_;
  std::deque<Value> constants_;
  std::unordered_map<std::string_view, std::unique_ptr<Tree>> trees_;
};

// Appends `node` as Go prints it back ("{{if .A}}x{{end}}", ".A.B",
// "(printf \"%d\" 1) | len", "$x := 1").
void AppendNode(std::string* out, const Node& node);
std::string NodeString(const Node& node);

// Go's %q of a string: double quotes and Go's escapes.
std::string GoQuote(std::string_view s);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_NODE_H_
