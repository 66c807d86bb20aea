/*
 * Backend-neutral half of the layer: it binds parameters, buffers bulk rows, builds
 * dialect-dependent SQL, picks the backend and rewrites named markers into native placeholders. A
 * text enters through statementText(), which either passes it on or has parseMarkers() list its
 * names in the order the parameter slots follow. Bulk values gather in one pending row, which goes
 * to the backend's addRow() when another row starts, a whole row is put or the row is ended.
 * Connection opens its session on first use and keeps it until disconnected.
 */
#include "platform/db/session.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/db/backend.h"

namespace kestrava::db {

// Names are compared without case, as parseMarkers() does when it folds ":Id" and ":ID" into one
// parameter, so either spelling reaches the same slot.
void Statement::bind(const QString& name, const Value& v) {
    for (int i = 0; i < names_.size(); ++i) {
        if (names_[i].compare(name, Qt::CaseInsensitive) == 0) {
            values_[i] = v;
            return;
        }
    }
    throw Error(QStringLiteral("Parameter '%1' not found").arg(name));
}

void Statement::bind(int index, const Value& v) {
    // An index outside the list makes at() throw std::out_of_range, not Error.
    values_.at(index) = v;
}

void Statement::clearBindings() {
    // Values are reset in place, not erased, so values_ stays parallel to names_.
    for (auto& v : values_)
        v = Value();
}

void BulkLoader::removeColumn(int index) {
    // Later columns move down by one: after removing 1 from a, b, c, column 1 is c. Remove several
    // from the highest index down.
    columns_.erase(columns_.begin() + index);
}

void BulkLoader::put(int column, qint64 row, const Value& v) {
    // Any change of row number completes the pending row. After endRow() pendingRow_ is 0, so
    // putting the same number again starts a new row instead of adding to the old one.
    if (row != pendingRow_) {
        flushPending();
        pending_.resize(columns_.size());
        pendingRow_ = row;
    }
    pending_.at(column) = v;
}

void BulkLoader::putRow(std::span<const Value> row) {
    // The row built by put() goes first, so rows reach the backend in the order given.
    flushPending();
    addRow(row);
    ++rows_;
}

void BulkLoader::flushPending() {
    if (pendingRow_ == 0)
        return;
    // A row the backend refused is not handed over again by the next put.
    pendingRow_ = 0;
    // The destructor runs on return and on a throw alike. Without it the next row would inherit
    // this row's values in columns it leaves unput.
    struct Release {
        std::vector<Value>& values;
        ~Release() { std::fill(values.begin(), values.end(), Value()); }
    } release{pending_};
    addRow(pending_);
    // Reached only when addRow() did not throw, so refused rows are not counted.
    ++rows_;
}

qint64 Session::execute(const QString& sql) {
    // With Markers::None a colon in the text, as in '12:30', stays a colon. The statement is a
    // temporary and is destroyed once its row count has been returned.
    return prepare(sql, Markers::None)->execute();
}

QString Session::quoteIdentifier(const QString& name) const {
    // Doubling the quote character inside the name keeps it from ending the identifier: a"b
    // becomes "a""b".
    if (provider() == Provider::MySql)
        return QLatin1Char('`') + QString(name).replace(QLatin1Char('`'), QLatin1String("``")) +
               QLatin1Char('`');
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

bool Session::takesTransactions(const QString&, const QString&) {
    return true;
}

// The backends with stored routines override it; SQLite has none.
ProcedureSignature Session::procedure(const QString&, const QString&) {
    throw Error(QStringLiteral("SQLite databases have no stored procedures"));
}

// For a MySql procedure p with In, Out and InOut parameters and the arguments :x and :y, the
// result is CALL `p`(:x, @kestrava_out2, :y). `next` advances only on parameters that take a
// value, so the arguments must leave out the Out ones.
QString Session::procedureCall(const ProcedureSignature& p, const QStringList& arguments) const {
    const Provider dialect = provider();
    QStringList list;
    qsizetype next = 0;
    for (const ParameterInfo& a : p.parameters) {
        if (a.takesValue()) {
            list << arguments.at(next++);
        } else if (p.function || dialect == Provider::InterBase) {
            // Results, not arguments.
        } else if (dialect == Provider::MySql) {
            list << QStringLiteral("@kestrava_out%1").arg(a.position);
        } else {
            list << QStringLiteral("NULL");
        }
    }
    const QString name =
        (p.schema.isEmpty() ? QString() : quoteIdentifier(p.schema) + QLatin1Char('.')) +
        quoteIdentifier(p.name);
    // This dialect gets no parentheses when the list is empty; the others keep them, as in CALL
    // p().
    if (dialect == Provider::InterBase) {
        return QStringLiteral("EXECUTE PROCEDURE ") + name +
               (list.isEmpty()
                    ? QString()
                    : QLatin1Char('(') + list.join(QLatin1String(", ")) + QLatin1Char(')'));
    }
    return (p.function ? QStringLiteral("SELECT ") : QStringLiteral("CALL ")) + name +
           QLatin1Char('(') + list.join(QLatin1String(", ")) + QLatin1Char(')');
}

std::unique_ptr<Session> Session::open(const ConnectionSettings& settings) {
    switch (settings.provider()) {
        case Provider::SQLite:
            return detail::openSqlite(settings);
        case Provider::PostgreSql:
            return detail::openPostgres(settings);
        case Provider::MySql:
            return detail::openMariaDb(settings);
        case Provider::InterBase:
            return detail::openFirebird(settings);
        case Provider::SqlServer:
            throw Error(
                QStringLiteral("SQL Server Compact databases cannot be opened on this system"));
        case Provider::Unknown:
            break;
    }
    throw Error(QStringLiteral("Unknown provider '%1'").arg(settings.providerName));
}

void Connection::connect() {
    // When open() throws, session_ stays null and the next call tries again. Settings changed
    // while connected take effect only after disconnect().
    if (!session_)
        session_ = Session::open(settings_);
}

Session& Connection::session() {
    connect();
    return *session_;
}

namespace detail {

QString scaledIntegerText(qint64 value, int scale) {
    if (scale <= 0)
        return QString::number(value);
    const bool negative = value < 0;
    // Through the unsigned magnitude, so the smallest int64 keeps its digits.
    const quint64 magnitude = negative ? 0 - quint64(value) : quint64(value);
    // Padding to scale + 1 digits leaves one before the point: -5 with scale 2 becomes "005", then
    // "0.05", then "-0.05".
    QString digits = QString::number(magnitude).rightJustified(scale + 1, QLatin1Char('0'));
    digits.insert(digits.size() - scale, QLatin1Char('.'));
    return negative ? QLatin1Char('-') + digits : digits;
}

// Each value is followed by a zero byte, and ends_ holds that byte's offset. "ab", null, "c" give
// ends 2, 3, 5, so a value starts one past the previous end. Null and unwanted values take up no
// text and look like empty ones here.
void EncodedValues::encode(std::span<const Value> values, bool (*wanted)(const Value&)) {
    // Room for every value's longest form at once, then each written in
    // place: a row costs one resize, not two a value.
    const auto encoded = [wanted](const Value& v) { return !v.isNull() && wanted(v); };
    qsizetype room = 0;
    for (const Value& v : values)
        room += (encoded(v) ? v.maxBytes() : 0) + 1;
    bytes_.resize(room);
    char* const begin = bytes_.data();
    char* p = begin;
    ends_.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        if (encoded(values[i]))
            p = values[i].writeTo(p);
        ends_[i] = p - begin;
        *p++ = '\0';
    }
    bytes_.resize(p - begin);
}

QString bytesAsText(const QByteArray& b) {
    // Latin-1 maps each byte to the character of the same code, so 0xFF becomes U+00FF and no byte
    // is lost.
    return QString::fromLatin1(b);
}

bool isPlainQuery(const QString& sql) {
    // The word must open the text, so one starting with "with", a comment or a parenthesis is not
    // plain.
    static const QRegularExpression re(QStringLiteral("^\\s*(select|values|table)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(sql).hasMatch() &&
           !sql.contains(QLatin1String("for update"), Qt::CaseInsensitive);
}

ParsedSql statementText(const QString& sql, Markers markers, Placeholder style,
                        bool backslashEscapes) {
    if (markers == Markers::None)
        return {sql, {}, {}};
    return parseMarkers(sql, style, backslashEscapes);
}

// Quoted text and comments are copied whole, so colons inside them are never markers. For ":a, :B,
// :A" the names are a and B; Question gives "?, ?, ?" with slotNames 0, 1, 0, and DollarNumber
// gives "$1, $2, $1".
ParsedSql parseMarkers(const QString& sql, Placeholder style, bool backslashEscapes) {
    ParsedSql out;
    const qsizetype n = sql.size();
    auto isNameStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isNameChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            qsizetype j = i + 1;
            while (j < n) {
                // The backslash and the character after it are skipped together, so \' does not
                // end the literal.
                if (backslashEscapes && c == QLatin1Char('\'') && sql[j] == QLatin1Char('\\')) {
                    j += 2;
                    continue;
                }
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Steps past the closing quote; the minimum keeps an unterminated literal within the
            // text.
            j = std::min(j + 1, n);
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            qsizetype j = sql.indexOf(QLatin1Char('\n'), i);
            if (j < 0)
                j = n;
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            qsizetype j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            out.text += sql.mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('$') && style == Placeholder::DollarNumber &&
                   (i == 0 || !isNameChar(sql[i - 1]))) {
            // A dollar quote: $$...$$ or $tag$...$tag$.
            qsizetype j = i + 1;
            // In "$1" the scan stops at the digit, finds no second dollar and copies the sign as
            // plain text.
            while (j < n && isNameChar(sql[j]) && !sql[j].isDigit())
                ++j;
            if (j < n && sql[j] == QLatin1Char('$')) {
                const QString tag = sql.mid(i, j - i + 1);
                qsizetype end = sql.indexOf(tag, j + 1);
                end = end < 0 ? n : end + tag.size();
                out.text += sql.mid(i, end - i);
                i = end;
            } else {
                out.text += c;
                ++i;
            }
        } else if (c == QLatin1Char(':') && i + 1 < n && sql[i + 1] == QLatin1Char(':')) {
            // Taken as a pair, so the cast in "x::int" does not yield a parameter named int.
            out.text += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            int index = -1;
            for (int k = 0; k < out.names.size(); ++k)
                if (out.names[k].compare(name, Qt::CaseInsensitive) == 0)
                    index = k;
            if (index < 0) {
                index = int(out.names.size());
                out.names.append(name);
            }
            switch (style) {
                case Placeholder::Question:
                    out.text += QLatin1Char('?');
                    // Plain question marks carry no number, so each occurrence records which name
                    // it stands for.
                    out.slotNames.push_back(index);
                    break;
                case Placeholder::DollarNumber:
                    out.text += QLatin1Char('$') + QString::number(index + 1);
                    break;
                case Placeholder::QuestionNumber:
                    out.text += QLatin1Char('?') + QString::number(index + 1);
                    break;
            }
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

}  // namespace detail

}  // namespace kestrava::db
