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
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace kestrava::db {

class Value {
  public:
    enum class Type { Null, Text, Integer, Decimal, Float, Boolean, Date, Time, DateTime, Bytes };

    Value() noexcept {}  // null
    Value(const Value& other) : type_(other.type_), held_(other.held_) {
        if (held_ == Held::String)
            new (storage_) QString(other.string());
        else if (held_ == Held::Bytes)
            new (storage_) QByteArray(other.byteArray());
        else
            std::memcpy(storage_, other.storage_, sizeof storage_);
    }
    // QString and QByteArray move by their bytes (Qt relocates them so);
    // `other` becomes null.
    Value(Value&& other) noexcept : type_(other.type_), held_(other.held_) {
        std::memcpy(storage_, other.storage_, sizeof storage_);
        other.type_ = Type::Null;
        other.held_ = Held::Plain;
    }
    Value& operator=(const Value& other) {
        if (this != &other)
            *this = Value(other);
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            release();
            type_ = other.type_;
            held_ = other.held_;
            std::memcpy(storage_, other.storage_, sizeof storage_);
            other.type_ = Type::Null;
            other.held_ = Held::Plain;
        }
        return *this;
    }
    ~Value() { release(); }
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
    // The same without a copy, for a load's buffer of row values: the bytes
    // must stay while the value or a copy of it is used.
    static Value utf8TextView(QByteArrayView v) {
        // An empty text is not null: its bytes are there, if none.
        return Value(Type::Text, v.isNull() ? QByteArrayView("", 0) : v);
    }
    static Value utf8DecimalView(QByteArrayView v);

    Type type() const { return type_; }
    // The bytes a value made by utf8Text(), utf8Decimal() or their views
    // holds, without a copy; a null view for any other value.
    QByteArrayView heldUtf8() const {
        if (held_ == Held::View)
            return scalar<QByteArrayView>();
        if (held_ == Held::Bytes && type_ != Type::Bytes)
            return QByteArrayView(byteArray());
        return {};
    }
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
    // Each requires a value of its type.
    qint64 toInteger() const { return scalar<qint64>(); }
    double toFloat() const { return scalar<double>(); }
    bool toBoolean() const { return scalar<bool>(); }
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
    static Day dayOf(int year, int month, int day) {
        // Every month has 28 days: only the others need the calendar.
        if (year == 0 || month < 1 || month > 12 || day < 1 || day > 28)
            requireOnCalendar(year, month, day);
        return Day{year, month, day};
    }
    static void requireOnCalendar(int year, int month, int day);
    // The text of an Integer, Date, Time or DateTime value into `buf` (room
    // for 64 characters); its end. nullptr for the other types.
    char* writeAscii(char* buf) const;

    // What the storage holds: a value copied by its bytes (a number, date,
    // time or a view of UTF-8 bytes), or a QString or QByteArray of its own.
    // A Text or Decimal holds a QString or, made from UTF-8, a QByteArray or
    // a view.
    enum class Held : unsigned char { Plain, View, String, Bytes };

    Value(Type type, QString v) : type_(type), held_(Held::String) {
        new (storage_) QString(std::move(v));
    }
    Value(Type type, QByteArray v) : type_(type), held_(Held::Bytes) {
        new (storage_) QByteArray(std::move(v));
    }
    template <class T>
    Value(Type type, T v)
        : type_(type), held_(std::is_same_v<T, QByteArrayView> ? Held::View : Held::Plain) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof storage_);
        std::memcpy(storage_, &v, sizeof v);
    }
    template <class T>
    T scalar() const {
        T v;
        std::memcpy(static_cast<void*>(&v), storage_, sizeof v);
        return v;
    }
    const QString& string() const {
        return *std::launder(reinterpret_cast<const QString*>(storage_));
    }
    const QByteArray& byteArray() const {
        return *std::launder(reinterpret_cast<const QByteArray*>(storage_));
    }
    void release() {
        if (held_ >= Held::String)
            releaseOwned();
    }
    void releaseOwned();

    Type type_ = Type::Null;
    Held held_ = Held::Plain;
    alignas(QString) alignas(QByteArray) unsigned char storage_[sizeof(QString)] = {};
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
