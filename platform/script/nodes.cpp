#include "platform/script/nodes.h"

#include <exception>
#include <utility>

#include "platform/script/messages.h"

namespace kestrava::script::internal {

namespace {

// --- expressions -----------------------------------------------------------

Variant Converted(const std::optional<VarType>& type, Variant value) {
    return type ? value.ConvertTo(*type) : value;
}

struct Literal final : Expr {
    explicit Literal(Variant v) : value(std::move(v)) {}
    Variant Eval(Context&) const override { return value; }
    const Variant* Constant() const override { return &value; }
    Variant value;
};

struct SlotRef final : Expr {
    explicit SlotRef(int s) : slot(s) {}
    Variant Eval(Context& ctx) const override { return ctx.vars[slot]; }
    int VariableSlot() const override { return slot; }
    int slot;
};

struct Binary final : Expr {
    Binary(BinaryOp o, ExprPtr l, ExprPtr r)
        : op(o), left(std::move(l)), right(std::move(r)), right_value(right->Constant()) {}
    Variant Eval(Context& ctx) const override {
        Variant a = left->Eval(ctx);
        // A Boolean left side decides `and` / `or` alone, as in compiled
        // Pascal, so `(n <> 0) and (x / n > 1)` is safe.
        if (a.Type() == VarType::Boolean) {
            if (op == BinaryOp::And && !a.AsBool())
                return a;
            if (op == BinaryOp::Or && a.AsBool())
                return a;
        }
        if (right_value)
            return Apply(op, a, *right_value);
        return Apply(op, a, right->Eval(ctx));
    }
    BinaryOp op;
    ExprPtr left;
    ExprPtr right;
    const Variant* right_value;  // a literal right side, read without a copy
};

// Keeps the argument stack balanced whichever way a call ends.
class StackFrame {
  public:
    explicit StackFrame(Context& ctx) : ctx_(ctx), base_(ctx.stack.size()) {}
    ~StackFrame() { ctx_.stack.resize(base_); }
    std::span<Variant> Args() {
        return std::span<Variant>(ctx_.stack.data() + base_, ctx_.stack.size() - base_);
    }
    void Clear() { ctx_.stack.resize(base_); }

  private:
    Context& ctx_;
    size_t base_;
};

// A chain of `+` as `a + b + c` parses. Texts that follow each other are
// joined into one buffer at once; every other operand is added as the
// operator adds it, left to right, so values and errors stay the chain's.
struct Concat final : Expr {
    Concat(ExprPtr left, ExprPtr right) {
        Add(std::move(left));
        Add(std::move(right));
    }
    void Add(ExprPtr operand) {
        constants.push_back(operand->Constant());
        operands.push_back(std::move(operand));
    }
    Variant Eval(Context& ctx) const override {
        StackFrame pending(ctx);  // texts waiting to be joined to `sum`
        Variant sum = operands[0]->Eval(ctx);
        for (size_t i = 1; i < operands.size(); ++i) {
            Variant value = constants[i] ? *constants[i] : operands[i]->Eval(ctx);
            if (sum.IsString() && value.IsString()) {
                ctx.stack.push_back(std::move(value));
                continue;
            }
            Join(sum, pending.Args());
            pending.Clear();
            sum = Apply(BinaryOp::Add, sum, value);
        }
        Join(sum, pending.Args());
        return sum;
    }
    static void Join(Variant& sum, std::span<Variant> texts) {
        if (texts.empty())
            return;
        qsizetype size = sum.AsString().size();
        for (const Variant& t : texts)
            size += t.AsString().size();
        QString joined;
        joined.reserve(size);
        joined += sum.AsString();
        for (const Variant& t : texts)
            joined += t.AsString();
        sum = Variant(std::move(joined));
    }
    std::vector<ExprPtr> operands;
    std::vector<const Variant*> constants;  // of the literal operands
};

struct Unary final : Expr {
    Unary(bool n, ExprPtr e) : is_not(n), operand(std::move(e)) {}
    Variant Eval(Context& ctx) const override {
        return is_not ? Not(operand->Eval(ctx)) : Negate(operand->Eval(ctx));
    }
    bool is_not;
    ExprPtr operand;
};

void EvalArgs(const std::vector<ExprPtr>& args, Context& ctx) {
    for (const ExprPtr& arg : args) {
        ctx.stack.push_back(arg->Eval(ctx));
    }
}

// The arguments when every one is a literal (also when there are none):
// then they are built once with the tree and a call passes them as they are.
std::optional<std::vector<Variant>> ConstantArgs(const std::vector<ExprPtr>& args) {
    std::vector<Variant> values;
    values.reserve(args.size());
    for (const ExprPtr& arg : args) {
        const Variant* value = arg->Constant();
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

Variant Invoke(const Routine& routine, std::span<const Variant> args) {
    try {
        return routine(args);
    } catch (...) {
        RethrowAsScriptError();
    }
}

// The arguments of a call by value.
struct ValueArgs {
    explicit ValueArgs(std::vector<ExprPtr> a) : args(std::move(a)), fixed(ConstantArgs(args)) {}
    // `call` takes the evaluated arguments as a std::span<const Variant>.
    template <typename F>
    Variant Pass(Context& ctx, const F& call) const {
        if (fixed)
            return call(std::span<const Variant>(*fixed));
        if (args.size() == 1) {
            const Variant value = args[0]->Eval(ctx);
            return call(std::span<const Variant>(&value, 1));
        }
        StackFrame frame(ctx);
        EvalArgs(args, ctx);
        const std::span<Variant> values = frame.Args();
        return call(std::span<const Variant>(values));
    }
    Variant Call(const Routine& routine, Context& ctx) const {
        return Pass(
            ctx, [&routine](std::span<const Variant> values) { return Invoke(routine, values); });
    }
    std::vector<ExprPtr> args;
    std::optional<std::vector<Variant>> fixed;
};

struct Call final : Expr {
    Call(const Function& f, std::vector<ExprPtr> a, std::vector<RefTarget> r)
        : function(f), args(std::move(a)), refs(std::move(r)) {}
    Variant Eval(Context& ctx) const override {
        if (function.routine)
            return args.Call(function.routine, ctx);
        StackFrame frame(ctx);
        EvalArgs(args.args, ctx);
        std::span<Variant> values = frame.Args();
        Variant result;
        try {
            result = function.ref_routine(values);
        } catch (...) {
            RethrowAsScriptError();
        }
        for (size_t i = 0; i < refs.size(); ++i) {
            if (refs[i].slot >= 0) {
                ctx.vars[refs[i].slot] = Converted(refs[i].type, std::move(values[i]));
            }
        }
        return result;
    }
    const Function& function;
    ValueArgs args;
    std::vector<RefTarget> refs;
};

struct BoundCall final : Expr {
    BoundCall(Routine r, std::vector<ExprPtr> a) : routine(std::move(r)), args(std::move(a)) {}
    Variant Eval(Context& ctx) const override { return args.Call(routine, ctx); }
    Routine routine;
    ValueArgs args;
};

struct WrongCount final : Expr {
    explicit WrongCount(bool t) : too_many(t) {}
    Variant Eval(Context&) const override {
        throw ScriptError(
            QString::fromLatin1(too_many ? msg::kTooManyParameters : msg::kNotEnoughParameters));
    }
    bool too_many;
};

struct Callback final : Expr {
    Callback(QString n, std::vector<ExprPtr> a) : name(std::move(n)), args(std::move(a)) {}
    Variant Eval(Context& ctx) const override {
        return args.Pass(ctx, [&](std::span<const Variant> values) { return Ask(ctx, values); });
    }
    Variant Ask(Context& ctx, std::span<const Variant> values) const {
        Variant result;
        if (ctx.on_get_value && *ctx.on_get_value) {
            bool answered = false;
            try {
                answered = (*ctx.on_get_value)(name, values, result);
            } catch (...) {
                RethrowAsScriptError();
            }
            if (answered)
                return result;
        }
        throw ScriptError(QString::fromLatin1(msg::kUndeclaredIdentifier).arg(name));
    }
    QString name;
    ValueArgs args;
};

struct ExceptionMember final : Expr {
    ExceptionMember(int d, bool c) : depth(d), class_name(c) {}
    Variant Eval(Context& ctx) const override {
        const ScriptError& e = ctx.handling[depth];
        return class_name ? e.ClassName() : e.message();
    }
    int depth;
    bool class_name;
};

// --- statements ------------------------------------------------------------

struct Block final : Stmt {
    explicit Block(std::vector<StmtPtr> s) : statements(std::move(s)) {}
    Flow Exec(Context& ctx) const override {
        for (const StmtPtr& s : statements) {
            Flow flow = s->Exec(ctx);
            if (flow != Flow::Normal)
                return flow;
        }
        return Flow::Normal;
    }
    std::vector<StmtPtr> statements;
};

struct Assign final : Stmt {
    Assign(int s, std::optional<VarType> t, ExprPtr v) : slot(s), type(t), value(std::move(v)) {}
    Flow Exec(Context& ctx) const override {
        ctx.vars[slot] = Converted(type, value->Eval(ctx));
        return Flow::Normal;
    }
    int slot;
    std::optional<VarType> type;
    ExprPtr value;
};

struct EvalStmt final : Stmt {
    explicit EvalStmt(ExprPtr c) : call(std::move(c)) {}
    Flow Exec(Context& ctx) const override {
        call->Eval(ctx);
        return Flow::Normal;
    }
    ExprPtr call;
};

struct If final : Stmt {
    If(ExprPtr c, StmtPtr t, StmtPtr e)
        : condition(std::move(c)), then_part(std::move(t)), else_part(std::move(e)) {}
    Flow Exec(Context& ctx) const override {
        if (condition->Eval(ctx).ToBool())
            return then_part->Exec(ctx);
        return else_part ? else_part->Exec(ctx) : Flow::Normal;
    }
    ExprPtr condition;
    StmtPtr then_part;
    StmtPtr else_part;
};

struct For final : Stmt {
    For(int s, std::optional<VarType> t, ExprPtr f, ExprPtr l, bool d, StmtPtr b)
        : slot(s), type(t), from(std::move(f)), to(std::move(l)), down(d), body(std::move(b)) {}
    Flow Exec(Context& ctx) const override {
        const long long first = from->Eval(ctx).ToInt64();
        const long long last = to->Eval(ctx).ToInt64();
        if (down ? first < last : first > last)
            return Flow::Normal;
        for (long long i = first;; down ? --i : ++i) {
            const Variant counter =
                i >= INT32_MIN && i <= INT32_MAX ? Variant(static_cast<int>(i)) : Variant(i);
            ctx.vars[slot] = Converted(type, counter);
            const Flow flow = body->Exec(ctx);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
            if (i == last)
                break;
        }
        return Flow::Normal;
    }
    int slot;
    std::optional<VarType> type;
    ExprPtr from;
    ExprPtr to;
    bool down;
    StmtPtr body;
};

struct While final : Stmt {
    While(ExprPtr c, StmtPtr b) : condition(std::move(c)), body(std::move(b)) {}
    Flow Exec(Context& ctx) const override {
        while (condition->Eval(ctx).ToBool()) {
            const Flow flow = body->Exec(ctx);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
        }
        return Flow::Normal;
    }
    ExprPtr condition;
    StmtPtr body;
};

struct Repeat final : Stmt {
    Repeat(StmtPtr b, ExprPtr c) : body(std::move(b)), condition(std::move(c)) {}
    Flow Exec(Context& ctx) const override {
        do {
            const Flow flow = body->Exec(ctx);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
        } while (!condition->Eval(ctx).ToBool());
        return Flow::Normal;
    }
    StmtPtr body;
    ExprPtr condition;
};

struct Case final : Stmt {
    Case(ExprPtr s, std::vector<CaseBranch> b, StmtPtr e)
        : selector(std::move(s)), branches(std::move(b)), else_part(std::move(e)) {}
    Flow Exec(Context& ctx) const override {
        const Variant value = selector->Eval(ctx);
        for (const CaseBranch& branch : branches) {
            for (const CaseLabel& label : branch.labels) {
                const bool hit =
                    label.high ? Compare(BinaryOp::GreaterEqual, value, label.low->Eval(ctx)) &&
                                     Compare(BinaryOp::LessEqual, value, label.high->Eval(ctx))
                               : Compare(BinaryOp::Equal, value, label.low->Eval(ctx));
                if (hit)
                    return branch.body->Exec(ctx);
            }
        }
        return else_part ? else_part->Exec(ctx) : Flow::Normal;
    }
    ExprPtr selector;
    std::vector<CaseBranch> branches;
    StmtPtr else_part;
};

struct TryFinally final : Stmt {
    TryFinally(StmtPtr b, StmtPtr f) : body(std::move(b)), finally_part(std::move(f)) {}
    Flow Exec(Context& ctx) const override {
        Flow flow;
        try {
            flow = body->Exec(ctx);
        } catch (const ScriptError&) {
            // An exit from the finally part ends the exception, as in Pascal.
            const Flow after = finally_part->Exec(ctx);
            if (after != Flow::Normal)
                return after;
            throw;
        }
        const Flow after = finally_part->Exec(ctx);
        return after != Flow::Normal ? after : flow;
    }
    StmtPtr body;
    StmtPtr finally_part;
};

// Runs a handler with `error` as the exception being handled.
Flow RunHandler(const Stmt& handler, const ScriptError& error, Context& ctx) {
    ctx.handling.push_back(error);
    struct Pop {
        Context& ctx;
        ~Pop() { ctx.handling.pop_back(); }
    } pop{ctx};
    return handler.Exec(ctx);
}

struct TryExcept final : Stmt {
    TryExcept(StmtPtr b, std::vector<Handler> h, StmtPtr a)
        : body(std::move(b)), handlers(std::move(h)), all(std::move(a)) {}
    Flow Exec(Context& ctx) const override {
        std::optional<ScriptError> caught;
        try {
            return body->Exec(ctx);
        } catch (const ScriptError& e) {
            caught = e;
        }
        for (const Handler& h : handlers) {
            if (ExceptionClassMatches(h.class_name, caught->ClassName())) {
                return RunHandler(*h.body, *caught, ctx);
            }
        }
        if (all)
            return RunHandler(*all, *caught, ctx);
        throw *caught;
    }
    StmtPtr body;
    std::vector<Handler> handlers;
    StmtPtr all;
};

struct Raise final : Stmt {
    Raise(QString c, ExprPtr m) : class_name(std::move(c)), message(std::move(m)) {}
    Flow Exec(Context& ctx) const override {
        throw ScriptError(message->Eval(ctx).ToText(), class_name);
    }
    QString class_name;
    ExprPtr message;
};

struct Reraise final : Stmt {
    explicit Reraise(int d) : depth(d) {}
    Flow Exec(Context& ctx) const override {
        throw ScriptError(depth < 0 ? ctx.handling.back() : ctx.handling[depth]);
    }
    int depth;
};

struct Exit final : Stmt {
    explicit Exit(ExprPtr r) : result(std::move(r)) {}
    Flow Exec(Context& ctx) const override {
        if (result)
            ctx.vars[0] = result->Eval(ctx);
        return Flow::Exit;
    }
    ExprPtr result;
};

struct FlowStmt final : Stmt {
    explicit FlowStmt(Flow f) : flow(f) {}
    Flow Exec(Context&) const override { return flow; }
    Flow flow;
};

struct Abort final : Stmt {
    Flow Exec(Context&) const override {
        throw ScriptError(QString::fromLatin1(msg::kOperationAborted), QStringLiteral("EAbort"));
    }
};

}  // namespace

ExprPtr MakeLiteral(Variant value) {
    return std::make_unique<Literal>(std::move(value));
}
ExprPtr MakeSlot(int slot) {
    return std::make_unique<SlotRef>(slot);
}
ExprPtr MakeBinary(BinaryOp op, ExprPtr left, ExprPtr right) {
    if (op != BinaryOp::Add)
        return std::make_unique<Binary>(op, std::move(left), std::move(right));
    if (auto* chain = dynamic_cast<Concat*>(left.get())) {
        chain->Add(std::move(right));
        return left;
    }
    return std::make_unique<Concat>(std::move(left), std::move(right));
}
ExprPtr MakeNegate(ExprPtr operand) {
    return std::make_unique<Unary>(false, std::move(operand));
}
ExprPtr MakeNot(ExprPtr operand) {
    return std::make_unique<Unary>(true, std::move(operand));
}
ExprPtr MakeCall(const Function& function, std::vector<ExprPtr> args, std::vector<RefTarget> refs) {
    return std::make_unique<Call>(function, std::move(args), std::move(refs));
}
ExprPtr MakeWrongCount(bool too_many) {
    return std::make_unique<WrongCount>(too_many);
}
ExprPtr MakeCallback(QString name, std::vector<ExprPtr> args) {
    return std::make_unique<Callback>(std::move(name), std::move(args));
}
ExprPtr MakeBoundCall(Routine routine, std::vector<ExprPtr> args) {
    return std::make_unique<BoundCall>(std::move(routine), std::move(args));
}
ExprPtr MakeExceptionMember(int depth, bool class_name) {
    return std::make_unique<ExceptionMember>(depth, class_name);
}

StmtPtr MakeBlock(std::vector<StmtPtr> statements) {
    return std::make_unique<Block>(std::move(statements));
}
StmtPtr MakeAssign(int slot, std::optional<VarType> type, ExprPtr value) {
    return std::make_unique<Assign>(slot, type, std::move(value));
}
StmtPtr MakeEval(ExprPtr call) {
    return std::make_unique<EvalStmt>(std::move(call));
}
StmtPtr MakeIf(ExprPtr condition, StmtPtr then_part, StmtPtr else_part) {
    return std::make_unique<If>(std::move(condition), std::move(then_part), std::move(else_part));
}
StmtPtr MakeFor(int slot, std::optional<VarType> type, ExprPtr from, ExprPtr to, bool down,
                StmtPtr body) {
    return std::make_unique<For>(slot, type, std::move(from), std::move(to), down, std::move(body));
}
StmtPtr MakeWhile(ExprPtr condition, StmtPtr body) {
    return std::make_unique<While>(std::move(condition), std::move(body));
}
StmtPtr MakeRepeat(StmtPtr body, ExprPtr condition) {
    return std::make_unique<Repeat>(std::move(body), std::move(condition));
}
StmtPtr MakeCase(ExprPtr selector, std::vector<CaseBranch> branches, StmtPtr else_part) {
    return std::make_unique<Case>(std::move(selector), std::move(branches), std::move(else_part));
}
StmtPtr MakeTryFinally(StmtPtr body, StmtPtr finally_part) {
    return std::make_unique<TryFinally>(std::move(body), std::move(finally_part));
}
StmtPtr MakeTryExcept(StmtPtr body, std::vector<Handler> handlers, StmtPtr all) {
    return std::make_unique<TryExcept>(std::move(body), std::move(handlers), std::move(all));
}
StmtPtr MakeRaise(QString class_name, ExprPtr message) {
    return std::make_unique<Raise>(std::move(class_name), std::move(message));
}
StmtPtr MakeReraise(int depth) {
    return std::make_unique<Reraise>(depth);
}
StmtPtr MakeExit(ExprPtr result) {
    return std::make_unique<Exit>(std::move(result));
}
StmtPtr MakeFlow(Flow flow) {
    return std::make_unique<FlowStmt>(flow);
}
StmtPtr MakeAbort() {
    return std::make_unique<Abort>();
}

Variant Execute(const Unit& unit, Context& ctx) {
    ctx.stack.clear();
    ctx.handling.clear();
    if (unit.expression) {
        return unit.expression->Eval(ctx);
    }
    ctx.vars.assign(unit.vars.size(), Variant());
    for (size_t i = 0; i < unit.vars.size(); ++i) {
        const Slot& slot = unit.vars[i];
        ctx.vars[i] = slot.init ? Converted(slot.type, slot.init->Eval(ctx)) : slot.initial;
    }
    unit.body->Exec(ctx);
    return ctx.vars[0];
}

}  // namespace kestrava::script::internal
