// The parsed form of a script: a tree of expression and statement nodes that
// evaluates itself, and the Unit that holds one parsed source.
//
// A tree is immutable once built and may be shared; all run-time state lives
// in the Context of the run. A Context serves one run at a time.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "platform/script/adapter.h"
#include "platform/script/error.h"
#include "platform/script/operators.h"
#include "platform/script/program.h"
#include "platform/script/variant.h"

namespace kestrava::script::internal {

struct Context {
    std::vector<Variant> vars;          // variables and constants; slot 0 is Result
    std::vector<Variant> stack;         // arguments of the calls being made
    std::vector<ScriptError> handling;  // exceptions whose handlers are running
    const GetValue* on_get_value = nullptr;
};

struct Expr {
    virtual ~Expr() = default;
    virtual Variant Eval(Context& ctx) const = 0;
    // The slot this expression names when it is a plain variable, else -1.
    virtual int VariableSlot() const { return -1; }
    // The value of a literal, which every Eval returns; else null.
    virtual const Variant* Constant() const { return nullptr; }
};
using ExprPtr = std::unique_ptr<Expr>;

enum class Flow { Normal, Break, Continue, Exit };

struct Stmt {
    virtual ~Stmt() = default;
    virtual Flow Exec(Context& ctx) const = 0;
};
using StmtPtr = std::unique_ptr<Stmt>;

// One variable or constant of a program.
struct Slot {
    QString name;                 // as declared
    std::optional<VarType> type;  // declared type; none for Variant
    bool constant = false;
    ExprPtr init;     // constant value or variable initialiser
    Variant initial;  // value without an initialiser
};

// A parsed source. Exactly one of `error`, `expression` and `body` is set.
struct Unit {
    std::optional<SyntaxError> error;
    ExprPtr expression;  // a bare expression
    StmtPtr body;        // a program
    std::vector<Slot> vars;
};

// Parses `source` against `adapter` and, for the names left, `bind` (may be
// null); never throws, a failure lands in Unit::error.
std::shared_ptr<const Unit> Parse(const QString& source, const Adapter& adapter,
                                  const BindValue* bind = nullptr);

// Runs a parsed, error-free unit.
Variant Execute(const Unit& unit, Context& ctx);

// Node builders used by the parser.
ExprPtr MakeLiteral(Variant value);
ExprPtr MakeSlot(int slot);
ExprPtr MakeBinary(BinaryOp op, ExprPtr left, ExprPtr right);
ExprPtr MakeNegate(ExprPtr operand);
ExprPtr MakeNot(ExprPtr operand);
// The variable that receives a by-reference argument after the call.
struct RefTarget {
    int slot = -1;  // -1: the argument is passed by value
    std::optional<VarType> type;
};
// A call of a registered function; `refs` is empty, or has one entry per
// argument.
ExprPtr MakeCall(const Function& function, std::vector<ExprPtr> args, std::vector<RefTarget> refs);
// A call whose argument count does not match the registration.
ExprPtr MakeWrongCount(bool too_many);
ExprPtr MakeCallback(QString name, std::vector<ExprPtr> args);
// A call of a routine the host bound to a name while parsing.
ExprPtr MakeBoundCall(Routine routine, std::vector<ExprPtr> args);
// `E.Message` or `E.ClassName` of the exception handled at `depth`.
ExprPtr MakeExceptionMember(int depth, bool class_name);

StmtPtr MakeBlock(std::vector<StmtPtr> statements);
StmtPtr MakeAssign(int slot, std::optional<VarType> type, ExprPtr value);
StmtPtr MakeEval(ExprPtr call);
StmtPtr MakeIf(ExprPtr condition, StmtPtr then_part, StmtPtr else_part);
StmtPtr MakeFor(int slot, std::optional<VarType> type, ExprPtr from, ExprPtr to, bool down,
                StmtPtr body);
StmtPtr MakeWhile(ExprPtr condition, StmtPtr body);
StmtPtr MakeRepeat(StmtPtr body, ExprPtr condition);

struct CaseLabel {
    ExprPtr low;
    ExprPtr high;  // null for a single value
};
struct CaseBranch {
    std::vector<CaseLabel> labels;
    StmtPtr body;
};
StmtPtr MakeCase(ExprPtr selector, std::vector<CaseBranch> branches, StmtPtr else_part);

StmtPtr MakeTryFinally(StmtPtr body, StmtPtr finally_part);

struct Handler {
    QString class_name;  // canonical; "Exception" catches all
    StmtPtr body;
};
// `handlers` empty: `all` runs for every exception. Otherwise the first
// matching handler runs, else `all` when set, else the exception goes on.
StmtPtr MakeTryExcept(StmtPtr body, std::vector<Handler> handlers, StmtPtr all);

StmtPtr MakeRaise(QString class_name, ExprPtr message);
StmtPtr MakeReraise(int depth);    // depth -1: the innermost handled exception
StmtPtr MakeExit(ExprPtr result);  // result may be null
StmtPtr MakeFlow(Flow flow);       // Break or Continue
StmtPtr MakeAbort();

}  // namespace kestrava::script::internal
