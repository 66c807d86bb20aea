/*
 * Pins down the exact text and bytes values produce, what the factories refuse, and who owns the
 * bytes after copies, moves and views. Expected bytes mostly come from literals or from Qt's own
 * toUtf8(), which serves as the reference for the hand-written converter. Appends start from a
 * buffer that already holds "x", so a write before the value's start or a wrong final size shows
 * up. The last tests cover time formatting finer than QTime can express, and the options and
 * provider names from the settings header.
 */
#include "platform/db/value.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "platform/db/error.h"
#include "platform/db/settings.h"

namespace kestrava::db {
namespace {

// The same check is compiled once for UTF-16 and once for UTF-8, so each text goes through both.
// Good ones must come back character for character; the 26-digit number would lose digits in a
// double.
TEST(Value, DecimalAcceptsOnlyPlainNumbers) {
    for (const char* good : {"0", "-12.50", "+3", ".5", "5.", "12345678901234567890.123456"}) {
        EXPECT_EQ(Value::decimal(QLatin1String(good)).toText(), QLatin1String(good));
        EXPECT_EQ(Value::utf8Decimal(good).toText(), QLatin1String(good));
    }
    // The first three have no digit at all; the others fail on a character that is not allowed or
    // on a second point.
    for (const char* bad : {"", "-", ".", "1e5", "1,5", " 1", "1 ", "0x10", "1.2.3", "NaN"}) {
        EXPECT_THROW(Value::decimal(QLatin1String(bad)), Error) << bad;
        EXPECT_THROW(Value::utf8Decimal(bad), Error) << bad;
    }
    // A digit beyond ASCII is no digit to a server, in UTF-8 as in UTF-16.
    EXPECT_THROW(Value::utf8Decimal("\xd9\xa3"), Error);
}

TEST(Value, TextsServersAccept) {
    // The magnitude, 2^63, has no positive qint64, so negating the signed number would not work
    // here.
    EXPECT_EQ(Value::integer(std::numeric_limits<qint64>::min()).toText(),
              QStringLiteral("-9223372036854775808"));
    EXPECT_EQ(Value::floating(0.1).toText(), QStringLiteral("0.1"));
    EXPECT_EQ(Value::boolean(false).toText(), QStringLiteral("false"));
    EXPECT_EQ(Value::date(QDate(33, 1, 2)).toText(), QStringLiteral("0033-01-02"));
    // The sign counts as one of the year's four characters.
    EXPECT_EQ(Value::date(-44, 3, 15).toText(), QStringLiteral("-044-03-15"));
    EXPECT_EQ(Value::date(2024, 2, 29).toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(Value::dateTime(1999, 12, 31, QTime(23, 59, 59, 500)).toText(),
              QStringLiteral("1999-12-31 23:59:59.500"));
    EXPECT_EQ(Value::dateTime(1999, 12, 31, QTime(1, 2)).toDate(), QDate(1999, 12, 31));
    // 10 ms must keep its leading zero: ".010", not ".10" or ".01".
    EXPECT_EQ(Value::time(QTime(7, 8, 9, 10)).toText(), QStringLiteral("07:08:09.010"));
    EXPECT_EQ(Value::dateTime(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))).toText(),
              QStringLiteral("2024-02-29 23:59:59"));
    // The length is given because the first byte is zero and would otherwise end the literal.
    EXPECT_EQ(Value::bytes(QByteArray("\0\xff", 2)).toBytes(), QByteArray("\0\xff", 2));
    EXPECT_TRUE(Value().isNull());
}

// A date or time that does not exist is refused, never written as a zero
// date or as midnight.
TEST(Value, InvalidDatesAndTimesAreRefused) {
    // Qt makes this an invalid QDate whose parts read as 0, so the refusal comes from the year 0
    // check.
    EXPECT_THROW(Value::date(QDate(2024, 2, 30)), Error);
    EXPECT_THROW(Value::date(QDate()), Error);
    EXPECT_THROW(Value::date(2023, 2, 29), Error);
    EXPECT_THROW(Value::date(0, 1, 1), Error);  // the calendar has no year 0
    // Covers days past the 28 that need no calendar, a day and a month of 0, a month of 13, and
    // 2100, which is no leap year although it divides by 4.
    for (const auto& [year, month, day] :
         {std::array{2023, 4, 31}, std::array{2023, 1, 0}, std::array{2023, 0, 10},
          std::array{2023, 13, 10}, std::array{2023, 1, 32}, std::array{2100, 2, 29}})
        EXPECT_THROW(Value::date(year, month, day), Error) << year << '-' << month << '-' << day;
    // The 28th is accepted without asking the calendar; the 30th, 29th and 31st go through it.
    // 2000 is a leap year because it divides by 400, and years before 1 are valid.
    for (const auto& [year, month, day] : {std::array{2023, 2, 28}, std::array{2023, 4, 30},
                                           std::array{2000, 2, 29}, std::array{-1, 12, 31}})
        EXPECT_EQ(Value::date(year, month, day).toDate(), QDate(year, month, day));
    EXPECT_THROW(Value::dateTime(2024, 13, 1, QTime(0, 0)), Error);
    // The date is good, so the error can only come from the check of the time.
    EXPECT_THROW(Value::dateTime(2024, 1, 31, QTime()), Error);
    EXPECT_THROW(Value::time(QTime(25, 61, 61)), Error);
    EXPECT_THROW(Value::dateTime(QDate(2024, 2, 30), QTime(0, 0)), Error);
    EXPECT_THROW(Value::dateTime(QDate(2024, 1, 31), QTime(25, 61, 61)), Error);
    EXPECT_THROW(Value::dateTime(QDate(2024, 1, 31), QTime()), Error);
    EXPECT_THROW(Value::dateTime(QDateTime()), Error);
}

// ASCII runs are copied in steps of several units: a unit that is not
// ASCII must be found at every place of a step and in the tail after it.
TEST(Value, AppendedBytesOfLongTextsAreThoseOfTheText) {
    const QString lone(QChar(0xD800));
    // 0x7F and 0x80 sit on either side of the ASCII limit; the rest need 2, 3 or 4 bytes, and the
    // lone surrogate must become '?'.
    const QString others[] = {
        QString(QChar(0x80)), QStringLiteral("ü"), QStringLiteral("日"), QStringLiteral("😀"), lone,
        QString(QChar(0x7F))};
    // Short texts too, whose tail is a step of its own.
    const QString ascii = QStringLiteral("abcdefghijklmnopqrstuvwx");
    for (const QString& other : others) {
        // Lengths 0 to 24 with the insertion at each place give 325 texts for each inserted
        // string, from no full step of 8 units to three. With the emoji at place 7 its two halves
        // fall into different steps.
        for (qsizetype size = 0; size <= ascii.size(); ++size) {
            for (qsizetype at = 0; at <= size; ++at) {
                QString text = ascii.left(size);
                text.insert(at, other);
                SCOPED_TRACE(text.toStdString());
                QByteArray out("x");
                Value::text(text).appendTo(out);
                EXPECT_EQ(out, "x" + text.toUtf8());
            }
        }
    }
}

TEST(Value, AppendedBytesAreThoseOfTheText) {
    // The surrogate stands between two letters, so the test also shows that the "b" after it is
    // not swallowed as its partner.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    const struct {
        Value value;
        QByteArray bytes;
    } cases[] = {
        // The source file is UTF-8, so is the narrow literal.
        {Value::text(QStringLiteral("Grüße — 日本語 😀")), "Grüße — 日本語 😀"},
        {Value::text(lone), lone.toUtf8()},
        {Value::text(QString()), ""},
        {Value::utf8Text("Grüße — 日本語 😀"), "Grüße — 日本語 😀"},
        {Value::utf8Text(""), ""},
        {Value::utf8Decimal("-12.50"), "-12.50"},
        {Value::decimal(QStringLiteral("-12.50")), "-12.50"},
        {Value::integer(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {Value::floating(1e300), "1e+300"},
        {Value::boolean(true), "true"},
        {Value::date(QDate(33, 1, 2)), "0033-01-02"},
        {Value::time(QTime(7, 8, 9, 10)), "07:08:09.010"},
        {Value::dateTime(QDate(2018, 11, 4), QTime(0, 0)), "2018-11-04 00:00:00"},
        {Value::bytes(QByteArray("\0\xff", 2)), QByteArray("\0\xff", 2)},
        {Value(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        QByteArray out("x");
        // appendTo() and toBytes() are compared separately, because toBytes() returns a Bytes
        // value's array directly without appending.
        c.value.appendTo(out);
        EXPECT_EQ(out, "x" + c.bytes);
        EXPECT_EQ(c.value.toBytes(), c.bytes);
        // toText() is empty for Bytes by design, so the comparison would fail for them.
        if (c.value.type() != Value::Type::Bytes) {
            EXPECT_EQ(c.value.toText().toUtf8(), c.bytes);
        }
    }
}

// Only values made from UTF-8 lend their bytes; bytes are no text.
TEST(Value, HeldUtf8IsTheUtf8ItWasMadeFrom) {
    EXPECT_EQ(Value::utf8Text("Zoë 😀").heldUtf8(), "Zoë 😀");
    EXPECT_EQ(Value::utf8Decimal("-0.5").heldUtf8(), "-0.5");
    // A null view means the value holds no UTF-8, so an empty text made from UTF-8 has to lend a
    // view that is empty but not null.
    EXPECT_FALSE(Value::utf8Text("").heldUtf8().isNull());
    EXPECT_TRUE(Value::text(QStringLiteral("a")).heldUtf8().isNull());
    EXPECT_TRUE(Value::decimal(QStringLiteral("1")).heldUtf8().isNull());
    // Bytes are stored as a QByteArray just like utf8Text(), so only the type keeps them from
    // being lent as text.
    EXPECT_TRUE(Value::bytes("a").heldUtf8().isNull());
    EXPECT_TRUE(Value().heldUtf8().isNull());
}

// A view lends the caller's bytes themselves, an empty one included; a
// decimal's are checked as utf8Decimal checks them.
TEST(Value, ViewsLendTheBytesTheyWereMadeOn) {
    // One buffer holds both values: the decimal is the first 6 bytes, the text the 3 after them.
    // Neither view ends at a terminator of its own, so the lengths must be respected.
    const char bytes[] = "-12.50xyz";
    const Value text = Value::utf8TextView(QByteArrayView(bytes + 6, 3));
    const Value decimal = Value::utf8DecimalView(QByteArrayView(bytes, 6));
    // Compares addresses, not contents: equal text at another address would mean a copy was made.
    EXPECT_EQ(text.heldUtf8().data(), bytes + 6);
    EXPECT_EQ(decimal.heldUtf8().data(), bytes);
    EXPECT_EQ(text.type(), Value::Type::Text);
    EXPECT_EQ(decimal.type(), Value::Type::Decimal);
    EXPECT_EQ(text.toText(), QStringLiteral("xyz"));
    EXPECT_EQ(decimal.toBytes(), "-12.50");
    // Copying the value copies the view, so the copy depends on the same buffer staying in place.
    EXPECT_EQ(Value(text).heldUtf8().data(), bytes + 6);
    // A null view is replaced by an empty one with an address, which keeps an empty text apart
    // from a null value.
    for (const QByteArrayView empty : {QByteArrayView(), QByteArrayView(bytes, 0)}) {
        const Value v = Value::utf8TextView(empty);
        EXPECT_FALSE(v.isNull());
        EXPECT_FALSE(v.heldUtf8().isNull());
        EXPECT_EQ(v.toBytes(), "");
    }
    // The seventh byte is the "x", so one byte too many makes the decimal invalid.
    EXPECT_THROW(Value::utf8DecimalView(QByteArrayView(bytes, 7)), Error);
}

// Copies share a text's buffer and keep it after the original goes; a move
// hands the value over and leaves null behind.
TEST(Value, CopiesAndMovesKeepTheirValues) {
    const QString wide = QStringLiteral("Grüße").repeated(3);
    // Covers an owned QString, an owned QByteArray and the plain scalars, which are copied and
    // released in different ways, plus null.
    const Value cases[] = {
        Value::text(wide),
        Value::utf8Text(wide.toUtf8()),
        Value::bytes(QByteArray("\0\xff", 2)),
        Value::integer(-7),
        Value::floating(0.25),
        Value::boolean(true),
        Value::date(2024, 2, 29),
        Value::time(QTime(7, 8, 9, 10)),
        Value::dateTime(1999, 12, 31, QTime(23, 59, 59, 500)),
        Value(),
    };
    for (const Value& c : cases) {
        const QByteArray bytes = c.toBytes();
        SCOPED_TRACE(bytes.toHex().toStdString());
        // The optional lets the original be destroyed midway, so the copies are checked after its
        // buffer reference is gone.
        std::optional<Value> original(c);
        Value copy(*original);
        // Starts as an integer so that the assignment also has to change what the storage holds.
        Value assigned = Value::integer(1);
        assigned = *original;
        original.reset();
        EXPECT_EQ(copy.type(), c.type());
        EXPECT_EQ(copy.toBytes(), bytes);
        EXPECT_EQ(assigned.toBytes(), bytes);
        Value moved(std::move(copy));
        EXPECT_EQ(moved.toBytes(), bytes);
        // Reading a moved-from value is deliberate: the move sets its type to Null, which also
        // keeps its destructor from releasing the buffer now owned by `moved`.
        EXPECT_TRUE(copy.isNull());
        assigned = std::move(moved);
        EXPECT_EQ(assigned.toBytes(), bytes);
        EXPECT_TRUE(moved.isNull());
        // Goes through the copy assignment, which does nothing when both sides are the same
        // object.
        assigned = assigned;
        EXPECT_EQ(assigned.toBytes(), bytes);
    }
}

// Calls the formatter directly because QTime stops at milliseconds. Trailing zeros go only beyond
// the third digit, and leading zeros stay, so 1 microsecond needs all six.
TEST(FormatTimeOfDay, FractionHasAtLeastThreeDigits) {
    EXPECT_EQ(formatTimeOfDay(1, 2, 3, 0), QStringLiteral("01:02:03"));
    EXPECT_EQ(formatTimeOfDay(1, 2, 3, 500000), QStringLiteral("01:02:03.500"));
    EXPECT_EQ(formatTimeOfDay(1, 2, 3, 123400), QStringLiteral("01:02:03.1234"));
    EXPECT_EQ(formatTimeOfDay(1, 2, 3, 1), QStringLiteral("01:02:03.000001"));
}

TEST(Options, EntriesKeepTheirPlaceAndMatchWithoutCase) {
    Options o;
    o.set(QStringLiteral("MySQL.Compress"), QStringLiteral("False"));
    o.set(QStringLiteral("MySQL.Protocol"), QStringLiteral("mpSSL"));
    // Differs from the first name only in case, so it replaces that entry's value; the entry keeps
    // its place and first spelling.
    o.set(QStringLiteral("mysql.compress"), QStringLiteral("true"));
    ASSERT_EQ(o.entries().size(), 2);
    EXPECT_EQ(o.entries()[0].first, QStringLiteral("MySQL.Compress"));
    EXPECT_TRUE(o.flag(QStringLiteral("MYSQL.COMPRESS")));
    EXPECT_TRUE(o.flag(QStringLiteral("absent"), true));
    // "mpSSL" is no number, so the default of 7 comes back.
    EXPECT_EQ(o.number(QStringLiteral("MySQL.Protocol"), 7), 7);
    EXPECT_EQ(providerFromName(QStringLiteral(" sqlite ")), Provider::SQLite);
    EXPECT_EQ(providerFromName(QStringLiteral("ORACLE")), Provider::Unknown);
}

}  // namespace
}  // namespace kestrava::db
