/*
 * Maps the database layer's column classes to field types, and field types to the upper-case names
 * used in listings. A caller with a column class goes through FieldTypeOfClass first and hands the
 * result to FieldTypeToStr; for example FieldClass::Bcd becomes ftBCD and then "BCD". Both are
 * plain switches without state. Some types share a name, so a name cannot be turned back into one
 * certain type.
 */
#include "core/tools/field_types.h"

namespace kestrava {

// The switch names every enumerator and has no default, so a compiler that warns about unhandled
// enumerators points here when a type is added. Keep it that way, and put a new type either in a
// case with its name or in the nameless group at the end.
QString FieldTypeToStr(TFieldType type) {
    using F = TFieldType;
    switch (type) {
        case F::ftUnknown:
            return QStringLiteral("UNKNOWN");
        case F::ftString:
            return QStringLiteral("STRING");
        case F::ftSmallint:
            return QStringLiteral("SMALLINT");
        case F::ftInteger:
            return QStringLiteral("INTEGER");
        case F::ftWord:
            return QStringLiteral("WORD");
        case F::ftBoolean:
            return QStringLiteral("BOOLEAN");
        case F::ftFloat:
            return QStringLiteral("FLOAT");
        case F::ftCurrency:
            return QStringLiteral("CURRENCY");
        case F::ftBCD:
            return QStringLiteral("BCD");
        case F::ftDate:
            return QStringLiteral("DATE");
        case F::ftTime:
            return QStringLiteral("TIME");
        case F::ftDateTime:
            return QStringLiteral("DATETIME");
        case F::ftBytes:
            return QStringLiteral("BYTES");
        case F::ftVarBytes:
            return QStringLiteral("VARBYTES");
        case F::ftAutoInc:
            return QStringLiteral("AUTOINC");
        // Stacked labels give types of one family the same name, here the general and the Oracle
        // blob; the distinction is lost in the text.
        case F::ftBlob:
        case F::ftOraBlob:
            return QStringLiteral("BLOB");
        // ftWideMemo is not part of this group; it has its own name, "WIDEMEMO".
        case F::ftMemo:
        case F::ftFmtMemo:
            return QStringLiteral("MEMO");
        case F::ftGraphic:
            return QStringLiteral("GRAPHIC");
        case F::ftParadoxOle:
        case F::ftDBaseOle:
            return QStringLiteral("OLE");
        case F::ftTypedBinary:
            return QStringLiteral("BINARY");
        case F::ftCursor:
            return QStringLiteral("CURSOR");
        case F::ftFixedChar:
            return QStringLiteral("FIXEDCHAR");
        case F::ftWideString:
            return QStringLiteral("WIDESTRING");
        case F::ftLargeint:
            return QStringLiteral("LARGEINT");
        case F::ftADT:
            return QStringLiteral("ADT");
        case F::ftArray:
            return QStringLiteral("ARRAY");
        case F::ftDataSet:
            return QStringLiteral("DATASET");
        case F::ftVariant:
            return QStringLiteral("VARIANT");
        case F::ftInterface:
            return QStringLiteral("INTERFACE");
        case F::ftIDispatch:
            return QStringLiteral("DISCPATCH");
        case F::ftGuid:
            return QStringLiteral("GUID");
        case F::ftFMTBcd:
            return QStringLiteral("FMTBCD");
        // The name drops the "fixed" part, unlike ftFixedChar, which is written "FIXEDCHAR".
        case F::ftFixedWideChar:
            return QStringLiteral("WIDECHAR");
        case F::ftWideMemo:
            return QStringLiteral("WIDEMEMO");
        // Plain ftTimeStamp does not belong here: it is in the nameless group below and gives
        // empty text.
        case F::ftOraTimeStamp:
        case F::ftTimeStampOffset:
            return QStringLiteral("TIMESTAMP");
        case F::ftOraInterval:
            return QStringLiteral("INTERVAL");
        case F::ftShortint:
            return QStringLiteral("SHORTINT");
        case F::ftByte:
            return QStringLiteral("BYTE");
        case F::ftExtended:
            return QStringLiteral("EXTENDED");
        case F::ftConnection:
            return QStringLiteral("CONNECTION");
        case F::ftStream:
            return QStringLiteral("STREAM");
        case F::ftSingle:
            return QStringLiteral("SINGLE");
        // Types without a name. They are listed so that the switch stays complete, and they leave
        // it by break to reach the empty result after it.
        case F::ftReference:
        case F::ftOraClob:
        case F::ftTimeStamp:
        case F::ftLongWord:
        case F::ftParams:
        case F::ftObject:
            break;
    }
    // Also reached by a number cast to TFieldType that matches no enumerator. The result is a null
    // QString, which isEmpty() reports as empty and which compares equal to "".
    return QString();
}

// Each class has exactly one field type, and each of those types has a name in FieldTypeToStr, so
// chaining the two gives no empty text for a known class. A class added to the database layer
// needs a case here as well as a row in the test's class table.
TFieldType FieldTypeOfClass(db::FieldClass fieldClass) {
    using db::FieldClass;
    switch (fieldClass) {
        case FieldClass::String:
            return TFieldType::ftString;
        case FieldClass::WideString:
            return TFieldType::ftWideString;
        case FieldClass::SmallInt:
            return TFieldType::ftSmallint;
        case FieldClass::Integer:
            return TFieldType::ftInteger;
        case FieldClass::LargeInt:
            return TFieldType::ftLargeint;
        case FieldClass::Float:
            return TFieldType::ftFloat;
        case FieldClass::Bcd:
            return TFieldType::ftBCD;
        case FieldClass::FmtBcd:
            return TFieldType::ftFMTBcd;
        case FieldClass::Boolean:
            return TFieldType::ftBoolean;
        case FieldClass::Date:
            return TFieldType::ftDate;
        case FieldClass::Time:
            return TFieldType::ftTime;
        case FieldClass::DateTime:
            return TFieldType::ftDateTime;
        // Memo and WideMemo stay apart here and in their names, "MEMO" and "WIDEMEMO".
        case FieldClass::Memo:
            return TFieldType::ftMemo;
        case FieldClass::WideMemo:
            return TFieldType::ftWideMemo;
        case FieldClass::Blob:
            return TFieldType::ftBlob;
    }
    // Taken only for a value that has no case above. It is then treated as wide text, so the
    // caller still gets a type with a name, "WIDESTRING", and no failure is reported.
    return TFieldType::ftWideString;
}

}  // namespace kestrava
