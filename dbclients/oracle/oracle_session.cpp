/*
 * Holds the parts of the Oracle session layer that need no driver: the replaceable session
 * factory, the rewriting of named variables to "?" markers, and the table from type names to
 * codes. NewOracleSession uses the installed factory, or builds an ODBC session when there is
 * none. The factory is the one piece of changeable shared state and is guarded by a lock; the two
 * text functions depend on their argument alone.
 */
#include "dbclients/oracle/oracle_session.h"

#include <QRegularExpression>
#include <mutex>
#include <utility>

#include "dbclients/oracle/oracle_odbc_session.h"

namespace kestrava {

namespace {

// SessionFactory may be touched only while this lock is held. Both are function-local statics,
// built on first use, so they also work when called during the static initialisation of another
// file.
std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

TOracleSessionFactory& SessionFactory() {
    static TOracleSessionFactory factory;
    return factory;
}

bool IsNameStart(QChar c) {
    return c.isLetter() || c == u'_';
}

bool IsNamePart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

}  // namespace

// Handing back the old factory lets a test restore it afterwards; an empty function brings back
// the default.
TOracleSessionFactory SetOracleSessionFactory(TOracleSessionFactory Factory_) {
    std::lock_guard guard(FactoryLock());
    return std::exchange(SessionFactory(), std::move(Factory_));
}

std::unique_ptr<TOracleSession> NewOracleSession() {
    TOracleSessionFactory factory;
    {
        // The factory is copied under the lock but called after its release. A factory that itself
        // called one of these two functions would otherwise block on the mutex, which is not
        // recursive.
        std::lock_guard guard(FactoryLock());
        factory = SessionFactory();
    }
    if (factory) {
        return factory();
    }
    return std::make_unique<TOracleODBCSession>(OracleODBCDialect());
}

TOracleMarkers ParseOracleMarkers(const QString& Sql) {
    TOracleMarkers result;
    result.Positional.reserve(Sql.size());
    const qsizetype n = Sql.size();
    qsizetype i = 0;
    // Copies from `i` through the closing `close` (or to the end).
    auto copyQuoted = [&](QChar close) {
        // Takes the opening quote before the loop, which would otherwise see it as the closing
        // one.
        result.Positional += Sql[i++];
        while (i < n) {
            const QChar c = Sql[i++];
            result.Positional += c;
            if (c == close) {
                break;
            }
        }
    };
    while (i < n) {
        const QChar c = Sql[i];
        if (c == u'\'' || c == u'"') {
            copyQuoted(c);  // a doubled quote is two quoted parts in a row
        } else if (c == u'-' && i + 1 < n && Sql[i + 1] == u'-') {
            // The newline stays for the main loop to copy; a comment without one runs to the end
            // of the text.
            const qsizetype end = Sql.indexOf(u'\n', i);
            const qsizetype stop = end < 0 ? n : end;
            result.Positional += Sql.mid(i, stop - i);
            i = stop;
        } else if (c == u'/' && i + 1 < n && Sql[i + 1] == u'*') {
            const qsizetype end = Sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype stop = end < 0 ? n : end + 2;
            result.Positional += Sql.mid(i, stop - i);
            i = stop;
        } else if (c == u':' && i + 1 < n && Sql[i + 1] == u':') {
            // Takes both colons at once. Singly, the second colon of a::text would start a
            // variable named text.
            result.Positional += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && i + 1 < n && IsNameStart(Sql[i + 1]) &&
                   !(i > 0 && IsNamePart(Sql[i - 1]))) {
            // In "(:F1,", i is 1 and end moves from 3 to 4, where the comma stops it; mid(2, 2)
            // then gives F1 without the colon.
            qsizetype end = i + 2;
            while (end < n && IsNamePart(Sql[end])) {
                ++end;
            }
            result.Order.push_back(Sql.mid(i + 1, end - i - 1));
            result.Positional += u'?';
            i = end;
        } else {
            result.Positional += c;
            ++i;
        }
    }
    return result;
}

TOracleTypeCode OracleTypeCodeOf(const QString& TypeName) {
    // Lengths and precisions in brackets do not change the type.
    static const QRegularExpression brackets(QStringLiteral("\\([^)]*\\)"));
    QString name = TypeName.toUpper();
    name.remove(brackets);
    // Removing brackets can leave spaces behind: "NUMBER (10)" becomes "NUMBER " and only matches
    // once trimmed.
    name = name.simplified();
    struct Entry {
        const char* name;
        int code;
        bool national;
    };
    static constexpr Entry kTypes[] = {
        {"VARCHAR2", 1, false},
        {"NVARCHAR2", 1, true},
        {"NUMBER", 2, false},
        {"INTEGER", 3, false},
        {"FLOAT", 4, false},
        {"LONG", 8, false},
        {"VARCHAR", 9, false},
        {"ROWID", 11, false},
        {"DATE", 12, false},
        {"RAW", 23, false},
        {"LONG RAW", 24, false},
        {"CHAR", 96, false},
        {"NCHAR", 96, true},
        {"BINARY_FLOAT", 100, false},
        {"BINARY_DOUBLE", 101, false},
        {"UROWID", 104, false},
        {"MLSLABEL", 106, false},
        {"XMLTYPE", 108, false},
        {"REF", 110, false},
        {"CLOB", 112, false},
        {"NCLOB", 112, true},
        {"BLOB", 113, false},
        {"BFILE", 114, false},
        {"REF CURSOR", 116, false},
        {"TIMESTAMP", 187, false},
        {"TIMESTAMP WITH TIME ZONE", 188, false},
        {"INTERVAL YEAR TO MONTH", 189, false},
        {"INTERVAL DAY TO SECOND", 190, false},
        {"TIMESTAMP WITH LOCAL TIME ZONE", 232, false},
        {"BOOLEAN", 252, false},
    };
    // Names are compared whole, so LONG cannot match LONG RAW and the order of the table does not
    // matter.
    for (const Entry& e : kTypes) {
        if (name == QLatin1String(e.name)) {
            return {e.code, e.national};
        }
    }
    return {};
}

}  // namespace kestrava
