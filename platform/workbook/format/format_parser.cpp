/*
 * Turns the text of a number format into sections of tokens, each with a kind and perhaps a
 * condition. ParseNumberFormat cuts the text at semicolons and gives each piece to its own
 * SectionReader, which consumes one element per step and appends tokens. Some meanings depend on
 * the whole section, so passes over the finished token list then settle minutes against months,
 * the section's kind and the leading commas. Malformed text is not reported: an unclosed quote or
 * bracket runs to the end of the format, and a condition without a readable number is dropped.
 */
#include "platform/workbook/format/format_parser.h"

#include <QLocale>

namespace kestrava::workbook {
namespace {

constexpr int kMaxSections = 4;

// Months and minutes both count, so resolving one into the other does not change a section's kind.
// Slashes, colons and digits are left out because number sections can hold them too.
bool IsDateKind(TokenKind k) {
    switch (k) {
        case TokenKind::kYear:
        case TokenKind::kMonth:
        case TokenKind::kDay:
        case TokenKind::kHour:
        case TokenKind::kMinute:
        case TokenKind::kSecond:
        case TokenKind::kElapsedHour:
        case TokenKind::kElapsedMinute:
        case TokenKind::kElapsedSecond:
        case TokenKind::kAmPm:
        case TokenKind::kEra:
        case TokenKind::kEraYear:
            return true;
        default:
            return false;
    }
}

// The sections of `format`, split at ";" outside quotes, escapes and brackets.
std::vector<QString> SplitSections(const QString& format) {
    // Starts with one section, so the result is never empty; "0;" gives "0" and an empty second
    // section.
    std::vector<QString> sections(1);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u';') {
            sections.emplace_back();
            continue;
        }
        QString& s = sections.back();
        // Quotes, backslashes and brackets are kept in the piece, because SectionReader interprets
        // them again.
        s += c;
        if (c == u'"') {
            // Stops on the closing quote, which the outer loop then steps over. Without one, the
            // rest of the format, semicolons included, belongs to this section.
            while (++i < format.size()) {
                s += format[i];
                if (format[i] == u'"') {
                    break;
                }
            }
        } else if ((c == u'\\' || c == u'_' || c == u'*') && i + 1 < format.size()) {
            // Copies the next character without looking at it, so "\;" does not split.
            s += format[++i];
        } else if (c == u'[') {
            while (++i < format.size()) {
                s += format[i];
                if (format[i] == u']') {
                    break;
                }
            }
        }
    }
    return sections;
}

// Reads one section, once: Read moves the result out. It keeps a reference to the text, which must
// outlive the reader.
class SectionReader {
  public:
    explicit SectionReader(const QString& text) : s_(text) {}

    FormatSection Read() {
        while (i_ < s_.size()) {
            Step();
        }
        // Runs after the last token is in, since a month may become minutes through a second that
        // follows it.
        ResolveMinutes();
        Classify();
        // Needs the kind that Classify has just set. In a date section commas stay tokens.
        if (section_.kind == SectionKind::kNumber) {
            LiteralLeadingCommas();
        }
        return std::move(section_);
    }

  private:
    void Add(TokenKind kind, QChar ch = {}, int count = 0) {
        FormatToken t;
        t.kind = kind;
        t.ch = ch;
        t.count = count;
        section_.tokens.push_back(t);
    }

    // Joins neighbouring literals into one token. The fraction formatter relies on this: the "16"
    // of "?/16" arrives as two characters and is read as a denominator from a single literal.
    void AddLiteral(const QString& text) {
        if (text.isEmpty()) {
            return;
        }
        auto& tokens = section_.tokens;
        if (!tokens.empty() && tokens.back().kind == TokenKind::kLiteral) {
            tokens.back().text += text;
            return;
        }
        FormatToken t;
        t.kind = TokenKind::kLiteral;
        t.text = text;
        tokens.push_back(t);
    }

    // The run of letter `c` (any case) starting at the current position.
    int RunOf(QChar c) const {
        // `c` must be lower case, as just the text is folded.
        qsizetype j = i_;
        while (j < s_.size() && s_[j].toLower() == c) {
            ++j;
        }
        return static_cast<int>(j - i_);
    }

    bool StartsWithHere(QLatin1String word) const {
        return QStringView(s_).mid(i_).startsWith(word, Qt::CaseInsensitive);
    }

    // Expects the position on "[" and leaves it after the matching "]". Without a "]" the rest of
    // the section, bracket included, is shown as it stands.
    void Bracket() {
        const qsizetype close = s_.indexOf(u']', i_);
        if (close < 0) {
            AddLiteral(s_.mid(i_));
            i_ = s_.size();
            return;
        }
        const QString content = s_.mid(i_ + 1, close - i_ - 1);
        i_ = close + 1;
        // Nothing to show for "[]", and the tests below need a first character.
        if (content.isEmpty()) {
            return;
        }
        const QChar first = content[0];
        if (first == u'<' || first == u'>' || first == u'=') {
            ReadCondition(content);
        } else if (first == u'$') {
            // [$€-407]: a currency symbol and a locale; only the symbol shows.
            // The low 16 bits of the locale are its language: 0x411 writes
            // g and e as the Japanese era.
            AddLiteral(content.mid(1).section(u'-', 0, 0));
            bool ok = false;
            const uint locale = content.section(u'-', 1, 1).toUInt(&ok, 16);
            // Holds for the letters that follow, until another "[$" block sets it anew. "[$-411]"
            // has no symbol, so it adds no literal and just changes the locale.
            japanese_ = ok && (locale & 0xFFFF) == 0x411;
        } else {
            const QString lower = content.toLower();
            const QChar c = lower[0];
            // The content must be one letter repeated: "[hh]" is elapsed hours with a count of 2,
            // while "[Magenta]" starts with m but is no elapsed time.
            if ((c == u'h' || c == u'm' || c == u's') && lower.count(c) == lower.size()) {
                Add(c == u'h'   ? TokenKind::kElapsedHour
                    : c == u'm' ? TokenKind::kElapsedMinute
                                : TokenKind::kElapsedSecond,
                    {}, static_cast<int>(lower.size()));
            }
            // Anything else is a colour or a calendar or digit option.
        }
    }

    void ReadCondition(const QString& content) {
        qsizetype k = 1;
        Condition c;
        const QChar a = content[0];
        const QChar b = content.size() > 1 ? content[1] : QChar();
        // The two-character operators are tested before the single ones; otherwise "<=5" would be
        // read as "<" with the operand "=5".
        if (a == u'<' && b == u'=') {
            c.op = Condition::Op::kLessEqual;
            k = 2;
        } else if (a == u'<' && b == u'>') {
            c.op = Condition::Op::kNotEqual;
            k = 2;
        } else if (a == u'>' && b == u'=') {
            c.op = Condition::Op::kGreaterEqual;
            k = 2;
        } else if (a == u'<') {
            c.op = Condition::Op::kLess;
        } else if (a == u'>') {
            c.op = Condition::Op::kGreater;
        } else {
            c.op = Condition::Op::kEqual;
        }
        bool ok = false;
        // The C locale reads "." as the decimal point whatever the user's settings are.
        c.operand = QLocale::c().toDouble(content.mid(k).trimmed(), &ok);
        // If a section has several readable conditions, the last one stays.
        if (ok) {
            section_.condition = c;
        }
    }

    // Consumes one element at the current position. Each path moves the position forward by at
    // least one, which is what ends the loop in Read.
    void Step() {
        const QChar c = s_[i_];
        const QChar lower = c.toLower();
        switch (c.unicode()) {
            case u'"': {
                const qsizetype close = s_.indexOf(u'"', i_ + 1);
                const qsizetype end = close < 0 ? s_.size() : close;
                AddLiteral(s_.mid(i_ + 1, end - i_ - 1));
                // Without a closing quote this lands one past the end, as the steps of two below
                // can; Read's loop tests with "<" and stops all the same.
                i_ = end + 1;
                return;
            }
            case u'\\':
                // A backslash at the very end gives an empty text, which AddLiteral ignores.
                AddLiteral(i_ + 1 < s_.size() ? QString(s_[i_ + 1]) : QString());
                i_ += 2;
                return;
            case u'_':
                // "_x" asks for a gap as wide as x; one space stands for it, whatever x is.
                AddLiteral(QStringLiteral(" "));
                i_ += 2;
                return;
            case u'*':
                // "*x" asks for x to fill the cell's width; both characters are skipped and
                // nothing shows.
                i_ += 2;
                return;
            case u'[':
                Bracket();
                return;
            // Of the digits just "0" is a placeholder; 1 to 9 end up as literals.
            case u'0':
            case u'#':
            case u'?':
                Add(TokenKind::kDigit, c);
                ++i_;
                return;
            case u'.':
                Add(TokenKind::kDecimalPoint);
                ++i_;
                return;
            case u',':
                Add(TokenKind::kComma);
                ++i_;
                return;
            case u'%':
                Add(TokenKind::kPercent);
                ++i_;
                return;
            case u'/':
                Add(TokenKind::kSlash);
                ++i_;
                return;
            case u':':
                Add(TokenKind::kColon);
                ++i_;
                return;
            case u'@':
                Add(TokenKind::kAt);
                ++i_;
                return;
            default:
                break;
        }
        // The sign is what makes an exponent. An "e" without one goes on to the tests below and
        // becomes an era year or a literal.
        if ((c == u'E' || c == u'e') && i_ + 1 < s_.size() &&
            (s_[i_ + 1] == u'+' || s_[i_ + 1] == u'-')) {
            FormatToken t;
            t.kind = TokenKind::kExponent;
            t.ch = c;
            t.plusSign = s_[i_ + 1] == u'+';
            section_.tokens.push_back(t);
            i_ += 2;
            return;
        }
        // Tested before the single letters, since in a Japanese section the "G" and "e" would be
        // taken as era tokens.
        if (StartsWithHere(QLatin1String("General"))) {
            Add(TokenKind::kGeneral);
            i_ += 7;
            return;
        }
        // Also before the single letters, or each "M" of "AM/PM" would become a month.
        for (QLatin1String marker : {QLatin1String("AM/PM"), QLatin1String("A/P")}) {
            if (StartsWithHere(marker)) {
                FormatToken t;
                t.kind = TokenKind::kAmPm;
                // Kept as written, so that "a/p" can show its letters in lower case.
                t.text = s_.mid(i_, marker.size());
                section_.tokens.push_back(t);
                section_.hasAmPm = true;
                i_ += marker.size();
                return;
            }
        }
        if (japanese_ && (lower == u'g' || lower == u'e')) {
            const int count = RunOf(lower);
            Add(lower == u'g' ? TokenKind::kEra : TokenKind::kEraYear, lower, count);
            i_ += count;
            return;
        }
        // Every m starts as a month here; ResolveMinutes changes those that are minutes.
        const TokenKind kind = lower == u'y'   ? TokenKind::kYear
                               : lower == u'm' ? TokenKind::kMonth
                               : lower == u'd' ? TokenKind::kDay
                               : lower == u'h' ? TokenKind::kHour
                               : lower == u's' ? TokenKind::kSecond
                                               : TokenKind::kLiteral;
        if (kind != TokenKind::kLiteral) {
            const int count = RunOf(lower);
            Add(kind, lower, count);
            i_ += count;
            return;
        }
        AddLiteral(QString(c));
        ++i_;
    }

    // Commas before the first digit of a number section are literals.
    void LiteralLeadingCommas() {
        for (FormatToken& t : section_.tokens) {
            // In ",0,0" the first comma becomes text and the second stays a token that groups
            // thousands. Without any digit, all commas of the section become text.
            if (t.kind == TokenKind::kDigit) {
                return;
            }
            if (t.kind == TokenKind::kComma) {
                t.kind = TokenKind::kLiteral;
                t.text = QStringLiteral(",");
            }
        }
    }

    // m and mm right after an hour or a second, or right before a second,
    // are minutes.
    void ResolveMinutes() {
        auto& tokens = section_.tokens;
        // Both searches pass over literals, separators and digits, so the colon in "h:mm" does not
        // hide the hour.
        const auto previousDate = [&](size_t at) -> const FormatToken* {
            // The index is unsigned; testing before the decrement ends the loop at 0 without
            // wrapping.
            for (size_t k = at; k-- > 0;) {
                if (IsDateKind(tokens[k].kind)) {
                    return &tokens[k];
                }
            }
            return nullptr;
        };
        const auto nextDate = [&](size_t at) -> const FormatToken* {
            for (size_t k = at + 1; k < tokens.size(); ++k) {
                if (IsDateKind(tokens[k].kind)) {
                    return &tokens[k];
                }
            }
            return nullptr;
        };
        for (size_t k = 0; k < tokens.size(); ++k) {
            FormatToken& t = tokens[k];
            // Three or more letters are month names and never minutes.
            if (t.kind != TokenKind::kMonth || t.count > 2) {
                continue;
            }
            // In "d/m/yyyy h:mm" the first m stands between a day and a year and stays a month,
            // while the second follows an hour. Changes count at once: in "h:m m" the last m finds
            // a minute before it, not an hour, and stays a month.
            const FormatToken* before = previousDate(k);
            const FormatToken* after = nextDate(k);
            if ((before &&
                 (before->kind == TokenKind::kHour || before->kind == TokenKind::kElapsedHour ||
                  before->kind == TokenKind::kSecond ||
                  before->kind == TokenKind::kElapsedSecond)) ||
                (after &&
                 (after->kind == TokenKind::kSecond || after->kind == TokenKind::kElapsedSecond))) {
                t.kind = TokenKind::kMinute;
            }
        }
    }

    // Picks the kind by precedence: any date token wins, then "@", then General without digit
    // placeholders. All else is a number, including an empty section, which has no tokens and
    // shows nothing.
    void Classify() {
        bool date = false;
        bool text = false;
        bool general = false;
        bool digits = false;
        const auto& tokens = section_.tokens;
        for (size_t k = 0; k < tokens.size(); ++k) {
            const FormatToken& t = tokens[k];
            date = date || IsDateKind(t.kind);
            text = text || t.kind == TokenKind::kAt;
            general = general || t.kind == TokenKind::kGeneral;
            digits = digits || t.kind == TokenKind::kDigit;
        }
        if (date) {
            section_.kind = SectionKind::kDate;
            // Zeros after a decimal point are fractions of a second.
            for (size_t k = 0; k + 1 < tokens.size(); ++k) {
                if (tokens[k].kind != TokenKind::kDecimalPoint) {
                    continue;
                }
                int zeros = 0;
                while (k + 1 + zeros < tokens.size() &&
                       tokens[k + 1 + zeros].kind == TokenKind::kDigit &&
                       tokens[k + 1 + zeros].ch == u'0') {
                    ++zeros;
                }
                // "ss.000" gives 3, and "ss.0000" is held at 3 too; the date writer fills the
                // further places with zeros. With several decimal points the longest run counts,
                // as the value is rounded once for the whole section.
                section_.secondDecimals = std::max(section_.secondDecimals, std::min(zeros, 3));
            }
        } else if (text) {
            section_.kind = SectionKind::kText;
        } else if (general && !digits) {
            section_.kind = SectionKind::kGeneral;
        } else {
            section_.kind = SectionKind::kNumber;
        }
    }

    const QString& s_;
    qsizetype i_ = 0;
    bool japanese_ = false;
    FormatSection section_;
};

}  // namespace

// Compares the doubles exactly, without a tolerance, with the value on the left: "[>100]" does not
// hold for 100. NaN meets kNotEqual alone.
bool Condition::Holds(double value) const {
    switch (op) {
        case Op::kLess:
            return value < operand;
        case Op::kLessEqual:
            return value <= operand;
        case Op::kGreater:
            return value > operand;
        case Op::kGreaterEqual:
            return value >= operand;
        case Op::kEqual:
            return value == operand;
        case Op::kNotEqual:
            return value != operand;
    }
    return false;
}

ParsedFormat ParseNumberFormat(const QString& format) {
    ParsedFormat parsed;
    // Handled apart because the splitter would return one empty piece, and that would read as a
    // number section that shows nothing.
    if (format.isEmpty()) {
        FormatSection general;
        general.kind = SectionKind::kGeneral;
        // The values follow the order of FormatToken's fields, so a field added or moved there
        // must be matched here.
        general.tokens.push_back({TokenKind::kGeneral, {}, {}, 0, false});
        parsed.sections.push_back(std::move(general));
        return parsed;
    }
    const std::vector<QString> texts = SplitSections(format);
    // Pieces past the fourth are ignored. `texts` stays alive through the loop, as each reader
    // refers to its piece.
    for (size_t k = 0; k < texts.size() && k < kMaxSections; ++k) {
        parsed.sections.push_back(SectionReader(texts[k]).Read());
    }
    return parsed;
}

}  // namespace kestrava::workbook
