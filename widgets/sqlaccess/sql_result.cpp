/*
 * Moves values between statements and the grids' table: OpenIntoTable reads a query into memory
 * and then fills the table, while ParamValueOf turns one table value into a bound parameter of a
 * fitting kind.
 */
#include "widgets/sqlaccess/sql_result.h"

#include "platform/rtl/date_time.h"

namespace kestrava::shell {

qint64 OpenIntoTable(TSqlAccess& access, const QString& sql, TMemTable& table, TRecordLimit limit,
                     const TSqlParams& params) {
    TCursorRows rows;
    {
        // The block ends the cursor before the table is filled, so the access is free for another
        // statement; a throw in here leaves the table as it was.
        const std::unique_ptr<db::Cursor> cursor = access.Open(sql, params);
        rows = ReadCursorRows(*cursor, limit.MaxRows());
    }
    // Counted before the move below empties the rows.
    const qint64 count = qint64(rows.Rows.size());
    LoadRows(table, std::move(rows));
    return count;
}

db::Value ParamValueOf(TFieldType type, const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return db::Value::null();
    }
    if (IsWholeNumberType(type)) {
        return db::Value::integer(value.toLongLong());
    }
    switch (type) {
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            // Goes on as text, since a double would round long decimals.
            return db::Value::decimal(value.toString());
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftSingle:
        case TFieldType::ftExtended:
            return db::Value::floating(value.toDouble());
        case TFieldType::ftBoolean:
            return db::Value::boolean(value.toBool());
        case TFieldType::ftDate:
            // The date arrives as a floating number; its time part is dropped here.
            return db::Value::date(rtl::DateTimeToQDateTime(value.toDouble()).date());
        case TFieldType::ftTime:
            return db::Value::time(rtl::DateTimeToQDateTime(value.toDouble()).time());
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
        case TFieldType::ftOraTimeStamp:
            return db::Value::dateTime(rtl::DateTimeToQDateTime(value.toDouble()));
        case TFieldType::ftBlob:
            return db::Value::bytes(value.toByteArray());
        default:
            return db::Value::text(value.toString());
    }
}

}  // namespace kestrava::shell
