// The executor: a loop over an explicit stack of frames for the control
// structure (lists, scopes, range iterations, template calls), so that
// neither nested blocks nor recursive template calls use the machine
// stack; expressions are evaluated recursively, their depth bounded by the
// parser's limit on nesting, on a thread with a deep stack when they nest
// deeply (deep_stack.h). Which node an error is reported at follows Go:
// the last node the evaluation visited (at_).
//
// This file's external interface is just ExecuteTree.
#include "gotemplate/exec.h"

#include <string>
#include <vector>

#include "base/quote.h"
#include "base/utf8.h"
#include "gotemplate/deep_stack.h"
#include "gotemplate/format.h"
#include "gotemplate/funcs.h"

namespace gotemplate {
namespace {

// Runs a parsed template against a data value, writing output as it goes, so text produced before
// an error has already reached the output. ExecuteTree chooses the stack and builds an Executor,
// whose Run loop works on the top frame until none is left. Control nodes push frames for the loop
// to pick up later, while expressions are evaluated at once into a Value passed back through a
// pointer. Variables, call arguments and the current template live in stacks and fields shared by
// these methods, and each user restores them by size or saved value. A failure is recorded by Fail
// and travels up as false until Run turns it into a Status.
constexpr size_t kMaxElementChars = 20;

// Expressions nested up to this deep are evaluated on the caller's stack,
// within kShallowStackBudget.
constexpr int kShallowExpressionDepth = 16;

std::string FormatV(const Value& v) {
  return Sprintf("%v", std::span<const Value>(&v, 1));
}

class Executor {
 public:
  // Evaluation may use `stack_budget` bytes of stack beyond `stack_base`,
  // a mark taken by the caller.
  Executor(const TreeSet& set, std::string_view parse_name, base::Output& out,
           uintptr_t stack_base, size_t stack_budget)
      : set_(set),
        parse_name_(parse_name),
        out_(out),
        stack_base_(stack_base),
        stack_budget_(stack_budget) {}

  base::Status Run(const Tree& tree, const Value& data);

 private:
  // The name is a view and is not copied, so the template text behind it must outlive the
  // variable.
  struct Var {
    std::string_view name;
    Value value;
  };

  // One struct serves the four kinds of frame; a field means something just for the ops named
  // beside it and otherwise keeps its default.
  struct Frame {
    enum Op : uint8_t { kList, kScope, kRange, kCall };
    explicit Frame(Op o) : op(o) {}
    Op op;
    Kind elem_kind = Kind::kInt;      // kRange: the type of the integers
    uint32_t index = 0;               // kList: the next node
    const Node* node = nullptr;       // kList: the list; kRange: the range
    Value dot;                        // kList: dot of the list
    size_t mark = 0;                  // kScope, kRange: vars to keep;
                                      // kCall: the caller's var_base_
    size_t iter_mark = 0;             // kRange: vars before the body
    // The next integer to hand to the body and the exclusive end: a range over 3 starts with 0 and
    // 3 and yields 0, 1 and 2.
    int64_t next = 0, end = 0;        // kRange
    const Tree* caller = nullptr;     // kCall
  };

  void PushList(const ListNode* list, const Value& dot);
  void PushScope(size_t mark);
  bool Control(const Node* n, const Value& dot);
  bool Range(const BranchNode* r, const Value& dot);
  bool StepRange();
  bool Call(const TemplateNode* t, const Value& dot);
  bool LoopControl(const Node* n);
  bool Action(const PipeNode* a, const Value& dot);

  // The evaluation methods return false once Fail has set error_, and callers must then return at
  // once without using *out.
  bool EvalPipeline(const Value& dot, const PipeNode* pipe, Value* out);
  // `final` is the value piped in from the previous command, or null when there is none. It counts
  // as the last argument.
  bool EvalCommand(const Value& dot, const CommandNode* cmd,
                   const Value* final, Value* out);
  bool EvalFieldNode(const Value& dot, const FieldNode* field,
                     std::span<Node* const> args, const Value* final,
                     Value* out);
  bool EvalChainNode(const Value& dot, const ChainNode* chain,
                     std::span<Node* const> args, const Value* final,
                     Value* out);
  bool EvalVariableNode(const Value& dot, const VariableNode* var,
                        std::span<Node* const> args, const Value* final,
                        Value* out);
  bool EvalFieldChain(const Value& receiver, NameIterator names,
                      std::span<Node* const> args, const Value* final,
                      Value* out);
  // The name of a declared variable, "$x".
  std::string_view VarName(const VariableNode* v) const {
    return set_.Text(v->names);
  }
  bool EvalField(std::string_view name, std::span<Node* const> args,
                 const Value* final, const Value& receiver, Value* out);
  bool EvalFunction(const Value& dot, const IdentifierNode* ident,
                    const Node* cmd, std::span<Node* const> args,
                    const Value* final, Value* out);
  bool EvalArg(const Value& dot, const Node* n, Value* out);
  bool EvalStringArg(const Value& dot, const Node* n, Value* out);
  // Fails unless a computed value for a string parameter is a string.
  bool CheckStringValue(const Value& v);
  bool Constant(const NumberNode* n, Value* out);
  bool NotAFunction(std::span<Node* const> args, const Value* final);
  bool VarValue(std::string_view name, Value* out);
  bool SetVar(std::string_view name, const Value& v);

  bool Fail(std::string description);

  const TreeSet& set_;
  const std::string_view parse_name_;
  base::Output& out_;
  const uintptr_t stack_base_;
  const size_t stack_budget_;
  // Pushing may reallocate, so a reference to a frame must not be used after a push.
  std::vector<Frame> frames_;
  // One stack for the variables of every template in progress. Scopes end by shrinking it to a
  // remembered size, and var_base_ hides the callers' part.
  std::vector<Var> vars_;
  size_t var_base_ = 0;            // the current template's "$"
  std::vector<Value> args_;        // arguments of the calls in progress
  const Tree* tree_ = nullptr;     // the template being executed
  const Node* at_ = nullptr;       // the element errors point at
  int depth_ = 0;
  std::string print_buf_;
  std::string error_;
};

// Meant for one run per Executor: on an error the frames, variables and depth are left as they
// stood.
base::Status Executor::Run(const Tree& tree, const Value& data) {
  tree_ = &tree;
  vars_.push_back({"$", data});
  PushList(tree.root, data);
  while (!frames_.empty()) {
    Frame& f = frames_.back();
    switch (f.op) {
      case Frame::kList: {
        const auto* list = static_cast<const ListNode*>(f.node);
        if (f.index == list->count()) {
          frames_.pop_back();
          break;
        }
        // The index moves on before the item runs, so that the list resumes at the following item
        // when the frames pushed above it are gone.
        const ListItem item = list->items()[f.index++];
        if (item.is_text()) {
          out_.Write(set_.text().substr(item.text_pos(), item.text_len()));
          break;
        }
        const Node* n = item.node();
        at_ = n;
        bool ok = true;
        switch (n->kind) {
          case NodeKind::kAction:
            // f.dot can go by reference here because evaluating an action pushes no frames.
            ok = Action(static_cast<const PipeNode*>(n), f.dot);
            break;
          case NodeKind::kBreak:
          case NodeKind::kContinue:
            ok = LoopControl(n);
            break;
          case NodeKind::kList: {
            // A long list's items, folded into a list by the parser.
            Value dot = f.dot;
            // No scope frame goes with the folded list, so a variable declared in it stays visible
            // to the items that follow in the outer list.
            PushList(static_cast<const ListNode*>(n), dot);
            break;
          }
          default: {
            // Control pushes frames, which may move `f`.
            Value dot = f.dot;
            ok = Control(n, dot);
            break;
          }
        }
        if (!ok) return base::Status::Error(error_);
        break;
      }
      case Frame::kScope:
        vars_.resize(f.mark);
        frames_.pop_back();
        break;
      case Frame::kRange:
        if (!StepRange()) return base::Status::Error(error_);
        break;
      case Frame::kCall:
        // The callee's body has ended. Its variables start at var_base_, its own "$" included, so
        // they must be dropped before var_base_ is set back to the caller's value.
        vars_.resize(var_base_);
        var_base_ = f.mark;
        tree_ = f.caller;
        --depth_;
        frames_.pop_back();
        break;
    }
  }
  return base::Status();
}

void Executor::PushList(const ListNode* list, const Value& dot) {
  Frame f(Frame::kList);
  f.node = list;
  f.dot = dot;
  frames_.push_back(std::move(f));
}

// Must be pushed before the list it guards: the list then lies above it and finishes first, and
// the variables are dropped afterwards.
void Executor::PushScope(size_t mark) {
  Frame f(Frame::kScope);
  f.mark = mark;
  frames_.push_back(std::move(f));
}

bool Executor::Action(const PipeNode* a, const Value& dot) {
  Value v;
  if (!EvalPipeline(dot, a, &v)) return false;
  // A pipeline that declares or assigns prints nothing: {{$x := 5}} sets the variable and leaves
  // no output.
  if (!a->decls().empty()) return true;
  at_ = a;
  if (v.kind() == Kind::kString) {
    out_.Write(v.str());
  } else {
    // The buffer is a member so that its storage can be reused from one action to the next.
    print_buf_.clear();
    AppendValue(&print_buf_, v);
    out_.Write(print_buf_);
  }
  return true;
}

bool Executor::Control(const Node* n, const Value& dot) {
  switch (n->kind) {
    case NodeKind::kIf:
    case NodeKind::kWith: {
      const auto* b = static_cast<const BranchNode*>(n);
      // Variables of the pipeline and the branches end with the node.
      const size_t mark = vars_.size();
      Value v;
      if (!EvalPipeline(dot, b->pipe, &v)) return false;
      PushScope(mark);
      if (IsTrue(v)) {
        // `with` makes the tested value the dot of its body, while `if` and both else branches
        // keep the outer dot.
        PushList(b->list, n->kind == NodeKind::kWith ? v : dot);
      } else if (b->else_list != nullptr) {
        PushList(b->else_list, dot);
      }
      return true;
    }
    case NodeKind::kRange:
      return Range(static_cast<const BranchNode*>(n), dot);
    case NodeKind::kTemplate:
      return Call(static_cast<const TemplateNode*>(n), dot);
    default:
      return Fail("unknown node: " + NodeString(set_.text(), *n));
  }
}

// Integers are the one kind iterated over. A count of zero or less, nil and no value run the else
// branch, and other kinds, strings included, are errors.
bool Executor::Range(const BranchNode* r, const Value& dot) {
  const size_t mark = vars_.size();
  Value v;
  if (!EvalPipeline(dot, r->pipe, &v)) return false;
  switch (v.kind()) {
    case Kind::kInt:
    case Kind::kInt32:
    case Kind::kUint8: {
      if (r->pipe->decls().size() > 1) {
        return Fail("can't use " + FormatV(v) +
                    " to iterate over more than one variable");
      }
      // Leaves the switch for the shared path below, which still needs a scope because the
      // pipeline may have declared a variable that the else branch can read.
      if (v.int_value() <= 0) break;
      Frame f(Frame::kRange);
      f.elem_kind = v.kind();
      f.node = r;
      f.mark = mark;
      // Separates the loop variable from the body's own. For {{range $i := 3}} with one variable
      // on the stack, mark is 1 and iter_mark is 2: $i at index 1 survives between iterations and
      // goes when the range ends.
      f.iter_mark = vars_.size();
      f.end = v.int_value();
      frames_.push_back(std::move(f));
      return true;
    }
    case Kind::kInvalid:
    case Kind::kNil:
      break;  // nothing to iterate over, as for a nil map: not an error
    default:
      return Fail("range can't iterate over " + FormatV(v));
  }
  PushScope(mark);
  if (r->else_list != nullptr) PushList(r->else_list, dot);
  return true;
}

// Runs each time the range frame comes back to the top: before the first iteration, after each
// body, and after a break or continue has unwound to it.
bool Executor::StepRange() {
  Frame& f = frames_.back();
  if (f.next >= f.end) {
    vars_.resize(f.mark);
    frames_.pop_back();
    return true;
  }
  const int64_t i = f.next++;
  // Drops what the previous pass of the body declared, including variables whose scope frames a
  // continue removed without shrinking the stack.
  vars_.resize(f.iter_mark);
  // Elements keep the type of the count, so a range over a rune yields runes. The casts lose
  // nothing, since i is below an end that came from a value of that same type.
  Value elem = f.elem_kind == Kind::kInt32   ? Value::Rune(static_cast<int32_t>(i))
               : f.elem_kind == Kind::kUint8 ? Value::Byte(static_cast<uint8_t>(i))
                                             : Value::Int(i);
  const auto* r = static_cast<const BranchNode*>(f.node);
  if (!r->pipe->decls().empty()) {
    if (r->pipe->is_assign()) {
      // With "=" the pipeline pushed no variable, so the slot below iter_mark belongs to something
      // else and the name must be looked up. The variable outlives the loop: after {{range $i =
      // 3}} it holds 2.
      if (!SetVar(VarName(r->pipe->decls()[0]), elem)) return false;
    } else {
      // The pipeline's declaration pushed this variable last, holding the count itself; each
      // iteration overwrites it with the element.
      vars_[f.iter_mark - 1].value = elem;
    }
  }
  PushList(r->list, elem);
  return true;
}

bool Executor::Call(const TemplateNode* t, const Value& dot) {
  // An undefined template is an error when the call is reached, so a call in a branch that is not
  // taken does no harm.
  if (t->target == nullptr) {
    return Fail("template " + base::Quote(t->name) + " not defined");
  }
  if (depth_ == kMaxExecDepth) {
    return Fail("exceeded maximum template depth (" +
                std::to_string(kMaxExecDepth) + ")");
  }
  Value d;
  // Must come before var_base_ moves, because the argument may use the caller's variables. Without
  // an argument d is no value.
  if (!EvalPipeline(dot, t->pipe, &d)) return false;
  Frame f(Frame::kCall);
  f.mark = var_base_;
  f.caller = tree_;
  frames_.push_back(std::move(f));
  // Lookups stop at this index. If the caller has 3 variables, the callee's "$" lands at index 3
  // and indexes 0 to 2 are out of its reach until the call frame is popped.
  var_base_ = vars_.size();
  vars_.push_back({"$", d});
  tree_ = t->target;
  ++depth_;
  PushList(t->target->root, d);
  return true;
}

// {{break}} and {{continue}}: unwind to the innermost range, which the
// parser guarantees is in the same template.
bool Executor::LoopControl(const Node* n) {
  // List and scope frames are dropped without touching vars_; the range frame shrinks it when it
  // next runs. The loop stops at a call frame so that it cannot unwind into the calling template.
  while (!frames_.empty() && frames_.back().op != Frame::kRange) {
    if (frames_.back().op == Frame::kCall) break;
    frames_.pop_back();
  }
  if (frames_.empty() || frames_.back().op != Frame::kRange) {
    return Fail(NodeString(set_.text(), *n) + " outside {{range}}");
  }
  // Break makes the range look finished, so StepRange removes it. Continue leaves `next` alone,
  // and StepRange goes on with the following element.
  if (n->kind == NodeKind::kBreak) frames_.back().next = frames_.back().end;
  return true;
}

// Each command's result becomes the `final` of the next, and the last result is the pipeline's
// value. A null pipe, as in a template call without an argument, gives no value.
bool Executor::EvalPipeline(const Value& dot, const PipeNode* pipe,
                            Value* out) {
  if (pipe == nullptr) {
    *out = Value();
    return true;
  }
  at_ = pipe;
  // The parser bounds the nesting and ExecuteTree gives it room; this
  // only guards against a stack smaller than that arrangement assumes.
  if (StackDistance(stack_base_, StackMark()) > stack_budget_) {
    return Fail("max expression depth exceeded");
  }
  Value value;
  bool have = false;
  for (const CommandNode* cmd : pipe->cmds()) {
    // A separate variable, since the command still reads `value` through `final` while it writes
    // its result.
    Value next;
    if (!EvalCommand(dot, cmd, have ? &value : nullptr, &next)) return false;
    value = std::move(next);
    have = true;
  }
  // Variables are set after the commands have run, so in {{$x := $x}} the right side reads the
  // outer $x before the new one hides it.
  for (const VariableNode* v : pipe->decls()) {
    if (pipe->is_assign()) {
      if (!SetVar(VarName(v), value)) return false;
    } else {
      vars_.push_back({VarName(v), value});
    }
  }
  *out = std::move(value);
  return true;
}

// args[0] is the command's own node, so a list of size 1 means no arguments. The kinds in the
// first switch set at_ themselves or, for a parenthesized pipeline, leave that to EvalPipeline.
bool Executor::EvalCommand(const Value& dot, const CommandNode* cmd,
                           const Value* final, Value* out) {
  const auto args = cmd->args();
  const Node* first = args[0];
  switch (first->kind) {
    case NodeKind::kField:
      return EvalFieldNode(dot, static_cast<const FieldNode*>(first),
                           args, final, out);
    case NodeKind::kChain:
      return EvalChainNode(dot, static_cast<const ChainNode*>(first),
                           args, final, out);
    case NodeKind::kIdentifier:
      return EvalFunction(dot, static_cast<const IdentifierNode*>(first), cmd,
                          args, final, out);
    case NodeKind::kPipe:
      if (!NotAFunction(args, final)) return false;
      return EvalPipeline(dot, static_cast<const PipeNode*>(first), out);
    case NodeKind::kVariable:
      return EvalVariableNode(dot, static_cast<const VariableNode*>(first),
                              args, final, out);
    default:
      break;
  }
  at_ = first;
  if (!NotAFunction(args, final)) return false;
  switch (first->kind) {
    case NodeKind::kBool:
      *out = Value::Bool(static_cast<const BoolNode*>(first)->value());
      return true;
    case NodeKind::kDot:
      *out = dot;
      return true;
    case NodeKind::kNil:
      return Fail("nil is not a command");
    case NodeKind::kNumber:
      return Constant(static_cast<const NumberNode*>(first), out);
    case NodeKind::kString:
      *out = set_.StringValue(*static_cast<const StringNode*>(first));
      return true;
    default:
      return Fail("can't evaluate command " +
                  base::Quote(NodeString(set_.text(), *first)));
  }
}

bool Executor::EvalFieldNode(const Value& dot, const FieldNode* field,
                             std::span<Node* const> args, const Value* final,
                             Value* out) {
  at_ = field;
  return EvalFieldChain(dot, NameIterator(set_.Text(field->names)), args,
                        final, out);
}

bool Executor::EvalChainNode(const Value& dot, const ChainNode* chain,
                             std::span<Node* const> args, const Value* final,
                             Value* out) {
  at_ = chain;
  if (chain->node->kind == NodeKind::kNil) {
    return Fail("indirection through explicit nil in " + NodeString(set_.text(), *chain));
  }
  Value receiver;
  // The part in front of the fields is evaluated as an argument, so in (index .X 1).Name the call
  // runs first and its result is the receiver.
  if (!EvalArg(dot, chain->node, &receiver)) return false;
  return EvalFieldChain(receiver, NameIterator(set_.Text(chain->fields)),
                        args, final, out);
}

bool Executor::EvalVariableNode(const Value&, const VariableNode* var,
                                std::span<Node* const> args,
                                const Value* final, Value* out) {
  at_ = var;
  NameIterator names(set_.Text(var->names));
  std::string_view name;
  // The first name is the variable itself and the others are fields: $x.A.B looks up $x, then
  // hands the iterator, already past $x, to EvalFieldChain.
  names.Next(&name);
  Value v;
  if (!VarValue(name, &v)) return false;
  if (names.done()) {
    if (!NotAFunction(args, final)) return false;
    *out = std::move(v);
    return true;
  }
  return EvalFieldChain(v, names, args, final, out);
}

// Reads one name ahead to know which field is last, since the arguments go to that one alone. For
// .A.B.C, A and B are read in the loop and C after it.
bool Executor::EvalFieldChain(const Value& receiver, NameIterator names,
                              std::span<Node* const> args, const Value* final,
                              Value* out) {
  std::string_view name, next;
  names.Next(&name);
  Value r = receiver;
  while (names.Next(&next)) {
    Value v;
    if (!EvalField(name, {}, nullptr, r, &v)) return false;
    r = std::move(v);
    name = next;
  }
  return EvalField(name, args, final, r, out);
}

bool Executor::EvalField(std::string_view name, std::span<Node* const> args,
                         const Value* final, const Value& receiver,
                         Value* out) {
  // Fields of no value are no value, as Go's missing data gives.
  if (!receiver.valid() || receiver.kind() == Kind::kNil) {
    *out = Value();
    return true;
  }
  if (receiver.kind() == Kind::kStruct) {
    if (const Value* f = receiver.FieldByName(name)) {
      if (args.size() > 1 || final != nullptr) {
        return Fail(std::string(name) +
                    " has arguments but cannot be invoked as function");
      }
      *out = *f;
      return true;
    }
  }
  return Fail("can't evaluate field " + std::string(name) + " in type " +
              std::string(receiver.TypeName()));
}

// EvalCommand passes the name's node as args[0], and EvalArg passes an empty span for a function
// named without arguments; both forms end up with just the real arguments.
bool Executor::EvalFunction(const Value& dot, const IdentifierNode* ident,
                            const Node* cmd, std::span<Node* const> args,
                            const Value* final, Value* out) {
  at_ = ident;
  const Builtin f = ident->builtin();
  if (!args.empty()) args = args.subspan(1);  // args[0] is the name
  // A piped value counts too: "x" | printf "%s" has one written argument and one piped, so num_in
  // is 2.
  const size_t num_in = args.size() + (final != nullptr ? 1 : 0);
  base::Status count = CheckArgCount(f, num_in);
  if (!count.ok()) return Fail(count.message());
  if (f == Builtin::kAnd || f == Builtin::kOr) {
    // Evaluate lazily; the first argument that decides is the result.
    const bool decides = f == Builtin::kOr;
    Value v;
    // Later arguments are not evaluated once one decides: or 0 5 $x.Y gives 5 without reading $x.
    // When none decides, the last value is the result, and a piped value comes after the written
    // ones.
    for (const Node* arg : args) {
      if (!EvalArg(dot, arg, &v)) return false;
      if (IsTrue(v) == decides) {
        *out = std::move(v);
        return true;
      }
    }
    if (final != nullptr) v = *final;
    *out = std::move(v);
    return true;
  }
  const bool string_first = GetBuiltinInfo(f).string_first;
  // Nested calls share args_ as a stack. If two arguments are already stored when the third turns
  // out to be a call, that call starts at base 2 and shrinks args_ back to 2 before its result is
  // pushed.
  const size_t base = args_.size();
  for (size_t i = 0; i < args.size(); ++i) {
    Value v;
    bool ok = i == 0 && string_first ? EvalStringArg(dot, args[i], &v)
                                     : EvalArg(dot, args[i], &v);
    if (!ok) {
      args_.resize(base);
      return false;
    }
    args_.push_back(std::move(v));
  }
  if (final != nullptr) {
    // With no written argument the piped value becomes the format, as in "%d" | printf, and must
    // pass the same string check.
    if (string_first && args.empty() && !CheckStringValue(*final)) {
      args_.resize(base);
      return false;
    }
    args_.push_back(*final);
  }
  // The span is made after the last push, because pushing may move the storage it points into.
  base::StatusOr<Value> r =
      CallBuiltin(f, std::span<const Value>(args_.data() + base, num_in));
  args_.resize(base);
  if (!r.ok()) {
    // A failure of the function itself is reported at the whole command, while a failed argument
    // keeps the position of the node that failed.
    at_ = cmd;
    return Fail(r.status().message());
  }
  *out = std::move(*r);
  return true;
}

bool Executor::EvalArg(const Value& dot, const Node* n, Value* out) {
  at_ = n;
  switch (n->kind) {
    case NodeKind::kDot:
      *out = dot;
      return true;
    case NodeKind::kNil:
      *out = Value::Nil();
      return true;
    case NodeKind::kField: {
      // A one-element list stands for the field with no arguments, the same form that EvalCommand
      // passes.
      Node* const self[] = {const_cast<Node*>(n)};
      return EvalFieldNode(dot, static_cast<const FieldNode*>(n), self,
                           nullptr, out);
    }
    case NodeKind::kVariable:
      return EvalVariableNode(dot, static_cast<const VariableNode*>(n), {},
                              nullptr, out);
    case NodeKind::kPipe:
      return EvalPipeline(dot, static_cast<const PipeNode*>(n), out);
    case NodeKind::kIdentifier:
      return EvalFunction(dot, static_cast<const IdentifierNode*>(n), n, {},
                          nullptr, out);
    case NodeKind::kChain:
      return EvalChainNode(dot, static_cast<const ChainNode*>(n), {}, nullptr,
                           out);
    case NodeKind::kBool:
      *out = Value::Bool(static_cast<const BoolNode*>(n)->value());
      return true;
    case NodeKind::kNumber:
      return Constant(static_cast<const NumberNode*>(n), out);
    case NodeKind::kString:
      *out = set_.StringValue(*static_cast<const StringNode*>(n));
      return true;
    default:
      return Fail("can't handle assignment of " + NodeString(set_.text(), *n) +
                  " to empty interface argument");
  }
}

// printf's format: a Go string parameter.
bool Executor::EvalStringArg(const Value& dot, const Node* n, Value* out) {
  at_ = n;
  // Literals of the wrong type are refused before evaluation so that the message can show their
  // source text; other nodes are evaluated first and their value checked.
  switch (n->kind) {
    case NodeKind::kString:
      *out = set_.StringValue(*static_cast<const StringNode*>(n));
      return true;
    case NodeKind::kNil:
      return Fail("cannot assign nil to string");
    case NodeKind::kBool:
    case NodeKind::kNumber:
      return Fail("expected string; found " + NodeString(set_.text(), *n));
    default:
      break;
  }
  return EvalArg(dot, n, out) && CheckStringValue(*out);
}

bool Executor::CheckStringValue(const Value& v) {
  if (!v.valid() || v.kind() == Kind::kNil) {
    return Fail("invalid value; expected string");
  }
  if (v.kind() != Kind::kString) {
    return Fail("wrong type for value; expected string; got " +
                std::string(v.TypeName()));
  }
  return true;
}

bool Executor::Constant(const NumberNode* n, Value* out) {
  at_ = n;
  // The parser just marks a number that is too large, so the error appears when the number is
  // evaluated and not when the template is parsed.
  if (n->overflows()) {
    return Fail(std::string(set_.text().substr(n->pos, n->len)) +
                " overflows int");
  }
  *out = n->value();
  return true;
}

bool Executor::NotAFunction(std::span<Node* const> args, const Value* final) {
  // args[0] exists whenever this branch is taken: `final` is non-null just for calls from
  // EvalCommand, which passes the command's own node first, and the empty span from EvalArg comes
  // with a null `final`.
  if (args.size() > 1 || final != nullptr) {
    return Fail("can't give argument to non-function " +
                NodeString(set_.text(), *args[0]));
  }
  return true;
}

bool Executor::VarValue(std::string_view name, Value* out) {
  // Searches from the newest variable down, so an inner declaration hides an outer one. The test
  // precedes the decrement: with size 3 and var_base_ 1, i takes the values 2 and 1.
  for (size_t i = vars_.size(); i-- > var_base_;) {
    if (vars_[i].name == name) {
      *out = vars_[i].value;
      return true;
    }
  }
  return Fail("undefined variable: " + std::string(name));
}

bool Executor::SetVar(std::string_view name, const Value& v) {
  for (size_t i = vars_.size(); i-- > var_base_;) {
    if (vars_[i].name == name) {
      // Changes the innermost match in place, so an assignment inside an if or range is still
      // there after that block ends.
      vars_[i].value = v;
      return true;
    }
  }
  return Fail("undefined variable: " + std::string(name));
}

// Returns false in each case, so that callers can write `return Fail(...)`. The position and the
// quoted element come from at_, which must therefore be set before a check that may fail.
bool Executor::Fail(std::string description) {
  if (at_ == nullptr) {
    error_ = "template: " + tree_->name + ": " + description;
    return false;
  }
  std::string_view text = set_.text().substr(0, at_->pos);
  size_t line = 1;
  for (char c : text) line += c == '\n';
  size_t nl = text.rfind('\n');
  size_t col = nl == std::string_view::npos ? at_->pos : at_->pos - nl - 1;
  // An action is its own pipeline; evaluation errors name the pipeline.
  std::string element;
  if (at_->kind == NodeKind::kAction) {
    AppendPipe(&element, set_.text(), *static_cast<const PipeNode*>(at_));
  } else {
    AppendNode(&element, set_.text(), *at_);
  }
  if (element.size() > kMaxElementChars) {
    element =
        std::string(base::FirstRunes(element, kMaxElementChars)) + "...";
  }
  // Two names appear: the one given for the parse, which the line and column belong to, and that
  // of the template being executed, which differs inside a called template.
  error_ = "template: " + std::string(parse_name_) + ":" +
           std::to_string(line) + ":" + std::to_string(col) +
           ": executing " + base::Quote(tree_->name) + " at <" + element +
           ">: " + description;
  return false;
}

}  // namespace

base::Status ExecuteTree(const TreeSet& set, std::string_view parse_name,
                         const Tree& tree, const Value& data,
                         base::Output& out) {
  // The depth is that of the whole set, so one deeply nested template moves the run to the other
  // thread even if it is never called.
  if (set.expression_depth() <= kShallowExpressionDepth) {
    Executor e(set, parse_name, out, StackMark(), kShallowStackBudget);
    return e.Run(tree, data);
  }
  base::Status s;
  base::Status started = RunOnDeepStack(tree.name, [&](size_t budget) {
    // The mark is taken inside the lambda because distances make sense within one stack, and this
    // code runs on the new thread. The caller waits meanwhile, which keeps the captured references
    // valid.
    Executor e(set, parse_name, out, StackMark(), budget);
    s = e.Run(tree, data);
  });
  // If the thread could not be started, s was never set and would read as success, so the start
  // failure is returned instead.
  return started.ok() ? s : started;
}

}  // namespace gotemplate
