// The highlighters of the tools module: SQL with a dialect and the table
// names of the current connection, the script language, the general
// highlighter of expressions (the script language's words plus every
// function name of the expression catalogue), HTML and XML.
//
// Keyword colours follow the editors' black-and-white option
// (SetBlackAndWhite).
//
// Threading: main thread only.
#pragma once

#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerpascal.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexerxml.h>

#include <QByteArray>
#include <QStringList>

#include "widgets/tools/sql_dialects.h"

namespace kestrava::shell {

class TSqlLexer : public QsciLexerSQL {
    Q_OBJECT
  public:
    explicit TSqlLexer(QObject* parent = nullptr);

    TSQLDialect Dialect() const { return dialect_; }
    void SetDialect(TSQLDialect dialect);
    const QStringList& TableNames() const { return tableNames_; }
    void SetTableNames(const QStringList& names);

    const char* keywords(int set) const override;
    void SetBlackAndWhite(bool blackAndWhite);

  signals:
    // The dialect or the table names changed: an editor sets the lexer
    // again to re-read the words.
    void KeywordsChanged();

  private:
    void Rebuild();

    TSQLDialect dialect_ = TSQLDialect::sqlPostgres;
    QStringList tableNames_;
    QByteArray sets_[9];  // keyword sets 1..8 of the SQL lexer
};

// The script (expression and calculation) language.
class TScriptLexer : public QsciLexerPascal {
    Q_OBJECT
  public:
    explicit TScriptLexer(QObject* parent = nullptr);
    // The reserved words, as the lexer knows them.
    QStringList ReservedWords() const;
    void SetBlackAndWhite(bool blackAndWhite);
};

// Expressions: the script language's words and the catalogue's functions.
class TGeneralLexer : public TScriptLexer {
    Q_OBJECT
  public:
    explicit TGeneralLexer(QObject* parent = nullptr);
    const QStringList& KeyWords() const { return words_; }
    void SetKeyWords(const QStringList& words);
    const char* keywords(int set) const override;

  private:
    QStringList words_;
    QByteArray set_;
};

class THtmlLexer : public QsciLexerHTML {
    Q_OBJECT
  public:
    explicit THtmlLexer(QObject* parent = nullptr);
    void SetBlackAndWhite(bool blackAndWhite);
};

}  // namespace kestrava::shell
