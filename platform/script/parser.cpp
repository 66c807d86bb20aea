// Recursive-descent parser from tokens to the node tree of nodes.h.
//
// Grammar (keywords ignore case):
//   source     = program | expression [';']
//   program    = { var-section | const-section } 'begin' statements 'end' ['.' | ';']
//   statement  = [ assignment | call | compound | if | for | while | repeat | case
//                | try | raise | Exit ['(' expr ')'] | Break | Continue | Abort ]
//   expression = simple { relop simple }      relop: = <> < <= > >=
//   simple     = term { (+ - or xor) term }
//   term       = factor { (* / div mod and shl shr) factor }
//   factor     = (not | - | +) factor | literal | '(' expression ')' | name [args]
#include <QHash>
#include <utility>

#include "platform/script/lexer.h"
#include "platform/script/messages.h"
#include "platform/script/nodes.h"

namespace kestrava::script::internal {

namespace {

struct TypeName {
    const char* name;
    std::optional<VarType> type;
};

const TypeName kTypes[] = {
    {"INTEGER", VarType::Integer},    {"LONGINT", VarType::Integer},
    {"SMALLINT", VarType::Integer},   {"SHORTINT", VarType::Integer},
    {"BYTE", VarType::Integer},       {"WORD", VarType::Integer},
    {"CARDINAL", VarType::Int64},     {"LONGWORD", VarType::Int64},
    {"INT64", VarType::Int64},        {"DOUBLE", VarType::Double},
    {"REAL", VarType::Double},        {"EXTENDED", VarType::Double},
    {"SINGLE", VarType::Double},      {"CURRENCY", VarType::Double},
    {"STRING", VarType::String},      {"ANSISTRING", VarType::String},
    {"WIDESTRING", VarType::String},  {"UNICODESTRING", VarType::String},
    {"SHORTSTRING", VarType::String}, {"CHAR", VarType::String},
    {"WIDECHAR", VarType::String},    {"ANSICHAR", VarType::String},
    {"BOOLEAN", VarType::Boolean},    {"TDATETIME", VarType::Date},
    {"TDATE", VarType::Date},         {"TTIME", VarType::Date},
    {"VARIANT", std::nullopt},        {"OLEVARIANT", std::nullopt},
};

Variant InitialValue(const std::optional<VarType>& type) {
    if (!type)
        return Variant();
    switch (*type) {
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
            return Variant(QString());
        default:
            return Variant();
    }
}

Variant IntegerLiteral(long long value) {
    if (value >= INT32_MIN && value <= INT32_MAX)
        return Variant(static_cast<int>(value));
    return Variant(value);
}

class Parser {
  public:
    Parser(const QString& source, const Adapter& adapter, const BindValue* bind)
        : lexer_(source), adapter_(adapter), bind_(bind) {
        Advance();
    }

    std::shared_ptr<Unit> ParseSource() {
        auto unit = std::make_shared<Unit>();
        unit_ = unit.get();
        if (tok_.kind == Tok::Var || tok_.kind == Tok::Const || tok_.kind == Tok::Begin) {
            ParseProgram();
        } else if (tok_.kind == Tok::End) {
            unit->expression = MakeLiteral(Variant());
        } else {
            unit->expression = ParseExpression();
            if (tok_.kind == Tok::Semicolon)
                Advance();
            if (tok_.kind != Tok::End) {
                FailExpected(Lexer::Describe(Tok::End));
            }
        }
        return unit;
    }

  private:
    // --- tokens ---

    void Advance() { tok_ = lexer_.Next(); }

    [[noreturn]] void Fail(const QString& text) const {
        throw SyntaxError(text, tok_.line, tok_.column);
    }
    [[noreturn]] void FailExpected(const QString& what) const {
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
        FailExpected(StartsStatement() ? Lexer::Describe(Tok::Semicolon) : Lexer::Describe(kind));
    }
    QString ExpectIdent() {
        if (tok_.kind != Tok::Ident)
            FailExpected(Lexer::Describe(Tok::Ident));
        QString name = tok_.text;
        Advance();
        return name;
    }
    bool IsWord(const char* upper) const {
        return tok_.kind == Tok::Ident &&
               tok_.text.compare(QLatin1StringView(upper), Qt::CaseInsensitive) == 0;
    }

    // --- declarations ---

    void ParseProgram() {
        Declare(QStringLiteral("Result"), std::nullopt, false, nullptr, Variant::Null());
        for (;;) {
            if (tok_.kind == Tok::Var) {
                Advance();
                do
                    ParseVariables();
                while (tok_.kind == Tok::Ident);
            } else if (tok_.kind == Tok::Const) {
                Advance();
                do
                    ParseConstant();
                while (tok_.kind == Tok::Ident);
            } else {
                break;
            }
        }
        Expect(Tok::Begin);
        unit_->body = ParseStatements();
        ExpectCloser(Tok::EndKw);
        if (tok_.kind == Tok::Dot)
            return;  // text after "end." is not read
        if (tok_.kind == Tok::Semicolon)
            Advance();
        if (tok_.kind != Tok::End)
            FailExpected(Lexer::Describe(Tok::End));
    }

    void ParseVariables() {
        std::vector<std::pair<QString, Token>> names;
        for (;;) {
            names.emplace_back(tok_.text, tok_);
            ExpectIdent();
            if (tok_.kind != Tok::Comma)
                break;
            Advance();
        }
        Expect(Tok::Colon);
        const std::optional<VarType> type = ParseType();
        ExprPtr init;
        if (tok_.kind == Tok::Eq && names.size() == 1) {
            Advance();
            init = ParseExpression();
        }
        Expect(Tok::Semicolon);
        for (auto& [name, at] : names) {
            DeclareAt(at, name, type, false, std::move(init), InitialValue(type));
        }
    }

    void ParseConstant() {
        const Token at = tok_;
        const QString name = ExpectIdent();
        std::optional<VarType> type;
        if (tok_.kind == Tok::Colon) {
            Advance();
            type = ParseType();
        }
        Expect(Tok::Eq);
        ExprPtr value = ParseExpression();
        Expect(Tok::Semicolon);
        DeclareAt(at, name, type, true, std::move(value), Variant());
    }

    std::optional<VarType> ParseType() {
        if (tok_.kind == Tok::Ident) {
            for (const TypeName& t : kTypes) {
                if (IsWord(t.name)) {
                    Advance();
                    return t.type;
                }
            }
            Fail(QString::fromLatin1(msg::kUnknownType).arg(tok_.text));
        }
        FailExpected(QStringLiteral("type"));
    }

    void DeclareAt(const Token& at, const QString& name, std::optional<VarType> type, bool constant,
                   ExprPtr init, Variant initial) {
        if (vars_.contains(name.toUpper())) {
            throw SyntaxError(QString::fromLatin1(msg::kRedeclared).arg(name), at.line, at.column);
        }
        Declare(name, type, constant, std::move(init), std::move(initial));
    }

    void Declare(const QString& name, std::optional<VarType> type, bool constant, ExprPtr init,
                 Variant initial) {
        vars_.insert(name.toUpper(), static_cast<int>(unit_->vars.size()));
        unit_->vars.push_back(Slot{name, type, constant, std::move(init), std::move(initial)});
    }

    int FindSlot(const QString& name) const { return vars_.value(name.toUpper(), -1); }

    // The handler depth of the exception variable `name`, or -1.
    int FindExceptionVar(const QString& name) const {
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
                ExprPtr condition = ParseExpression();
                Expect(Tok::Do);
                StmtPtr body = ParseLoopBody();
                return MakeWhile(std::move(condition), std::move(body));
            }
            case Tok::Repeat: {
                Advance();
                ++loop_depth_;
                StmtPtr body = ParseStatements();
                --loop_depth_;
                ExpectCloser(Tok::Until);
                return MakeRepeat(std::move(body), ParseExpression());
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

    StmtPtr Nonempty(StmtPtr s) { return s ? std::move(s) : MakeBlock({}); }

    StmtPtr ParseLoopBody() {
        ++loop_depth_;
        StmtPtr body = Nonempty(ParseStatement());
        --loop_depth_;
        return body;
    }

    StmtPtr ParseIf() {
        Advance();
        ExprPtr condition = ParseExpression();
        Expect(Tok::Then);
        StmtPtr then_part = Nonempty(ParseStatement());
        StmtPtr else_part;
        if (tok_.kind == Tok::Else) {
            Advance();
            else_part = ParseStatement();
        }
        return MakeIf(std::move(condition), std::move(then_part), std::move(else_part));
    }

    StmtPtr ParseFor() {
        Advance();
        const Token at = tok_;
        const int slot = AssignableSlot(ExpectIdent(), at);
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
        return MakeFor(slot, unit_->vars[slot].type, std::move(from), std::move(to), down,
                       std::move(body));
    }

    StmtPtr ParseCase() {
        Advance();
        ExprPtr selector = ParseExpression();
        Expect(Tok::Of);
        std::vector<CaseBranch> branches;
        StmtPtr else_part;
        while (tok_.kind != Tok::Else && tok_.kind != Tok::EndKw) {
            CaseBranch branch;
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
        return MakeCase(std::move(selector), std::move(branches), std::move(else_part));
    }

    StmtPtr ParseTry() {
        Advance();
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
        const int depth = handler_depth_;
        ++handler_depth_;
        if (IsWord("ON")) {
            while (IsWord("ON")) {
                Advance();
                QString var;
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
                    throw SyntaxError(
                        QString::fromLatin1(msg::kUnknownExceptionClass).arg(class_name),
                        class_at.line, class_at.column);
                }
                Expect(Tok::Do);
                if (!var.isEmpty())
                    exception_vars_.emplace_back(var, depth);
                StmtPtr handler = Nonempty(ParseStatement());
                if (!var.isEmpty())
                    exception_vars_.pop_back();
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
        Advance();
        if (tok_.kind != Tok::Ident) {
            if (handler_depth_ == 0)
                Fail(QString::fromLatin1(msg::kReraiseOutsideHandler));
            return MakeReraise(-1);
        }
        const Token at = tok_;
        const QString name = ExpectIdent();
        if (const int depth = FindExceptionVar(name); depth >= 0) {
            return MakeReraise(depth);
        }
        if (!IsKnownExceptionClass(name)) {
            throw SyntaxError(QString::fromLatin1(msg::kUnknownExceptionClass).arg(name), at.line,
                              at.column);
        }
        Expect(Tok::Dot);
        if (!IsWord("CREATE"))
            FailExpected(QStringLiteral("'Create'"));
        Advance();
        Expect(Tok::LParen);
        ExprPtr message = ParseExpression();
        Expect(Tok::RParen);
        return MakeRaise(CanonicalExceptionClass(name), std::move(message));
    }

    // Assignment, call, or one of the words Exit, Break, Continue, Abort.
    StmtPtr ParseSimpleStatement() {
        const Token at = tok_;
        if (FindSlot(at.text) < 0) {
            if (IsWord("EXIT")) {
                Advance();
                ExprPtr result;
                if (tok_.kind == Tok::LParen) {
                    Advance();
                    result = ParseExpression();
                    Expect(Tok::RParen);
                }
                return MakeExit(std::move(result));
            }
            if (IsWord("BREAK") || IsWord("CONTINUE")) {
                if (loop_depth_ == 0)
                    Fail(QString::fromLatin1(msg::kOutsideLoop).arg(at.text));
                Advance();
                return MakeFlow(at.text.compare(u"BREAK", Qt::CaseInsensitive) == 0
                                    ? Flow::Break
                                    : Flow::Continue);
            }
            if (IsWord("ABORT")) {
                Advance();
                return MakeAbort();
            }
        }
        Advance();
        if (tok_.kind == Tok::Assign) {
            const int slot = AssignableSlot(at.text, at);
            Advance();
            return MakeAssign(slot, unit_->vars[slot].type, ParseExpression());
        }
        return MakeEval(ParseName(at));
    }

    int AssignableSlot(const QString& name, const Token& at) {
        const int slot = FindSlot(name);
        if (slot < 0) {
            throw SyntaxError(QString::fromLatin1(msg::kUndeclaredVariable).arg(name), at.line,
                              at.column);
        }
        if (unit_->vars[slot].constant) {
            throw SyntaxError(QString::fromLatin1(msg::kCannotAssign), at.line, at.column);
        }
        return slot;
    }

    // --- expressions ---

    ExprPtr ParseExpression() {
        ExprPtr left = ParseSimple();
        for (;;) {
            BinaryOp op;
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
                default:
                    return left;
            }
            Advance();
            left = MakeBinary(op, std::move(left), ParseSimple());
        }
    }

    ExprPtr ParseSimple() {
        ExprPtr left = ParseTerm();
        for (;;) {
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
                    return left;
            }
            Advance();
            left = MakeBinary(op, std::move(left), ParseTerm());
        }
    }

    ExprPtr ParseTerm() {
        ExprPtr left = ParseFactor();
        for (;;) {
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
                    return left;
            }
            Advance();
            left = MakeBinary(op, std::move(left), ParseFactor());
        }
    }

    ExprPtr ParseFactor() {
        const Token at = tok_;
        switch (at.kind) {
            case Tok::Not:
                Advance();
                return MakeNot(ParseFactor());
            case Tok::Plus:
                Advance();
                return ParseFactor();
            case Tok::Minus: {
                Advance();
                // A negative literal keeps the narrowest type: -2147483648 is an Integer.
                if (tok_.kind == Tok::Integer) {
                    const long long value = tok_.int_value;
                    Advance();
                    return MakeLiteral(IntegerLiteral(-value));
                }
                return MakeNegate(ParseFactor());
            }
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

    // A name whose token `at` has been read: a language word, a variable, an
    // exception member, a registered function or a name for the callback.
    ExprPtr ParseName(const Token& at) {
        const QString& name = at.text;
        if (const int depth = FindExceptionVar(name); depth >= 0) {
            if (tok_.kind != Tok::Dot) {
                throw SyntaxError(QString::fromLatin1(msg::kExceptionAsValue).arg(name), at.line,
                                  at.column);
            }
            Advance();
            const Token member = tok_;
            ExpectIdent();
            const bool is_class = member.text.compare(u"CLASSNAME", Qt::CaseInsensitive) == 0;
            if (!is_class && member.text.compare(u"MESSAGE", Qt::CaseInsensitive) != 0) {
                throw SyntaxError(QString::fromLatin1(msg::kUnknownMember).arg(member.text),
                                  member.line, member.column);
            }
            return MakeExceptionMember(depth, is_class);
        }
        if (const int slot = FindSlot(name); slot >= 0) {
            return MakeSlot(slot);
        }
        if (name.compare(u"TRUE", Qt::CaseInsensitive) == 0)
            return MakeLiteral(Variant(true));
        if (name.compare(u"FALSE", Qt::CaseInsensitive) == 0)
            return MakeLiteral(Variant(false));
        if (name.compare(u"NULL", Qt::CaseInsensitive) == 0)
            return MakeLiteral(Variant::Null());

        std::vector<ExprPtr> args;
        std::vector<Token> arg_tokens;
        if (tok_.kind == Tok::LParen) {
            Advance();
            if (tok_.kind != Tok::RParen) {
                for (;;) {
                    arg_tokens.push_back(tok_);
                    args.push_back(ParseExpression());
                    if (tok_.kind != Tok::Comma)
                        break;
                    Advance();
                }
            }
            Expect(Tok::RParen);
        }
        const Function* function = adapter_.Find(name);
        if (!function) {
            if (bind_ && *bind_) {
                if (Routine routine = (*bind_)(name, static_cast<int>(args.size()))) {
                    return MakeBoundCall(std::move(routine), std::move(args));
                }
            }
            return MakeCallback(name, std::move(args));
        }
        const int count = static_cast<int>(args.size());
        if (count != function->arg_count) {
            return MakeWrongCount(count > function->arg_count);
        }
        std::vector<RefTarget> refs;
        if (function->by_ref != 0) {
            refs.resize(args.size());
            for (int i = 0; i < count; ++i) {
                if (!(function->by_ref & (1u << i)))
                    continue;
                const int slot = args[i]->VariableSlot();
                if (slot < 0 || unit_->vars[slot].constant) {
                    throw SyntaxError(QString::fromLatin1(msg::kVariableRequired),
                                      arg_tokens[i].line, arg_tokens[i].column);
                }
                refs[i] = RefTarget{slot, unit_->vars[slot].type};
            }
        }
        return MakeCall(*function, std::move(args), std::move(refs));
    }

    Lexer lexer_;
    const Adapter& adapter_;
    const BindValue* bind_;
    Token tok_;
    Unit* unit_ = nullptr;
    QHash<QString, int> vars_;                             // upper-cased name -> slot
    std::vector<std::pair<QString, int>> exception_vars_;  // name -> handler depth
    int loop_depth_ = 0;
    int handler_depth_ = 0;
};

}  // namespace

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
