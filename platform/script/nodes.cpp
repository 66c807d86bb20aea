/*
 * Builds and runs the tree of a parsed script: expression nodes give a Variant from Eval,
 * statement nodes give a Flow from Exec, and both work on one Context that holds the variables,
 * the argument stack, the exceptions being handled and a shared text buffer. The Make functions
 * create the nodes, and the Execute functions run a Unit made of them. Test, AppendText and
 * KeptText are shorter ways to an expression's value and must agree with Eval. PlanTest and
 * PlanText flatten simple trees into plans that run without visiting nodes. Evaluating an
 * expression may call a script routine that resizes ctx.vars, so a reference into it is taken
 * after the evaluation.
 */
#include "platform/script/nodes.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "platform/rtl/number_text.h"
#include "platform/rtl/string_room.h"
#include "platform/script/messages.h"

namespace kestrava::script::internal {

namespace {

// Runs `f`; an error it raises that names no place yet is raised at `at`.
template <typename F>
decltype(auto) Located(const Pos& at, F&& f) {
    // Nodes nest, so an error may pass several of these on its way out. The first one with a real
    // line sets the place and the outer ones leave it, which makes the reported position the
    // innermost one.
    try {
        return f();
    } catch (const ScriptError& e) {
        // A line of 0 or less means no place: there is nothing to add, and the error goes on as it
        // is.
        if (e.Line() > 0 || at.line <= 0)
            throw;
        throw e.At(at.line, at.column);
    }
}

// Inside a catch block: the exception a routine or callback let escape, as
// a ScriptError raised at `at`.
[[noreturn]] void RethrowAt(const Pos& at) {
    // Throws the exception in flight once more as a ScriptError and catches that here, since its
    // line has to be known before a place is added. It needs a current exception, so it may be
    // called from a catch block only.
    try {
        RethrowAsScriptError();
    } catch (const ScriptError& e) {
        if (e.Line() > 0 || at.line <= 0)
            throw;
        throw e.At(at.line, at.column);
    }
}

// The truth of a condition's value, with a failed conversion reported at the condition's statement
// or branch instead of at no place.
bool Truth(const Variant& value, const Pos& at) {
    return Located(at, [&] { return value.ToBool(); });
}

// The lowest stack address a routine call may start at on this thread: the
// reserve below it is left for what one routine's body may need (its
// expressions nest at most kMaxNesting deep) and for the function sets.
std::uintptr_t StackLimit() {
    // Asked once per thread and kept, because the bounds of a thread's stack stay the same while
    // it runs and the query is far dearer than reading a thread-local.
    thread_local const std::uintptr_t limit = []() -> std::uintptr_t {
        pthread_attr_t attr;
        // On failure the limit is 0, and as no frame address lies below 0, the depth check in
        // RoutineCall then never fires.
        if (pthread_getattr_np(pthread_self(), &attr) != 0)
            return 0;
        void* low = nullptr;
        std::size_t size = 0;
        const int rc = pthread_attr_getstack(&attr, &low, &size);
        pthread_attr_destroy(&attr);
        if (rc != 0)
            return 0;
        // A quarter of the stack, but at least 64 KiB and at most 1 MiB. An 8 MiB stack would give
        // 2 MiB and is held to 1 MiB; a 128 KiB stack would give 32 KiB and is raised to 64 KiB.
        const std::size_t reserve = std::clamp<std::size_t>(size / 4, 64 * 1024, 1024 * 1024);
        // pthread_attr_getstack gives the lowest address of the stack. The stack grows down
        // towards it, so the reserve is added to it.
        return reinterpret_cast<std::uintptr_t>(low) + reserve;
    }();
    return limit;
}

// QChar and char16_t are both one UTF-16 unit, so the characters can be appended as they lie in
// memory. Lengths here and in the plans count units, not code points.
[[gnu::always_inline]] inline void AppendUnits(std::u16string& to, const QString& text) {
    to.append(reinterpret_cast<const char16_t*>(text.constData()),
              static_cast<std::size_t>(text.size()));
}

// Remembers where the text of an edit's argument begins; RunTextPlan pairs it with the next
// unpaired Edit, as brackets pair.
TextOp MarkOp() {
    TextOp op;
    op.kind = TextOp::Kind::Mark;
    return op;
}
// Keeps a pointer to the text, not a copy. The text belongs to a Literal of the tree, so the tree
// has to live as long as the plan.
TextOp AppendOp(const QString& text) {
    TextOp op;
    op.kind = TextOp::Kind::Append;
    op.text = &text;
    return op;
}
// Points at the reader and the kept-text pointer inside a BoundText node, which therefore must
// outlive the plan too. The position is carried along for errors the reader raises.
TextOp ReadOp(const TextReader& read, const QString* const* kept, const Pos& at) {
    TextOp op;
    op.kind = TextOp::Kind::Read;
    op.read = &read;
    op.kept = kept;
    op.at = at;
    return op;
}
// The edit gets the buffer, the start of its argument and the current end, and returns the new
// end.
TextOp EditOp(TextEdit edit) {
    TextOp op;
    op.kind = TextOp::Kind::Edit;
    op.edit = edit;
    return op;
}

// Expr::AppendText of `value`: appended to ctx.text when it is a text, else
// copied or moved to `other`. A final class passes its own Eval's value,
// got without a virtual call.
template <typename V>
bool AppendValue(Context& ctx, V&& value, Variant& other) {
    // False promises that ctx.text is as it was; Chain::Build relies on this when it takes back
    // the text built so far.
    if (!value.IsString()) {
        other = std::forward<V>(value);
        return false;
    }
    AppendUnits(ctx.text, value.AsString());
    return true;
}

// --- expressions -----------------------------------------------------------

struct Literal final : Expr {
    explicit Literal(Variant v) : value(std::move(v)) {}
    Variant Eval(Context&) const override { return value; }
    // The address stays good while the node lives, since nodes are held by pointer and do not
    // move. Binary, Chain and the plans read literals through it.
    const Variant* Constant() const override { return &value; }
    bool AppendText(Context& ctx, Variant& other) const override {
        return AppendValue(ctx, value, other);
    }
    const QString* KeptText(Context&) const override {
        return value.IsString() ? &value.AsString() : nullptr;
    }
    // A Boolean literal counts as a truth, so `x = 1 and True` style chains can still be decided
    // through Test without making Variants.
    bool GivesTruth() const override { return value.Type() == VarType::Boolean; }
    bool PlanText(std::vector<TextOp>& plan, int) const override {
        if (!value.IsString())
            return false;
        // A literal that is no text refuses the plan, because joining it would need the conversion
        // rules of Apply.
        plan.push_back(AppendOp(value.AsString()));
        return true;
    }
    Variant value;
};

// Reads a variable through its Place, which is resolved against the current frame at each
// evaluation, so one node serves every depth of a recursive routine.
struct VariableRef final : Expr {
    explicit VariableRef(Place p) : place(std::move(p)) {}
    Variant Eval(Context& ctx) const override { return place.In(ctx); }
    const Place* Variable() const override { return &place; }
    // Appends from the variable itself, which spares the copy of the Variant that Eval returns.
    bool AppendText(Context& ctx, Variant& other) const override {
        return AppendValue(ctx, place.In(ctx), other);
    }
    Place place;
};

// Keeps the argument stack balanced whichever way a call ends.
class StackFrame {
  public:
    // Keeps an index and not a pointer, because evaluating arguments pushes onto the stack and may
    // move its storage.
    explicit StackFrame(Context& ctx) : ctx_(ctx), base_(ctx.stack.size()) {}
    ~StackFrame() { Clear(); }
    // Valid until something is pushed again; so it is asked for once the last argument has been
    // evaluated.
    std::span<Variant> Args() {
        return std::span<Variant>(ctx_.stack.data() + base_, ctx_.stack.size() - base_);
    }
    // Erase rather than resize: shrinking by resize is a call out of line.
    void Clear() {
        // Cutting back to the base also drops values left by an argument that threw halfway. A
        // second call finds nothing above the base and does nothing, so an early Clear and the
        // destructor go together.
        ctx_.stack.erase(ctx_.stack.begin() + static_cast<std::ptrdiff_t>(base_), ctx_.stack.end());
    }

  private:
    Context& ctx_;
    size_t base_;
};

// A set literal; `in` asks it whether it holds a value.
struct SetLiteral final : Expr {
    explicit SetLiteral(std::vector<SetElement> e) : elements(std::move(e)) {}
    Variant Eval(Context&) const override {
        // Reached when a set stands where a value is wanted; `in` does not come here but calls
        // Contains.
        throw ScriptError(QString::fromLatin1(msg::kInvalidVariantOperation),
                          QStringLiteral("EVariantError"));
    }
    // A range of characters holds single characters only, so 'ab' is not
    // in ['a'..'z'].
    bool Contains(Context& ctx, const Variant& value) const {
        // Elements are evaluated in order and the first hit ends the search, so later elements,
        // and any calls in them, are not run.
        for (const SetElement& e : elements) {
            const Variant low = e.low->Eval(ctx);
            if (!e.high) {
                if (Compare(BinaryOp::Equal, value, low))
                    return true;
                continue;
            }
            const Variant high = e.high->Eval(ctx);
            // By text order 'ab' lies between 'a' and 'z', so the two comparisons below would
            // accept it. The length is tested first; the empty text is turned away by the same
            // test.
            if (value.IsString() && value.AsString().size() != 1 &&
                (low.IsString() || high.IsString()))
                continue;
            // Both ends belong to the range, and one whose low end is above its high end holds
            // nothing.
            if (Compare(BinaryOp::GreaterEqual, value, low) &&
                Compare(BinaryOp::LessEqual, value, high))
                return true;
        }
        return false;
    }
    std::vector<SetElement> elements;
};

// One operator step `left op operand`. A Boolean left side decides `and` /
// `or` alone, as in compiled Pascal, so `(n <> 0) and (x / n > 1)` is safe.
Variant Step(Context& ctx, const Link& link, const Variant* constant, const Variant& left) {
    // The parser's in_set flag promises that the operand is a SetLiteral; the static_cast depends
    // on it. This comes before any look at link.op, which is not used for `in`.
    if (link.in_set) {
        const auto& set = static_cast<const SetLiteral&>(*link.operand);
        return Located(link.at, [&] { return Variant(set.Contains(ctx, left)); });
    }
    // Only a left side that really is Boolean may decide alone. With Integers, `and` and `or` need
    // both sides, so the right one is evaluated and Apply does the work.
    if (left.Type() == VarType::Boolean) {
        if (link.op == BinaryOp::And && !left.AsBool())
            return left;
        if (link.op == BinaryOp::Or && left.AsBool())
            return left;
    }
    // The right side is a literal: it is read in place, with no evaluation and no copy.
    if (constant)
        return Located(link.at, [&] { return Apply(link.op, left, *constant); });
    // Evaluated outside Located, so an error in the operand keeps its own place or gets one
    // further out, while one of the operator itself is put at the operator.
    const Variant right = link.operand->Eval(ctx);
    return Located(link.at, [&] { return Apply(link.op, left, right); });
}

// Relies on the six comparison operators lying together in BinaryOp, from Equal to GreaterEqual.
// An operator added between these two would be taken for a comparison.
bool IsComparison(BinaryOp op) {
    return op >= BinaryOp::Equal && op <= BinaryOp::GreaterEqual;
}

// The operators that give a truth when both sides are truths; of Integers they work on numbers, so
// callers also ask GivesTruth of both sides.
bool IsLogical(BinaryOp op) {
    return op == BinaryOp::And || op == BinaryOp::Or || op == BinaryOp::Xor;
}

// `left op right` of truths, as Step decides it: a Boolean left side of `and`
// or `or` decides alone, and `right` is tested only when it does not.
bool Decide(BinaryOp op, bool left, const Expr* right, Context& ctx) {
    if (op == BinaryOp::And)
        return left && right->Test(ctx);
    if (op == BinaryOp::Or)
        return left || right->Test(ctx);
    // `xor` of truths is inequality, and it needs the right side whatever the left one is.
    return left != right->Test(ctx);
}

// The comparison of two texts, as Compare compares them.
bool CompareTexts(BinaryOp op, const QString& a, const QString& b) {
    // Compared by code units, with letter case counting: 'Z' comes before 'a'.
    return OrderHolds(op, QString::compare(a, b, Qt::CaseSensitive));
}

// Compare of two Integers, for a comparison operator.
bool CompareIntegers(BinaryOp op, int a, int b) {
    // Gives -1, 0 or 1, as for 3 and 5: 0 - 1 = -1. A plain a - b could overflow for values far
    // apart.
    return OrderHolds(op, (a > b) - (a < b));
}

// One operator with two sides. The constructor works out what kind it is, so that Test can compare
// texts or integers directly, or decide `and`, `or` and `xor` without Variants, while Eval goes
// through Step.
struct Binary final : Expr {
    Binary(ExprPtr l, Link r) : left(std::move(l)), link(std::move(r)) {
        // Read after link has been moved in, from the operand this node now owns; the pointer goes
        // into that operand, so link.operand must not be replaced later.
        constant = link.operand->Constant();
        compares = !link.in_set && IsComparison(link.op);
        logical =
            !link.in_set && IsLogical(link.op) && left->GivesTruth() && link.operand->GivesTruth();
    }
    Variant Eval(Context& ctx) const override {
        const Variant a = left->Eval(ctx);
        return Step(ctx, link, constant, a);
    }
    // A comparison's truth is the comparison's own, without a value made;
    // texts kept elsewhere are compared where they are.
    bool Test(Context& ctx) const override {
        // Both sides are known to give truths, so neither needs a value made, and Decide leaves
        // out the right side where the left one settles it.
        if (logical)
            return Decide(link.op, left->Test(ctx), link.operand.get(), ctx);
        if (!compares)
            return Expr::Test(ctx);
        // A literal that is no text rules out comparing text with text, so the left side is then
        // simply evaluated.
        if (!constant || constant->IsString()) {
            if (const QString* a = left->KeptText(ctx)) {
                // With a literal on the right its text is used as it is; otherwise the right side
                // is asked whether it has a text to lend.
                const QString* b = constant ? &constant->AsString() : link.operand->KeptText(ctx);
                if (b)
                    return CompareTexts(link.op, *a, *b);
                // The left side has been read already. Reading it again through Eval would tick
                // twice and might call the host's reader twice, so the value is made from the text
                // in hand.
                return Compared(ctx, Variant(*a));
            }
        }
        return Compared(ctx, left->Eval(ctx));
    }
    bool GivesTruth() const override { return compares || logical; }
    bool PlanTest(TestPlan& plan) const override {
        // A plan covers `operand op literal`, where the left side is a host text or one measuring
        // call on it. PlanOperand may have filled part of the plan before refusing; the free
        // function PlanTest clears that.
        if (!compares || !constant || !left->PlanOperand(plan))
            return false;
        plan.op = link.op;
        plan.constant = constant;
        plan.compare_at = link.at;
        return true;
    }
    // `a` compared with the right side, which is evaluated now unless it is
    // a literal.
    bool Compared(Context& ctx, const Variant& a) const {
        if (constant) {
            // The common case of two Integers cannot fail, so it goes without Located and the
            // general Compare.
            if (a.Type() == VarType::Integer && constant->Type() == VarType::Integer)
                return CompareIntegers(link.op, a.AsInt32(), constant->AsInt32());
            return Located(link.at, [&] { return Compare(link.op, a, *constant); });
        }
        const Variant b = link.operand->Eval(ctx);
        return Located(link.at, [&] { return Compare(link.op, a, b); });
    }
    ExprPtr left;
    Link link;
    const Variant* constant;  // a literal right side, read without a copy
    bool compares;
    bool logical;  // `and`, `or` or `xor` of truths
};

// The text at the end of ctx.text from `base` on, which leaves the buffer.
Variant TakeText(Context& ctx, std::size_t base) {
    // Copies the tail into a text of its own, then cuts it off. What lies before `base` belongs to
    // an outer run of `+` that is still being built.
    QString text(reinterpret_cast<const QChar*>(ctx.text.data() + base),
                 static_cast<qsizetype>(ctx.text.size() - base));
    ctx.text.erase(base);
    return Variant(std::move(text));
}

// Cuts ctx.text back to where a run of `+` began building its text when
// the run fails; a run that ends keeps what it left there.
class TextRun {
  public:
    explicit TextRun(Context& ctx) : ctx_(ctx), base_(ctx.text.size()) {}
    ~TextRun() {
        // An error halfway through an inner run must not leave its part behind: if the script
        // catches it, an outer text still being built would end up with stray characters.
        if (!ended_)
            ctx_.text.erase(base_);
    }
    TextRun(const TextRun&) = delete;
    TextRun& operator=(const TextRun&) = delete;

    // The length of the buffer when the run began; the run's own text is what lies from there to
    // the end.
    std::size_t Base() const { return base_; }
    void End() { ended_ = true; }

  private:
    Context& ctx_;
    std::size_t base_;
    bool ended_ = false;
};

// Operators of one precedence as `a + b - c` parses, left to right. While
// the value is a text, `+` of texts appends to one buffer, so a run of them
// makes one text at the end; every other step is applied as the operator
// applies it, so values and errors stay the chain's.
struct Chain final : Expr {
    Chain(ExprPtr f, std::vector<Link> l) : first(std::move(f)), links(std::move(l)) {
        // One entry per link, null for a set or an operand that is no literal, so constants[i]
        // always belongs to links[i].
        for (const Link& link : links)
            constants.push_back(link.in_set ? nullptr : link.operand->Constant());
        logical = Logical();
    }
    Variant Eval(Context& ctx) const override {
        // Taken before Build, and equal to the base Build uses itself, as nothing is appended in
        // between.
        const std::size_t base = ctx.text.size();
        Variant value;
        if (Build(ctx, value))
            return TakeText(ctx, base);
        return value;
    }
    bool AppendText(Context& ctx, Variant& other) const override { return Build(ctx, other); }
    // Whether the link is a `+` that may join texts. What it really does still depends on the
    // values met at run time.
    static bool Joins(const Link& link) { return link.op == BinaryOp::Add && !link.in_set; }
    // Whether the chain's value is the text appended to ctx.text; else it
    // is in `sum`.
    bool Build(Context& ctx, Variant& sum) const {
        TextRun run(ctx);
        const std::size_t base = run.Base();
        bool in_text = false;
        // The first operand goes to the buffer only if a `+` follows it; before another operator
        // its value is needed at once. links[0] exists because MakeChain makes no Chain without
        // links.
        if (Joins(links[0]))
            in_text = first->AppendText(ctx, sum);
        else
            sum = first->Eval(ctx);
        Variant value;
        for (size_t i = 0; i < links.size(); ++i) {
            const Link& link = links[i];
            if (Joins(link)) {
                // The value so far is a text held as a Variant, as after a step that went through
                // Apply; it moves to the buffer here, and the joins that follow append to it.
                if (!in_text && sum.IsString()) {
                    AppendUnits(ctx.text, sum.AsString());
                    in_text = true;
                }
                // With a = 'x', the chain a + 'y' + 1 appends x, then y, and meets an Integer: the
                // text 'xy' is taken back out, and Apply decides what 'xy' + 1 is, or raises its
                // error at that operator.
                if (in_text) {
                    const Variant* constant = constants[i];
                    if (constant && constant->IsString()) {
                        AppendUnits(ctx.text, constant->AsString());
                        continue;
                    }
                    // The operand may be a chain of its own, which appends after our text with its
                    // own base. When it says false it has left nothing in the buffer, so TakeText
                    // gets just the text of this chain.
                    if (link.operand->AppendText(ctx, value))
                        continue;
                    sum = TakeText(ctx, base);
                    in_text = false;
                    sum = Located(link.at, [&] { return Apply(BinaryOp::Add, sum, value); });
                    continue;
                }
            } else if (in_text) {
                // Another operator needs the text as a value, so it leaves the buffer before Step
                // runs.
                sum = TakeText(ctx, base);
                in_text = false;
            }
            sum = Step(ctx, link, constants[i], sum);
        }
        // From here on the appended text is the result, and the destructor must not cut it.
        run.End();
        return in_text;
    }
    // A chain of `and`, `or` and `xor` of truths, as Step decides it: a
    // Boolean left side of `and` or `or` decides alone.
    bool Test(Context& ctx) const override {
        if (!logical)
            return Expr::Test(ctx);
        // Works from left to right with the truth so far as the left side: False and a or b skips
        // a, since False decides the `and`, and then tests b.
        bool value = first->Test(ctx);
        for (const Link& link : links)
            value = Decide(link.op, value, link.operand.get(), ctx);
        return value;
    }
    bool GivesTruth() const override { return logical; }
    // One operand that may be no Boolean, or one other operator, sends the chain through Eval,
    // because the types then decide what each step means.
    bool Logical() const {
        if (!first->GivesTruth())
            return false;
        for (const Link& link : links) {
            if (link.in_set || !IsLogical(link.op) || !link.operand->GivesTruth())
                return false;
        }
        return true;
    }
    bool PlanText(std::vector<TextOp>& plan, int depth) const override {
        if (!first->PlanText(plan, depth))
            return false;
        for (const Link& link : links) {
            // Each link must be a join of operands that can be planned. The steps are appended in
            // reading order, which is the order of their texts.
            if (!Joins(link) || !link.operand->PlanText(plan, depth))
                return false;
        }
        return true;
    }
    ExprPtr first;
    std::vector<Link> links;
    std::vector<const Variant*> constants;  // of the literal operands
    bool logical;                           // a chain of truths
};

// A row of `not` and minus signs before one operand, kept in the order written and applied from
// the last, the one nearest the operand, to the first.
struct Prefixed final : Expr {
    Prefixed(std::vector<Prefix> p, ExprPtr e) : prefixes(std::move(p)), operand(std::move(e)) {
        // A minus among the prefixes needs the value itself, so it rules the shortcut out.
        truth = operand->GivesTruth() && std::all_of(prefixes.begin(), prefixes.end(),
                                                     [](const Prefix& p) { return p.is_not; });
    }
    Variant Eval(Context& ctx) const override {
        Variant value = operand->Eval(ctx);
        // In `- not x` the `not` has to work first, hence the reverse order.
        for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
            value = Located(it->at, [&] { return it->is_not ? Not(value) : Negate(value); });
        }
        return value;
    }
    // `not` of truths, an odd number of them the opposite truth.
    bool Test(Context& ctx) const override {
        if (!truth)
            return Expr::Test(ctx);
        // Two `not`s cancel: 2 % 2 is 0, so the operand's truth comes back as it is; with three it
        // is turned round.
        return operand->Test(ctx) != (prefixes.size() % 2 == 1);
    }
    bool GivesTruth() const override { return truth; }
    std::vector<Prefix> prefixes;
    ExprPtr operand;
    bool truth;  // only `not`s of a truth
};

// Character `index` (from 1) of a text; "Range check error" outside it.
qsizetype CharIndex(const QString& text, const Variant& index) {
    // Of 'abc', index 3 gives offset 2, while 0 and 4 are out of range. An empty text has no valid
    // index.
    const long long i = index.ToInt64();
    if (i < 1 || i > text.size())
        throw RangeCheckError();
    return static_cast<qsizetype>(i - 1);
}

// Each index picks one character from the result of the one before, so after the first the value
// is a single character and any further index can only be 1.
struct Indexed final : Expr {
    Indexed(ExprPtr b, std::vector<Index> i) : base(std::move(b)), indexes(std::move(i)) {}
    Variant Eval(Context& ctx) const override {
        Variant value = base->Eval(ctx);
        for (const Index& index : indexes) {
            const Variant i = index.index->Eval(ctx);
            value = Located(index.at, [&] {
                // A value that is no text is indexed by its text form. The copy in `text` is held
                // while the character is taken from it.
                const QString text = value.ToText();
                return Variant(QString(text[CharIndex(text, i)]));
            });
        }
        return value;
    }
    ExprPtr base;
    std::vector<Index> indexes;
};

// Leaves the values on the stack for the caller's StackFrame, which must exist already. A value is
// pushed only once its evaluation is over, so calls nested in an argument have removed their own
// values by then.
void EvalArgs(const std::vector<ExprPtr>& args, Context& ctx) {
    for (const ExprPtr& arg : args) {
        ctx.stack.push_back(arg->Eval(ctx));
    }
}

// The one place where host routines taking arguments by value are run: whatever they throw goes
// through RethrowAt, to become a script error at the call.
[[gnu::always_inline]] inline Variant Invoke(const Routine& routine, std::span<const Variant> args,
                                             const Pos& at) {
    try {
        return routine(args);
    } catch (...) {
        RethrowAt(at);
    }
}

// The arguments of a call by value.
struct ValueArgs {
    // `fixed` is made from the member `args`, not from the parameter, which is empty after the
    // move; so `args` must stay declared before `fixed`.
    explicit ValueArgs(std::vector<ExprPtr> a) : args(std::move(a)), fixed(ConstantArgs(args)) {}
    // `call` takes the evaluated arguments as a std::span<const Variant>.
    template <typename F>
    Variant Pass(Context& ctx, const F& call) const {
        // Literal arguments were copied once when the node was made, and each call gets the same
        // values. A call without arguments comes here as well, with an empty span.
        if (fixed)
            return call(std::span<const Variant>(*fixed));
        // One argument needs no room on the shared stack: a local value does, seen as a span of
        // one.
        if (args.size() == 1) {
            const Variant value = args[0]->Eval(ctx);
            return call(std::span<const Variant>(&value, 1));
        }
        StackFrame frame(ctx);
        EvalArgs(args, ctx);
        const std::span<Variant> values = frame.Args();
        return call(std::span<const Variant>(values));
    }
    Variant Call(const Routine& routine, Context& ctx, const Pos& at) const {
        return Pass(ctx, [&routine, &at](std::span<const Variant> values) {
            return Invoke(routine, values, at);
        });
    }
    std::vector<ExprPtr> args;
    std::optional<std::vector<Variant>> fixed;
};

// A call of a built-in function. It tries the cheapest way first: reading a text where it is kept,
// then the routine by value, and last the routine that may change its arguments, whose changes are
// written back to the variables.
struct Call final : Expr {
    Call(const Function& f, std::vector<ExprPtr> a, std::vector<RefTarget> r, Pos p)
        : function(f), args(std::move(a)), refs(std::move(r)), at(p) {}
    Variant Eval(Context& ctx) const override {
        Tick(ctx);
        // A function with text_read takes one text, which can be lent without a copy. An argument
        // that has none to lend goes the ordinary way below.
        if (function.text_read) {
            if (const QString* text = args.args[0]->KeptText(ctx)) {
                try {
                    return function.text_read(*text);
                } catch (...) {
                    RethrowAt(at);
                }
            }
        }
        if (function.routine)
            return args.Call(function.routine, ctx, at);
        // No variable has to be written back here, so the value can live in a local, off the
        // shared stack.
        if (refs.empty() && args.args.size() == 1) {
            // A routine of one argument by value that may take it: the value
            // is the call's own.
            Variant value = args.args[0]->Eval(ctx);
            try {
                return function.ref_routine(std::span<Variant>(&value, 1));
            } catch (...) {
                RethrowAt(at);
            }
        }
        StackFrame frame(ctx);
        EvalArgs(args.args, ctx);
        std::span<Variant> values = frame.Args();
        Variant result;
        try {
            result = function.ref_routine(values);
        } catch (...) {
            RethrowAt(at);
        }
        // Done after the routine has returned, so one that throws changes no variable. Each value
        // is fitted to its variable's type first. If a later one does not fit, the variables
        // before it have been written already.
        for (size_t i = 0; i < refs.size(); ++i) {
            if (refs[i]) {
                Variant stored = Located(at, [&] { return Store(refs[i]->type, values[i]); });
                refs[i]->In(ctx) = std::move(stored);
            }
        }
        return result;
    }
    // A text edit writes its result where its argument's text was appended.
    bool AppendText(Context& ctx, Variant& other) const override {
        if (!function.text_edit)
            return AppendValue(ctx, Eval(ctx), other);
        // This way does not pass through Eval, so it has to tick by itself.
        Tick(ctx);
        const std::size_t from = ctx.text.size();
        // An argument that is no text is first turned into one, with an error placed at the call.
        // `other` serves as a scratch value here and means nothing to the caller once true is
        // returned.
        if (!args.args[0]->AppendText(ctx, other))
            AppendUnits(ctx.text, Located(at, [&] { return other.ToText(); }));
        // The edit works in place on what lies from `from` on and returns the new end; characters
        // before it belong to texts built earlier.
        ctx.text.resize(function.text_edit(ctx.text.data(), from, ctx.text.size()));
        return true;
    }
    bool PlanText(std::vector<TextOp>& plan, int depth) const override {
        // RunTextPlan keeps its open marks in an array of kTextPlanDepth entries. Edits nested
        // deeper than that are refused here, so the array cannot be overrun.
        if (!function.text_edit || depth >= kTextPlanDepth)
            return false;
        const std::size_t mark = plan.size();
        plan.push_back(MarkOp());
        if (!args.args[0]->PlanText(plan, depth + 1))
            return false;
        // For an edit f of one host text, Mark, Read, Edit shrink to a single ReadEdit. f(a + b)
        // stays Mark, Read a, Read b, Edit, and f(g(a)) becomes Mark, ReadEdit g, Edit f.
        if (plan.size() == mark + 2 && plan.back().kind == TextOp::Kind::Read) {
            TextOp read = plan.back();
            plan.resize(mark);
            read.kind = TextOp::Kind::ReadEdit;
            read.edit = function.text_edit;
            plan.push_back(read);
            return true;
        }
        plan.push_back(EditOp(function.text_edit));
        return true;
    }
    bool PlanOperand(TestPlan& plan) const override {
        // A plan has room for one measuring call. In one nested in another, the inner call has set
        // plan.measure by the time the outer one looks, and the plan is refused.
        if (!function.text_read || !args.args[0]->PlanOperand(plan) || plan.measure)
            return false;
        plan.measure = function.text_read;
        plan.measure_at = at;
        return true;
    }
    const Function& function;
    ValueArgs args;
    std::vector<RefTarget> refs;
    Pos at;
};

// A call the host bound to a routine of its own, with arguments by value. It owns the routine,
// unlike Call, which refers to a Function kept elsewhere.
struct BoundCall final : Expr {
    BoundCall(Routine r, std::vector<ExprPtr> a, Pos p)
        : routine(std::move(r)), args(std::move(a)), at(p) {}
    Variant Eval(Context& ctx) const override {
        Tick(ctx);
        return args.Call(routine, ctx, at);
    }
    bool AppendText(Context& ctx, Variant& other) const override {
        return AppendValue(ctx, Eval(ctx), other);
    }
    Routine routine;
    ValueArgs args;
    Pos at;
};

// The slow way, through the host's reader, kept out of line so that the inlined overload stays
// small. The result is a reference, so the reader has to return a text that outlives the call.
[[gnu::noinline]] const QString& ReadText(const TextReader& read, const Pos& at) {
    try {
        return read();
    } catch (...) {
        RethrowAt(at);
    }
}

// What a binding that keeps no pointer to its text reads as one.
const QString* const kNoKeptText = nullptr;

// The text where the host keeps it, or as its reader gives it.
[[gnu::always_inline]] inline const QString& ReadText(const TextReader& read,
                                                      const QString* const* kept, const Pos& at) {
    // The pointer is looked up anew at each read, so the host may point it at another text, or set
    // it to null to have its reader asked.
    if (const QString* text = *kept) [[likely]]
        return *text;
    return ReadText(read, at);
}

// A bound call whose value is a text the host keeps: appended where it is.
struct BoundText final : Expr {
    // A binding without a kept pointer gets the address of a null one, so ReadText can follow
    // `kept` without testing it.
    BoundText(TextReader r, const QString* const* k, Pos p)
        : read(std::move(r)), kept(k ? k : &kNoKeptText), at(p) {}
    Variant Eval(Context& ctx) const override { return Variant(Read(ctx)); }
    bool AppendText(Context& ctx, Variant&) const override {
        // The value is a text in any case, so the answer is true and the other result is never
        // set.
        AppendUnits(ctx.text, Read(ctx));
        return true;
    }
    const QString* KeptText(Context& ctx) const override { return &Read(ctx); }
    // Eval, AppendText and KeptText all come through here, so each of them costs one tick and one
    // read; the plans repeat just that.
    const QString& Read(Context& ctx) const {
        Tick(ctx);
        return ReadText(read, kept, at);
    }
    bool PlanText(std::vector<TextOp>& plan, int) const override {
        plan.push_back(ReadOp(read, kept, at));
        return true;
    }
    bool PlanOperand(TestPlan& plan) const override {
        // A set `read` is also what tells ExecuteTest that a plan exists.
        plan.read = &read;
        plan.kept = kept;
        plan.read_at = at;
        return true;
    }
    TextReader read;
    const QString* const* kept;
    Pos at;
};

// Stands in for a call with the wrong number of arguments. It holds none of them, so nothing is
// evaluated before the error is raised.
struct WrongCount final : Expr {
    WrongCount(bool t, Pos p) : too_many(t), at(p) {}
    Variant Eval(Context&) const override {
        throw ScriptError(
            QString::fromLatin1(too_many ? msg::kTooManyParameters : msg::kNotEnoughParameters))
            .At(at.line, at.column);
    }
    bool too_many;
    Pos at;
};

// A name the script does not declare, looked up through the host's on_get_value each time it is
// evaluated, with its arguments passed by value.
struct Callback final : Expr {
    Callback(QString n, std::vector<ExprPtr> a, Pos p)
        : name(std::move(n)), args(std::move(a)), at(p) {}
    Variant Eval(Context& ctx) const override {
        Tick(ctx);
        return args.Pass(ctx, [&](std::span<const Variant> values) { return Ask(ctx, values); });
    }
    Variant Ask(Context& ctx, std::span<const Variant> values) const {
        Variant result;
        // Both the pointer and the function it points to may be empty; either way the name counts
        // as undeclared.
        if (ctx.on_get_value && *ctx.on_get_value) {
            bool answered = false;
            try {
                answered = (*ctx.on_get_value)(name, values, result);
            } catch (...) {
                RethrowAt(at);
            }
            // The host's answer counts only if it says it gave one; otherwise `result` is dropped,
            // even if it was set.
            if (answered)
                return result;
        }
        throw ScriptError(QString::fromLatin1(msg::kUndeclaredIdentifier).arg(name))
            .At(at.line, at.column);
    }
    QString name;
    ValueArgs args;
    Pos at;
};

// Sets up the frame of a routine call and takes it down again.
class Frame {
  public:
    // Saves the caller's frame and handler base before it changes them. `base` is where the new
    // frame's variables start, which is also the size ctx.vars had before the call.
    Frame(Context& ctx, std::size_t base)
        : ctx_(ctx), frame_(ctx.frame), handling_base_(ctx.handling_base), base_(base) {
        ctx.frame = base;
        // Handler depths inside the routine count from here, so they do not reach the exceptions
        // its caller is handling.
        ctx.handling_base = ctx.handling.size();
    }
    ~Frame() {
        ctx_.frame = frame_;
        ctx_.handling_base = handling_base_;
        // Drops the routine's variables, and those of a call that failed too, as the destructor
        // also runs when an exception passes.
        ctx_.vars.resize(base_);
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

  private:
    Context& ctx_;
    std::size_t frame_;
    std::size_t handling_base_;
    std::size_t base_;
};

// A call of a routine written in the script. The arguments are evaluated in the caller's frame and
// gathered on the stack, moved into a new frame at the end of ctx.vars, and then the locals are
// set up and the body is run.
struct RoutineCall final : Expr {
    RoutineCall(const ScriptRoutine& r, std::vector<ExprPtr> a, std::vector<RefTarget> f, Pos p)
        : routine(r), args(std::move(a)), refs(std::move(f)), at(p) {}
    Variant Eval(Context& ctx) const override {
        Tick(ctx);
        // Read on the first routine call of a run: the run's thread has it.
        if (ctx.stack_limit == 0)
            ctx.stack_limit = StackLimit();
        // The stack grows down, so an address below the limit means the reserve has been reached.
        // The script gets an error it can catch, where the process would otherwise crash.
        if (reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) < ctx.stack_limit) {
            throw ScriptError(QString::fromLatin1(msg::kStackOverflow),
                              QStringLiteral("EStackOverflow"))
                .At(at.line, at.column);
        }
        // The arguments, in the caller's frame.
        StackFrame values(ctx);
        for (size_t i = 0; i < args.size(); ++i) {
            const ScriptRoutine::Param& param = routine.params[i];
            if (param.by_ref) {
                // A var parameter holds the absolute index of the caller's variable. An index
                // stays right when ctx.vars grows and moves, as a pointer would not. It is worked
                // out here, while ctx.frame is still the caller's.
                ctx.stack.push_back(Variant(static_cast<long long>(refs[i]->Absolute(ctx))));
            } else {
                Variant value = args[i]->Eval(ctx);
                ctx.stack.push_back(
                    Located(at, [&] { return Store(param.type, std::move(value)); }));
            }
        }
        // The size is read after the arguments are evaluated, when the frames of calls inside them
        // are gone again. Parameters take the first slots of the new frame, in their order.
        const std::size_t base = ctx.vars.size();
        ctx.vars.resize(base + routine.frame.size());
        const std::span<Variant> passed = values.Args();
        std::move(passed.begin(), passed.end(), ctx.vars.begin() + static_cast<qsizetype>(base));
        // Emptied before the body runs, so the moved-out values do not stay on the stack through a
        // deep recursion.
        values.Clear();
        Frame frame(ctx, base);
        // Locals are set in order, so an initial value may use the parameters and the locals
        // before it. This follows the Frame, because slot.init has to be evaluated in the new one.
        for (size_t i = routine.params.size(); i < routine.frame.size(); ++i) {
            const Slot& slot = routine.frame[i];
            if (slot.init) {
                // Evaluated before ctx.vars is indexed, because a call inside may move the
                // storage.
                Variant value = slot.init->Eval(ctx);
                Variant stored =
                    Located(slot.at, [&] { return Store(slot.type, std::move(value)); });
                ctx.vars[base + i] = std::move(stored);
            } else {
                ctx.vars[base + i] = slot.initial;
            }
        }
        // The Flow is dropped: an Exit has done its work once the body has ended, and must not end
        // the caller too.
        routine.body->Exec(ctx);
        if (!routine.is_function)
            return Variant();
        // The result is moved out before the Frame's destructor cuts ctx.vars, as a return value
        // is made before locals are destroyed.
        return std::move(ctx.vars[base + static_cast<std::size_t>(routine.result_slot)]);
    }
    const ScriptRoutine& routine;
    std::vector<ExprPtr> args;
    std::vector<RefTarget> refs;
    Pos at;
};

// The class name or the message of an exception being handled. `depth` counts the handlers open in
// this routine from the outermost, 0, so an inner handler can still name the exception of an outer
// one.
struct ExceptionMember final : Expr {
    ExceptionMember(int d, bool c) : depth(d), class_name(c) {}
    Variant Eval(Context& ctx) const override {
        const ScriptError& e = ctx.handling[ctx.handling_base + static_cast<std::size_t>(depth)];
        return class_name ? e.ClassName() : e.Text();
    }
    int depth;
    bool class_name;
};

// Adds to a variable or subtracts from it, by 1 when no amount is given. It yields an empty value,
// as it is used for its effect.
struct Increment final : Expr {
    Increment(Place p, ExprPtr a, bool d, Pos at_)
        : place(std::move(p)), amount(std::move(a)), decrement(d), at(at_) {}
    Variant Eval(Context& ctx) const override {
        // Comes before the variable is looked up: the amount may call a routine that changes the
        // variable or moves ctx.vars.
        const Variant by = amount ? amount->Eval(ctx) : Variant(1);
        Variant next = Located(at, [&] {
            const Variant& current = place.In(ctx);
            // A character steps by its code: 'a' is 97, so a step of 2 gives 99, 'c'. Going below
            // 0 or above 0xFFFF is a range error and does not wrap round.
            if (place.type.kind == DeclType::Kind::Char) {
                const long long step = by.ToInt64();
                const long long code =
                    current.AsString().front().unicode() + (decrement ? -step : step);
                if (code < 0 || code > 0xFFFF)
                    throw RangeCheckError();
                return Variant(QString(QChar(static_cast<char16_t>(code))));
            }
            // Store checks the new value against the declared type, so stepping past the end of a
            // subrange raises an error and leaves the variable as it was.
            return Store(place.type,
                         Apply(decrement ? BinaryOp::Subtract : BinaryOp::Add, current, by));
        });
        place.In(ctx) = std::move(next);
        return Variant();
    }
    Place place;
    ExprPtr amount;
    bool decrement;
    Pos at;
};

// High and Low of a text are its last and first index; of an integer the
// limits of its type.
Variant BoundOf(const Variant& v, bool high) {
    switch (v.Type()) {
        case VarType::Empty:
        case VarType::String:
            // High of 'abc' is 3. High of an empty text is 0, below its Low of 1, so a loop from
            // Low to High runs no pass.
            return high ? Variant(static_cast<int>(v.ToText().size())) : Variant(1);
        case VarType::Integer:
            return high ? Variant(std::numeric_limits<int>::max())
                        : Variant(std::numeric_limits<int>::min());
        case VarType::Int64:
            return high ? Variant(std::numeric_limits<long long>::max())
                        : Variant(std::numeric_limits<long long>::min());
        case VarType::Boolean:
            // High is True and Low is False, which is just the flag itself.
            return Variant(high);
        default:
            throw ScriptError(QString::fromLatin1(msg::kInvalidVariantOperation), "EVariantError");
    }
}

// The value is evaluated in full even where only its type matters, so calls in it take place.
struct Bound final : Expr {
    Bound(ExprPtr v, bool h, Pos p) : value(std::move(v)), high(h), at(p) {}
    Variant Eval(Context& ctx) const override {
        const Variant v = value->Eval(ctx);
        return Located(at, [&] { return BoundOf(v, high); });
    }
    ExprPtr value;
    bool high;
    Pos at;
};

// --- statements ------------------------------------------------------------

struct Block final : Stmt {
    explicit Block(std::vector<StmtPtr> s) : statements(std::move(s)) {}
    Flow Exec(Context& ctx) const override {
        for (const StmtPtr& s : statements) {
            Flow flow = s->Exec(ctx);
            // Break, Exit and the like skip the remaining statements and go up to the loop or
            // routine they are meant for.
            if (flow != Flow::Normal)
                return flow;
        }
        return Flow::Normal;
    }
    std::vector<StmtPtr> statements;
};

struct Assign final : Stmt {
    Assign(Place p, ExprPtr v, Pos a) : place(std::move(p)), value(std::move(v)), at(a) {}
    Flow Exec(Context& ctx) const override {
        Variant v = value->Eval(ctx);
        // A variable without a declared type takes any value as it is, so the conversion is left
        // out.
        if (place.type.base) {
            v = Located(at, [&] { return Store(place.type, std::move(v)); });
        }
        // The place is resolved last, after the value's evaluation can no longer move ctx.vars.
        place.In(ctx) = std::move(v);
        return Flow::Normal;
    }
    Place place;
    ExprPtr value;
    Pos at;
};

// Writes one character of a text variable. The index is evaluated first, then the value, and the
// variable is looked up after both.
struct IndexAssign final : Stmt {
    IndexAssign(Place p, ExprPtr i, ExprPtr v, Pos a)
        : place(std::move(p)), index(std::move(i)), value(std::move(v)), at(a) {}
    Flow Exec(Context& ctx) const override {
        const Variant i = index->Eval(ctx);
        const Variant v = value->Eval(ctx);
        Located(at, [&] {
            // The Char type makes Store refuse a value that is not exactly one character, before
            // the variable is touched.
            const QChar c = Store(DeclType{VarType::String, DeclType::Kind::Char}, v).AsString()[0];
            Variant& target = place.In(ctx);
            // A variable holding something other than a text becomes its text form first, and
            // keeps that form from then on.
            if (!target.IsString()) {
                target = Variant(target.ToText());
            }
            // Changed where it is, so a loop over the characters copies nothing.
            QString& text = target.MutableString();
            text[CharIndex(text, i)] = c;
        });
        return Flow::Normal;
    }
    Place place;
    ExprPtr index;
    ExprPtr value;
    Pos at;
};

// A call made as a statement: run for its effect, with the value dropped.
struct EvalStmt final : Stmt {
    explicit EvalStmt(ExprPtr c) : call(std::move(c)) {}
    Flow Exec(Context& ctx) const override {
        call->Eval(ctx);
        return Flow::Normal;
    }
    ExprPtr call;
};

struct If final : Stmt {
    If(std::vector<IfBranch> b, StmtPtr e) : branches(std::move(b)), else_part(std::move(e)) {}
    Flow Exec(Context& ctx) const override {
        for (const IfBranch& branch : branches) {
            // Conditions are tested in order up to the first true one, so those of later branches
            // are not evaluated.
            if (Truth(branch.condition->Eval(ctx), branch.at))
                return branch.body->Exec(ctx);
        }
        return else_part ? else_part->Exec(ctx) : Flow::Normal;
    }
    std::vector<IfBranch> branches;
    StmtPtr else_part;
};

struct For final : Stmt {
    For(Place c, ExprPtr f, ExprPtr l, bool d, StmtPtr b, Pos a)
        : counter(std::move(c)),
          from(std::move(f)),
          to(std::move(l)),
          down(d),
          body(std::move(b)),
          at(a) {}
    Flow Exec(Context& ctx) const override {
        // Both bounds are evaluated once, before the first pass; changing variables they use does
        // not alter the number of passes.
        const Variant first_value = from->Eval(ctx);
        const Variant last_value = to->Eval(ctx);
        const long long first = Located(at, [&] { return first_value.ToInt64(); });
        const long long last = Located(at, [&] { return last_value.ToInt64(); });
        // An empty range leaves at once, and the counter variable keeps its old value.
        if (down ? first < last : first > last)
            return Flow::Normal;
        // The loop counts in `i`, not in the script's variable, so an assignment to the counter
        // inside the body lasts for that pass at most.
        for (long long i = first;; down ? --i : ++i) {
            // A tick per pass lets a loop be stopped even if its body is empty.
            Tick(ctx);
            const Variant value =
                i >= INT32_MIN && i <= INT32_MAX ? Variant(static_cast<int>(i)) : Variant(i);
            Variant stored = Located(at, [&] { return Store(counter.type, value); });
            counter.In(ctx) = std::move(stored);
            const Flow flow = body->Exec(ctx);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
            // Tested before the step and by equality: with a bound at the end of the 64-bit range,
            // one more step would overflow. The counter is left at the last value.
            if (i == last)
                break;
        }
        return Flow::Normal;
    }
    Place counter;
    ExprPtr from;
    ExprPtr to;
    bool down;
    StmtPtr body;
    Pos at;
};

// Tests before each pass, so the body may not run at all. A flow other than Break and Exit simply
// leads to the next test.
struct While final : Stmt {
    While(ExprPtr c, StmtPtr b, Pos a) : condition(std::move(c)), body(std::move(b)), at(a) {}
    Flow Exec(Context& ctx) const override {
        for (;;) {
            Tick(ctx);
            if (!Truth(condition->Eval(ctx), at))
                break;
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
    Pos at;
};

// Runs the body at least once and ends when the condition is true, the opposite of While. A body
// cut short by a flow other than Break or Exit still goes on to the condition.
struct Repeat final : Stmt {
    Repeat(StmtPtr b, ExprPtr c, Pos a) : body(std::move(b)), condition(std::move(c)), at(a) {}
    Flow Exec(Context& ctx) const override {
        for (;;) {
            Tick(ctx);
            const Flow flow = body->Exec(ctx);
            if (flow == Flow::Break)
                break;
            if (flow == Flow::Exit)
                return flow;
            if (Truth(condition->Eval(ctx), at))
                break;
        }
        return Flow::Normal;
    }
    StmtPtr body;
    ExprPtr condition;
    Pos at;
};

struct Case final : Stmt {
    Case(ExprPtr s, std::vector<CaseBranch> b, StmtPtr e, Pos a)
        : selector(std::move(s)), branches(std::move(b)), else_part(std::move(e)), at(a) {}
    Flow Exec(Context& ctx) const override {
        // The selector is evaluated once; the labels are evaluated as they are reached, until one
        // matches.
        const Variant value = selector->Eval(ctx);
        for (const CaseBranch& branch : branches) {
            for (const CaseLabel& label : branch.labels) {
                const Variant low = label.low->Eval(ctx);
                const Variant high = label.high ? label.high->Eval(ctx) : Variant();
                const bool hit = Located(at, [&] {
                    // A label is one value or a range with both ends included. When labels
                    // overlap, the first match in source order wins, and no later branch runs.
                    return label.high ? Compare(BinaryOp::GreaterEqual, value, low) &&
                                            Compare(BinaryOp::LessEqual, value, high)
                                      : Compare(BinaryOp::Equal, value, low);
                });
                if (hit)
                    return branch.body->Exec(ctx);
            }
        }
        return else_part ? else_part->Exec(ctx) : Flow::Normal;
    }
    ExprPtr selector;
    std::vector<CaseBranch> branches;
    StmtPtr else_part;
    Pos at;
};

// A stopped run skips the finally part: it ends at once.
struct TryFinally final : Stmt {
    TryFinally(StmtPtr b, StmtPtr f) : body(std::move(b)), finally_part(std::move(f)) {}
    Flow Exec(Context& ctx) const override {
        Flow flow;
        try {
            // An Exit or Break from the body is held back here until the finally part has run.
            flow = body->Exec(ctx);
        } catch (const ScriptError&) {
            // An exit from the finally part ends the exception, as in Pascal.
            const Flow after = finally_part->Exec(ctx);
            if (after != Flow::Normal)
                return after;
            // Throws the same exception on, with its place, since the finally part ended normally.
            throw;
        }
        const Flow after = finally_part->Exec(ctx);
        // A jump out of the finally part replaces the one the body asked for.
        return after != Flow::Normal ? after : flow;
    }
    StmtPtr body;
    StmtPtr finally_part;
};

// Runs a handler with `error` as the exception being handled.
Flow RunHandler(const Stmt& handler, const ScriptError& error, Context& ctx) {
    ctx.handling.push_back(error);
    // Popped by a destructor so that the list stays right when the handler itself throws or raises
    // again. ExceptionMember and Reraise find the exception by its position in this list.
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
        // The error is copied out and the catch block left before a handler runs, so handlers run
        // with no C++ exception in flight.
        std::optional<ScriptError> caught;
        try {
            return body->Exec(ctx);
        } catch (const ScriptError& e) {
            caught = e;
        }
        for (const Handler& h : handlers) {
            // Handlers are tried in the order written, so one for a general class hides a more
            // special one after it.
            if (ExceptionClassMatches(h.class_name, caught->ClassName())) {
                return RunHandler(*h.body, *caught, ctx);
            }
        }
        if (all)
            return RunHandler(*all, *caught, ctx);
        // No handler fits: the copy goes on with the place and class it had.
        throw *caught;
    }
    StmtPtr body;
    std::vector<Handler> handlers;
    StmtPtr all;
};

struct Raise final : Stmt {
    Raise(QString c, ExprPtr m, Pos a) : class_name(std::move(c)), message(std::move(m)), at(a) {}
    Flow Exec(Context& ctx) const override {
        // An error in evaluating the message is raised in place of the exception the script meant
        // to raise.
        const Variant text = message->Eval(ctx);
        throw ScriptError(Located(at, [&] { return text.ToText(); }), class_name)
            .At(at.line, at.column);
    }
    QString class_name;
    ExprPtr message;
    Pos at;
};

struct Reraise final : Stmt {
    explicit Reraise(int d) : depth(d) {}
    Flow Exec(Context& ctx) const override {
        // A negative depth takes the newest exception being handled, others name one by its
        // handler within the current routine. The ScriptError thrown is a copy, as the handler's
        // own entry is popped on the way out.
        throw ScriptError(depth < 0
                              ? ctx.handling.back()
                              : ctx.handling[ctx.handling_base + static_cast<std::size_t>(depth)]);
    }
    int depth;
};

// Ends the routine or program, storing the result first if one is given. An error in the result
// keeps the old value and does not exit.
struct Exit final : Stmt {
    Exit(ExprPtr r, Place p, Pos a) : result(std::move(r)), place(std::move(p)), at(a) {}
    Flow Exec(Context& ctx) const override {
        if (result) {
            Variant value = result->Eval(ctx);
            Variant stored = Located(at, [&] { return Store(place.type, std::move(value)); });
            place.In(ctx) = std::move(stored);
        }
        return Flow::Exit;
    }
    ExprPtr result;
    Place place;
    Pos at;
};

// A statement that is nothing but a jump; the enclosing loop or routine acts on the Flow it
// returns.
struct FlowStmt final : Stmt {
    explicit FlowStmt(Flow f) : flow(f) {}
    Flow Exec(Context&) const override { return flow; }
    Flow flow;
};

struct Abort final : Stmt {
    explicit Abort(Pos a) : at(a) {}
    Flow Exec(Context&) const override {
        throw ScriptError(QString::fromLatin1(msg::kOperationAborted), QStringLiteral("EAbort"))
            .At(at.line, at.column);
    }
    Pos at;
};

}  // namespace

// Copies of the arguments if every one is a literal, else nothing. An empty list gives an empty
// vector, which is not the same as nothing: ValueArgs then treats the call as fixed.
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

// The fallback for nodes without a shorter way: evaluate, then append if the value is a text.
bool Expr::AppendText(Context& ctx, Variant& other) const {
    return AppendValue(ctx, Eval(ctx), other);
}

// The fallback for nodes that cannot tell their truth without making a value.
bool Expr::Test(Context& ctx) const {
    return Eval(ctx).ToBool();
}

// Fits a value to a declared type: first a conversion to the base type, then the check or rounding
// its kind asks for. Errors carry no place; callers add it through Located.
Variant Store(const DeclType& type, Variant value) {
    if (!type.base)
        return value;
    // Kept for the error text of Char, because the value has been moved away or converted by then.
    const VarType from = value.Type();
    // A value of the type already is taken as it is, text without a copy.
    Variant v = from == *type.base ? std::move(value) : value.ConvertTo(*type.base);
    switch (type.kind) {
        case DeclType::Kind::Plain:
            break;
        case DeclType::Kind::Range: {
            // A subrange has an integer base, so the value is one of the two integer types here.
            // Both ends are allowed: in 1..10, 10 passes and 11 fails.
            const long long n = v.Type() == VarType::Integer ? v.AsInt32() : v.AsInt64();
            if (n < type.low || n > type.high)
                throw RangeCheckError();
            break;
        }
        case DeclType::Kind::Char:
            if (v.AsString().size() != 1)
                throw ConversionError(Variant::TypeName(from), QStringLiteral("Char"));
            break;
        case DeclType::Kind::Single: {
            const double d = v.AsDouble();
            const float f = static_cast<float>(d);
            // A finite Double too large for a Single turns infinite in the cast and is an
            // overflow; a value that was infinite before is let through.
            if (std::isinf(f) && !std::isinf(d)) {
                throw ScriptError(QString::fromLatin1(msg::kFloatOverflow),
                                  QStringLiteral("EOverflow"));
            }
            // Kept as a Double, but with the precision of a Single, so later reads see the rounded
            // value.
            v = Variant(static_cast<double>(f));
            break;
        }
        case DeclType::Kind::Currency: {
            // Four decimals, within the range of the 64-bit count of them.
            const double scaled = v.AsDouble() * 10000.0;
            // Written as a negated test so that a NaN, for which every comparison is false, fails
            // it as well. The upper bound is excluded because 2 to the 63rd is one more than the
            // largest count.
            if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) {
                throw ScriptError(QString::fromLatin1(msg::kFloatOverflow),
                                  QStringLiteral("EOverflow"));
            }
            // 1.23456 becomes 12345.6, is rounded to 12346 and stored as 1.2346.
            v = Variant(static_cast<double>(rtl::Round(scaled)) / 10000.0);
            break;
        }
    }
    return v;
}

// Refills the tick counter, then looks at the stop flag. A relaxed load is enough, since the flag
// passes no other data between threads. Without a flag the run cannot be stopped this way.
void CheckAbort(Context& ctx) {
    ctx.ticks = kAbortCheckInterval;
    if (ctx.abort && ctx.abort->load(std::memory_order_relaxed))
        throw RunAborted();
}

ExprPtr MakeLiteral(Variant value) {
    return std::make_unique<Literal>(std::move(value));
}
ExprPtr MakeVariable(Place place) {
    return std::make_unique<VariableRef>(std::move(place));
}
ExprPtr MakeChain(ExprPtr first, std::vector<Link> links) {
    if (links.empty())
        return first;
    // A single `+` also becomes a Chain, since joining texts in the shared buffer is done there;
    // any other single operator gets the lighter Binary.
    if (links.size() == 1 && !(links[0].op == BinaryOp::Add && !links[0].in_set))
        return std::make_unique<Binary>(std::move(first), std::move(links[0]));
    return std::make_unique<Chain>(std::move(first), std::move(links));
}
ExprPtr MakeSet(std::vector<SetElement> elements) {
    return std::make_unique<SetLiteral>(std::move(elements));
}
ExprPtr MakePrefixed(std::vector<Prefix> prefixes, ExprPtr operand) {
    // Without prefixes the operand itself is returned, so no empty node slows each evaluation;
    // MakeIndexed does likewise.
    if (prefixes.empty())
        return operand;
    return std::make_unique<Prefixed>(std::move(prefixes), std::move(operand));
}
ExprPtr MakeIndexed(ExprPtr base, std::vector<Index> indexes) {
    if (indexes.empty())
        return base;
    return std::make_unique<Indexed>(std::move(base), std::move(indexes));
}
// The node keeps a reference to `function`, which must outlive it.
ExprPtr MakeCall(const Function& function, std::vector<ExprPtr> args, std::vector<RefTarget> refs,
                 Pos at) {
    return std::make_unique<Call>(function, std::move(args), std::move(refs), at);
}
ExprPtr MakeWrongCount(bool too_many, Pos at) {
    return std::make_unique<WrongCount>(too_many, at);
}
ExprPtr MakeCallback(QString name, std::vector<ExprPtr> args, Pos at) {
    return std::make_unique<Callback>(std::move(name), std::move(args), at);
}
// A binding with a text reader becomes a BoundText, which takes no arguments, so `args` is not
// used then.
ExprPtr MakeBoundCall(Binding binding, std::vector<ExprPtr> args, Pos at) {
    if (binding.text)
        return std::make_unique<BoundText>(std::move(binding.text), binding.kept_text, at);
    return std::make_unique<BoundCall>(std::move(binding.routine), std::move(args), at);
}
// Keeps a reference, and the body is read from it only when the call runs, so a routine may be
// called from inside itself before its body is complete.
ExprPtr MakeRoutineCall(const ScriptRoutine& routine, std::vector<ExprPtr> args,
                        std::vector<RefTarget> refs, Pos at) {
    return std::make_unique<RoutineCall>(routine, std::move(args), std::move(refs), at);
}
ExprPtr MakeExceptionMember(int depth, bool class_name) {
    return std::make_unique<ExceptionMember>(depth, class_name);
}
ExprPtr MakeIncrement(Place place, ExprPtr amount, bool decrement, Pos at) {
    return std::make_unique<Increment>(std::move(place), std::move(amount), decrement, at);
}
ExprPtr MakeBound(ExprPtr value, bool high, Pos at) {
    return std::make_unique<Bound>(std::move(value), high, at);
}

StmtPtr MakeBlock(std::vector<StmtPtr> statements) {
    return std::make_unique<Block>(std::move(statements));
}
StmtPtr MakeAssign(Place place, ExprPtr value, Pos at) {
    return std::make_unique<Assign>(std::move(place), std::move(value), at);
}
StmtPtr MakeIndexAssign(Place place, ExprPtr index, ExprPtr value, Pos at) {
    return std::make_unique<IndexAssign>(std::move(place), std::move(index), std::move(value), at);
}
StmtPtr MakeEval(ExprPtr call) {
    return std::make_unique<EvalStmt>(std::move(call));
}
StmtPtr MakeIf(std::vector<IfBranch> branches, StmtPtr else_part) {
    return std::make_unique<If>(std::move(branches), std::move(else_part));
}
StmtPtr MakeFor(Place counter, ExprPtr from, ExprPtr to, bool down, StmtPtr body, Pos at) {
    return std::make_unique<For>(std::move(counter), std::move(from), std::move(to), down,
                                 std::move(body), at);
}
StmtPtr MakeWhile(ExprPtr condition, StmtPtr body, Pos at) {
    return std::make_unique<While>(std::move(condition), std::move(body), at);
}
StmtPtr MakeRepeat(StmtPtr body, ExprPtr condition, Pos at) {
    return std::make_unique<Repeat>(std::move(body), std::move(condition), at);
}
StmtPtr MakeCase(ExprPtr selector, std::vector<CaseBranch> branches, StmtPtr else_part, Pos at) {
    return std::make_unique<Case>(std::move(selector), std::move(branches), std::move(else_part),
                                  at);
}
StmtPtr MakeTryFinally(StmtPtr body, StmtPtr finally_part) {
    return std::make_unique<TryFinally>(std::move(body), std::move(finally_part));
}
StmtPtr MakeTryExcept(StmtPtr body, std::vector<Handler> handlers, StmtPtr all) {
    return std::make_unique<TryExcept>(std::move(body), std::move(handlers), std::move(all));
}
StmtPtr MakeRaise(QString class_name, ExprPtr message, Pos at) {
    return std::make_unique<Raise>(std::move(class_name), std::move(message), at);
}
StmtPtr MakeReraise(int depth) {
    return std::make_unique<Reraise>(depth);
}
StmtPtr MakeExit(ExprPtr result, Place place, Pos at) {
    return std::make_unique<Exit>(std::move(result), std::move(place), at);
}
StmtPtr MakeFlow(Flow flow) {
    return std::make_unique<FlowStmt>(flow);
}
StmtPtr MakeAbort(Pos at) {
    return std::make_unique<Abort>(at);
}

namespace {

// A program's variables set up, then its body run; kept out of Execute,
// whose expressions want a short way in.
[[gnu::noinline]] Variant RunProgram(const Unit& unit, Context& ctx) {
    // Gives each variable a fresh empty value, so nothing is carried over from an earlier run with
    // the same Context.
    ctx.vars.assign(unit.vars.size(), Variant());
    for (size_t i = 0; i < unit.vars.size(); ++i) {
        const Slot& slot = unit.vars[i];
        if (slot.init) {
            // Variables are set in order, so an initial value can use those before it; later ones
            // are still empty.
            Variant value = slot.init->Eval(ctx);
            Variant stored = Located(slot.at, [&] { return Store(slot.type, std::move(value)); });
            ctx.vars[i] = std::move(stored);
        } else {
            ctx.vars[i] = slot.initial;
        }
    }
    unit.body->Exec(ctx);
    // Slot 0 holds the program's result, so the unit must have at least one variable.
    return ctx.vars[0];
}

[[gnu::noinline]] void DropLeftovers(Context& ctx) {
    ctx.stack.clear();
    ctx.handling.clear();
}

}  // namespace

namespace {

void StartRun(Context& ctx) {
    // The guards of calls and handlers leave both empty however a run
    // ends; cleared all the same should one not have.
    if (!ctx.stack.empty() || !ctx.handling.empty()) [[unlikely]]
        DropLeftovers(ctx);
    // The base, frame and stack limit belong to one run. The limit goes back to 0, meaning not
    // read yet, as the next run may be on another thread.
    ctx.handling_base = 0;
    ctx.frame = 0;
    ctx.stack_limit = 0;
}

}  // namespace

// A unit is either a single expression, whose value is the result, or a program with variables and
// a body.
Variant Execute(const Unit& unit, Context& ctx) {
    StartRun(ctx);
    if (unit.expression) {
        return unit.expression->Eval(ctx);
    }
    return RunProgram(unit, ctx);
}

namespace {

// Runs the plan's measuring function, with errors placed at its call just as Call::Eval places
// them.
Variant Measure(const TestPlan& plan, const QString& text) {
    try {
        return plan.measure(text);
    } catch (...) {
        RethrowAt(plan.measure_at);
    }
}

// As the tree tests the plan's comparison: the same ticks, reads, values
// and errors at the same places.
bool RunTestPlan(const TestPlan& plan, Context& ctx) {
    Tick(ctx);
    if (!plan.measure) {
        const QString& text = ReadText(*plan.read, plan.kept, plan.read_at);
        if (plan.constant->IsString())
            return CompareTexts(plan.op, text, plan.constant->AsString());
        return Located(plan.compare_at,
                       [&] { return Compare(plan.op, Variant(text), *plan.constant); });
    }
    // The second tick stands for the measuring call, the first for the host text it reads, two
    // nodes in the tree.
    Tick(ctx);
    const Variant measured = Measure(plan, ReadText(*plan.read, plan.kept, plan.read_at));
    if (measured.Type() == VarType::Integer && plan.constant->Type() == VarType::Integer)
        return CompareIntegers(plan.op, measured.AsInt32(), plan.constant->AsInt32());
    return Located(plan.compare_at, [&] { return Compare(plan.op, measured, *plan.constant); });
}

}  // namespace

TestPlan PlanTest(const Expr& expression) {
    TestPlan plan;
    // A refusal may leave some fields set, and a set `read` alone would make ExecuteTest run the
    // plan, so the plan is made anew.
    if (!expression.PlanTest(plan))
        plan = TestPlan();
    return plan;
}

// A plan uses none of what StartRun sets up, so it runs without it; the
// next run of a tree starts clean all the same.
bool ExecuteTest(const Unit& unit, Context& ctx) {
    if (unit.test_plan.read)
        return RunTestPlan(unit.test_plan, ctx);
    StartRun(ctx);
    if (unit.expression) {
        return unit.expression->Test(ctx);
    }
    return RunProgram(unit, ctx).ToBool();
}

namespace {

void CopyInto(QString& text, const std::u16string& made) {
    const auto n = static_cast<qsizetype>(made.size());
    // Room exactly as long as the text does not count as enough, so the text is resized even then.
    // Otherwise its buffer is used again and no memory is asked for.
    if (rtl::RoomOf(text) <= n)
        text.resize(n);
    std::copy(made.begin(), made.end(), reinterpret_cast<char16_t*>(text.data_ptr().data()));
    rtl::SetSizeInRoom(text, n);
}

// Copies n units; a source value is mostly short, and copied without a
// call in two stores that may overlap.
[[gnu::always_inline]] inline void CopyUnits(char16_t* to, const char16_t* from, qsizetype n) {
    // Two copies, one from the start and one ending at the last byte, cover any length between
    // their size and twice it. For 5 units, 10 bytes, bytes 0 to 7 and 2 to 9 are copied. The
    // fixed sizes let memcpy become plain moves.
    const auto bytes = static_cast<std::size_t>(n) * 2;
    char* const t = reinterpret_cast<char*>(to);
    const char* const f = reinterpret_cast<const char*>(from);
    if (bytes > 32) [[unlikely]] {
        std::memcpy(t, f, bytes);
    } else if (bytes >= 16) {
        std::memcpy(t, f, 16);
        std::memcpy(t + bytes - 16, f + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(t, f, 8);
        std::memcpy(t + bytes - 8, f + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(t, f, 4);
        std::memcpy(t + bytes - 4, f + bytes - 4, 4);
    } else if (bytes != 0) {
        // Less than 4 bytes and not 0 can only be one unit of 2 bytes.
        std::memcpy(t, f, 2);
    }
}

// The buffer of `text` holding its first `end` units, with room for more
// than `need`.
[[gnu::noinline]] char16_t* Grow(QString& text, qsizetype end, qsizetype need) {
    // The size is set first because a reallocation carries over only what the string counts as its
    // own; the units written so far would be lost otherwise. Room for twice the need keeps later
    // growth rare.
    text.resize(end);
    text.reserve(std::max<qsizetype>(2 * need, 16));
    return reinterpret_cast<char16_t*>(text.data_ptr().data());
}

// The plan's text written straight into the buffer of `text` (edits never
// lengthen what they edit), which grows only when a row's text outgrows it.
void RunTextPlan(const std::vector<TextOp>& plan, Context& ctx, QString& text) {
    // One tick serves the whole plan, which has no loops and a fixed number of steps.
    Tick(ctx);
    qsizetype room = rtl::RoomOf(text);
    char16_t* to = room ? reinterpret_cast<char16_t*>(text.data_ptr().data()) : nullptr;
    // A stack of the open edits' starts: Mark pushes and Edit pops, so the innermost edit ends
    // first.
    std::size_t marks[kTextPlanDepth];
    int open = 0;
    // Units written so far. The size of `text` itself is not kept up while the plan runs and is
    // set once at the end.
    qsizetype end = 0;
    try {
        for (const TextOp& op : plan) {
            const QString* part = nullptr;
            qsizetype from = -1;  // where an edit of the part begins
            switch (op.kind) {
                case TextOp::Kind::Mark:
                    marks[open++] = static_cast<std::size_t>(end);
                    continue;
                case TextOp::Kind::Edit:
                    end = static_cast<qsizetype>(
                        op.edit(to, marks[--open], static_cast<std::size_t>(end)));
                    continue;
                case TextOp::Kind::Append:
                    part = op.text;
                    break;
                case TextOp::Kind::Read:
                    part = &ReadText(*op.read, op.kept, op.at);
                    break;
                case TextOp::Kind::ReadEdit:
                    part = &ReadText(*op.read, op.kept, op.at);
                    from = end;
                    break;
            }
            const qsizetype n = part->size();
            // Grows even when the part would fit exactly, as CopyInto does. With no buffer yet the
            // room is 0, so the first part comes here, even an empty one, and `to` is set before
            // it is used.
            if (end + n >= room) [[unlikely]] {
                to = Grow(text, end, end + n);
                room = rtl::RoomOf(text);
            }
            CopyUnits(to + end, reinterpret_cast<const char16_t*>(part->constData()), n);
            end += n;
            if (from >= 0) {
                // With one unit written and a part of 4, the part lies from 1 to 5. An edit that
                // cuts its last two units returns 3, and the next part is written from there.
                end = static_cast<qsizetype>(
                    op.edit(to, static_cast<std::size_t>(from), static_cast<std::size_t>(end)));
            }
        }
    } catch (...) {
        // What the run wrote over the old text is no text at all.
        if (to)
            rtl::SetSizeInRoom(text, 0);
        throw;
    }
    // Sets the real length at last, over whatever length the old text had.
    if (to)
        rtl::SetSizeInRoom(text, end);
    else
        text.resize(0);
}

}  // namespace

// The plan of an expression that is a join of literals, host texts and edits of them. An empty
// plan means it cannot be planned; a half-made one is cleared, since it would give part of the
// text.
std::vector<TextOp> PlanText(const Expr& expression) {
    std::vector<TextOp> plan;
    if (!expression.PlanText(plan, 0))
        plan.clear();
    return plan;
}

// False means there was no plan and nothing has been touched, so the caller can still run the
// tree.
bool ExecuteTextPlan(const Unit& unit, Context& ctx, QString& text) {
    if (unit.text_plan.empty())
        return false;
    RunTextPlan(unit.text_plan, ctx, text);
    return true;
}

// True: the result is a text and is in `text`. False: it is in `other`, and `text` is not written.
// The plan is tried first, then the expression through the buffer; a program's result is handed
// over in `other` even when it is a text.
bool ExecuteText(const Unit& unit, Context& ctx, Variant& other, QString& text) {
    if (ExecuteTextPlan(unit, ctx, text))
        return true;
    StartRun(ctx);
    // A failed run may have left its part of a text.
    ctx.text.clear();
    if (unit.expression) {
        if (!unit.expression->AppendText(ctx, other))
            return false;
        CopyInto(text, ctx.text);
        return true;
    }
    other = RunProgram(unit, ctx);
    return false;
}

}  // namespace kestrava::script::internal
