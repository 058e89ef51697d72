// Node printing, the arena and the tree set.
#include "gotemplate/node.h"

#include <algorithm>

#include "base/quote.h"

namespace gotemplate {
namespace {

// Blocks start small, since most templates are, and double up to the
// largest size.
constexpr size_t kArenaFirstBlockSize = 4 * 1024;
constexpr size_t kArenaBlockSize = 64 * 1024;

}  // namespace

void* Arena::AllocateInNewBlock(size_t size, size_t align) {
  // The shift is capped at 4, so blocks run 4, 8, 16, 32 and then 64 KiB for the fifth and later
  // ones.
  size_t grown = std::min(
      kArenaBlockSize, kArenaFirstBlockSize << std::min<size_t>(blocks_.size(), 4));
  // A request larger than the planned block gets one of its own. The extra `align` bytes cover the
  // worst padding, align - 1, so the Allocate call below always fits and cannot come back here.
  // What was left of the previous block is abandoned.
  size_t block = std::max(grown, size + align);
  // Every node is constructed in place, so the memory need not be zeroed.
  blocks_.push_back(std::make_unique_for_overwrite<char[]>(block));
  next_ = blocks_.back().get();
  left_ = block;
  return Allocate(size, align);
}

// With no space left and no blocks, the next node or array starts again with a 4 KiB block. Views
// from Copy and all node pointers dangle after this.
void Arena::Clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
}

std::string_view Arena::Copy(std::string_view s) {
  if (s.empty()) return {};
  char* p = static_cast<char*>(Allocate(s.size(), 1));
  std::copy(s.begin(), s.end(), p);
  return {p, s.size()};
}

// The pointer survives later Puts, even one of the same name, which changes only its root. Clear
// ends it.
const Tree* TreeSet::Find(std::string_view name) const {
  auto it = trees_.find(name);
  return it == trees_.end() ? nullptr : it->second.get();
}

void TreeSet::Put(std::unique_ptr<Tree> tree) {
  auto it = trees_.find(tree->name);
  if (it != trees_.end()) {
    // Only the root is taken over: the old Tree stays at its address, so pointers to it and the
    // map key, which views its name, remain valid.
    it->second->root = tree->root;
    return;
  }
  // The key views the name inside the heap-allocated Tree, which does not move when its unique_ptr
  // does. The name must not change while the tree is in the map.
  std::string_view key = tree->name;
  trees_.emplace(key, std::move(tree));
}

void TreeSet::Clear() {
  trees_.clear();
  constants_.clear();
  arena_.Clear();
  expression_depth_ = 0;
}

// The index stays valid until Clear, since constants are only appended.
uint32_t TreeSet::AddConstant(Value v) {
  constants_.push_back(std::move(v));
  return static_cast<uint32_t>(constants_.size() - 1);
}

namespace {

// Printing walks the tree with an explicit stack of things still to print,
// since trees nest as deeply as the parser allows.
class NodePrinter {
 public:
  NodePrinter(std::string* out, std::string_view text) : out_(out), text_(text) {}

  // Prints `root`; as_pipe prints an action as its bare pipeline.
  void Print(const Node& root, bool as_pipe) {
    if (as_pipe) {
      PushPipe(static_cast<const PipeNode&>(root));
    } else {
      Push(root);
    }
    while (!todo_.empty()) {
      // Copied out before the pop, because Expand pushes onto the same vector and may reallocate
      // it.
      Item item = todo_.back();
      todo_.pop_back();
      if (item.node == nullptr) {
        out_->append(item.literal);
      } else {
        Expand(*item.node);
      }
    }
  }

 private:
  // A node, or (node null) a literal text.
  struct Item {
    const Node* node;
    // Only a view, so it must point at a string constant or into the template text, never at a
    // temporary.
    std::string_view literal;
  };

  // Items are pushed in reverse, the last to print first.
  void Push(const Node& n) { todo_.push_back({&n, {}}); }
  void Push(std::string_view literal) { todo_.push_back({nullptr, literal}); }
  // An argument: a pipeline in parentheses.
  void PushOperand(const Node& n) {
    if (n.kind == NodeKind::kPipe) {
      Push(")");
      Push(n);
      Push("(");
    } else {
      Push(n);
    }
  }
  // For "$x := 1 | len" this pushes len, " | ", 1, " := " and $x, which then print from the last
  // to the first.
  void PushPipe(const PipeNode& p) {
    auto cmds = p.cmds();
    for (size_t i = cmds.size(); i-- > 0;) {
      Push(*cmds[i]);
      if (i > 0) Push(" | ");
    }
    auto decls = p.decls();
    if (!decls.empty()) Push(p.is_assign() ? " = " : " := ");
    for (size_t i = decls.size(); i-- > 0;) {
      Push(*decls[i]);
      if (i > 0) Push(", ");
    }
  }
  // An {{else if}} prints in its nested form, "{{else}}{{if .B}}y{{end}}{{end}}", since the else
  // list holds an ordinary if node.
  void PushBranch(const BranchNode& b, std::string_view open) {
    Push("{{end}}");
    if (b.else_list != nullptr) {
      Push(*b.else_list);
      Push("{{else}}");
    }
    Push(*b.list);
    Push("}}");
    PushPipe(*b.pipe);
    Push(open);
  }
  std::string_view Span(TextSpan s) const { return text_.substr(s.start, s.len); }

  // Appending straight to out_ is right only for what the node prints first. Once something is
  // pushed, whatever belongs after it must be pushed too, or it would come out too early.
  void Expand(const Node& node) {
    switch (node.kind) {
      case NodeKind::kList: {
        auto items = static_cast<const ListNode&>(node).items();
        for (size_t i = items.size(); i-- > 0;) {
          const ListItem item = items[i];
          if (item.is_text()) {
            Push(text_.substr(item.text_pos(), item.text_len()));
          } else {
            Push(*item.node());
          }
        }
        return;
      }
      case NodeKind::kAction:
        Push("}}");
        PushPipe(static_cast<const PipeNode&>(node));
        Push("{{");
        return;
      case NodeKind::kIf:
        return PushBranch(static_cast<const BranchNode&>(node), "{{if ");
      case NodeKind::kRange:
        return PushBranch(static_cast<const BranchNode&>(node), "{{range ");
      case NodeKind::kWith:
        return PushBranch(static_cast<const BranchNode&>(node), "{{with ");
      case NodeKind::kTemplate: {
        const auto& t = static_cast<const TemplateNode&>(node);
        *out_ += "{{template ";
        // The quoted name exists nowhere as stored text that an Item could view, so it is written
        // at once; the pipeline and braces follow from the stack.
        base::AppendQuoted(out_, t.name, false);
        Push("}}");
        if (t.pipe != nullptr) {
          Push(*t.pipe);
          Push(" ");
        }
        return;
      }
      case NodeKind::kBreak:
        *out_ += "{{break}}";
        return;
      case NodeKind::kContinue:
        *out_ += "{{continue}}";
        return;
      // No parentheses here: PushOperand adds them where a pipeline is an argument or the base of
      // a chain.
      case NodeKind::kPipe:
        return PushPipe(static_cast<const PipeNode&>(node));
      case NodeKind::kCommand: {
        auto args = static_cast<const CommandNode&>(node).args();
        for (size_t i = args.size(); i-- > 0;) {
          PushOperand(*args[i]);
          if (i > 0) Push(" ");
        }
        return;
      }
      case NodeKind::kField:
        out_->append(Span(static_cast<const FieldNode&>(node).names));
        return;
      case NodeKind::kChain: {
        const auto& c = static_cast<const ChainNode&>(node);
        Push(Span(c.fields));
        PushOperand(*c.node);
        return;
      }
      case NodeKind::kVariable:
        out_->append(Span(static_cast<const VariableNode&>(node).names));
        return;
      case NodeKind::kIdentifier:
        out_->append(text_.substr(
            node.pos, static_cast<const IdentifierNode&>(node).len()));
        return;
      case NodeKind::kDot:
        *out_ += '.';
        return;
      case NodeKind::kNil:
        *out_ += "nil";
        return;
      case NodeKind::kBool:
        *out_ += static_cast<const BoolNode&>(node).value() ? "true" : "false";
        return;
      case NodeKind::kNumber:
        out_->append(
            text_.substr(node.pos, static_cast<const NumberNode&>(node).len));
        return;
      case NodeKind::kString:
        // The source bytes include the quotes, so a literal prints as written and its value is not
        // needed.
        out_->append(
            text_.substr(node.pos, static_cast<const StringNode&>(node).len));
        return;
    }
  }

  std::string* const out_;
  const std::string_view text_;
  std::vector<Item> todo_;
};

}  // namespace

void AppendNode(std::string* out, std::string_view text, const Node& node) {
  NodePrinter(out, text).Print(node, false);
}

void AppendPipe(std::string* out, std::string_view text, const PipeNode& p) {
  NodePrinter(out, text).Print(p, true);
}

std::string NodeString(std::string_view text, const Node& node) {
  std::string s;
  AppendNode(&s, text, node);
  return s;
}

}  // namespace gotemplate
