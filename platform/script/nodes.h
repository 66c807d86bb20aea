// The parsed form of a script: a tree of expression and statement nodes that
// evaluates itself, and the Unit that holds one parsed source.
//
// A tree is immutable once built and may be shared; all run-time state lives
// in the Context of the run. A Context serves one run at a time.
//
// Trees stay shallow: chains that a source can make arbitrarily long (a
// run of binary operators of one precedence, prefix operators, indexes,
// `else if`) are flat nodes evaluated in loops, and the parser refuses
// anything else nested deeper than kMaxNesting, so neither evaluating nor
// freeing a tree recurses far. A script's own routines may recurse; a call
// that would leave too little of the thread's stack raises EStackOverflow.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/adapter.h"
#include "platform/script/error.h"
#include "platform/script/operators.h"
#include "platform/script/program.h"
#include "platform/script/variant.h"

namespace kestrava::script::internal {

// How deep statements and expressions may nest in a source.
inline constexpr int kMaxNesting = 200;

// Loop steps and calls between two looks at the abort flag.
inline constexpr int kAbortCheckInterval = 1024;

// A place in the source, for the errors raised there.
struct Pos {
    int line = 0;
    int column = 0;
};

// A declared type: the Variant type a variable holds and what it allows of
// that type. Variables without a type (Variant) take any value.
struct DeclType {
    enum class Kind : std::uint8_t {
        Plain,     // any value of `base`
        Range,     // an integer from `low` to `high`
        Char,      // a text of one character
        Single,    // a float rounded to single precision
        Currency,  // a float rounded to four decimals
    };
    std::optional<VarType> base;  // none: Variant
    Kind kind = Kind::Plain;
    long long low = 0;
    long long high = 0;

    friend bool operator==(const DeclType&, const DeclType&) = default;
};

// `value` as a variable of type `type` holds it. Throws ScriptError (the
// conversion's error, or "Range check error" for a value outside the type).
Variant Store(const DeclType& type, Variant value);

struct Context {
    // The program's variables and constants (slot 0 is Result), then one
    // frame for each call of a script routine that is running.
    std::vector<Variant> vars;
    std::size_t frame = 0;              // where the running routine's frame starts
    std::vector<Variant> stack;         // arguments of the calls being made
    std::u16string text;                // the texts runs of `+` are building
    std::vector<ScriptError> handling;  // exceptions whose handlers are running
    std::size_t handling_base = 0;      // the running routine's first one
    const GetValue* on_get_value = nullptr;
    const std::atomic<bool>* abort = nullptr;
    int ticks = kAbortCheckInterval;
    // Routine calls below this address overflow; 0 until a run's first one.
    std::uintptr_t stack_limit = 0;
};

// Counts a loop step or a call; every kAbortCheckInterval of them the abort
// flag is read, and a set flag ends the run with RunAborted.
void CheckAbort(Context& ctx);
inline void Tick(Context& ctx) {
    if (--ctx.ticks <= 0)
        CheckAbort(ctx);
}

// Where a variable lives: a program variable, one of the running routine's
// own, or a routine's var parameter, whose slot holds the index of the
// variable it stands for.
struct Place {
    enum class Scope : std::uint8_t { Global, Local, Reference };
    Scope scope = Scope::Global;
    int index = -1;
    DeclType type;
    bool constant = false;  // a constant, which nothing may change

    std::size_t Absolute(const Context& ctx) const {
        switch (scope) {
            case Scope::Global:
                return static_cast<std::size_t>(index);
            case Scope::Local:
                return ctx.frame + static_cast<std::size_t>(index);
            case Scope::Reference:
                break;
        }
        return static_cast<std::size_t>(
            ctx.vars[ctx.frame + static_cast<std::size_t>(index)].AsInt64());
    }
    Variant& In(Context& ctx) const { return ctx.vars[Absolute(ctx)]; }
};

// One step of a text plan: the value of an expression made only of texts
// read or written as literals, joined by `+` and passed through text edits,
// built in ctx.text in one loop instead of a call per node. Pointers are into
// the nodes of the unit that holds the plan.
struct TextOp {
    enum class Kind : std::uint8_t {
        Mark,      // where the text an edit changes begins
        Append,    // a literal text
        Read,      // a text the host keeps
        Edit,      // the edit of the text from the last open mark on
        ReadEdit,  // a text the host keeps, edited: Mark, Read, Edit in one
    };
    Kind kind = Kind::Append;
    const QString* text = nullptr;
    const TextReader* read = nullptr;
    const QString* const* kept = nullptr;  // of a read: its text while set
    TextEdit edit = nullptr;
    Pos at;  // of a read, for its errors
};

// How deep edits may nest in a plan; a deeper source runs as a tree.
inline constexpr int kTextPlanDepth = 16;

// A filter of the common shape, a text the host keeps (a source value) or
// what a text read makes of it (`Length(field)`) compared with a literal,
// tested in one step instead of a call per node. Pointers are into the nodes
// of the unit that holds the plan.
struct TestPlan {
    const TextReader* read = nullptr;      // null: no plan
    const QString* const* kept = nullptr;  // the read's text while set
    TextRead measure = nullptr;            // applied to the text first, when set
    BinaryOp op = BinaryOp::Equal;
    const Variant* constant = nullptr;
    Pos read_at;     // of the read, for its errors
    Pos measure_at;  // of the call of `measure`
    Pos compare_at;  // of the operator
};

struct Expr {
    virtual ~Expr() = default;
    virtual Variant Eval(Context& ctx) const = 0;
    // The variable this expression names when it is a plain variable, else null.
    virtual const Place* Variable() const { return nullptr; }
    // The value of a literal, which every Eval returns; else null.
    virtual const Variant* Constant() const { return nullptr; }
    // Evaluates; a text value is appended to ctx.text, any other lands in
    // `other`, which may change also when a text is appended. Whether the
    // value was a text.
    virtual bool AppendText(Context& ctx, Variant& other) const;
    // Evaluates when the value is a text kept elsewhere for the run (a
    // source value the host holds, a literal): that text; else null, and
    // nothing is evaluated.
    virtual const QString* KeptText(Context&) const { return nullptr; }
    // Evaluates for the value's truth, as Variant::ToBool reads it.
    virtual bool Test(Context& ctx) const;
    // Whether every value is a Boolean (when evaluating does not fail).
    virtual bool GivesTruth() const { return false; }
    // Adds the steps of this expression's text to `plan`, with edits open
    // `depth` deep; false when its value is not always such a text (the
    // plan is then left unfinished).
    virtual bool PlanText(std::vector<TextOp>&, int /*depth*/) const { return false; }
    // Fills `plan` with this expression's test; false when it has none.
    virtual bool PlanTest(TestPlan&) const { return false; }
    // Fills the read, and the measure, of `plan` when this expression is a
    // text the host keeps, or a text read of one; else false.
    virtual bool PlanOperand(TestPlan&) const { return false; }
};
using ExprPtr = std::unique_ptr<Expr>;

enum class Flow { Normal, Break, Continue, Exit };

struct Stmt {
    virtual ~Stmt() = default;
    virtual Flow Exec(Context& ctx) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

// One variable or constant of a program or routine.
struct Slot {
    QString name;   // as declared
    DeclType type;  // Variant when not declared
    bool constant = false;
    ExprPtr init;     // constant value or variable initialiser
    Variant initial;  // value without an initialiser
    Pos at;           // of the declaration
};

// A function or procedure the script declares. Its frame holds the
// parameters, then Result (functions), then its variables and constants.
struct ScriptRoutine {
    struct Param {
        DeclType type;
        bool by_ref = false;
    };
    QString name;
    bool is_function = false;
    std::vector<Param> params;
    std::vector<Slot> frame;  // from params.size() on: what a call sets up
    int result_slot = -1;
    StmtPtr body;
};

// A parsed source. Exactly one of `error`, `expression` and `body` is set.
struct Unit {
    std::optional<SyntaxError> error;
    ExprPtr expression;  // a bare expression
    // The expression's text plan, when it has one; else empty.
    std::vector<TextOp> text_plan;
    // The expression's test plan, when it has one; else one without a read.
    TestPlan test_plan;
    StmtPtr body;  // a program
    std::vector<Slot> vars;
    std::vector<std::unique_ptr<ScriptRoutine>> routines;
};

// Parses `source` against `adapter` and, for the names left, `bind` (may be
// null); never throws, a failure lands in Unit::error.
std::shared_ptr<const Unit> Parse(const QString& source, const Adapter& adapter,
                                  const BindValue* bind = nullptr);

// Runs a parsed, error-free unit.
Variant Execute(const Unit& unit, Context& ctx);
// Runs it for its value as a text: a text value is written into `text`,
// whose buffer it reuses (true); any other lands in `other`, and `text` is
// left as it was (a failed run leaves it so or empty). `text` is none of
// the texts the unit's readers give.
bool ExecuteText(const Unit& unit, Context& ctx, Variant& other, QString& text);
// Runs the unit's text plan into `text` as ExecuteText does, when it has one;
// false, with nothing run, when it has none.
bool ExecuteTextPlan(const Unit& unit, Context& ctx, QString& text);
// Runs it for the truth of its value.
bool ExecuteTest(const Unit& unit, Context& ctx);

// The plan of `expression`, or an empty one.
std::vector<TextOp> PlanText(const Expr& expression);
// The test plan of `expression`, or one without a read.
TestPlan PlanTest(const Expr& expression);

// Node builders used by the parser.
ExprPtr MakeLiteral(Variant value);
ExprPtr MakeVariable(Place place);

// One operator of a chain and its right operand; `set` for `in`.
struct Link {
    BinaryOp op = BinaryOp::Add;
    bool in_set = false;
    ExprPtr operand;
    Pos at;
};
// `first` followed by `links`, left to right; no links gives `first`.
ExprPtr MakeChain(ExprPtr first, std::vector<Link> links);

struct SetElement {
    ExprPtr low;
    ExprPtr high;  // null for a single value
};
// A set literal, only ever the right operand of `in`.
ExprPtr MakeSet(std::vector<SetElement> elements);

// Prefix operators in the order written: `not - x` is {Not, Negate}.
struct Prefix {
    bool is_not = false;
    Pos at;
};
ExprPtr MakePrefixed(std::vector<Prefix> prefixes, ExprPtr operand);

struct Index {
    ExprPtr index;
    Pos at;
};
// `base[i][j]...`: characters of texts, from 1.
ExprPtr MakeIndexed(ExprPtr base, std::vector<Index> indexes);

// A by-reference argument: where its variable lives, or none for a value.
using RefTarget = std::optional<Place>;
// A call of a registered function; `refs` is empty, or has one entry per
// argument.
ExprPtr MakeCall(const Function& function, std::vector<ExprPtr> args, std::vector<RefTarget> refs,
                 Pos at);
// A call whose argument count does not match the registration.
ExprPtr MakeWrongCount(bool too_many, Pos at);
ExprPtr MakeCallback(QString name, std::vector<ExprPtr> args, Pos at);
// The arguments' values when every one is a literal (also when there are
// none): then a call is given the same values on every run.
std::optional<std::vector<Variant>> ConstantArgs(const std::vector<ExprPtr>& args);
// A call of a routine the host bound to a name while parsing.
ExprPtr MakeBoundCall(Binding binding, std::vector<ExprPtr> args, Pos at);
// A call of a routine of the script; `refs` has one entry per argument.
ExprPtr MakeRoutineCall(const ScriptRoutine& routine, std::vector<ExprPtr> args,
                        std::vector<RefTarget> refs, Pos at);
// `E.Message` or `E.ClassName` of the exception handled at `depth` (counted
// in the routine that handles it).
ExprPtr MakeExceptionMember(int depth, bool class_name);
// Inc and Dec: `amount` (null for 1) added to the variable, or subtracted.
ExprPtr MakeIncrement(Place place, ExprPtr amount, bool decrement, Pos at);
// High and Low of a value whose type is known only at run time.
ExprPtr MakeBound(ExprPtr value, bool high, Pos at);

StmtPtr MakeBlock(std::vector<StmtPtr> statements);
StmtPtr MakeAssign(Place place, ExprPtr value, Pos at);
// `place[index] := value`.
StmtPtr MakeIndexAssign(Place place, ExprPtr index, ExprPtr value, Pos at);
StmtPtr MakeEval(ExprPtr call);

// `if c1 then s1 else if c2 then s2 ... else e`.
struct IfBranch {
    ExprPtr condition;
    StmtPtr body;
    Pos at;
};
StmtPtr MakeIf(std::vector<IfBranch> branches, StmtPtr else_part);
StmtPtr MakeFor(Place counter, ExprPtr from, ExprPtr to, bool down, StmtPtr body, Pos at);
StmtPtr MakeWhile(ExprPtr condition, StmtPtr body, Pos at);
StmtPtr MakeRepeat(StmtPtr body, ExprPtr condition, Pos at);

struct CaseLabel {
    ExprPtr low;
    ExprPtr high;  // null for a single value
};
struct CaseBranch {
    std::vector<CaseLabel> labels;
    StmtPtr body;
};
StmtPtr MakeCase(ExprPtr selector, std::vector<CaseBranch> branches, StmtPtr else_part, Pos at);

StmtPtr MakeTryFinally(StmtPtr body, StmtPtr finally_part);

struct Handler {
    QString class_name;  // canonical; "Exception" catches all
    StmtPtr body;
};
// `handlers` empty: `all` runs for every exception. Otherwise the first
// matching handler runs, else `all` when set, else the exception goes on.
StmtPtr MakeTryExcept(StmtPtr body, std::vector<Handler> handlers, StmtPtr all);

StmtPtr MakeRaise(QString class_name, ExprPtr message, Pos at);
StmtPtr MakeReraise(int depth);  // depth -1: the innermost handled exception
// `result` may be null; `place` is the Result the value goes to.
StmtPtr MakeExit(ExprPtr result, Place place, Pos at);
StmtPtr MakeFlow(Flow flow);  // Break or Continue
StmtPtr MakeAbort(Pos at);

}  // namespace kestrava::script::internal
