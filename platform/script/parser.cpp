// Recursive-descent parser from tokens to the node tree of nodes.h.
//
// Grammar (keywords ignore case):
//   source     = program | expression [';']
//   program    = { var-section | const-section | routine } 'begin' statements 'end' ['.' | ';']
//   routine    = ('function' name [params] ':' type | 'procedure' name [params]) ';'
//                { var-section | const-section } 'begin' statements 'end' ';'
//   params     = '(' [ ['var' | 'const'] names ':' type { ';' ... } ] ')'
//   statement  = [ assignment | call | compound | if | for | while | repeat | case
//                | try | raise | Exit ['(' expr ')'] | Break | Continue | Abort ]
//   assignment = name ['[' expression ']'] ':=' expression
//   expression = simple { relop simple | 'in' set }   relop: = <> < <= > >=
//   set        = '[' [ expression ['..' expression] { ',' ... } ] ']'
//   simple     = term { (+ - or xor) term }
//   term       = factor { (* / div mod and shl shr) factor }
//   factor     = { not | - | + } primary { '[' expression ']' }
//   primary    = literal | '(' expression ')' | name [args]
//
// Runs of operators, prefixes, indexes and `else if` are read in loops into
// flat nodes; everything else counts towards the nesting limit.
#include <QHash>
#include <bit>
#include <limits>
#include <utility>

#include "platform/script/lexer.h"
#include "platform/script/messages.h"
#include "platform/script/nodes.h"

namespace kestrava::script::internal {

namespace {

using Kind = DeclType::Kind;

// One row of the type table. The name is plain upper-case text that TypeByName matches without
// regard to case, and the type is what a declaration written with that name gets.
struct TypeName {
    const char* name;
    DeclType type;
};

// Several names share one description, so INTEGER and LONGINT declare the same thing. A Range row
// adds bounds to its base type, and a row with an empty type (VARIANT, OLEVARIANT) declares no
// base at all. CARDINAL and LONGWORD are based on Int64 because 4294967295 does not fit a 32-bit
// int. The Range rows all contain 0, which InitialValue relies on when it starts such a variable
// at 0.
const TypeName kTypes[] = {
    {"INTEGER", {VarType::Integer}},
    {"LONGINT", {VarType::Integer}},
    {"SMALLINT", {VarType::Integer, Kind::Range, -32768, 32767}},
    {"SHORTINT", {VarType::Integer, Kind::Range, -128, 127}},
    {"BYTE", {VarType::Integer, Kind::Range, 0, 255}},
    {"WORD", {VarType::Integer, Kind::Range, 0, 65535}},
    {"CARDINAL", {VarType::Int64, Kind::Range, 0, 4294967295LL}},
    {"LONGWORD", {VarType::Int64, Kind::Range, 0, 4294967295LL}},
    {"INT64", {VarType::Int64}},
    {"DOUBLE", {VarType::Double}},
    {"REAL", {VarType::Double}},
    {"EXTENDED", {VarType::Double}},
    {"SINGLE", {VarType::Double, Kind::Single}},
    {"CURRENCY", {VarType::Double, Kind::Currency}},
    {"STRING", {VarType::String}},
    {"ANSISTRING", {VarType::String}},
    {"WIDESTRING", {VarType::String}},
    {"UNICODESTRING", {VarType::String}},
    {"SHORTSTRING", {VarType::String}},
    {"CHAR", {VarType::String, Kind::Char}},
    {"WIDECHAR", {VarType::String, Kind::Char}},
    {"ANSICHAR", {VarType::String, Kind::Char}},
    {"BOOLEAN", {VarType::Boolean}},
    {"TDATETIME", {VarType::Date}},
    {"TDATE", {VarType::Date}},
    {"TTIME", {VarType::Date}},
    {"VARIANT", {}},
    {"OLEVARIANT", {}},
};

// Scans the table from the top and returns a pointer into it, which stays valid for the life of
// the program. Null means that the name is not a type; ParseType turns that into an error, while
// ParseBound goes on to read the name as an expression.
const DeclType* TypeByName(const QString& name) {
    for (const TypeName& t : kTypes) {
        if (name.compare(QLatin1StringView(t.name), Qt::CaseInsensitive) == 0)
            return &t.type;
    }
    return nullptr;
}

// The value a variable holds before anything is assigned to it, chosen from the base type so that
// an Int64 starts as an Int64 zero and not as an Integer. A type without a base starts as an empty
// Variant.
Variant InitialValue(const DeclType& type) {
    if (!type.base)
        return Variant();
    switch (*type.base) {
        case VarType::Boolean:
            return Variant(false);
        case VarType::Integer:
            return Variant(0);
        case VarType::Int64:
            return Variant(0LL);
        case VarType::Double:
            return Variant(0.0);
        case VarType::Date:
            return Variant::FromDate(0);
        case VarType::String:
            // A character variable starts as a text of length one holding the character 0, not as
            // an empty text, so that it is one character long from the start.
            return type.kind == Kind::Char ? Variant(QString(QChar(u'\0'))) : Variant(QString());
        default:
            return Variant();
    }
}

// Gives a number the narrowest of the two integer types: 2147483647 becomes an Integer and
// 2147483648 an Int64. Literals and the bounds of Range types both pass through here, so
// High(Cardinal) is an Int64 while Low(Cardinal), being 0, is an Integer.
Variant IntegerLiteral(long long value) {
    if (value >= INT32_MIN && value <= INT32_MAX)
        return Variant(static_cast<int>(value));
    return Variant(value);
}

// High or Low of an ordinal type, or nothing for a type whose bounds depend
// on the value (texts, Variants).
std::optional<Variant> TypeBound(const DeclType& type, bool high) {
    if (!type.base)
        return std::nullopt;
    // The kind has to be looked at before the base type. BYTE has the base Integer, so without
    // this step High(Byte) would come out as 2147483647 instead of 255.
    switch (type.kind) {
        case Kind::Range:
            return IntegerLiteral(high ? type.high : type.low);
        case Kind::Char:
            return Variant(QString(QChar(high ? u'\xFFFF' : u'\0')));
        default:
            break;
    }
    switch (*type.base) {
        case VarType::Integer:
            return IntegerLiteral(high ? std::numeric_limits<int>::max()
                                       : std::numeric_limits<int>::min());
        case VarType::Int64:
            return Variant(high ? std::numeric_limits<long long>::max()
                                : std::numeric_limits<long long>::min());
        // False is the low bound and true the high one, so the flag itself is the answer.
        case VarType::Boolean:
            return Variant(high);
        default:
            return std::nullopt;
    }
}

Pos PosOf(const Token& token) {
    return Pos{token.line, token.column};
}

// Reads the source with one token of lookahead: tok_ is the token not yet consumed, and a parse
// method leaves it on the first token that does not belong to its construct. Names are resolved
// while parsing, so a name must be declared above its use to be found. A parser serves one source;
// an error leaves by exception and its counters are not restored.
class Parser {
  public:
    Parser(const QString& source, const Adapter& adapter, const BindValue* bind)
        : lexer_(source), adapter_(adapter), bind_(bind) {
        // Loads the first token, which ParseSource looks at before it reads anything. The lexer
        // can be at work already here, so Parse keeps the construction inside its try block.
        Advance();
    }

    // The first token decides between program and expression. A source such as `x := 1` without
    // `begin` is therefore read as the expression `x` and then rejected at `:=`. The unit is
    // shared with the caller, while unit_ is a plain pointer used during the parse.
    std::shared_ptr<Unit> ParseSource() {
        auto unit = std::make_shared<Unit>();
        unit_ = unit.get();
        switch (tok_.kind) {
            case Tok::Var:
            case Tok::Const:
            case Tok::Begin:
            case Tok::Function:
            case Tok::Procedure:
                ParseProgram();
                break;
            // An empty source is not an error: it becomes an expression that yields an empty
            // Variant. It gets no text or test plan.
            case Tok::End:
                unit->expression = MakeLiteral(Variant());
                break;
            default:
                unit->expression = ParseExpression();
                if (tok_.kind == Tok::Semicolon)
                    Advance();
                // ParseExpression stops at the first token it cannot use, so leftovers have to be
                // rejected here. Otherwise `1 2` would pass as `1`.
                if (tok_.kind != Tok::End) {
                    FailExpected(Lexer::Describe(Tok::End));
                }
                unit->text_plan = PlanText(*unit->expression);
                unit->test_plan = PlanTest(*unit->expression);
        }
        return unit;
    }

  private:
    // A variable or constant found by name.
    struct Named {
        // A copy of the slot's scope, index and type, not a reference to the slot. It therefore
        // stays usable when later declarations make the vector of slots grow.
        Place place;
        bool constant = false;
    };

    // Counts one level of nesting while it lives.
    class Nest {
      public:
        explicit Nest(Parser& parser) : parser_(parser) {
            // Exactly kMaxNesting levels are accepted. When the constructor throws, the destructor
            // does not run and the count stays one too high, which no longer matters because the
            // error ends the parse.
            if (++parser_.nesting_ > kMaxNesting) {
                parser_.Fail(QString::fromLatin1(msg::kTooDeep).arg(kMaxNesting));
            }
        }
        ~Nest() { --parser_.nesting_; }
        Nest(const Nest&) = delete;
        Nest& operator=(const Nest&) = delete;

      private:
        Parser& parser_;
    };

    // --- tokens ---

    void Advance() { tok_ = lexer_.Next(); }

    // Reports at the current token. Where the culprit has already been consumed, FailAt is given a
    // saved copy of its token instead.
    [[noreturn]] void Fail(const QString& text) const {
        throw SyntaxError(text, tok_.line, tok_.column);
    }
    [[noreturn]] static void FailAt(const Token& at, const QString& text) {
        throw SyntaxError(text, at.line, at.column);
    }
    [[noreturn]] void FailExpected(const QString& what) const {
        // A word the lexer knows but the language lacks gets a message of its own, which tells the
        // script's writer more than a list of what was expected. This comes first, so it applies
        // wherever a token is missing.
        if (tok_.kind == Tok::Unsupported) {
            Fail(QString::fromLatin1(msg::kNotSupported).arg(tok_.text.toLower()));
        }
        Fail(QString::fromLatin1(msg::kExpected).arg(what, Lexer::Describe(tok_)));
    }
    void Expect(Tok kind) {
        if (tok_.kind != kind)
            FailExpected(Lexer::Describe(kind));
        Advance();
    }
    // Used to word an error, not to steer the parse. The words listed are those ParseStatement can
    // begin with, so a new kind of statement belongs in both places.
    bool StartsStatement() const {
        switch (tok_.kind) {
            case Tok::Ident:
            case Tok::Begin:
            case Tok::If:
            case Tok::For:
            case Tok::While:
            case Tok::Repeat:
            case Tok::Case:
            case Tok::Try:
            case Tok::Raise:
                return true;
            default:
                return false;
        }
    }
    // After a statement list: the word that closes it, or a missing ';'.
    void ExpectCloser(Tok kind) {
        if (tok_.kind == kind) {
            Advance();
            return;
        }
        // In `x := 1 y := 2 end` the list stops at `y`, which could start a statement, so the
        // message asks for a semicolon. In `x := 1 ) end` it stops at `)`, and the message asks
        // for the closing word.
        FailExpected(StartsStatement() ? Lexer::Describe(Tok::Semicolon) : Lexer::Describe(kind));
    }
    // The name is copied before Advance, which overwrites tok_. Callers that need the position for
    // a later error save the token themselves beforehand.
    QString ExpectIdent() {
        if (tok_.kind != Tok::Ident)
            FailExpected(Lexer::Describe(Tok::Ident));
        QString name = tok_.text;
        Advance();
        return name;
    }
    // For words such as On, Exit and Create that reach the parser as ordinary identifiers. They
    // have meaning only where a method asks for them, and can be used as names elsewhere.
    bool IsWord(const char* upper) const {
        return tok_.kind == Tok::Ident &&
               tok_.text.compare(QLatin1StringView(upper), Qt::CaseInsensitive) == 0;
    }
    static bool Is(const QString& name, const char* upper) {
        return name.compare(QLatin1StringView(upper), Qt::CaseInsensitive) == 0;
    }

    // --- declarations ---

    void ParseProgram() {
        // Must be the first declaration, because ResultPlace takes the program's Result to be slot
        // 0. It also puts the name into globals_, so a program-level `var Result` is refused as a
        // redeclaration.
        Declare(Token{}, QStringLiteral("Result"), DeclType{}, false, nullptr, Variant::Null());
        // Sections and routines may alternate in any order. The order still matters to the script:
        // a routine sees the variables and routines declared above it, not those further down.
        for (;;) {
            if (ParseDeclarationSection())
                continue;
            if (tok_.kind != Tok::Function && tok_.kind != Tok::Procedure)
                break;
            ParseRoutine();
        }
        Expect(Tok::Begin);
        unit_->body = ParseStatements();
        ExpectCloser(Tok::EndKw);
        // Returns without advancing, so the lexer is not asked for what follows and even text it
        // could not split into tokens does no harm. After `end;` or a bare `end`, by contrast, the
        // source must be finished.
        if (tok_.kind == Tok::Dot)
            return;  // text after "end." is not read
        if (tok_.kind == Tok::Semicolon)
            Advance();
        if (tok_.kind != Tok::End)
            FailExpected(Lexer::Describe(Tok::End));
    }

    // A `var` or `const` section, if one starts here.
    bool ParseDeclarationSection() {
        if (tok_.kind == Tok::Var) {
            Advance();
            // The body runs before the test, so `var` with no declaration after it is an error.
            // The section goes on as long as the next token is an identifier.
            do
                ParseVariables();
            while (tok_.kind == Tok::Ident);
            return true;
        }
        if (tok_.kind == Tok::Const) {
            Advance();
            do
                ParseConstant();
            while (tok_.kind == Tok::Ident);
            return true;
        }
        return false;
    }

    void ParseVariables() {
        std::vector<Token> names;
        for (;;) {
            // The token is stored before it is checked; if it is not an identifier, ExpectIdent
            // throws and the list is discarded with it.
            names.push_back(tok_);
            ExpectIdent();
            if (tok_.kind != Tok::Comma)
                break;
            Advance();
        }
        Expect(Tok::Colon);
        const DeclType type = ParseType();
        ExprPtr init;
        // An initial value is accepted for a single name. With `a, b: Integer = 1` the `=` is left
        // unread and the check for the semicolon rejects it. This is also what allows the loop
        // below to move init: it holds something only when the loop runs once.
        if (tok_.kind == Tok::Eq && names.size() == 1) {
            Advance();
            // Read before the name is declared, so the name does not yet stand for the new
            // variable. In a routine, `var x: Integer = x;` takes the program's x as the starting
            // value.
            init = ParseExpression();
        }
        Expect(Tok::Semicolon);
        for (const Token& at : names) {
            Declare(at, at.text, type, false, std::move(init), InitialValue(type));
        }
    }

    void ParseConstant() {
        const Token at = tok_;
        const QString name = ExpectIdent();
        // A constant without a written type keeps this empty type, which has no base.
        DeclType type;
        if (tok_.kind == Tok::Colon) {
            Advance();
            type = ParseType();
        }
        Expect(Tok::Eq);
        ExprPtr value = ParseExpression();
        Expect(Tok::Semicolon);
        Declare(at, name, type, true, std::move(value), Variant());
    }

    // Returns a copy of the table row. An identifier that is no type and a token that is no
    // identifier get different messages, the first naming the unknown type.
    DeclType ParseType() {
        if (tok_.kind == Tok::Ident) {
            if (const DeclType* type = TypeByName(tok_.text)) {
                Advance();
                return *type;
            }
            Fail(QString::fromLatin1(msg::kUnknownType).arg(tok_.text));
        }
        FailExpected(QStringLiteral("type"));
    }

    // Declares a variable or constant in the scope being parsed: the
    // routine's frame, or the program. `at` is empty for Result.
    void Declare(const Token& at, const QString& name, DeclType type, bool constant, ExprPtr init,
                 Variant initial) {
        // Both tables are keyed by the upper-cased name, which makes lookups ignore case. The slot
        // keeps the spelling of the declaration.
        const QString key = name.toUpper();
        // Inside a routine the locals alone are compared, so a parameter or local variable may
        // hide a program variable or a routine. At program level variables and routines share one
        // set of names.
        const bool clash =
            routine_ ? locals_.contains(key) : globals_.contains(key) || routines_.contains(key);
        if (clash) {
            FailAt(at, QString::fromLatin1(msg::kRedeclared).arg(name));
        }
        // The index is the size of the vector before the new slot is added, so the first
        // declaration gets 0 and the index must be stored before push_back. Slots are not removed
        // or reordered while parsing, since nodes already built refer to them by index.
        std::vector<Slot>& scope = routine_ ? routine_->frame : unit_->vars;
        (routine_ ? locals_ : globals_).insert(key, static_cast<int>(scope.size()));
        scope.push_back(Slot{name, type, constant, std::move(init), std::move(initial), PosOf(at)});
    }

    void ParseRoutine() {
        const bool is_function = tok_.kind == Tok::Function;
        Advance();
        const Token at = tok_;
        const QString name = ExpectIdent();
        const QString key = name.toUpper();
        if (globals_.contains(key) || routines_.contains(key)) {
            FailAt(at, QString::fromLatin1(msg::kRedeclared).arg(name));
        }
        // The unit owns the routine through a pointer, so its address stays the same when the
        // vector of routines grows. The raw pointers in routines_ and routine_ depend on that.
        auto owned = std::make_unique<ScriptRoutine>();
        ScriptRoutine* routine = owned.get();
        routine->name = name;
        routine->is_function = is_function;
        unit_->routines.push_back(std::move(owned));
        // Known from here on, so its body may call it.
        routines_.insert(key, routine);
        // From here until the end of this method Declare and FindVariable work on the routine's
        // frame. The locals of the routine before must be gone by then, or its names would resolve
        // to slots of the wrong frame.
        routine_ = routine;
        locals_.clear();

        if (tok_.kind == Tok::LParen) {
            Advance();
            // Also accepts `()` and a semicolon just before the closing parenthesis, as the loop
            // tests for `)` again after each group.
            while (tok_.kind != Tok::RParen) {
                bool by_ref = false;
                bool constant = false;
                if (tok_.kind == Tok::Var) {
                    by_ref = true;
                    Advance();
                } else if (tok_.kind == Tok::Const) {
                    constant = true;
                    Advance();
                }
                std::vector<Token> names;
                for (;;) {
                    names.push_back(tok_);
                    ExpectIdent();
                    if (tok_.kind != Tok::Comma)
                        break;
                    Advance();
                }
                if (tok_.kind != Tok::Colon) {
                    Fail(QString::fromLatin1(msg::kTypeRequired).arg(names.back().text));
                }
                Advance();
                const DeclType type = ParseType();
                for (const Token& param : names) {
                    // Slot and parameter are added in step, before Result and the local variables,
                    // so parameter i lives in frame slot i. FindVariable uses this to tell a
                    // parameter from a local by its index alone.
                    Declare(param, param.text, type, constant, nullptr, Variant());
                    routine->params.push_back(ScriptRoutine::Param{type, by_ref});
                }
                if (tok_.kind != Tok::Semicolon)
                    break;
                Advance();
            }
            Expect(Tok::RParen);
        }
        if (is_function) {
            Expect(Tok::Colon);
            const DeclType type = ParseType();
            // Result takes the slot right after the parameters: a function with two parameters has
            // them in slots 0 and 1 and its result in slot 2. The index is read before Declare
            // adds the slot.
            routine->result_slot = static_cast<int>(routine->frame.size());
            Declare(Token{}, QStringLiteral("Result"), type, false, nullptr, InitialValue(type));
        }
        Expect(Tok::Semicolon);
        while (ParseDeclarationSection()) {
        }
        // Checked separately so that a routine inside a routine gets a message of its own and not
        // just a complaint about a missing `begin`.
        if (tok_.kind == Tok::Function || tok_.kind == Tok::Procedure)
            Fail(QString::fromLatin1(msg::kNestedRoutine));
        Expect(Tok::Begin);
        routine->body = ParseStatements();
        ExpectCloser(Tok::EndKw);
        Expect(Tok::Semicolon);
        // Back to program scope. Without this the program's next declarations would land in the
        // frame of the finished routine.
        routine_ = nullptr;
        locals_.clear();
    }

    // The variable or constant `name` of the routine being parsed or of the
    // program.
    std::optional<Named> FindVariable(const QString& name) const {
        const QString key = name.toUpper();
        if (routine_) {
            if (auto it = locals_.constFind(key); it != locals_.constEnd()) {
                const int i = it.value();
                const Slot& slot = routine_->frame[static_cast<std::size_t>(i)];
                // Slots below the number of parameters are the parameters themselves. One declared
                // with `var` gets the scope Reference, since it stands for the caller's variable
                // and not for a value in this frame.
                const bool by_ref = static_cast<std::size_t>(i) < routine_->params.size() &&
                                    routine_->params[static_cast<std::size_t>(i)].by_ref;
                return Named{Place{by_ref ? Place::Scope::Reference : Place::Scope::Local, i,
                                   slot.type, slot.constant},
                             slot.constant};
            }
        }
        if (auto it = globals_.constFind(key); it != globals_.constEnd()) {
            const Slot& slot = unit_->vars[static_cast<std::size_t>(it.value())];
            return Named{Place{Place::Scope::Global, it.value(), slot.type, slot.constant},
                         slot.constant};
        }
        return std::nullopt;
    }

    ScriptRoutine* FindRoutine(const QString& name) const {
        return routines_.value(name.toUpper(), nullptr);
    }

    // Where `Result` of the code being parsed lives, if it has one.
    std::optional<Place> ResultPlace() const {
        if (routine_) {
            if (!routine_->is_function)
                return std::nullopt;
            const auto i = static_cast<std::size_t>(routine_->result_slot);
            return Place{Place::Scope::Local, routine_->result_slot, routine_->frame[i].type};
        }
        return Place{Place::Scope::Global, 0, unit_->vars[0].type};
    }

    // The handler depth of the exception variable `name`, or -1.
    int FindExceptionVar(const QString& name) const {
        // Searched from the innermost handler outwards, so with nested handlers that both name
        // their variable E, the inner one is found.
        for (auto it = exception_vars_.rbegin(); it != exception_vars_.rend(); ++it) {
            if (it->first.compare(name, Qt::CaseInsensitive) == 0)
                return it->second;
        }
        return -1;
    }

    // --- statements ---

    StmtPtr ParseStatements() {
        std::vector<StmtPtr> list;
        for (;;) {
            if (StmtPtr s = ParseStatement())
                list.push_back(std::move(s));
            if (tok_.kind != Tok::Semicolon)
                break;
            Advance();
        }
        return list.size() == 1 ? std::move(list.front()) : MakeBlock(std::move(list));
    }

    // A statement, or null for the empty statement.
    StmtPtr ParseStatement() {
        Nest nest(*this);
        switch (tok_.kind) {
            case Tok::Begin: {
                Advance();
                StmtPtr body = ParseStatements();
                ExpectCloser(Tok::EndKw);
                return body;
            }
            case Tok::If:
                return ParseIf();
            case Tok::For:
                return ParseFor();
            case Tok::While: {
                Advance();
                const Token at = tok_;
                ExprPtr condition = ParseExpression();
                Expect(Tok::Do);
                StmtPtr body = ParseLoopBody();
                return MakeWhile(std::move(condition), std::move(body), PosOf(at));
            }
            case Tok::Repeat: {
                Advance();
                ++loop_depth_;
                StmtPtr body = ParseStatements();
                --loop_depth_;
                // The condition is read after the loop depth has gone down again. `until` closes
                // the statement list itself, so no `begin` and `end` are needed around several
                // statements.
                ExpectCloser(Tok::Until);
                const Token at = tok_;
                return MakeRepeat(std::move(body), ParseExpression(), PosOf(at));
            }
            case Tok::Case:
                return ParseCase();
            case Tok::Try:
                return ParseTry();
            case Tok::Raise:
                return ParseRaise();
            case Tok::Ident:
                return ParseSimpleStatement();
            case Tok::Unsupported:
                Fail(QString::fromLatin1(msg::kNotSupported).arg(tok_.text.toLower()));
            default:
                return nullptr;
        }
    }

    // Replaces the empty statement, as in `while Busy do ;`, by an empty block, so that loops,
    // branches and handlers are built with a body that is not null.
    StmtPtr Nonempty(StmtPtr s) { return s ? std::move(s) : MakeBlock({}); }

    // The depth tells ParseSimpleStatement whether Break and Continue are inside a loop. It is a
    // count, not a flag, so that they remain allowed in the outer body after an inner loop has
    // ended.
    StmtPtr ParseLoopBody() {
        ++loop_depth_;
        StmtPtr body = Nonempty(ParseStatement());
        --loop_depth_;
        return body;
    }

    // `if`, and the `else if` that follow it, as one flat chain.
    StmtPtr ParseIf() {
        std::vector<IfBranch> branches;
        StmtPtr else_part;
        for (;;) {
            // Skips `if`, both the first one and the one after an `else`. Since the chain loops
            // here instead of calling ParseStatement again, a hundred `else if` branches take one
            // nesting level, not a hundred.
            Advance();
            const Token at = tok_;
            ExprPtr condition = ParseExpression();
            Expect(Tok::Then);
            StmtPtr then_part = Nonempty(ParseStatement());
            branches.push_back(IfBranch{std::move(condition), std::move(then_part), PosOf(at)});
            // The `else` goes to the nearest open `if`, because the inner call sees it first: in
            // `if a then if b then x else y` the `else` belongs to `b`.
            if (tok_.kind != Tok::Else)
                break;
            Advance();
            if (tok_.kind != Tok::If) {
                else_part = ParseStatement();
                break;
            }
        }
        return MakeIf(std::move(branches), std::move(else_part));
    }

    StmtPtr ParseFor() {
        Advance();
        const Token at = tok_;
        // The counter goes through the same check as the left side of an assignment, so it must be
        // declared and must not be a constant. It is resolved before the bounds are read.
        const Place counter = AssignTarget(ExpectIdent(), at);
        Expect(Tok::Assign);
        ExprPtr from = ParseExpression();
        bool down = false;
        if (tok_.kind == Tok::Downto) {
            down = true;
        } else if (tok_.kind != Tok::To) {
            FailExpected(Lexer::Describe(Tok::To));
        }
        Advance();
        ExprPtr to = ParseExpression();
        Expect(Tok::Do);
        StmtPtr body = ParseLoopBody();
        return MakeFor(counter, std::move(from), std::move(to), down, std::move(body), PosOf(at));
    }

    StmtPtr ParseCase() {
        Advance();
        const Token at = tok_;
        ExprPtr selector = ParseExpression();
        Expect(Tok::Of);
        std::vector<CaseBranch> branches;
        StmtPtr else_part;
        while (tok_.kind != Tok::Else && tok_.kind != Tok::EndKw) {
            CaseBranch branch;
            // Collects the labels of one branch. In `1, 3..5: x` the first label has low 1 and no
            // high, the second has low 3 and high 5. Labels are full expressions, not just
            // literals.
            for (;;) {
                CaseLabel label;
                label.low = ParseExpression();
                if (tok_.kind == Tok::DotDot) {
                    Advance();
                    label.high = ParseExpression();
                }
                branch.labels.push_back(std::move(label));
                if (tok_.kind != Tok::Comma)
                    break;
                Advance();
            }
            Expect(Tok::Colon);
            // A branch that ends in an `if` takes a following `else` for itself: in `1: if a then
            // x else y end` it belongs to the `if`. With a semicolon after `x` the `if` is
            // finished and the `else` becomes that of the case.
            branch.body = Nonempty(ParseStatement());
            branches.push_back(std::move(branch));
            if (tok_.kind != Tok::Semicolon)
                break;
            Advance();
        }
        if (tok_.kind == Tok::Else) {
            Advance();
            else_part = ParseStatements();
        }
        ExpectCloser(Tok::EndKw);
        return MakeCase(std::move(selector), std::move(branches), std::move(else_part), PosOf(at));
    }

    StmtPtr ParseTry() {
        Advance();
        // The guarded statements are read before the handler depth goes up. A bare `raise` among
        // them therefore refers to an enclosing handler, if there is one, and not to the handlers
        // of this same `try`.
        StmtPtr body = ParseStatements();
        if (tok_.kind == Tok::Finally) {
            Advance();
            StmtPtr finally_part = ParseStatements();
            ExpectCloser(Tok::EndKw);
            return MakeTryFinally(std::move(body), std::move(finally_part));
        }
        ExpectCloser(Tok::Except);
        std::vector<Handler> handlers;
        StmtPtr all;
        // The depth of this handler, counted from 0 for the outermost. Exception variables are
        // stored with it, so that a nested handler can still name the exception of an outer one.
        const int depth = handler_depth_;
        ++handler_depth_;
        // The first word after `except` chooses the form: a list of `on` handlers, or plain
        // statements that handle everything. In the plain form `all` is set even when nothing is
        // written, whereas after `on` handlers it stays null unless an `else` follows.
        if (IsWord("ON")) {
            while (IsWord("ON")) {
                Advance();
                QString var;
                // Whether this first name is the variable or the class is known only after the
                // next token. In `on E: Exception` it turns out to be the variable, and class_at
                // moves on to the second name; in `on Exception do` it stays.
                Token class_at = tok_;
                ExpectIdent();
                if (tok_.kind == Tok::Colon) {
                    Advance();
                    var = class_at.text;
                    class_at = tok_;
                    ExpectIdent();
                }
                const QString& class_name = class_at.text;
                if (!IsKnownExceptionClass(class_name)) {
                    FailAt(class_at,
                           QString::fromLatin1(msg::kUnknownExceptionClass).arg(class_name));
                }
                Expect(Tok::Do);
                if (!var.isEmpty())
                    exception_vars_.emplace_back(var, depth);
                StmtPtr handler = Nonempty(ParseStatement());
                if (!var.isEmpty())
                    exception_vars_.pop_back();
                // The class is stored in the form CanonicalExceptionClass gives, as ParseRaise
                // does too, so that the script's own spelling does not take part in matching them.
                handlers.push_back(
                    Handler{CanonicalExceptionClass(class_name), std::move(handler)});
                if (tok_.kind != Tok::Semicolon)
                    break;
                Advance();
            }
            if (tok_.kind == Tok::Else) {
                Advance();
                all = ParseStatements();
            }
        } else {
            all = ParseStatements();
        }
        --handler_depth_;
        ExpectCloser(Tok::EndKw);
        return MakeTryExcept(std::move(body), std::move(handlers), std::move(all));
    }

    StmtPtr ParseRaise() {
        const Token raise_at = tok_;
        Advance();
        if (tok_.kind != Tok::Ident) {
            // A bare `raise` needs an exception being handled, so it is refused outside the
            // handlers and the `else` part of an `except`. It is passed on as depth -1, which
            // cannot be confused with a named handler because those count from 0.
            if (handler_depth_ == 0)
                Fail(QString::fromLatin1(msg::kReraiseOutsideHandler));
            return MakeReraise(-1);
        }
        const Token at = tok_;
        const QString name = ExpectIdent();
        // Exception variables are tried before class names. `raise E` raises the handled exception
        // of that handler again, while `raise Exception.Create('text')` makes a new one.
        if (const int depth = FindExceptionVar(name); depth >= 0) {
            return MakeReraise(depth);
        }
        if (!IsKnownExceptionClass(name)) {
            FailAt(at, QString::fromLatin1(msg::kUnknownExceptionClass).arg(name));
        }
        Expect(Tok::Dot);
        if (!IsWord("CREATE"))
            FailExpected(QStringLiteral("'Create'"));
        Advance();
        Expect(Tok::LParen);
        ExprPtr message = ParseExpression();
        Expect(Tok::RParen);
        return MakeRaise(CanonicalExceptionClass(name), std::move(message), PosOf(raise_at));
    }

    // Assignment, call, or one of the words Exit, Break, Continue, Abort.
    StmtPtr ParseSimpleStatement() {
        const Token at = tok_;
        const std::optional<Named> variable = FindVariable(at.text);
        if (!variable && !FindRoutine(at.text)) {
            if (IsWord("EXIT")) {
                Advance();
                ExprPtr result;
                if (tok_.kind == Tok::LParen) {
                    // The target is settled before the value is read, so `Exit(5)` in a procedure
                    // is refused at the parenthesis. In a function it is the Result slot of the
                    // frame, in the program slot 0.
                    const std::optional<Place> place = ResultPlace();
                    if (!place)
                        Fail(QString::fromLatin1(msg::kNoResultInProcedure));
                    Advance();
                    result = ParseExpression();
                    Expect(Tok::RParen);
                    return MakeExit(std::move(result), *place, PosOf(at));
                }
                return MakeExit(nullptr, Place{}, PosOf(at));
            }
            if (IsWord("BREAK") || IsWord("CONTINUE")) {
                if (loop_depth_ == 0)
                    Fail(QString::fromLatin1(msg::kOutsideLoop).arg(at.text));
                Advance();
                return MakeFlow(Is(at.text, "BREAK") ? Flow::Break : Flow::Continue);
            }
            if (IsWord("ABORT")) {
                Advance();
                return MakeAbort(PosOf(at));
            }
        }
        Advance();
        if (tok_.kind == Tok::Assign) {
            const Place place = AssignTarget(at.text, at);
            Advance();
            return MakeAssign(place, ParseExpression(), PosOf(at));
        }
        // Only a declared variable can be followed by an index to assign to. A call such as `F[1]`
        // goes on to ParseName, which leaves the bracket unread for the caller to reject.
        if (tok_.kind == Tok::LBracket && variable) {
            if (variable->constant)
                FailAt(at, QString::fromLatin1(msg::kCannotAssign));
            const DeclType& type = variable->place.type;
            // A variable declared as a number, date or Boolean cannot be indexed, which is known
            // here. One without a declared base type passes, because what it holds is not known
            // until the script runs.
            if (type.base && *type.base != VarType::String)
                FailAt(at, QString::fromLatin1(msg::kArrayTypeRequired));
            Advance();
            ExprPtr index = ParseExpression();
            Expect(Tok::RBracket);
            Expect(Tok::Assign);
            return MakeIndexAssign(variable->place, std::move(index), ParseExpression(), PosOf(at));
        }
        // Filled by ParseName when a function is used as a statement in place of the procedure of
        // the same name. The call then becomes an assignment of its result to the variable the
        // procedure would have changed.
        std::optional<Place> store_back;
        ExprPtr call = ParseName(at, &store_back);
        if (store_back)
            return MakeAssign(*store_back, std::move(call), PosOf(at));
        return MakeEval(std::move(call));
    }

    // What `name :=` assigns to: a variable, or Result inside the function
    // of that name.
    Place AssignTarget(const QString& name, const Token& at) const {
        if (const std::optional<Named> variable = FindVariable(name)) {
            if (variable->constant)
                FailAt(at, QString::fromLatin1(msg::kCannotAssign));
            return variable->place;
        }
        // Inside function F the statement `F := 1` sets its result. This holds for the left side
        // of an assignment; in an expression F is a call, so `F := F + 1` calls the function
        // again.
        if (routine_ && routine_->is_function &&
            name.compare(routine_->name, Qt::CaseInsensitive) == 0) {
            return *ResultPlace();
        }
        if (FindRoutine(name))
            FailAt(at, QString::fromLatin1(msg::kCannotAssign));
        FailAt(at, QString::fromLatin1(msg::kUndeclaredVariable).arg(name));
    }

    // The variable an argument names, for a parameter passed by reference.
    Place ReferenceArgument(const ExprPtr& arg, const Token& at) const {
        // Judges the finished node, not the tokens, so an argument such as `x + 1` or a literal is
        // refused because it stands for no variable. Constants are refused too, as the callee
        // could change them.
        const Place* place = arg->Variable();
        if (!place || place->constant)
            FailAt(at, QString::fromLatin1(msg::kVariableRequired));
        return *place;
    }

    // --- expressions ---

    ExprPtr ParseExpression() {
        Nest nest(*this);
        ExprPtr first = ParseSimple();
        std::vector<Link> links;
        for (;;) {
            // Saved before Advance overwrites tok_, because the link is given the position of the
            // operator and not that of its right operand.
            const Token at = tok_;
            BinaryOp op = BinaryOp::Equal;
            switch (tok_.kind) {
                case Tok::Eq:
                    op = BinaryOp::Equal;
                    break;
                case Tok::Ne:
                    op = BinaryOp::NotEqual;
                    break;
                case Tok::Lt:
                    op = BinaryOp::Less;
                    break;
                case Tok::Le:
                    op = BinaryOp::LessEqual;
                    break;
                case Tok::Gt:
                    op = BinaryOp::Greater;
                    break;
                case Tok::Ge:
                    op = BinaryOp::GreaterEqual;
                    break;
                case Tok::In:
                    Advance();
                    // The flag marks the link as a set test; op still holds its starting value
                    // here and does not describe the operation. The right side must be a set in
                    // brackets, not a general expression.
                    links.push_back(Link{op, true, ParseSet(), PosOf(at)});
                    continue;
                default:
                    return MakeChain(std::move(first), std::move(links));
            }
            Advance();
            links.push_back(Link{op, false, ParseSimple(), PosOf(at)});
        }
    }

    // `[1, 3..5]` gives two elements: 1 without an upper end, and 3 with the upper end 5. `[]` is
    // accepted and gives an empty set.
    ExprPtr ParseSet() {
        Expect(Tok::LBracket);
        std::vector<SetElement> elements;
        if (tok_.kind != Tok::RBracket) {
            for (;;) {
                SetElement element;
                element.low = ParseExpression();
                if (tok_.kind == Tok::DotDot) {
                    Advance();
                    element.high = ParseExpression();
                }
                elements.push_back(std::move(element));
                if (tok_.kind != Tok::Comma)
                    break;
                Advance();
            }
        }
        Expect(Tok::RBracket);
        return MakeSet(std::move(elements));
    }

    // In `1 + 2 * 3` the first operand is 1 and the single link is `+` with the term `2 * 3`,
    // since ParseTerm takes the multiplication before this loop sees it. A long sum adds links to
    // one node and no nesting.
    ExprPtr ParseSimple() {
        ExprPtr first = ParseTerm();
        std::vector<Link> links;
        for (;;) {
            const Token at = tok_;
            BinaryOp op;
            switch (tok_.kind) {
                case Tok::Plus:
                    op = BinaryOp::Add;
                    break;
                case Tok::Minus:
                    op = BinaryOp::Subtract;
                    break;
                case Tok::Or:
                    op = BinaryOp::Or;
                    break;
                case Tok::Xor:
                    op = BinaryOp::Xor;
                    break;
                default:
                    return MakeChain(std::move(first), std::move(links));
            }
            Advance();
            links.push_back(Link{op, false, ParseTerm(), PosOf(at)});
        }
    }

    // `and` ranks with multiplication here, above `or`, so `a or b and c` is read as `a or (b and
    // c)`.
    ExprPtr ParseTerm() {
        ExprPtr first = ParseFactor();
        std::vector<Link> links;
        for (;;) {
            const Token at = tok_;
            BinaryOp op;
            switch (tok_.kind) {
                case Tok::Star:
                    op = BinaryOp::Multiply;
                    break;
                case Tok::Slash:
                    op = BinaryOp::Divide;
                    break;
                case Tok::Div:
                    op = BinaryOp::IntDivide;
                    break;
                case Tok::Mod:
                    op = BinaryOp::Modulo;
                    break;
                case Tok::And:
                    op = BinaryOp::And;
                    break;
                case Tok::Shl:
                    op = BinaryOp::Shl;
                    break;
                case Tok::Shr:
                    op = BinaryOp::Shr;
                    break;
                default:
                    return MakeChain(std::move(first), std::move(links));
            }
            Advance();
            links.push_back(Link{op, false, ParseFactor(), PosOf(at)});
        }
    }

    // Prefixes bind tighter than any operator between operands: `not a = b` is `(not a) = b`. An
    // index binds tighter still, so `-a[1]` negates the element. A unary plus is skipped and
    // leaves no trace in the node.
    ExprPtr ParseFactor() {
        std::vector<Prefix> prefixes;
        for (;;) {
            if (tok_.kind == Tok::Not || tok_.kind == Tok::Minus) {
                prefixes.push_back(Prefix{tok_.kind == Tok::Not, PosOf(tok_)});
            } else if (tok_.kind != Tok::Plus) {
                break;
            }
            Advance();
        }
        ExprPtr primary;
        // Only the prefix nearest to the number may be folded into it, and only a minus. For `not
        // -5` the list is `not`, `-`; the minus is taken off and `not` is applied to the literal
        // -5.
        if (!prefixes.empty() && !prefixes.back().is_not && tok_.kind == Tok::Integer) {
            // A negative literal keeps the narrowest type: -2147483648 is an Integer.
            primary = MakeLiteral(IntegerLiteral(-tok_.int_value));
            prefixes.pop_back();
            Advance();
        } else {
            primary = ParsePrimary();
        }
        std::vector<Index> indexes;
        while (tok_.kind == Tok::LBracket) {
            const Token at = tok_;
            Advance();
            ExprPtr index = ParseExpression();
            Expect(Tok::RBracket);
            indexes.push_back(Index{std::move(index), PosOf(at)});
        }
        return MakePrefixed(std::move(prefixes),
                            MakeIndexed(std::move(primary), std::move(indexes)));
    }

    ExprPtr ParsePrimary() {
        const Token at = tok_;
        switch (at.kind) {
            case Tok::Integer:
                Advance();
                return MakeLiteral(IntegerLiteral(at.int_value));
            case Tok::Float:
                Advance();
                return MakeLiteral(Variant(at.float_value));
            case Tok::String:
                Advance();
                return MakeLiteral(Variant(at.text));
            case Tok::LParen: {
                Advance();
                // The inner node is returned as it is, with nothing to mark the parentheses. They
                // have done their work by shaping the tree, and cost one nesting level.
                ExprPtr inner = ParseExpression();
                Expect(Tok::RParen);
                return inner;
            }
            case Tok::Ident:
                Advance();
                return ParseName(at);
            default:
                FailExpected(QStringLiteral("expression"));
        }
    }

    // The arguments of a call, if `(` follows; their first tokens go to `at`.
    std::vector<ExprPtr> ParseArguments(std::vector<Token>& at) {
        std::vector<ExprPtr> args;
        if (tok_.kind != Tok::LParen)
            return args;
        Advance();
        if (tok_.kind != Tok::RParen) {
            for (;;) {
                at.push_back(tok_);
                args.push_back(ParseExpression());
                if (tok_.kind != Tok::Comma)
                    break;
                Advance();
            }
        }
        Expect(Tok::RParen);
        return args;
    }

    // A name whose token `at` has been read: an exception member, a
    // variable, a language word, a routine of the script, an intrinsic, a
    // registered function or a name for the host. `store_back` is set for a
    // statement: a function that shares its name with a procedure changing
    // an argument then gives where its result is to go.
    ExprPtr ParseName(const Token& at, std::optional<Place>* store_back = nullptr) {
        const QString& name = at.text;
        if (const int depth = FindExceptionVar(name); depth >= 0) {
            // The handled exception has no value of its own; it can be used through its two
            // members or in `raise`. They are read from the handler at the depth stored with the
            // variable.
            if (tok_.kind != Tok::Dot) {
                FailAt(at, QString::fromLatin1(msg::kExceptionAsValue).arg(name));
            }
            Advance();
            const Token member = tok_;
            ExpectIdent();
            const bool is_class = Is(member.text, "CLASSNAME");
            if (!is_class && !Is(member.text, "MESSAGE")) {
                FailAt(member, QString::fromLatin1(msg::kUnknownMember).arg(member.text));
            }
            return MakeExceptionMember(depth, is_class);
        }
        if (const std::optional<Named> variable = FindVariable(name)) {
            return MakeVariable(variable->place);
        }
        if (Is(name, "TRUE"))
            return MakeLiteral(Variant(true));
        if (Is(name, "FALSE"))
            return MakeLiteral(Variant(false));
        if (Is(name, "NULL"))
            return MakeLiteral(Variant::Null());

        const ScriptRoutine* routine = FindRoutine(name);
        const bool high = Is(name, "HIGH");
        // Has to be decided before the arguments are read, because a type name such as Byte is
        // allowed here and ParseArguments would take it for an ordinary name. Without a
        // parenthesis High and Low get no special treatment.
        if (!routine && (high || Is(name, "LOW")) && tok_.kind == Tok::LParen) {
            return ParseBound(at, high);
        }

        std::vector<Token> arg_tokens;
        std::vector<ExprPtr> args = ParseArguments(arg_tokens);
        const int count = static_cast<int>(args.size());
        const Pos pos = PosOf(at);

        if (routine) {
            if (count != static_cast<int>(routine->params.size())) {
                return MakeWrongCount(count > static_cast<int>(routine->params.size()), pos);
            }
            // One entry per argument, so that index i means the same in both lists. Entries of
            // parameters passed by value keep their default.
            std::vector<RefTarget> refs(args.size());
            for (int i = 0; i < count; ++i) {
                const ScriptRoutine::Param& param = routine->params[static_cast<std::size_t>(i)];
                if (!param.by_ref)
                    continue;
                const Token& arg_at = arg_tokens[static_cast<std::size_t>(i)];
                const Place place = ReferenceArgument(args[static_cast<std::size_t>(i)], arg_at);
                // The types must compare equal; being convertible is not enough, since the routine
                // reads and writes the caller's variable under the parameter's own type.
                if (!(place.type == param.type))
                    FailAt(arg_at, QString::fromLatin1(msg::kVarParameterTypes));
                refs[static_cast<std::size_t>(i)] = place;
            }
            return MakeRoutineCall(*routine, std::move(args), std::move(refs), pos);
        }

        const bool decrement = Is(name, "DEC");
        // A routine of the script with this name has been handled above and wins, but a registered
        // function does not. The first argument must be a variable because it is changed in place;
        // the second, the step, may be left out.
        if (decrement || Is(name, "INC")) {
            if (count < 1 || count > 2)
                return MakeWrongCount(count > 2, pos);
            const Place place = ReferenceArgument(args[0], arg_tokens[0]);
            return MakeIncrement(place, count == 2 ? std::move(args[1]) : nullptr, decrement, pos);
        }

        const Function* function = adapter_.Find(name);
        if (!function) {
            // Both the pointer and the binder it points to may be empty. The host is asked once,
            // while parsing, and gets the argument values only if ConstantArgs yields them;
            // otherwise the span is empty and count alone tells how many there are.
            if (bind_ && *bind_) {
                const std::optional<std::vector<Variant>> constants = ConstantArgs(args);
                if (Binding bound = (*bind_)(name, count,
                                             constants ? std::span<const Variant>(*constants)
                                                       : std::span<const Variant>())) {
                    return MakeBoundCall(std::move(bound), std::move(args), pos);
                }
            }
            // Nobody knows the name yet, which is not an error here: it becomes a callback node
            // carrying the name and its arguments.
            return MakeCallback(name, std::move(args), pos);
        }
        if (store_back && function->procedure_form) {
            const Function& procedure = *function->procedure_form;
            // When both forms take the same number of arguments, the function form is used. Only a
            // count that fits the procedure alone switches to it.
            if (count == function->arg_count) {
                // The function's result goes where the procedure would have
                // changed its argument.
                const int changed = std::countr_zero(procedure.by_ref);
                if (changed < count) {
                    *store_back = ReferenceArgument(args[static_cast<std::size_t>(changed)],
                                                    arg_tokens[static_cast<std::size_t>(changed)]);
                }
            } else if (count == procedure.arg_count) {
                function = &procedure;
            }
        }
        if (count != function->arg_count) {
            return MakeWrongCount(count > function->arg_count, pos);
        }
        std::vector<RefTarget> refs;
        // Bit i of the mask stands for argument i. If no bit is set the list stays empty, unlike
        // the list of a script routine, which has an entry for every argument.
        if (function->by_ref != 0) {
            refs.resize(args.size());
            for (int i = 0; i < count; ++i) {
                if (!(function->by_ref & (1u << i)))
                    continue;
                refs[static_cast<std::size_t>(i)] = ReferenceArgument(
                    args[static_cast<std::size_t>(i)], arg_tokens[static_cast<std::size_t>(i)]);
            }
        }
        return MakeCall(*function, std::move(args), std::move(refs), pos);
    }

    // High(x) and Low(x), `(` next: of a type name, of a variable whose
    // declared type fixes them, or of a value at run time.
    ExprPtr ParseBound(const Token& at, bool high) {
        Advance();
        // A variable that has the name of a type hides it here as well, in keeping with how names
        // are looked up elsewhere.
        if (tok_.kind == Tok::Ident && !FindVariable(tok_.text)) {
            if (const DeclType* type = TypeByName(tok_.text)) {
                const Token type_at = tok_;
                Advance();
                Expect(Tok::RParen);
                // Answered while parsing: High(Byte) becomes the literal 255. A type without fixed
                // bounds, such as String, is an error when named directly, though a variable of
                // that type is accepted below.
                std::optional<Variant> bound = TypeBound(*type, high);
                if (!bound)
                    FailAt(type_at, QString::fromLatin1(msg::kOrdinalTypeRequired));
                return MakeLiteral(std::move(*bound));
            }
        }
        ExprPtr value = ParseExpression();
        if (tok_.kind == Tok::Comma) {
            return MakeWrongCount(true, PosOf(at));
        }
        Expect(Tok::RParen);
        // For a variable the declared type is enough and its value is not needed, so with `b:
        // Byte` High(b) is 255 whatever b holds. Texts, floating-point variables and those without
        // a declared type are left to the node that works on the value.
        if (const Place* place = value->Variable()) {
            if (std::optional<Variant> bound = TypeBound(place->type, high))
                return MakeLiteral(std::move(*bound));
        }
        return MakeBound(std::move(value), high, PosOf(at));
    }

    Lexer lexer_;
    // Held by reference, so it must outlive the parser; Parse ensures this by using the parser
    // within a single expression.
    const Adapter& adapter_;
    const BindValue* bind_;
    // The lookahead token. Advance replaces it, so anything needed from it later has to be copied
    // first.
    Token tok_;
    // Set by ParseSource before any parsing method runs; the unit itself is owned by the shared
    // pointer there.
    Unit* unit_ = nullptr;
    QHash<QString, int> globals_;                          // upper-cased name -> program slot
    QHash<QString, ScriptRoutine*> routines_;              // upper-cased name -> routine
    ScriptRoutine* routine_ = nullptr;                     // the routine being parsed
    QHash<QString, int> locals_;                           // upper-cased name -> its frame slot
    // A stack: ParseTry pushes a name before its handler and pops it afterwards, so the last entry
    // belongs to the innermost handler that has a variable.
    std::vector<std::pair<QString, int>> exception_vars_;  // name -> handler depth
    int loop_depth_ = 0;
    // The number of `except` parts being read around the current token. It also counts those
    // without an exception variable, so it can be larger than the list above.
    int handler_depth_ = 0;
    int nesting_ = 0;
};

}  // namespace

// Does not let a syntax error out: the caller gets a unit in either case and finds the failure in
// its error member. What was parsed before the error is dropped with the first unit, and the one
// returned carries only the error. Exceptions of other types pass through.
std::shared_ptr<const Unit> Parse(const QString& source, const Adapter& adapter,
                                  const BindValue* bind) {
    try {
        return Parser(source, adapter, bind).ParseSource();
    } catch (const SyntaxError& e) {
        auto unit = std::make_shared<Unit>();
        unit->error = e;
        return unit;
    }
}

}  // namespace kestrava::script::internal
