/*
 * Cuts the source into tokens, one for each call of Next. Next skips blanks and comments, records
 * the place, and chooses by the first character between a word, a number, a string and a symbol.
 * Characters are consumed through Advance, which moves the position, line and column together, so
 * nothing else here should change pos_. Errors leave through Fail as a SyntaxError. The word
 * tables decide which names are reserved, for the lexer itself as well as for IsReservedWord.
 */
#include "platform/script/lexer.h"

#include <array>
#include <limits>
#include <utility>

#include "platform/script/error.h"
#include "platform/script/messages.h"

namespace kestrava::script::internal {

namespace {

// `text` must be in upper case, because KeywordKind upper-cases the word before comparing.
// Describe lower-cases it again for messages.
struct Word {
    const char* text;
    Tok kind;
};

constexpr std::array<Word, 33> kWords{{
    {"AND", Tok::And},
    {"BEGIN", Tok::Begin},
    {"CASE", Tok::Case},
    {"CONST", Tok::Const},
    {"DIV", Tok::Div},
    {"DO", Tok::Do},
    {"DOWNTO", Tok::Downto},
    {"ELSE", Tok::Else},
    {"END", Tok::EndKw},
    {"EXCEPT", Tok::Except},
    {"FINALLY", Tok::Finally},
    {"FOR", Tok::For},
    {"FUNCTION", Tok::Function},
    {"IF", Tok::If},
    {"IN", Tok::In},
    {"MOD", Tok::Mod},
    {"NOT", Tok::Not},
    {"OF", Tok::Of},
    {"OR", Tok::Or},
    {"PROCEDURE", Tok::Procedure},
    {"RAISE", Tok::Raise},
    {"REPEAT", Tok::Repeat},
    {"SHL", Tok::Shl},
    {"SHR", Tok::Shr},
    {"THEN", Tok::Then},
    {"TO", Tok::To},
    {"TRY", Tok::Try},
    {"UNTIL", Tok::Until},
    {"VAR", Tok::Var},
    {"WHILE", Tok::While},
    {"XOR", Tok::Xor},
    // Words that would load units or reach native code.
    {"USES", Tok::Unsupported},
    {"EXTERNAL", Tok::Unsupported},
}};

// Further reserved words of the language family that this interpreter does
// not offer; they must not silently become identifiers.
constexpr std::array<const char*, 19> kUnsupportedWords{
    "ARRAY",     "AS",   "ASM",   "CLASS",  "GOTO",   "IMPLEMENTATION", "INHERITED",
    "INTERFACE", "IS",   "LABEL", "OBJECT", "PACKED", "PROGRAM",        "RECORD",
    "SET",       "TYPE", "UNIT",  "WITH",   "FILE"};

// "begin" and "Begin" give the same kind. A word in neither table is an identifier, so a reserved
// word left out of both would become usable as a name.
Tok KeywordKind(const QString& word) {
    const QString upper = word.toUpper();
    for (const Word& w : kWords) {
        if (upper == QLatin1StringView(w.text)) {
            return w.kind;
        }
    }
    for (const char* w : kUnsupportedWords) {
        if (upper == QLatin1StringView(w)) {
            return Tok::Unsupported;
        }
    }
    return Tok::Ident;
}

bool IsIdentStart(QChar c) {
    return c.isLetter() || c == u'_';
}
bool IsIdentPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// The -1 doubles as the test for "no hexadecimal digit" in the loops that read digits.
int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    return -1;
}

}  // namespace

// Needs a character left to read. When c is tested, pos_ is already past it, so Peek() sees the
// next one. For "\r\n" the "\r" only moves the column and the "\n" starts the line, which counts
// the pair as one break; a lone "\r" starts a line itself.
void Lexer::Advance() {
    const QChar c = src_[pos_++];
    if (c == u'\n' || (c == u'\r' && Peek() != u'\n')) {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
}

// Does not return. Callers rely on this: Next ends with a call to it and has no return value after
// it.
void Lexer::Fail(const QString& text, int line, int column) const {
    throw SyntaxError(text, line, column);
}

void Lexer::SkipBlanksAndComments() {
    while (pos_ < src_.size()) {
        const QChar c = Peek();
        if (c.isSpace()) {
            Advance();
        } else if (c == u'/' && Peek(1) == u'/') {
            // Stops before the line break, which the next round skips as a blank.
            while (pos_ < src_.size() && Peek() != u'\n' && Peek() != u'\r')
                Advance();
        } else if (c == u'{' || (c == u'(' && Peek(1) == u'*')) {
            // Kept so that an unterminated comment is reported where it opens, not at the end of
            // the source.
            const int line = line_, column = column_;
            const bool brace = c == u'{';
            // Both characters of "(*" are consumed before the search for the end; otherwise "(*)"
            // would close itself with its own star.
            Advance();
            if (!brace)
                Advance();
            for (;;) {
                if (pos_ >= src_.size()) {
                    Fail(QString::fromLatin1(msg::kUnterminatedComment), line, column);
                }
                // Each form is closed only by its own mark, so "{ *) }" is one comment. Comments
                // do not nest: the first matching mark ends them.
                if (brace && Peek() == u'}') {
                    Advance();
                    break;
                }
                if (!brace && Peek() == u'*' && Peek(1) == u')') {
                    Advance();
                    Advance();
                    break;
                }
                Advance();
            }
        } else {
            return;
        }
    }
}

Token Lexer::Next() {
    SkipBlanksAndComments();
    Token token;
    // Taken after the blanks and before anything is consumed, so it is the place of the token's
    // first character. Number and StringLiteral receive the token with it already set.
    token.line = line_;
    token.column = column_;
    // Nothing is consumed here, so further calls keep returning End.
    if (pos_ >= src_.size()) {
        token.kind = Tok::End;
        return token;
    }
    const QChar c = Peek();
    if (IsIdentStart(c)) {
        const qsizetype start = pos_;
        while (pos_ < src_.size() && IsIdentPart(Peek()))
            Advance();
        // Keeps the spelling of the source, for keywords too, as a copy that does not depend on
        // the source buffer.
        token.text = src_.mid(start, pos_ - start).toString();
        token.kind = KeywordKind(token.text);
        return token;
    }
    if (c.isDigit() || c == u'$') {
        return Number(std::move(token));
    }
    if (c == u'\'' || c == u'#') {
        return StringLiteral(std::move(token));
    }
    auto symbol = [&](Tok kind, int length) {
        for (int i = 0; i < length; ++i)
            Advance();
        token.kind = kind;
        return token;
    };
    // The second character decides between one-character and two-character symbols. ":=" gives
    // Assign, while ": =" gives Colon and then Eq.
    const QChar n = Peek(1);
    switch (c.unicode()) {
        case u':':
            return n == u'=' ? symbol(Tok::Assign, 2) : symbol(Tok::Colon, 1);
        case u';':
            return symbol(Tok::Semicolon, 1);
        case u',':
            return symbol(Tok::Comma, 1);
        case u'.':
            return n == u'.' ? symbol(Tok::DotDot, 2) : symbol(Tok::Dot, 1);
        // "(*" does not arrive here, as it was skipped as a comment; the same holds for "//" and
        // Slash.
        case u'(':
            return symbol(Tok::LParen, 1);
        case u')':
            return symbol(Tok::RParen, 1);
        case u'[':
            return symbol(Tok::LBracket, 1);
        case u']':
            return symbol(Tok::RBracket, 1);
        case u'+':
            return symbol(Tok::Plus, 1);
        case u'-':
            return symbol(Tok::Minus, 1);
        case u'*':
            return symbol(Tok::Star, 1);
        case u'/':
            return symbol(Tok::Slash, 1);
        case u'=':
            return symbol(Tok::Eq, 1);
        case u'<':
            if (n == u'>')
                return symbol(Tok::Ne, 2);
            return n == u'=' ? symbol(Tok::Le, 2) : symbol(Tok::Lt, 1);
        case u'>':
            return n == u'=' ? symbol(Tok::Ge, 2) : symbol(Tok::Gt, 1);
        default:
            break;
    }
    Fail(QString::fromLatin1(msg::kInvalidCharacter).arg(c), token.line, token.column);
}

// A sign is not part of a number: "-5" gives Minus and then Integer 5.
Token Lexer::Number(Token token) {
    const qsizetype start = pos_;
    if (Peek() == u'$') {
        Advance();
        unsigned long long value = 0;
        int digits = 0;
        while (HexDigit(Peek()) >= 0) {
            // Sixteen hexadecimal digits fill 64 bits, so the limit keeps `value` from
            // overflowing. Leading zeros count towards it.
            if (++digits > 16) {
                Fail(QString::fromLatin1(msg::kIntegerTooLarge), token.line, token.column);
            }
            value = value * 16 + static_cast<unsigned>(HexDigit(Peek()));
            Advance();
        }
        // Catches a lone "$" and a number that runs into letters. The rest of the word is consumed
        // first so that the message shows all of "$1G", not just "$1".
        if (digits == 0 || IsIdentPart(Peek())) {
            while (IsIdentPart(Peek()))
                Advance();
            Fail(QString::fromLatin1(msg::kInvalidNumber).arg(src_.mid(start, pos_ - start)),
                 token.line, token.column);
        }
        token.kind = Tok::Integer;
        // The upper half of the range becomes negative: $FFFFFFFFFFFFFFFF is -1.
        token.int_value = static_cast<long long>(value);
        return token;
    }
    while (Peek().isDigit())
        Advance();
    bool is_float = false;
    // The dot belongs to the number only when a digit follows. "1..5" must give Integer 1, DotDot
    // and Integer 5.
    if (Peek() == u'.' && Peek(1).isDigit()) {
        is_float = true;
        Advance();
        while (Peek().isDigit())
            Advance();
    }
    // An exponent needs a digit after the "e" and its optional sign. "2e" therefore is not a
    // float; its "e" is left for the check below, which rejects the whole "2e".
    if ((Peek() == u'e' || Peek() == u'E') &&
        (Peek(1).isDigit() || ((Peek(1) == u'+' || Peek(1) == u'-') && Peek(2).isDigit()))) {
        is_float = true;
        Advance();
        if (Peek() == u'+' || Peek() == u'-')
            Advance();
        while (Peek().isDigit())
            Advance();
    }
    if (IsIdentStart(Peek())) {
        while (IsIdentPart(Peek()))
            Advance();
        Fail(QString::fromLatin1(msg::kInvalidNumber).arg(src_.mid(start, pos_ - start)),
             token.line, token.column);
    }
    const QStringView text = src_.mid(start, pos_ - start);
    if (is_float) {
        token.kind = Tok::Float;
        token.float_value = text.toDouble();  // QStringView::toDouble reads the C format
        return token;
    }
    // Decimal literals above 9223372036854775807 end here, since the conversion reports overflow
    // through `ok`.
    bool ok = false;
    token.int_value = text.toLongLong(&ok);
    if (!ok) {
        Fail(QString::fromLatin1(msg::kIntegerTooLarge), token.line, token.column);
    }
    token.kind = Tok::Integer;
    return token;
}

// Joins quoted parts and character codes that touch each other into one token: 'a'#13'b' is a
// single text of three characters. The first character that opens neither kind of part ends the
// token, so a blank between parts separates them.
Token Lexer::StringLiteral(Token token) {
    token.kind = Tok::String;
    for (;;) {
        if (Peek() == u'\'') {
            // The quote that opens this part, which can lie well after the start of the token.
            const int line = line_, column = column_;
            Advance();
            for (;;) {
                // A quoted part cannot run over a line end; scripts write a break as #13#10
                // between parts.
                if (pos_ >= src_.size() || Peek() == u'\n' || Peek() == u'\r') {
                    Fail(QString::fromLatin1(msg::kUnterminatedString), line, column);
                }
                // A quote right after this one means a doubled quote: the first is dropped and the
                // second falls through to the append, so 'it''s' gives it's. Any other character
                // means the part was closed.
                if (Peek() == u'\'') {
                    Advance();
                    if (Peek() != u'\'')
                        break;
                }
                token.text.append(Peek());
                Advance();
            }
        } else if (Peek() == u'#') {
            const int line = line_, column = column_;
            const qsizetype start = pos_;
            Advance();
            unsigned long code = 0;
            int digits = 0;
            // #65 and #$41 both give "A".
            const bool hex = Peek() == u'$';
            if (hex)
                Advance();
            while (hex ? HexDigit(Peek()) >= 0 : Peek().isDigit()) {
                code = code * (hex ? 16 : 10) + static_cast<unsigned>(HexDigit(Peek()));
                ++digits;
                Advance();
                // 0x10FFFF is the last Unicode code point. Leaving as soon as it is passed keeps
                // `code` from overflowing on a long row of digits; the check below then fails and
                // takes in the remaining digits for the message.
                if (code > 0x10FFFF)
                    break;
            }
            if (digits == 0 || code > 0x10FFFF || IsIdentPart(Peek())) {
                while (IsIdentPart(Peek()))
                    Advance();
                Fail(QString::fromLatin1(msg::kInvalidNumber).arg(src_.mid(start, pos_ - start)),
                     line, column);
            }
            const char32_t ucs4 = static_cast<char32_t>(code);
            // A code above 0xFFFF adds two UTF-16 units, so the text can grow by more than one
            // QChar.
            token.text.append(QString::fromUcs4(&ucs4, 1));
        } else {
            return token;
        }
    }
}

QString Lexer::Describe(Tok kind) {
    switch (kind) {
        case Tok::End:
            return QStringLiteral("end of source");
        case Tok::Ident:
            return QStringLiteral("identifier");
        case Tok::Integer:
        case Tok::Float:
            return QStringLiteral("number");
        case Tok::String:
            return QStringLiteral("string");
        case Tok::Assign:
            return QStringLiteral("':='");
        case Tok::Colon:
            return QStringLiteral("':'");
        case Tok::Semicolon:
            return QStringLiteral("';'");
        case Tok::Comma:
            return QStringLiteral("','");
        case Tok::Dot:
            return QStringLiteral("'.'");
        case Tok::DotDot:
            return QStringLiteral("'..'");
        case Tok::LParen:
            return QStringLiteral("'('");
        case Tok::RParen:
            return QStringLiteral("')'");
        case Tok::LBracket:
            return QStringLiteral("'['");
        case Tok::RBracket:
            return QStringLiteral("']'");
        case Tok::Plus:
            return QStringLiteral("'+'");
        case Tok::Minus:
            return QStringLiteral("'-'");
        case Tok::Star:
            return QStringLiteral("'*'");
        case Tok::Slash:
            return QStringLiteral("'/'");
        case Tok::Eq:
            return QStringLiteral("'='");
        case Tok::Ne:
            return QStringLiteral("'<>'");
        case Tok::Lt:
            return QStringLiteral("'<'");
        case Tok::Le:
            return QStringLiteral("'<='");
        case Tok::Gt:
            return QStringLiteral("'>'");
        case Tok::Ge:
            return QStringLiteral("'>='");
        default:
            break;
    }
    // Keyword kinds have no case above, so their wording comes from the table and a new keyword
    // needs no change here.
    for (const Word& w : kWords) {
        if (w.kind == kind)
            return QStringLiteral("'%1'").arg(QString::fromLatin1(w.text).toLower());
    }
    return QStringLiteral("keyword");
}

QString Lexer::Describe(const Token& token) {
    switch (token.kind) {
        case Tok::Ident:
            return QStringLiteral("identifier '%1'").arg(token.text);
        // Many words share this kind, so only the token's text can tell which one was met.
        case Tok::Unsupported:
            return QStringLiteral("'%1'").arg(token.text);
        // Numbers and strings are described by kind alone; their value does not appear.
        case Tok::Integer:
        case Tok::Float:
        case Tok::String:
        case Tok::End:
            return Describe(token.kind);
        default:
            break;
    }
    // Depends on the order of Tok: kinds placed between And and Xor are described by the token's
    // own text.
    if (token.kind >= Tok::And && token.kind <= Tok::Xor) {
        return QStringLiteral("'%1'").arg(token.text.toLower());
    }
    return Describe(token.kind);
}

}  // namespace kestrava::script::internal

namespace kestrava::script {

// Also true for words the interpreter does not offer, such as "class", since KeywordKind gives
// those Unsupported.
bool IsReservedWord(QStringView word) {
    return internal::KeywordKind(word.toString()) != internal::Tok::Ident;
}

}  // namespace kestrava::script
