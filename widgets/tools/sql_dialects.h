// The SQL dialects of the shared SQL highlighter and their words, kept in
// classes: keywords, functions, data types, PL/SQL words, SQL*Plus words and
// exception names. A dialect's keyword list for code completion joins some
// of its classes (KeywordClassesOf).
//
// Word lists are fixed data, upper case; safe to read from any thread.
#pragma once

#include <QStringList>
#include <vector>

#include "core/kinds.h"

namespace kestrava::shell {

enum class TSQLDialect { sqlStandard, sqlInterbase6, sqlMySQL, sqlOracle, sqlMSSQL2K, sqlPostgres };

enum class TSQLWordClass { Keywords, Functions, DataTypes, PLSQL, SQLPlus, Exceptions };

// The dialect a source kind's database speaks.
TSQLDialect DialectOfSource(TDataSourceType kind);

// The words of one class of `dialect` (empty when the dialect has none).
const QStringList& DialectWords(TSQLDialect dialect, TSQLWordClass wordClass);

// The classes the keyword list of `dialect` joins, in order.
std::vector<TSQLWordClass> KeywordClassesOf(TSQLDialect dialect);

// The keyword list: the words of KeywordClassesOf(dialect), in order.
QStringList DialectKeywordList(TSQLDialect dialect);

}  // namespace kestrava::shell
