// Value: one typed statement parameter or loader value. Whole numbers and
// decimals stay exact: a decimal is kept as its text and reaches the server
// as text, never through a double.
//
// Thread-safety: a value type.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <utility>
#include <variant>

namespace kestrava::db {

class Value {
  public:
    enum class Type { Null, Text, Integer, Decimal, Float, Boolean, Date, Time, DateTime, Bytes };

    Value() = default;  // null
    static Value null() { return {}; }
    static Value text(const QString& v);
    static Value integer(qint64 v);
    // `v` is an optional sign, digits and an optional fraction ("-12.50",
    // ".5"); anything else throws Error.
    static Value decimal(const QString& v);
    static Value floating(double v);
    static Value boolean(bool v);
    // Dates, times and time stamps throw Error for a date or time that is
    // not valid (a null one included): nothing stands in for it.
    static Value date(const QDate& v);
    // The same from the calendar's year, month and day: no day count is
    // made (the backends write or bind the parts).
    static Value date(int year, int month, int day);
    static Value time(const QTime& v);
    // A time stamp without time zone: the date and wall-clock time as given.
    // No local-time rules are applied, so a time in a daylight-saving gap
    // stays as it is.
    static Value dateTime(const QDate& date, const QTime& time);
    static Value dateTime(int year, int month, int day, const QTime& time);
    // The date and time of `v` as it shows them; its time zone is dropped.
    static Value dateTime(const QDateTime& v);
    static Value bytes(const QByteArray& v);
    // A text or decimal given as its UTF-8 bytes, written out as they are:
    // a load's values reach the server without a pass through UTF-16. The
    // bytes are not checked as UTF-8; a decimal's are checked as decimal()
    // checks its text. Type and text are those of text() and decimal().
    static Value utf8Text(const QByteArray& v);
    static Value utf8Decimal(const QByteArray& v);

    Type type() const { return type_; }
    // The bytes a value made by utf8Text() or utf8Decimal() holds, without a
    // copy; a null view for any other value.
    QByteArrayView heldUtf8() const;
    bool isNull() const { return type_ == Type::Null; }

    // The text a server accepts for the value: integers and decimals as
    // digits, floats in the shortest exact form, booleans "true"/"false",
    // dates "YYYY-MM-DD", times and time stamps as formatTimeOfDay() writes
    // them ("HH:MM:SS.ZZZ", no fraction when the milliseconds are 0), text
    // unchanged. Null and bytes: empty.
    QString toText() const;
    // The raw bytes of a Bytes value; the UTF-8 of toText() otherwise.
    QByteArray toBytes() const;
    // Appends toBytes() to `out` without building it first: loads write
    // every value of a row into one reused buffer.
    void appendTo(QByteArray& out) const;
    // The most bytes writeTo() writes for this value.
    qsizetype maxBytes() const;
    // Writes toBytes() at `out`, which has room for maxBytes(); its end.
    // A loader that reserves a whole row's room once writes it this way.
    char* writeTo(char* out) const;
    qint64 toInteger() const { return std::get<qint64>(data_); }
    double toFloat() const { return std::get<double>(data_); }
    bool toBoolean() const { return std::get<bool>(data_); }
    QDate toDate() const;  // the date of a Date or DateTime value
    // The same as its year, month and day, without a calendar conversion.
    void toDateParts(int* year, int* month, int* day) const;
    QTime toTime() const;  // the time of a Time or DateTime value

  private:
    // A valid date as its calendar parts, as every backend takes it.
    struct Day {
        int year;
        int month;
        int day;
    };
    struct Stamp {
        Day date;
        QTime time;
    };
    static Day dayOf(int year, int month, int day);
    // The text of an Integer, Date, Time or DateTime value into `buf` (room
    // for 64 characters); its end. nullptr for the other types.
    char* writeAscii(char* buf) const;

    template <class T>
    Value(Type type, T v) : type_(type), data_(std::move(v)) {}

    Type type_ = Type::Null;
    // A Text or Decimal holds a QString or, made from UTF-8, a QByteArray.
    std::variant<std::monostate, QString, qint64, double, bool, Day, QTime, Stamp, QByteArray>
        data_;
};

// The bytes QString::toUtf8() gives for `s` (a lone surrogate becomes '?')
// at `out`, which has room for 3 bytes a UTF-16 unit; their end.
char* writeUtf8(char* out, QStringView s);

// Time-of-day text with the fraction as the layer reports it: "HH:MM:SS",
// then, when `micros` is not 0, a point and at least three digits, trailing
// zeros beyond the third dropped ("13:45:59.500", "13:45:59.123456").
QString formatTimeOfDay(int hour, int minute, int second, int micros);
QString formatDate(int year, int month, int day);

}  // namespace kestrava::db
