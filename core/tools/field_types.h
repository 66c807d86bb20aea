// The field types of a data set, the names the target modules list a data
// set's columns and a procedure's parameters by, and the field type of each
// column class the database layer reports.
//
// The enumeration holds every field type a data set can have, also those no
// database of this system produces (cursors, objects, interfaces), so that
// a name exists for each.
//
// Threading: pure functions.
#pragma once

#include <QString>

#include "platform/db/session.h"

namespace kestrava {

enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle,
};

// The upper-case name of a field type ("STRING", "SMALLINT", "DATETIME",
// ...). Several types share a name (the memo, OLE, BLOB and time-stamp
// kinds); ftReference, ftOraClob, ftTimeStamp, ftLongWord, ftParams and
// ftObject have none and give empty text.
QString FieldTypeToStr(TFieldType type);

TFieldType FieldTypeOfClass(db::FieldClass fieldClass);

}  // namespace kestrava
