/*
 * Turns the text a database cursor delivers into typed values and moves them into a memory table.
 * ReadCursorRows derives the fields from the columns and converts cell by cell through ValueOf,
 * which hands dates and times to DateOfText and TimeOfText; LoadRows then rebuilds the table from
 * that buffer. LoadCursor runs the two in turn, so a conversion error is thrown before the table
 * is touched.
 */
#include "widgets/grid/cursor_load.h"

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/messages.h"

namespace kestrava::shell {

namespace {

// `text` is the whole value as read, so the message for a bad date-time shows both halves.
[[noreturn]] void Invalid(const char* message, const QString& text) {
    throw rtl::ConvertError(QString::fromUtf8(message).arg(text));
}

// "HH:MM:SS" with an optional fraction, as the database layer writes times.
double TimeOfText(QStringView text, const QString& whole) {
    const QList<QStringView> parts = text.split(u':');
    if (parts.size() != 3)
        Invalid(rtl::messages::kInvalidTime, whole);
    bool okH = false, okM = false, okS = false;
    const int h = parts[0].toInt(&okH);
    const int m = parts[1].toInt(&okM);
    const double s = parts[2].toDouble(&okS);
    if (!okH || !okM || !okS || h > 23 || m > 59 || s >= 60 || h < 0 || m < 0 || s < 0)
        Invalid(rtl::messages::kInvalidTime, whole);
    // The result is a fraction of a day: 06:30:15.5 gives (21600 + 1800 + 15.5) / 86400, about
    // 0.271.
    return (h * 3600.0 + m * 60.0 + s) / 86400.0;
}

double DateOfText(QStringView text, const QString& whole) {
    const QList<QStringView> parts = text.split(u'-');
    rtl::TDateTime d = 0;
    if (parts.size() != 3 ||
        !rtl::TryEncodeDate(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), d))
        Invalid(rtl::messages::kInvalidDate, whole);
    return d;
}

QVariant ValueOf(db::Cursor& cursor, int i, TFieldType type) {
    // Tested before any conversion: a null stays an invalid QVariant and does not become 0 or an
    // empty text.
    if (cursor.isNull(i))
        return QVariant();
    if (type == TFieldType::ftBlob)
        return cursor.bytes(i);
    const QString text = cursor.text(i);
    bool ok = true;
    QVariant v;
    switch (type) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
            v = QVariant::fromValue<qint64>(text.toLongLong(&ok));
            if (!ok)
                Invalid(rtl::messages::kInvalidInteger, text);
            return v;
        case TFieldType::ftFloat:
            v = text.toDouble(&ok);
            if (!ok)
                Invalid(rtl::messages::kInvalidFloat, text);
            return v;
        case TFieldType::ftBoolean:
            // Case is ignored for True, and 1 counts as well; any other text is false and raises
            // nothing.
            return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 ||
                   text == QLatin1String("1");
        case TFieldType::ftDate:
            return DateOfText(text, text);
        case TFieldType::ftTime:
            return TimeOfText(text, text);
        case TFieldType::ftDateTime: {
            // 2024-03-01 12:00:00 splits at the space into the day's number plus 0.5; without a
            // space the value is midnight of that day.
            const qsizetype space = text.indexOf(QLatin1Char(' '));
            if (space < 0)
                return DateOfText(text, text);
            return DateOfText(QStringView(text).left(space), text) +
                   TimeOfText(QStringView(text).mid(space + 1), text);
        }
        default:
            return text;  // texts, and decimals as their exact digits
    }
}

}  // namespace

TCursorRows ReadCursorRows(db::Cursor& cursor, qint64 maxRows, const std::atomic_bool* stop) {
    TCursorRows out;
    std::vector<TFieldType> types;
    for (const db::Column& c : cursor.columns()) {
        TFieldDef def;
        def.FieldName = c.name;
        def.DataType = FieldTypeOfClass(c.fieldClass);
        def.Size = c.size;
        types.push_back(def.DataType);
        out.Fields.push_back(def);
    }
    // The limit and `stop` are tested ahead of next(), so no row is fetched only to be dropped. A
    // stop returns the rows read so far.
    while ((maxRows <= 0 || qint64(out.Rows.size()) < maxRows) && !(stop && *stop) &&
           cursor.next()) {
        TRecordValues values(types.size());
        for (int i = 0; i < static_cast<int>(types.size()); ++i)
            values[i] = ValueOf(cursor, i, types[i]);
        out.Rows.push_back(std::move(values));
    }
    return out;
}

void LoadRows(TMemTable& table, TCursorRows rows) {
    table.Close();
    table.ClearFields();
    for (const TFieldDef& def : rows.Fields)
        table.AddField(def);
    table.Open();
    for (TRecordValues& values : rows.Rows)
        table.AppendRecord(values);
    if (table.RecordCount() > 0)
        table.First();
}

qint64 LoadCursor(TMemTable& table, db::Cursor& cursor, qint64 maxRows) {
    TCursorRows rows = ReadCursorRows(cursor, maxRows);
    // Taken here because the next line moves the rows away.
    const qint64 count = qint64(rows.Rows.size());
    LoadRows(table, std::move(rows));
    return count;
}

}  // namespace kestrava::shell
