// Node printing, the arena and the tree set.
#include "gotemplate/node.h"

#include <algorithm>

#include "gotemplate/strconv.h"

namespace gotemplate {
namespace {

constexpr size_t kArenaBlockSize = 64 * 1024;

void AppendJoined(std::string* out, std::span<const std::string_view> parts,
                  bool leading_dot) {
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || leading_dot) *out += '.';
    out->append(parts[i]);
  }
}

void AppendOperand(std::string* out, const Node& n) {
  if (n.kind == NodeKind::kPipe) {
    *out += '(';
    AppendNode(out, n);
    *out += ')';
  } else {
    AppendNode(out, n);
  }
}

void AppendBranch(std::string* out, const BranchNode& b, const char* word) {
  *out += "{{";
  *out += word;
  *out += ' ';
  AppendNode(out, *b.pipe);
  *out += "}}";
  AppendNode(out, *b.list);
  if (b.else_list != nullptr) {
    *out += "{{else}}";
    AppendNode(out, *b.else_list);
  }
  *out += "{{end}}";
}

}  // namespace

void* Arena::Allocate(size_t size, size_t align) {
  size_t pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  if (next_ == nullptr || pad + size > left_) {
    size_t block = std::max(kArenaBlockSize, size + align);
    blocks_.push_back(std::make_unique<char[]>(block));
    next_ = blocks_.back().get();
    left_ = block;
    pad = (align - reinterpret_cast<uintptr_t>(next_) % align) % align;
  }
  char* p = next_ + pad;
  next_ = p + size;
  left_ -= pad + size;
  return p;
}

std::span<const std::string_view> Arena::Copy(
    std::span<const std::string_view> v) {
  if (v.empty()) return {};
  auto* p = static_cast<std::string_view*>(
      Allocate(sizeof(std::string_view) * v.size(), alignof(std::string_view)));
  std::copy(v.begin(), v.end(), p);
  return {p, v.size()};
}

std::string_view Arena::Copy(std::string_view s) {
  if (s.empty()) return {};
  char* p = static_cast<char*>(Allocate(s.size(), 1));
  std::copy(s.begin(), s.end(), p);
  return {p, s.size()};
}

const Tree* TreeSet::Find(std::string_view name) const {
  auto it = trees_.find(name);
  return it == trees_.end() ? nullptr : it->second.get();
}

Tree* TreeSet::FindMutable(std::string_view name) {
  auto it = trees_.find(name);
  return it == trees_.end() ? nullptr : it->second.get();
}

void TreeSet::Put(std::unique_ptr<Tree> tree) {
  Tree* old = FindMutable(tree->name);
  if (old != nullptr) {
    // Keep the Tree object, which template nodes may already point to.
    old->root = tree->root;
    return;
  }
  std::string_view key = tree->name;
  trees_.emplace(key, std::move(tree));
}

const Value* TreeSet::AddConstant(Value v) {
  constants_.push_back(std::move(v));
  return &constants_.back();
}

void AppendNode(std::string* out, const Node& node) {
  switch (node.kind) {
    case NodeKind::kList:
      for (const Node* n : static_cast<const ListNode&>(node).nodes) {
        AppendNode(out, *n);
      }
      return;
    case NodeKind::kText:
      out->append(static_cast<const TextNode&>(node).text);
      return;
    case NodeKind::kAction:
      *out += "{{";
      AppendNode(out, *static_cast<const ActionNode&>(node).pipe);
      *out += "}}";
      return;
    case NodeKind::kIf:
      AppendBranch(out, static_cast<const BranchNode&>(node), "if");
      return;
    case NodeKind::kRange:
      AppendBranch(out, static_cast<const BranchNode&>(node), "range");
      return;
    case NodeKind::kWith:
      AppendBranch(out, static_cast<const BranchNode&>(node), "with");
      return;
    case NodeKind::kTemplate: {
      const auto& t = static_cast<const TemplateNode&>(node);
      *out += "{{template ";
      *out += GoQuote(t.name);
      if (t.pipe != nullptr) {
        *out += ' ';
        AppendNode(out, *t.pipe);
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
    case NodeKind::kPipe: {
      const auto& p = static_cast<const PipeNode&>(node);
      for (size_t i = 0; i < p.decls.size(); ++i) {
        if (i > 0) *out += ", ";
        AppendNode(out, *p.decls[i]);
      }
      if (!p.decls.empty()) *out += p.is_assign ? " = " : " := ";
      for (size_t i = 0; i < p.cmds.size(); ++i) {
        if (i > 0) *out += " | ";
        AppendNode(out, *p.cmds[i]);
      }
      return;
    }
    case NodeKind::kCommand: {
      const auto& c = static_cast<const CommandNode&>(node);
      for (size_t i = 0; i < c.args.size(); ++i) {
        if (i > 0) *out += ' ';
        AppendOperand(out, *c.args[i]);
      }
      return;
    }
    case NodeKind::kField:
      AppendJoined(out, static_cast<const FieldNode&>(node).idents, true);
      return;
    case NodeKind::kChain: {
      const auto& c = static_cast<const ChainNode&>(node);
      AppendOperand(out, *c.node);
      AppendJoined(out, c.fields, true);
      return;
    }
    case NodeKind::kVariable:
      AppendJoined(out, static_cast<const VariableNode&>(node).idents, false);
      return;
    case NodeKind::kIdentifier:
      out->append(static_cast<const IdentifierNode&>(node).name);
      return;
    case NodeKind::kDot:
      *out += '.';
      return;
    case NodeKind::kNil:
      *out += "nil";
      return;
    case NodeKind::kBool:
      *out += static_cast<const BoolNode&>(node).value ? "true" : "false";
      return;
    case NodeKind::kNumber:
      out->append(static_cast<const NumberNode&>(node).text);
      return;
    case NodeKind::kString:
      out->append(static_cast<const StringNode&>(node).quoted);
      return;
  }
}

std::string NodeString(const Node& node) {
  std::string s;
  AppendNode(&s, node);
  return s;
}

std::string GoQuote(std::string_view s) {
  std::string out;
  AppendQuoted(&out, s, false);
  return out;
}

}  // namespace gotemplate
