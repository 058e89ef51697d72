// Recursive descent over the lexer's tokens, one method per rule. The
// token buffer (next/peek/backup with up to three tokens) works as Go's
// parser does, because the line of a parse error is that of the last token
// read, and the messages depend on which token the parser looked at.
//
// This file's external interface is just ParseTemplates.
#include "gotemplate/parser.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/quote.h"
#include "base/utf8.h"
#include "gotemplate/builtin.h"
#include "gotemplate/lexer.h"
#include "gotemplate/literal.h"

namespace gotemplate {
namespace {

// What the error helpers return: converts to a null node or to false, so
// that any parse method can `return Fail(...)`.
struct Failure {
  // A template, so that one return type serves methods returning ListNode*, PipeNode*,
  // CommandNode* and the other node pointers.
  template <typename T>
  operator T*() const {  // NOLINT: implicit by design
    return nullptr;
  }
  operator bool() const { return false; }  // NOLINT
};

// What a list item turned out to be: a node, or the {{end}} / {{else}}
// that closes the list.
struct Item {
  enum Kind { kNode, kEnd, kElse } kind = kNode;
  ListItem node{0};  // kNode: the node or text
  // Set for an end or else: the closing "}}", or the `if` or `with` keyword that follows an
  // `else`. A node carries its own position.
  size_t pos = 0;
};

// What closed a list, as messages show it: "{{end}}" or "{{else}}".
std::string ItemString(const Item& item) {
  switch (item.kind) {
    case Item::kEnd:
      return "{{end}}";
    case Item::kElse:
      return "{{else}}";
    // Nodes need the template text to print, so ItemText handles them before calling here.
    case Item::kNode:
      break;
  }
  return "";
}

// Go's description of a token in "unexpected %s in %s".
std::string Describe(const Token& t) {
  if (t.kind == TokenKind::kEOF) return "EOF";
  if (t.kind == TokenKind::kError) return std::string(t.text);
  if (IsKeyword(t.kind)) return "<" + std::string(t.text) + ">";
  // Go's "%.10q...": the first ten characters, quoted.
  if (t.text.size() > 10) {
    return base::Quote(base::FirstRunes(t.text, 10)) + "...";
  }
  return base::Quote(t.text);
}

// Whether `s` is all white space as Go's unicode.IsSpace sees it.
bool IsAllSpace(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const base::DecodedRune d = base::DecodeRune(s, i);
    if (!base::IsSpace(d.rune)) return false;
    i += d.width;
  }
  return true;
}

// Whether a quoted text's body has no escape, no carriage return and no
// byte outside printable ASCII, so that unquoting leaves it as it is.
bool ReadsAsWritten(std::string_view body) {
  for (char c : body) {
    if (c < 0x20 || c > 0x7E || c == '\\') return false;
  }
  return true;
}

// A tree that holds nothing but white-space text: a later definition of
// the same name may replace it, and it replaces nothing.
bool IsEmptyTree(std::string_view text, const ListNode* root) {
  for (const ListItem item : root->items()) {
    if (item.is_text()) {
      if (!IsAllSpace(text.substr(item.text_pos(), item.text_len()))) {
        return false;
      }
    } else if (item.node()->kind == NodeKind::kList) {
      // A run of items folded into a list of their own.
      if (!IsEmptyTree(text, static_cast<const ListNode*>(item.node()))) {
        return false;
      }
    } else {
      return false;
    }
  }
  return true;
}

// Writes a count that its node's header cannot hold (node.h).
void SetCountWord(Node* n, size_t count) {
  *reinterpret_cast<uint64_t*>(reinterpret_cast<char*>(n) + sizeof(Node)) =
      count;
}

// How many items a list folds into one list of their own (PushItem).
constexpr size_t kListChunk = 256;

class Parser {
 public:
  // The parse may use `stack_budget` bytes of stack beyond `stack_base`,
  // a mark taken by the caller.
  Parser(std::string_view name, TreeSet* set, uintptr_t stack_base,
         size_t stack_budget)
      : name_(name),
        set_(set),
        arena_(set->arena()),
        lex_(set->text()),
        stack_base_(stack_base),
        stack_budget_(stack_budget) {}

  base::Status Run();

  // Whether the parse stopped because it ran out of its stack budget.
  bool out_of_stack() const { return out_of_stack_; }

 private:
  // The per-tree state that {{define}} and {{block}} bodies start afresh.
  struct TreeState {
    // A stack of names in declaration order, with shadowed ones repeated. The entries are views
    // into the template text, apart from the initial "$".
    std::vector<std::string_view> vars;
    int range_depth = 0;
  };

  // Token buffer.
  Token Next();
  // Makes the token that Next just returned the next one again. This works because Next leaves
  // that token in its slot, at index `peek_count_`.
  void Backup() { ++peek_count_; }
  void Backup2(const Token& t1);
  void Backup3(const Token& t2, const Token& t1);
  Token Peek();
  Token NextNonSpace();
  Token PeekNonSpace();

  // Errors. Each returns null (or false) so that callers can return it.
  Failure Fail(std::string description) {
    // `token_[0]` is the token most recently taken from the lexer, even if it has since been put
    // back. An extra Peek before a failure can therefore change the reported line.
    return FailAt(token_[0].pos, std::move(description));
  }
  // An error reported at the line of `pos`.
  Failure FailAt(size_t pos, std::string description);
  Failure Unexpected(const Token& t, std::string_view context);
  bool Expect(TokenKind kind, std::string_view context, Token* out);

  // Variables in scope.
  void PushVar(std::string_view name);
  void PopVars(size_t mark);
  TreeState EnterTree();
  void LeaveTree(TreeState saved);

  bool AddTree(std::string_view name, ListNode* root);

  // One level deeper in parentheses or control structures, each of which
  // recurses: false past the bound or the stack budget.
  bool Nest();
  void Unnest() { --depth_; }

  // Grammar.
  bool ParseDefinition();
  ListNode* ItemList(Item* end);
  bool TextOrAction(Item* item);
  bool Action(Item* item);
  Node* BreakOrContinue(const Token& keyword);
  Node* Control(NodeKind kind, std::string_view context);
  Node* TemplateControl();
  Node* BlockControl();
  bool TemplateName(const Token& t, std::string_view context,
                    std::string_view* name);
  PipeNode* Pipeline(std::string_view context, TokenKind end);
  bool CheckPipeline(const PipeNode* pipe, std::string_view context);
  CommandNode* Command();
  Node* Operand();
  Node* Term();
  Node* Number(const Token& t);
  VariableNode* UseVar(const Token& t);
  VariableNode* NewVariable(const Token& t);

  // Children are pushed onto the scratch stack; a node with children is
  // made once they are known, taking the run above `base`.
  ListNode* NewList(size_t pos, size_t base);
  // Pushes an item of a list under construction; `*raw_base` starts as
  // the list's base. A long list folds its items into lists of
  // kListChunk items as it grows, so that the scratch stack stays short
  // and its growth never copies much; the list prints and runs the same.
  void PushItem(size_t* raw_base, ListItem item);
  void Push(const Node* n) { scratch_.push_back(reinterpret_cast<uintptr_t>(n)); }
  template <typename T>
  void TakeInto(T* const* dst, size_t base, size_t n);

  template <typename T>
  T* New(NodeKind kind, size_t pos, size_t trailing = 0) {
    T* n = arena_.New<T>(trailing);
    n->kind = kind;
    n->pos = static_cast<uint32_t>(pos);
    return n;
  }
  std::string Print(const Node& n) const {
    return NodeString(set_->text(), n);
  }

  size_t LineOf(size_t pos) const;

  const std::string_view name_;
  TreeSet* const set_;
  Arena& arena_;
  Lexer lex_;
  // The pending tokens are the first `peek_count_` entries in reverse order: the next to be read
  // is at `peek_count_ - 1` and the last at 0.
  Token token_[3];
  int peek_count_ = 0;

  TreeState tree_;
  std::unordered_map<std::string_view, int> var_counts_;
  const uintptr_t stack_base_;
  const size_t stack_budget_;
  bool out_of_stack_ = false;
  int depth_ = 0;        // parentheses and control structures
  int paren_depth_ = 0;  // parentheses within the current action
  int max_paren_depth_ = 0;
  size_t action_pos_ = std::string_view::npos;  // the open action's "{{"

  std::vector<uintptr_t> scratch_;  // ListItem bits, or node pointers
  // Calls waiting for their target, since a template may be called before its definition has been
  // read.
  std::vector<TemplateNode*> calls_;
  bool failed_ = false;
  std::string error_;
};

// With three tokens pending this returns `token_[2]`, then `token_[1]`, then `token_[0]`; after
// that, each call reads a new token into slot 0.
Token Parser::Next() {
  if (peek_count_ > 0) {
    --peek_count_;
  } else {
    token_[0] = lex_.Next();
  }
  return token_[peek_count_];
}

// Puts back `t1` in front of the token in slot 0. That slot must still hold the token that
// followed `t1`.
void Parser::Backup2(const Token& t1) {
  token_[1] = t1;
  peek_count_ = 2;
}

// The arguments come in reading order: `t2` is read first, then `t1`, then whatever slot 0 holds.
void Parser::Backup3(const Token& t2, const Token& t1) {
  token_[1] = t1;
  token_[2] = t2;
  peek_count_ = 3;
}

Token Parser::Peek() {
  if (peek_count_ > 0) return token_[peek_count_ - 1];
  peek_count_ = 1;
  token_[0] = lex_.Next();
  return token_[0];
}

Token Parser::NextNonSpace() {
  Token t;
  do {
    t = Next();
  } while (t.kind == TokenKind::kSpace);
  return t;
}

// The spaces it skips are gone, because just the token after them is put back. Callers to whom a
// space matters must call Peek first.
Token Parser::PeekNonSpace() {
  Token t = NextNonSpace();
  Backup();
  return t;
}

size_t Parser::LineOf(size_t pos) const {
  std::string_view text = set_->text().substr(0, pos);
  size_t line = 1;
  for (char c : text) line += c == '\n';
  return line;
}

Failure Parser::FailAt(size_t pos, std::string description) {
  // The first failure wins, so a further one reported while the callers unwind does not replace
  // the message.
  if (!failed_) {
    failed_ = true;
    error_ = "template: " + std::string(name_) + ":" +
             std::to_string(LineOf(pos)) + ": " + description;
  }
  return Failure();
}

Failure Parser::Unexpected(const Token& t, std::string_view context) {
  // An error token carries the lexer's message as its text. The start of the action is added when
  // it lies on a different line, where the error's own line would not lead the reader to it.
  if (t.kind == TokenKind::kError) {
    std::string extra;
    if (action_pos_ != std::string_view::npos &&
        LineOf(action_pos_) != LineOf(t.pos)) {
      extra = " in action started at " + std::string(name_) + ":" +
              std::to_string(LineOf(action_pos_));
      // Drops the 10 characters " in action", so that a message ending in "unclosed action"
      // continues with " started at" instead of repeating the word.
      if (t.text.ends_with(" action")) extra.erase(0, 10);
    }
    return Fail(std::string(t.text) + extra);
  }
  return Fail("unexpected " + Describe(t) + " in " + std::string(context));
}

// A token of the wrong kind is consumed, which does no harm because the parse ends there. `out`
// may be null when the caller does not need the token.
bool Parser::Expect(TokenKind kind, std::string_view context, Token* out) {
  Token t = NextNonSpace();
  if (t.kind != kind) return Unexpected(t, context);
  if (out != nullptr) *out = t;
  return true;
}

void Parser::PushVar(std::string_view name) {
  tree_.vars.push_back(name);
  ++var_counts_[name];
}

void Parser::PopVars(size_t mark) {
  while (tree_.vars.size() > mark) {
    auto it = var_counts_.find(tree_.vars.back());
    // The entry must go when its count reaches zero, since UseVar tests for presence and not for
    // the count. With `$x` declared in an outer and an inner scope, leaving the inner one takes
    // the count from 2 to 1 and `$x` stays defined.
    if (--it->second == 0) var_counts_.erase(it);
    tree_.vars.pop_back();
  }
}

// A template body sees none of the variables around it, just "$". The caller must hand the
// returned state back to LeaveTree.
Parser::TreeState Parser::EnterTree() {
  TreeState saved = std::move(tree_);
  tree_ = TreeState();
  var_counts_.clear();
  PushVar("$");
  return saved;
}

void Parser::LeaveTree(TreeState saved) {
  tree_ = std::move(saved);
  // EnterTree discarded the counts, so they are rebuilt from the restored stack.
  var_counts_.clear();
  for (std::string_view v : tree_.vars) ++var_counts_[v];
}

ListNode* Parser::NewList(size_t pos, size_t base) {
  const size_t n = scratch_.size() - base;
  auto* list = New<ListNode>(NodeKind::kList, pos, n);
  list->flag = static_cast<uint8_t>(n);
  list->small = static_cast<uint16_t>(n >> 8);
  auto* items = reinterpret_cast<ListItem*>(list + 1);
  for (size_t i = 0; i < n; ++i) items[i] = ListItem(scratch_[base + i]);
  scratch_.resize(base);
  return list;
}

void Parser::PushItem(size_t* raw_base, ListItem item) {
  scratch_.push_back(item.bits());
  if (scratch_.size() - *raw_base == kListChunk) {
    ListNode* chunk = NewList(ListItem(scratch_[*raw_base]).pos(), *raw_base);
    Push(chunk);
    ++*raw_base;
  }
}

template <typename T>
void Parser::TakeInto(T* const* dst, size_t base, size_t n) {
  T** out = const_cast<T**>(dst);
  for (size_t i = 0; i < n; ++i) out[i] = reinterpret_cast<T*>(scratch_[base + i]);
  scratch_.erase(scratch_.begin() + static_cast<std::ptrdiff_t>(base),
                 scratch_.begin() + static_cast<std::ptrdiff_t>(base + n));
}

bool Parser::Nest() {
  if (depth_ == kMaxNestingDepth) return Fail("max expression depth exceeded");
  if (StackDistance(stack_base_, StackMark()) > stack_budget_) {
    out_of_stack_ = true;
    return Fail("max expression depth exceeded");
  }
  ++depth_;
  return true;
}

// A later definition replaces an empty one; two non-empty ones clash.
bool Parser::AddTree(std::string_view name, ListNode* root) {
  const Tree* old = set_->Find(name);
  if (old != nullptr && !IsEmptyTree(set_->text(), old->root)) {
    if (!IsEmptyTree(set_->text(), root)) {
      return Fail("template: multiple definition of template " +
                  base::Quote(name));
    }
    return true;
  }
  auto tree = std::make_unique<Tree>();
  tree->name = std::string(name);
  tree->root = root;
  set_->Put(std::move(tree));
  return true;
}

// template: (text | action | define)* EOF
base::Status Parser::Run() {
  EnterTree();
  const size_t root_pos = Peek().pos;
  const size_t base = scratch_.size();
  size_t raw_base = base;
  while (Peek().kind != TokenKind::kEOF) {
    if (Peek().kind == TokenKind::kLeftDelim) {
      Token delim = Next();
      if (NextNonSpace().kind == TokenKind::kDefine) {
        if (!ParseDefinition()) return base::Status::Error(error_);
        continue;
      }
      Backup2(delim);
    }
    Item item;
    if (!TextOrAction(&item)) return base::Status::Error(error_);
    if (item.kind != Item::kNode) {
      Fail("unexpected " + ItemString(item));
      return base::Status::Error(error_);
    }
    PushItem(&raw_base, item.node);
  }
  ListNode* root = NewList(root_pos, base);
  if (!AddTree(name_, root)) return base::Status::Error(error_);
  for (TemplateNode* call : calls_) call->target = set_->Find(call->name);
  set_->set_expression_depth(max_paren_depth_);
  return base::Status();
}

// define: "{{define" string "}}" itemlist "{{end}}"
bool Parser::ParseDefinition() {
  constexpr std::string_view kContext = "define clause";
  Token t = NextNonSpace();
  std::string_view name;
  if (!TemplateName(t, kContext, &name)) return false;
  if (!Expect(TokenKind::kRightDelim, kContext, nullptr)) return false;
  TreeState saved = EnterTree();
  Item end;
  ListNode* list = ItemList(&end);
  if (list == nullptr) return false;
  if (end.kind != Item::kEnd) {
    return Fail("unexpected " + ItemString(end) + " in define clause");
  }
  if (!AddTree(name, list)) return false;
  LeaveTree(std::move(saved));
  return true;
}

// itemlist: (text | action)* ending in {{end}} or {{else}}
ListNode* Parser::ItemList(Item* end) {
  const size_t pos = PeekNonSpace().pos;
  const size_t base = scratch_.size();
  size_t raw_base = base;
  while (PeekNonSpace().kind != TokenKind::kEOF) {
    Item item;
    if (!TextOrAction(&item)) return nullptr;
    if (item.kind != Item::kNode) {
      *end = item;
      return NewList(pos, base);
    }
    PushItem(&raw_base, item.node);
  }
  return Fail("unexpected EOF");
}

// textoraction: text | "{{" action
bool Parser::TextOrAction(Item* item) {
  Token t = NextNonSpace();
  switch (t.kind) {
    case TokenKind::kText:
      item->node = ListItem::OfText(t.pos, t.text.size());
      return true;
    case TokenKind::kLeftDelim: {
      action_pos_ = t.pos;
      bool ok = Action(item);
      action_pos_ = std::string_view::npos;
      return ok;
    }
    default:
      return Unexpected(t, "input");
  }
}

// action: control | pipeline "}}"
bool Parser::Action(Item* item) {
  Token t = NextNonSpace();
  Node* n = nullptr;
  switch (t.kind) {
    case TokenKind::kBlock:
      n = BlockControl();
      break;
    case TokenKind::kBreak:
    case TokenKind::kContinue:
      n = BreakOrContinue(t);
      break;
    case TokenKind::kElse: {
      // {{else if ...}} and {{else with ...}} leave the keyword to read.
      Token peek = PeekNonSpace();
      item->kind = Item::kElse;
      if (peek.kind == TokenKind::kIf || peek.kind == TokenKind::kWith) {
        item->pos = peek.pos;
        return true;
      }
      Token close;
      if (!Expect(TokenKind::kRightDelim, "else", &close)) return false;
      item->pos = close.pos;
      return true;
    }
    case TokenKind::kEnd: {
      Token close;
      if (!Expect(TokenKind::kRightDelim, "end", &close)) return false;
      item->kind = Item::kEnd;
      item->pos = close.pos;
      return true;
    }
    case TokenKind::kIf:
      n = Control(NodeKind::kIf, "if");
      break;
    case TokenKind::kRange:
      n = Control(NodeKind::kRange, "range");
      break;
    case TokenKind::kTemplate:
      n = TemplateControl();
      break;
    case TokenKind::kWith:
      n = Control(NodeKind::kWith, "with");
      break;
    default: {
      Backup();
      PipeNode* pipe = Pipeline("command", TokenKind::kRightDelim);
      if (pipe == nullptr) return false;
      pipe->kind = NodeKind::kAction;
      n = pipe;
      break;
    }
  }
  item->node = ListItem::OfNode(n);
  return n != nullptr;
}

// break: "{{break}}" inside a range; likewise continue.
Node* Parser::BreakOrContinue(const Token& keyword) {
  bool is_break = keyword.kind == TokenKind::kBreak;
  const char* word = is_break ? "{{break}}" : "{{continue}}";
  Token t = NextNonSpace();
  if (t.kind != TokenKind::kRightDelim) return Unexpected(t, word);
  // The depth belongs to the current tree, so a `{{break}}` in the body of a `{{block}}` is
  // refused even when the block itself stands inside a range.
  if (tree_.range_depth == 0) {
    return Fail(std::string(word) + " outside {{range}}");
  }
  return New<Node>(is_break ? NodeKind::kBreak : NodeKind::kContinue,
                   keyword.pos);
}

// control: ("if" | "range" | "with") pipeline "}}" itemlist
//          ("{{else}}" itemlist | "{{else if/with" control)? "{{end}}"
Node* Parser::Control(NodeKind kind, std::string_view context) {
  if (!Nest()) return nullptr;
  const size_t mark = tree_.vars.size();
  PipeNode* pipe = Pipeline(context, TokenKind::kRightDelim);
  if (pipe == nullptr) return nullptr;
  if (kind == NodeKind::kRange) ++tree_.range_depth;
  Item next;
  ListNode* list = ItemList(&next);
  if (list == nullptr) return nullptr;
  if (kind == NodeKind::kRange) --tree_.range_depth;
  ListNode* else_list = nullptr;
  if (next.kind == Item::kElse) {
    // Only if and with chain; range has no {{else range}}.
    const TokenKind peek = Peek().kind;
    const bool chained = (kind == NodeKind::kIf && peek == TokenKind::kIf) ||
                         (kind == NodeKind::kWith && peek == TokenKind::kWith);
    if (chained) {
      // {{if a}}x{{else if b}}y{{end}} reads as
      // {{if a}}x{{else}}{{if b}}y{{end}}{{end}}.
      Next();
      Node* nested = Control(kind, context);
      if (nested == nullptr) return nullptr;
      const size_t base = scratch_.size();
      Push(nested);
      else_list = NewList(next.pos, base);
    } else {
      Item end;
      else_list = ItemList(&end);
      if (else_list == nullptr) return nullptr;
      if (end.kind != Item::kEnd) {
        return Fail("expected end; found " + ItemString(end));
      }
    }
  }
  PopVars(mark);
  Unnest();
  auto* b = New<BranchNode>(kind, pipe->pos);
  b->pipe = pipe;
  b->list = list;
  b->else_list = else_list;
  return b;
}

// template: "{{template" string pipeline? "}}"
Node* Parser::TemplateControl() {
  constexpr std::string_view kContext = "template clause";
  Token t = NextNonSpace();
  std::string_view name;
  if (!TemplateName(t, kContext, &name)) return nullptr;
  PipeNode* pipe = nullptr;
  // The pipeline is optional. If the token is not "}}" it goes back, and Pipeline consumes the
  // closing "}}" itself.
  if (NextNonSpace().kind != TokenKind::kRightDelim) {
    Backup();
    pipe = Pipeline(kContext, TokenKind::kRightDelim);
    if (pipe == nullptr) return nullptr;
  }
  auto* n = New<TemplateNode>(NodeKind::kTemplate, t.pos);
  n->name = name;
  n->pipe = pipe;
  // The target stays null until Run has read the whole text.
  calls_.push_back(n);
  return n;
}

// block: "{{block" string pipeline "}}" itemlist "{{end}}", which
// defines the template and calls it in place.
Node* Parser::BlockControl() {
  constexpr std::string_view kContext = "block clause";
  if (!Nest()) return nullptr;
  Token t = NextNonSpace();
  std::string_view name;
  if (!TemplateName(t, kContext, &name)) return nullptr;
  PipeNode* pipe = Pipeline(kContext, TokenKind::kRightDelim);
  if (pipe == nullptr) return nullptr;
  // Go reports a wrong end of the body at the line of the block's own
  // "}}", the last token its parser read before handing the body over.
  const size_t block_end = token_[0].pos;
  // The body is a template of its own, parsed outside any action: lexical
  // errors in it do not name the block's line.
  action_pos_ = std::string_view::npos;
  TreeState saved = EnterTree();
  Item end;
  ListNode* list = ItemList(&end);
  if (list == nullptr) return nullptr;
  if (end.kind != Item::kEnd) {
    return FailAt(block_end,
                  "unexpected " + ItemString(end) + " in block clause");
  }
  if (!AddTree(name, list)) return nullptr;
  LeaveTree(std::move(saved));
  Unnest();
  auto* n = New<TemplateNode>(NodeKind::kTemplate, t.pos);
  n->name = name;
  n->pipe = pipe;
  calls_.push_back(n);
  return n;
}

bool Parser::TemplateName(const Token& t, std::string_view context,
                          std::string_view* name) {
  if (t.kind != TokenKind::kString && t.kind != TokenKind::kRawString) {
    return Unexpected(t, context);
  }
  auto s = UnquoteString(t.text);
  if (!s.ok()) return Fail(s.status().message());
  *name = arena_.Copy(*s);
  return true;
}

// pipeline: declarations? command ("|" command)*
// declarations: variable (":=" | "=") | variable "," variable ":=" (range)
PipeNode* Parser::Pipeline(std::string_view context, TokenKind end) {
  const size_t pos = PeekNonSpace().pos;
  bool is_assign = false;
  const size_t base = scratch_.size();
  for (;;) {
    Token v = PeekNonSpace();
    if (v.kind != TokenKind::kVariable) break;
    Next();
    Token after = Peek();
    Token next = PeekNonSpace();
    if (next.kind == TokenKind::kAssign || next.kind == TokenKind::kDeclare) {
      is_assign = next.kind == TokenKind::kAssign;
      NextNonSpace();
      Push(NewVariable(v));
      PushVar(v.text);
      break;
    }
    if (next.kind == TokenKind::kChar && next.text == ",") {
      NextNonSpace();
      Push(NewVariable(v));
      PushVar(v.text);
      if (context == "range" && scratch_.size() - base < 2) {
        TokenKind k = PeekNonSpace().kind;
        if (k == TokenKind::kVariable || k == TokenKind::kRightDelim ||
            k == TokenKind::kRightParen) {
          continue;
        }
        return Fail("range can only initialize variables");
      }
      return Fail("too many declarations in " + std::string(context));
    }
    if (after.kind == TokenKind::kSpace) {
      Backup3(v, after);
    } else {
      Backup2(v);
    }
    break;
  }
  const size_t ndecls = scratch_.size() - base;
  for (;;) {
    Token t = NextNonSpace();
    if (t.kind == end) {
      const size_t ncmds = scratch_.size() - base - ndecls;
      const bool in_word = ncmds >= kSmallCountInWord;
      auto* pipe =
          New<PipeNode>(NodeKind::kPipe, pos, ndecls + ncmds + in_word);
      pipe->flag = static_cast<uint8_t>((is_assign ? PipeNode::kAssign : 0) |
                                        ndecls << 1);
      pipe->small = in_word ? kSmallCountInWord : static_cast<uint16_t>(ncmds);
      if (in_word) SetCountWord(pipe, ncmds);
      TakeInto(pipe->cmds().data(), base + ndecls, ncmds);
      TakeInto(pipe->decls().data(), base, ndecls);
      if (!CheckPipeline(pipe, context)) return nullptr;
      return pipe;
    }
    switch (t.kind) {
      case TokenKind::kBool:
      case TokenKind::kCharConstant:
      case TokenKind::kComplex:
      case TokenKind::kDot:
      case TokenKind::kField:
      case TokenKind::kIdentifier:
      case TokenKind::kNumber:
      case TokenKind::kNil:
      case TokenKind::kRawString:
      case TokenKind::kString:
      case TokenKind::kVariable:
      case TokenKind::kLeftParen: {
        Backup();
        CommandNode* cmd = Command();
        if (cmd == nullptr) return nullptr;
        Push(cmd);
        break;
      }
      default:
        return Unexpected(t, context);
    }
  }
}

bool Parser::CheckPipeline(const PipeNode* pipe, std::string_view context) {
  auto cmds = pipe->cmds();
  if (cmds.empty()) {
    return Fail("missing value for " + std::string(context));
  }
  // Only the first command may be a constant: later ones get an argument.
  for (size_t i = 1; i < cmds.size(); ++i) {
    // Reading the first argument needs no check, because Command does not return a node without
    // one.
    switch (cmds[i]->args()[0]->kind) {
      case NodeKind::kBool:
      case NodeKind::kDot:
      case NodeKind::kNil:
      case NodeKind::kNumber:
      case NodeKind::kString:
        return Fail("non executable command in pipeline stage " +
                    std::to_string(i + 1));
      default:
        break;
    }
  }
  return true;
}

// command: operand (space operand)*, ending before "}}", ")" or after "|"
CommandNode* Parser::Command() {
  const size_t pos = PeekNonSpace().pos;
  const size_t base = scratch_.size();
  for (;;) {
    PeekNonSpace();
    Node* operand = Operand();
    if (failed_) return nullptr;
    if (operand != nullptr) Push(operand);
    Token t = Next();
    if (t.kind == TokenKind::kSpace) continue;
    if (t.kind == TokenKind::kRightDelim || t.kind == TokenKind::kRightParen) {
      Backup();
    } else if (t.kind != TokenKind::kPipe) {
      return Unexpected(t, "operand");
    }
    break;
  }
  const size_t n = scratch_.size() - base;
  if (n == 0) return Fail("empty command");
  const bool in_word = n >= kCountInWord;
  auto* cmd = New<CommandNode>(NodeKind::kCommand, pos, n + in_word);
  const uint32_t inline_count = in_word ? kCountInWord : static_cast<uint32_t>(n);
  cmd->flag = static_cast<uint8_t>(inline_count);
  cmd->small = static_cast<uint16_t>(inline_count >> 8);
  if (in_word) SetCountWord(cmd, n);
  TakeInto(cmd->args().data(), base, n);
  return cmd;
}

// operand: term field*
Node* Parser::Operand() {
  Node* node = Term();
  if (node == nullptr) return nullptr;
  if (Peek().kind != TokenKind::kField) return node;
  const size_t chain_pos = Peek().pos;
  size_t end = chain_pos;
  while (Peek().kind == TokenKind::kField) {
    Token f = Next();
    end = f.pos + f.text.size();
  }
  switch (node->kind) {
    case NodeKind::kField:
    case NodeKind::kVariable: {
      // .A.B and $x.A are one node, named by their whole text.
      TextSpan& names = node->kind == NodeKind::kField
                            ? static_cast<FieldNode*>(node)->names
                            : static_cast<VariableNode*>(node)->names;
      names.len = static_cast<uint32_t>(end - names.start);
      node->pos = static_cast<uint32_t>(chain_pos);
      return node;
    }
    case NodeKind::kBool:
    case NodeKind::kString:
    case NodeKind::kNumber:
    case NodeKind::kNil:
    case NodeKind::kDot:
      return Fail("unexpected . after term " + base::Quote(Print(*node)));
    default: {
      auto* c = New<ChainNode>(NodeKind::kChain, chain_pos);
      c->node = node;
      c->fields = {static_cast<uint32_t>(chain_pos),
                   static_cast<uint32_t>(end - chain_pos)};
      return c;
    }
  }
}

// term: literal | function | "." | "nil" | variable | field
//     | "(" pipeline ")"
// Null without failing when no term starts here.
Node* Parser::Term() {
  Token t = NextNonSpace();
  switch (t.kind) {
    case TokenKind::kIdentifier: {
      std::optional<Builtin> f = LookupBuiltin(t.text);
      if (!f) return Fail("function " + base::Quote(t.text) + " not defined");
      auto* n = New<IdentifierNode>(NodeKind::kIdentifier, t.pos);
      n->small = static_cast<uint16_t>(t.text.size());
      n->flag = static_cast<uint8_t>(*f);
      return n;
    }
    case TokenKind::kDot:
      return New<Node>(NodeKind::kDot, t.pos);
    case TokenKind::kNil:
      return New<Node>(NodeKind::kNil, t.pos);
    case TokenKind::kVariable:
      return UseVar(t);
    case TokenKind::kField: {
      auto* n = New<FieldNode>(NodeKind::kField, t.pos);
      n->names = {static_cast<uint32_t>(t.pos),
                  static_cast<uint32_t>(t.text.size())};
      return n;
    }
    case TokenKind::kBool: {
      auto* n = New<BoolNode>(NodeKind::kBool, t.pos);
      n->flag = t.text == "true";
      return n;
    }
    case TokenKind::kCharConstant:
    case TokenKind::kComplex:
    case TokenKind::kNumber:
      return Number(t);
    case TokenKind::kLeftParen: {
      if (!Nest()) return nullptr;
      max_paren_depth_ = std::max(max_paren_depth_, ++paren_depth_);
      PipeNode* p = Pipeline("parenthesized pipeline", TokenKind::kRightParen);
      --paren_depth_;
      Unnest();
      return p;
    }
    case TokenKind::kString:
    case TokenKind::kRawString: {
      auto* n = New<StringNode>(NodeKind::kString, t.pos);
      n->len = static_cast<uint32_t>(t.text.size());
      // Most literals are plain printable ASCII and read as written: their
      // value is their text.
      if (ReadsAsWritten(t.text.substr(1, t.text.size() - 2))) {
        n->value = kAsWritten;
        return n;
      }
      auto s = UnquoteString(t.text);
      if (!s.ok()) return Fail(s.status().message());
      n->value = *s == t.text.substr(1, t.text.size() - 2)
                     ? kAsWritten
                     : set_->AddConstant(Value::String(std::move(*s)));
      return n;
    }
    default:
      Backup();
      return nullptr;
  }
}

Node* Parser::Number(const Token& t) {
  NumberForm form = t.kind == TokenKind::kCharConstant ? NumberForm::kCharConstant
                    : t.kind == TokenKind::kComplex    ? NumberForm::kComplex
                                                       : NumberForm::kNumber;
  auto lit = ParseNumberLiteral(t.text, form);
  if (!lit.ok()) return Fail(lit.status().message());
  auto* n = New<NumberNode>(NodeKind::kNumber, t.pos);
  n->len = static_cast<uint32_t>(t.text.size());
  std::optional<Value> v = IdealConstant(t.text, *lit);
  // Without a value the number is marked kInvalid and the parse still succeeds; the node keeps its
  // text for printing and value() must not be called.
  n->flag = static_cast<uint8_t>(v ? v->kind() : Kind::kInvalid);
  // The kind selects the member of the union, and value() reads back the same one. A complex
  // number uses the float member plus `im`.
  if (v && v->kind() == Kind::kInt) n->re.i = v->int_value();
  if (v && v->kind() == Kind::kFloat64) n->re.f = v->float_value();
  if (v && v->kind() == Kind::kComplex128) {
    n->re.f = v->real();
    n->im = v->imag();
  }
  return n;
}

VariableNode* Parser::NewVariable(const Token& t) {
  auto* v = New<VariableNode>(NodeKind::kVariable, t.pos);
  // Covers the variable's own token; Operand lengthens it when fields follow.
  v->names = {static_cast<uint32_t>(t.pos), static_cast<uint32_t>(t.text.size())};
  return v;
}

VariableNode* Parser::UseVar(const Token& t) {
  if (var_counts_.find(t.text) == var_counts_.end()) {
    return Fail("undefined variable " + base::Quote(t.text));
  }
  return NewVariable(t);
}

}  // namespace

base::Status ParseTemplates(std::string_view name, TreeSet* set) {
  {
    Parser parser(name, set, StackMark(), kShallowStackBudget);
    base::Status s = parser.Run();
    if (!parser.out_of_stack()) return s;
  }
  // Deep nesting: start again where the stack has room for the bound.
  set->Clear();
  base::Status s;
  base::Status started = RunOnDeepStack(name, [&](size_t budget) {
    Parser parser(name, set, StackMark(), budget);
    s = parser.Run();
  });
  return started.ok() ? s : started;
}

}  // namespace gotemplate
