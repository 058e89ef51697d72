// The parse tree of a template, and the set of named trees that one parse
// produces.
//
// Nodes are small plain structs allocated in the set's arena and never
// freed on their own: they refer to the template text by 32-bit offsets,
// keep their children in arrays right behind themselves, and index the
// few constants that the text does not hold as written. A node's kind
// says which struct it is. Nodes print themselves back in Go's form with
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

#include "gotemplate/builtin.h"
#include "gotemplate/value.h"

namespace gotemplate {

enum class NodeKind : uint8_t {
  kList,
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

// Every node starts with this header. Offsets into the template text are
// 32-bit: texts are at most kMaxTemplateBytes long.
struct Node {
  NodeKind kind;
  uint8_t flag = 0;     // BoolNode: the value; IdentifierNode: the builtin;
                        // NumberNode: the kind; see also small
  uint16_t small = 0;   // IdentifierNode: the name's length; with flag, the
                        // counts of ListNode, PipeNode and CommandNode
  uint32_t pos = 0;     // byte offset in the template text, for errors
};

inline constexpr size_t kMaxTemplateBytes = size_t{1} << 31;

struct CommandNode;
struct VariableNode;
struct Tree;

// Nodes with many children keep the count in their header (flag and small
// together as 24 bits, or small alone) when it fits, which it nearly always
// does; a count that does not is written in a 64-bit word between the
// header and the children, and the header holds the marker instead.
inline constexpr uint32_t kCountInWord = 0xFFFFFF;
inline constexpr uint16_t kSmallCountInWord = 0xFFFF;
inline uint32_t InlineCount(const Node& n) {
  return n.flag | uint32_t{n.small} << 8;
}
inline size_t CountWord(const Node* n) {
  return static_cast<size_t>(*reinterpret_cast<const uint64_t*>(
      reinterpret_cast<const char*>(n) + sizeof(Node)));
}

// Nodes with children keep them in an array right after themselves.
template <typename T>
std::span<T* const> TrailingArray(const void* self, size_t self_size,
                                  size_t offset, size_t count) {
  auto* base = reinterpret_cast<T* const*>(
      static_cast<const char*>(self) + self_size);
  return {base + offset, count};
}

// One item of a list: a node, or a text, the bytes [text_pos(),
// text_pos() + text_len()) of the template text, held in the item itself
// since texts are the commonest items.
class ListItem {
 public:
  static ListItem OfNode(const Node* n) {
    return ListItem(reinterpret_cast<uintptr_t>(n));
  }
  // REQUIRES: pos + len <= kMaxTemplateBytes
  static ListItem OfText(size_t pos, size_t len) {
    return ListItem(uint64_t{pos} << 32 | uint64_t{len} << 1 | 1);
  }
  explicit ListItem(uintptr_t bits) : bits_(bits) {}

  bool is_text() const { return (bits_ & 1) != 0; }
  uint32_t text_pos() const { return static_cast<uint32_t>(bits_ >> 32); }
  uint32_t text_len() const {
    return static_cast<uint32_t>(bits_ >> 1) & 0x7FFFFFFF;
  }
  // REQUIRES: !is_text()
  const Node* node() const { return reinterpret_cast<const Node*>(bits_); }
  // The byte offset where the item starts.
  uint32_t pos() const { return is_text() ? text_pos() : node()->pos; }
  uintptr_t bits() const { return bits_; }

 private:
  uintptr_t bits_;
};
static_assert(sizeof(uintptr_t) == 8, "list items pack a text in 64 bits");

// A list's items may themselves be lists: the parser folds the items of a
// long list into lists of a few hundred, which print and run as if they
// stood in the outer list. That keeps every count below 2^24, so it fits
// the header's flag and small.
struct alignas(8) ListNode : Node {
  uint32_t count() const { return flag | uint32_t{small} << 8; }
  std::span<const ListItem> items() const {
    return {reinterpret_cast<const ListItem*>(
                reinterpret_cast<const char*>(this) + sizeof(ListNode)),
            count()};
  }
};
static_assert(sizeof(ListNode) % alignof(ListItem) == 0);

// A pipeline, with its declared or assigned variables ($x := / $x =).
// An action ({{pipeline}}, kind kAction) is its pipeline node itself,
// with the kind changed: the two always start at the same token.
// `flag` holds "=" (bit 0) and the number of declared variables, at most
// two (bits 1 and 2); `small` the number of commands, or
// kSmallCountInWord when that number is in a word after the header.
struct alignas(8) PipeNode : Node {
  static constexpr uint8_t kAssign = 1;
  bool is_assign() const { return (flag & kAssign) != 0; }
  size_t ndecls() const { return (flag >> 1) & 3; }
  size_t ncmds() const {
    return small != kSmallCountInWord ? small : CountWord(this);
  }
  std::span<VariableNode* const> decls() const {
    return TrailingArray<VariableNode>(this, ChildrenAt(), 0, ndecls());
  }
  std::span<CommandNode* const> cmds() const {
    return TrailingArray<CommandNode>(this, ChildrenAt(), ndecls(), ncmds());
  }
  // Where the children start, after the header and any count word.
  size_t ChildrenAt() const {
    return sizeof(PipeNode) + (small == kSmallCountInWord ? 8 : 0);
  }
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
  PipeNode* pipe;  // null without a pipeline
  const Tree* target = nullptr;  // resolved once the set is complete
  std::string_view name;         // unquoted, in the set's arena
};

// One command of a pipeline: an operand and its arguments.
// The number of arguments is in `flag` and `small`, or kCountInWord there
// when it is in a word after the header.
struct alignas(8) CommandNode : Node {
  size_t nargs() const {
    const uint32_t c = InlineCount(*this);
    return c != kCountInWord ? c : CountWord(this);
  }
  std::span<Node* const> args() const {
    const bool in_word = InlineCount(*this) == kCountInWord;
    return TrailingArray<Node>(this, sizeof(CommandNode) + (in_word ? 8 : 0),
                               0, nargs());
  }
};

// Names written as text: ".A.B" for a field (FieldNode, and the fields
// of a ChainNode), "$x.A.B" or "$" for a variable (VariableNode), the
// bytes [start, start + len) of the template text.
struct TextSpan {
  uint32_t start;
  uint32_t len;
};

struct FieldNode : Node {
  TextSpan names;
};

// (pipeline).A.B, or any other term followed by fields.
struct ChainNode : Node {
  TextSpan fields;
  Node* node;
};

struct VariableNode : Node {
  TextSpan names;
};

// A function name, [pos, pos + len()), resolved to its built-in (flag) at
// parse time; `small` holds the name's length, since only the built-ins'
// short names get this far.
struct IdentifierNode : Node {
  uint32_t len() const { return small; }
  Builtin builtin() const { return static_cast<Builtin>(flag); }
};

struct BoolNode : Node {
  bool value() const { return flag != 0; }
};

// A number as written, [pos, pos + len), and its value with Go's default
// type: `flag` is the Kind (kInt, kFloat64 or kComplex128), kInvalid when
// the number is an integer too large for int.
struct NumberNode : Node {
  uint32_t len;
  union {
    int64_t i;
    double f;
  } re;
  double im;
  bool overflows() const { return static_cast<Kind>(flag) == Kind::kInvalid; }
  // REQUIRES: !overflows()
  Value value() const {
    switch (static_cast<Kind>(flag)) {
      case Kind::kFloat64:
        return Value::Float(re.f);
      case Kind::kComplex128:
        return Value::Complex(re.f, im);
      default:
        return Value::Int(re.i);
    }
  }
};

inline constexpr uint32_t kAsWritten = 0xFFFFFFFF;

// A string literal as written, [pos, pos + len). `value` indexes its value
// among the set's constants, or is kAsWritten when the value is the text
// between the quotes.
struct StringNode : Node {
  uint32_t len;
  uint32_t value;
};

// Splits names written as ".A.B" or "$x.A" into "A", "B" or "$x", "A".
class NameIterator {
 public:
  explicit NameIterator(std::string_view text) : rest_(text) {
    if (rest_.starts_with('.')) rest_.remove_prefix(1);
  }
  bool done() const { return done_; }
  bool Next(std::string_view* name) {
    if (done_) return false;
    size_t dot = rest_.find('.');
    *name = rest_.substr(0, dot);
    if (dot == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(dot + 1);
    }
    return true;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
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

  void* Allocate(size_t size, size_t align) {
    const size_t pad = (0 - reinterpret_cast<uintptr_t>(next_)) & (align - 1);
    if (pad + size <= left_) {
      char* p = next_ + pad;
      next_ = p + size;
      left_ -= pad + size;
      return p;
    }
    return AllocateInNewBlock(size, align);
  }
  // Frees everything allocated so far.
  void Clear();

  // A T followed by room for `trailing` pointers.
  template <typename T>
  T* New(size_t trailing = 0) {
    static_assert(std::is_trivially_destructible_v<T>);
    return new (Allocate(sizeof(T) + trailing * sizeof(void*), alignof(T)))
        T();
  }
  std::string_view Copy(std::string_view s);

 private:
  // REQUIRES: align is a power of two.
  void* AllocateInNewBlock(size_t size, size_t align);

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// What one parse produces: the template text, its trees by name, the
// constants of its literals and the memory of its nodes. Move-only; nodes
// point into it.
class TreeSet {
 public:
  // REQUIRES: text.size() < kMaxTemplateBytes
  explicit TreeSet(std::string text) : text_(Value::String(std::move(text))) {}
  TreeSet(const TreeSet&) = delete;
  TreeSet& operator=(const TreeSet&) = delete;

  // The template text; node positions are offsets in it.
  std::string_view text() const { return text_.str(); }
  std::string_view Text(TextSpan span) const {
    return text().substr(span.start, span.len);
  }
  // The bytes [begin, end) of the text as a string Value, sharing its
  // storage.
  Value Substring(size_t begin, size_t end) const {
    return Value::Substring(text_, begin, end);
  }

  // The tree called `name`, or null.
  const Tree* Find(std::string_view name) const;
  // Adds or replaces the tree called `tree.name`.
  void Put(std::unique_ptr<Tree> tree);

  // Drops every tree, node and constant, keeping the text.
  void Clear();

  // The deepest nesting of parentheses in any action, which is how deeply
  // evaluating an expression recurses.
  int expression_depth() const { return expression_depth_; }
  void set_expression_depth(int depth) { expression_depth_ = depth; }

  Arena& arena() { return arena_; }
  uint32_t AddConstant(Value v);
  // The value of a string literal, sharing the text's storage when it
  // reads as written.
  Value StringValue(const StringNode& n) const {
    if (n.value == kAsWritten) return Substring(n.pos + 1, n.pos + n.len - 1);
    return constants_[n.value];
  }

 private:
  Value text_;
  Arena arena_;
  std::deque<Value> constants_;  // grows without moving
  std::unordered_map<std::string_view, std::unique_ptr<Tree>> trees_;
  int expression_depth_ = 0;
};

// Appends `node` as Go prints it back ("{{if .A}}x{{end}}", ".A.B",
// "(printf \"%d\" 1) | len", "$x := 1").
// `text` is the template text the node was parsed from.
void AppendNode(std::string* out, std::string_view text, const Node& node);
std::string NodeString(std::string_view text, const Node& node);
// A pipeline or an action's pipeline, without the braces.
void AppendPipe(std::string* out, std::string_view text, const PipeNode& p);

}  // namespace gotemplate

#endif  // TPLFORGE_GOTEMPLATE_NODE_H_
