// Readable gtest output for Qt texts.
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

// Stays in the global namespace beside QString, because gtest finds PrintTo by argument-dependent
// lookup.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

// An empty list prints as {}, a list of one empty text as {""}.
inline void PrintTo(const QStringList& list, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *os << (i ? ", " : "") << '"' << list[i].toStdString() << '"';
    }
    *os << '}';
}
