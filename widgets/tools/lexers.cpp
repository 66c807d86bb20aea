/*
 * Supplies QScintilla with keyword lists and colours. The SQL lexer rebuilds its lists whenever
 * the dialect or table names change and then signals it; the general lexer replaces one list of
 * the Pascal lexer. Each constructor applies the colour scheme once, and SetBlackAndWhite can
 * switch it later.
 */
#include "widgets/tools/lexers.h"

#include <QColor>

namespace kestrava::shell {

namespace {

// The system's hot-light colour, in which keywords are shown.
const QColor kHotLight(0x00, 0x66, 0xcc);
const QColor kNumber(Qt::red);
const QColor kComment(0x00, 0x80, 0x00);

// Makes the form Scintilla expects: one space-separated string, in lower case because the lexers
// compare words in lower case.
QByteArray LowerSpaced(const QStringList& words) {
    return words.join(QLatin1Char(' ')).toLower().toUtf8();
}

}  // namespace

TSqlLexer::TSqlLexer(QObject* parent) : QsciLexerSQL(parent) {
    Rebuild();
    SetBlackAndWhite(false);
}

void TSqlLexer::SetDialect(TSQLDialect dialect) {
    dialect_ = dialect;
    Rebuild();
}

void TSqlLexer::SetTableNames(const QStringList& names) {
    tableNames_ = names;
    Rebuild();
}

// Fills the sets that keywords() hands out. Set 3 is left to the base class. The signal comes
// last, so that listeners read the new words.
void TSqlLexer::Rebuild() {
    using C = TSQLWordClass;
    sets_[1] = LowerSpaced(DialectWords(dialect_, C::Keywords));
    sets_[2] = LowerSpaced(tableNames_);
    sets_[4] = LowerSpaced(DialectWords(dialect_, C::SQLPlus));
    sets_[5] = LowerSpaced(DialectWords(dialect_, C::Functions));
    sets_[6] = LowerSpaced(DialectWords(dialect_, C::DataTypes));
    sets_[7] = LowerSpaced(DialectWords(dialect_, C::PLSQL));
    sets_[8] = LowerSpaced(DialectWords(dialect_, C::Exceptions));
    emit KeywordsChanged();
}

const char* TSqlLexer::keywords(int set) const {
    if (set < 1 || set > 8 || set == 3)
        return QsciLexerSQL::keywords(set);
    // The pointer refers to this object's own buffer and holds only until the next Rebuild.
    return sets_[set].constData();
}

void TSqlLexer::SetBlackAndWhite(bool blackAndWhite) {
    const QColor keyword = blackAndWhite ? QColor(Qt::black) : kHotLight;
    // These styles belong to the keyword sets and share one colour, so each kind of word looks the
    // same.
    for (int style : {Keyword, PlusKeyword, KeywordSet5, KeywordSet6, KeywordSet7, KeywordSet8})
        setColor(keyword, style);
    setColor(blackAndWhite ? QColor(Qt::black) : kNumber, Number);
    for (int style : {Comment, CommentLine, CommentDoc, PlusComment, CommentLineHash})
        setColor(blackAndWhite ? QColor(Qt::black) : kComment, style);
}

TScriptLexer::TScriptLexer(QObject* parent) : QsciLexerPascal(parent) {
    SetBlackAndWhite(false);
}

QStringList TScriptLexer::ReservedWords() const {
    // The qualified call bypasses the override in TGeneralLexer, so that class too reports the
    // script language's own words here, not the list given to SetKeyWords.
    return QString::fromLatin1(QsciLexerPascal::keywords(1))
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

void TScriptLexer::SetBlackAndWhite(bool blackAndWhite) {
    setColor(blackAndWhite ? QColor(Qt::black) : kHotLight, Keyword);
    for (int style : {Number, HexNumber})
        setColor(blackAndWhite ? QColor(Qt::black) : kNumber, style);
    for (int style : {Comment, CommentParenthesis, CommentLine})
        setColor(blackAndWhite ? QColor(Qt::black) : kComment, style);
}

TGeneralLexer::TGeneralLexer(QObject* parent) : TScriptLexer(parent) {}

void TGeneralLexer::SetKeyWords(const QStringList& words) {
    words_ = words;
    // words_ keeps the spelling for callers, while set_ is the lower-case form for highlighting.
    // No signal is sent, so an editor must be given the lexer again to see new words.
    set_ = LowerSpaced(words);
}

const char* TGeneralLexer::keywords(int set) const {
    // Set 1 is replaced, not extended: the list must include the reserved words if they are to
    // stay highlighted.
    return set == 1 ? set_.constData() : TScriptLexer::keywords(set);
}

THtmlLexer::THtmlLexer(QObject* parent) : QsciLexerHTML(parent) {
    SetBlackAndWhite(false);
}

void THtmlLexer::SetBlackAndWhite(bool blackAndWhite) {
    setColor(blackAndWhite ? QColor(Qt::black) : kHotLight, Tag);
}

}  // namespace kestrava::shell
