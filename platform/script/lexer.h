// Lexer: turns a script source into tokens. Keywords and identifiers ignore
// letter case; comments are `// ...`, `{ ... }` and `(* ... *)`; strings are
// single-quoted with '' for a quote, and may join `#nn` / `#$hh` character
// codes, as in 'a'#13#10'b'.
//
// Not thread-safe; one lexer reads one source.
#pragma once

#include <QString>
#include <QStringView>

namespace kestrava::script::internal {

enum class Tok {
    End,
    Ident,
    Integer,  // value in int_value
    Float,    // value in float_value
    String,   // value in text
    // keywords
    And,
    Begin,
    Case,
    Const,
    Div,
    Do,
    Downto,
    Else,
    EndKw,
    Except,
    Finally,
    For,
    Function,
    If,
    In,
    Mod,
    Not,
    Of,
    Or,
    Procedure,
    Raise,
    Repeat,
    Shl,
    Shr,
    Then,
    To,
    Try,
    Until,
    Var,
    While,
    Xor,
    Unsupported,  // a reserved word the language does not offer (uses, ...)
    // symbols
    Assign,     // :=
    Colon,      // :
    Semicolon,  // ;
    Comma,      // ,
    Dot,        // .
    DotDot,     // ..
    LParen,
    RParen,
    LBracket,
    RBracket,
    Plus,
    Minus,
    Star,
    Slash,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
};

struct Token {
    Tok kind = Tok::End;
    int line = 1;
    int column = 1;
    QString text;  // identifier as written, string value, or the word
    long long int_value = 0;
    double float_value = 0;
};

class Lexer {
  public:
    explicit Lexer(QStringView source) : src_(source) {}

    // The next token; Tok::End at the end, repeatedly. Throws SyntaxError.
    Token Next();

    // How a token is named in "X expected but Y found".
    static QString Describe(const Token& token);
    static QString Describe(Tok kind);

  private:
    QChar Peek(int ahead = 0) const {
        return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : QChar();
    }
    void Advance();
    void SkipBlanksAndComments();
    Token Number(Token token);
    Token StringLiteral(Token token);
    [[noreturn]] void Fail(const QString& text, int line, int column) const;

    QStringView src_;
    qsizetype pos_ = 0;
    int line_ = 1;
    int column_ = 1;
};

}  // namespace kestrava::script::internal
