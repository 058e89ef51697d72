// Node printing, the arena and the tree set.
#include "gotemplate/node.h"

#include <algorithm>

#include "base/quote.h"
#include "gotemplate/strconv.h"

namespace gotemplate {
namespace {

// Blocks start small, since most templates are, and double up to the
// largest size.
constexpr size_t kArenaFirstBlockSize = 4 * 1024;
// Upper bound for an ordinary block; a single request larger than this still gets a block of its
// own size.
constexpr size_t kArenaBlockSize = 64 * 1024;

// A pipeline used as an operand was written in parentheses, and its node does not record them, so
// they are put back here. The pipelines of actions and branches do not come through this function
// and print bare.
void AppendOperand(std::string* out, std::string_view text, const Node& n) {
  if (n.kind == NodeKind::kPipe) {
    *out += '(';
    AppendNode(out, text, n);
    *out += ')';
  } else {
    AppendNode(out, text, n);
  }
}

// An `{{else if}}` is held as an else list with one nested branch, so it prints in the long form:
// `{{if .A}}x{{else}}{{if .B}}y{{end}}{{end}}`, with an `{{end}}` for each branch.
void AppendBranch(std::string* out, std::string_view text,
                  const BranchNode& b, const char* word) {
  *out += "{{";
  *out += word;
  *out += ' ';
  AppendNode(out, text, *b.pipe);
  *out += "}}";
  AppendNode(out, text, *b.list);
  if (b.else_list != nullptr) {
    *out += "{{else}}";
    AppendNode(out, text, *b.else_list);
  }
  *out += "{{end}}";
}

}  // namespace

void AppendPipe(std::string* out, std::string_view text, const PipeNode& p) {
  auto decls = p.decls();
  for (size_t i = 0; i < decls.size(); ++i) {
    if (i > 0) *out += ", ";
    AppendNode(out, text, *decls[i]);
  }
  if (!decls.empty()) *out += p.is_assign() ? " = " : " := ";
  auto cmds = p.cmds();
  for (size_t i = 0; i < cmds.size(); ++i) {
    if (i > 0) *out += " | ";
    AppendNode(out, text, *cmds[i]);
  }
}

namespace {

// The span must come from this same text: `substr` throws when the start lies past the end.
std::string_view Span(std::string_view text, TextSpan s) {
  return text.substr(s.start, s.len);
}

}  // namespace

void* Arena::Allocate(size_t size, size_t align) {
  // Distance to the next multiple of `align`: an address that is 3 past a multiple of 8 gives (8 -
  // 3) % 8 = 5, and an aligned one gives 0.
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || pad + size > left_) {
    // The number of blocks so far sets the size: 4, 8, 16, 32, then 64 KiB from the fifth block
    // on.
    size_t grown = std::min(kArenaBlockSize,
                            kArenaFirstBlockSize << std::min<size_t>(blocks_.size(), 4));
    // Adding `align` leaves room for the padding, which is less than `align`, so the request fits
    // wherever the block starts. What was left of the previous block is given up.
    size_t block = std::max(grown, size + align);
    // Every node is constructed in place, so the memory need not be zeroed.
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
    next_ = blocks_.back().get();
    left_ = block;
    pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  }
  char* p = next_ + pad;
  next_ = p + size;
  left_ -= pad + size;
  return p;
}

std::string_view Arena::Copy(std::string_view s) {
  // An empty string takes no arena space and comes back as a view with a null data pointer.
  if (s.empty()) return {};
  char* p = static_cast<char*>(Allocate(s.size(), 1));
  std::copy(s.begin(), s.end(), p);
  return {p, s.size()};
}

const Tree* TreeSet::Find(std::string_view name) const {
  auto it = trees_.find(name);
  return it == trees_.end() ? nullptr : it->second.get();
}

void TreeSet::Put(std::unique_ptr<Tree> tree) {
  auto it = trees_.find(tree->name);
  if (it != trees_.end()) {
    // The existing Tree object stays and takes over the new root, so pointers handed out by Find
    // stay valid and the map key still views a living name.
    it->second->root = tree->root;
    return;
  }
  // The key views the name inside the heap-allocated Tree. Moving the unique_ptr does not move the
  // Tree, so the view holds as long as the entry does and the name is left unchanged.
  std::string_view key = tree->name;
  trees_.emplace(key, std::move(tree));
}

uint32_t TreeSet::AddConstant(Value v) {
  constants_.push_back(std::move(v));
  return static_cast<uint32_t>(constants_.size() - 1);
}

// Leaves are mostly copied out of `text` by offset, so passing a text other than the parsed one
// prints the wrong bytes or throws.
void AppendNode(std::string* out, std::string_view text, const Node& node) {
  switch (node.kind) {
    case NodeKind::kList:
      for (const Node* n : static_cast<const ListNode&>(node).nodes()) {
        AppendNode(out, text, *n);
      }
      return;
    case NodeKind::kText:
      out->append(text.substr(node.pos, static_cast<const TextNode&>(node).len));
      return;
    // An action is a PipeNode under another kind, hence the same cast as for kPipe; the braces are
    // the difference.
    case NodeKind::kAction:
      *out += "{{";
      AppendPipe(out, text, static_cast<const PipeNode&>(node));
      *out += "}}";
      return;
    case NodeKind::kIf:
      AppendBranch(out, text, static_cast<const BranchNode&>(node), "if");
      return;
    case NodeKind::kRange:
      AppendBranch(out, text, static_cast<const BranchNode&>(node), "range");
      return;
    case NodeKind::kWith:
      AppendBranch(out, text, static_cast<const BranchNode&>(node), "with");
      return;
    case NodeKind::kTemplate: {
      const auto& t = static_cast<const TemplateNode&>(node);
      *out += "{{template ";
      *out += GoQuote(t.name);
      if (t.pipe != nullptr) {
        *out += ' ';
        AppendNode(out, text, *t.pipe);
      }
      *out += "}}";
      return;
    }
    case NodeKind::kBreak:
      *out += "{{break}}";
      return;
    case NodeKind::kContinue:
      *out += "{{continue}}";
      return;
    case NodeKind::kPipe:
      AppendPipe(out, text, static_cast<const PipeNode&>(node));
      return;
    case NodeKind::kCommand: {
      auto args = static_cast<const CommandNode&>(node).args();
      for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) *out += ' ';
        AppendOperand(out, text, *args[i]);
      }
      return;
    }
    case NodeKind::kField:
      out->append(Span(text, static_cast<const FieldNode&>(node).names));
      return;
    case NodeKind::kChain: {
      const auto& c = static_cast<const ChainNode&>(node);
      AppendOperand(out, text, *c.node);
      out->append(Span(text, c.fields));
      return;
    }
    case NodeKind::kVariable:
      out->append(Span(text, static_cast<const VariableNode&>(node).names));
      return;
    case NodeKind::kIdentifier:
      out->append(
          text.substr(node.pos, static_cast<const IdentifierNode&>(node).len));
      return;
    case NodeKind::kDot:
      *out += '.';
      return;
    case NodeKind::kNil:
      *out += "nil";
      return;
    case NodeKind::kBool:
      *out += static_cast<const BoolNode&>(node).value() ? "true" : "false";
      return;
    // The source spelling is kept: `0x10` prints as `0x10`, not as 16.
    case NodeKind::kNumber:
      out->append(text.substr(node.pos, static_cast<const NumberNode&>(node).len));
      return;
    // The length covers the whole token, so the literal's own quotes are copied with it.
    case NodeKind::kString:
      out->append(text.substr(node.pos, static_cast<const StringNode&>(node).len));
      return;
  }
}

std::string NodeString(std::string_view text, const Node& node) {
  std::string s;
  AppendNode(&s, text, node);
  return s;
}

std::string GoQuote(std::string_view s) {
  std::string out;
  base::AppendQuoted(&out, s, false);
  return out;
}

}  // namespace gotemplate
