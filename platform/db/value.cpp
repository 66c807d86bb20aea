#include "platform/db/value.h"

#include <QRegularExpression>

#include "platform/db/error.h"

namespace kestrava::db {

Value Value::text(const QString& v) {
    return Value(Type::Text, v);
}

Value Value::integer(qint64 v) {
    return Value(Type::Integer, v);
}

Value Value::decimal(const QString& v) {
    static const QRegularExpression shape(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!shape.match(v).hasMatch())
        throw Error(QStringLiteral("'%1' is not a decimal number").arg(v));
    return Value(Type::Decimal, v);
}

Value Value::floating(double v) {
    return Value(Type::Float, v);
}

Value Value::boolean(bool v) {
    return Value(Type::Boolean, v);
}

Value Value::date(const QDate& v) {
    return Value(Type::Date, v);
}

Value Value::time(const QTime& v) {
    return Value(Type::Time, v);
}

Value Value::dateTime(const QDateTime& v) {
    return Value(Type::DateTime, v);
}

Value Value::bytes(const QByteArray& v) {
    return Value(Type::Bytes, v);
}

QDate Value::toDate() const {
    if (type_ == Type::DateTime)
        return std::get<QDateTime>(data_).date();
    return std::get<QDate>(data_);
}

QTime Value::toTime() const {
    if (type_ == Type::DateTime)
        return std::get<QDateTime>(data_).time();
    return std::get<QTime>(data_);
}

namespace {

QString timeText(const QTime& t) {
    return formatTimeOfDay(t.hour(), t.minute(), t.second(), t.msec() * 1000);
}

QString dateText(const QDate& d) {
    return formatDate(d.year(), d.month(), d.day());
}

}  // namespace

QString Value::toText() const {
    switch (type_) {
        case Type::Null:
        case Type::Bytes:
            return {};
        case Type::Text:
        case Type::Decimal:
            return std::get<QString>(data_);
        case Type::Integer:
            return QString::number(std::get<qint64>(data_));
        case Type::Float:
            return QString::number(std::get<double>(data_), 'g', QLocale::FloatingPointShortest);
        case Type::Boolean:
            return std::get<bool>(data_) ? QStringLiteral("true") : QStringLiteral("false");
        case Type::Date:
            return dateText(std::get<QDate>(data_));
        case Type::Time:
            return timeText(std::get<QTime>(data_));
        case Type::DateTime: {
            const QDateTime& dt = std::get<QDateTime>(data_);
            return dateText(dt.date()) + QLatin1Char(' ') + timeText(dt.time());
        }
    }
    return {};
}

QByteArray Value::toBytes() const {
    if (type_ == Type::Bytes)
        return std::get<QByteArray>(data_);
    return toText().toUtf8();
}

QString formatDate(int year, int month, int day) {
    return QStringLiteral("%1-%2-%3")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'));
}

QString formatTimeOfDay(int hour, int minute, int second, int micros) {
    QString s = QStringLiteral("%1:%2:%3")
                    .arg(hour, 2, 10, QLatin1Char('0'))
                    .arg(minute, 2, 10, QLatin1Char('0'))
                    .arg(second, 2, 10, QLatin1Char('0'));
    if (micros != 0) {
        QString f = QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0'));
        while (f.size() > 3 && f.endsWith(QLatin1Char('0')))
            f.chop(1);
        s += QLatin1Char('.') + f;
    }
    return s;
}

}  // namespace kestrava::db
