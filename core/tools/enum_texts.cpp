/*
 * Translates between the program's enumerations and codes and the texts, field types and picture
 * numbers that go with them. Writing goes through a switch whose default gives a text for the
 * remaining values; reading goes through a table searched by ReadText, so a text changed on one
 * side must be changed on the other to be read back. The plain StrTo functions wrap their TryStrTo
 * partners and replace an unknown text by a fixed value. Type names are matched in upper case
 * only, first against exact lists and then by contained words. The functions keep no state apart
 * from constant tables.
 */
#include "core/tools/enum_texts.h"

#include <QHash>
#include <array>
#include <initializer_list>

namespace kestrava {
namespace {

// One row of a reading table. The text is a plain pointer, meant for string literals, and is read
// as Latin-1, so texts outside that range would not compare correctly.
template <class E>
struct EnumText {
    E value;
    const char* text;
};

// The value whose upper-cased text equals the upper-cased input.
template <class E>
std::optional<E> ReadText(const QString& input, std::initializer_list<EnumText<E>> table) {
    // Both sides are upper-cased, so "set to null" finds "Set To Null". Blanks are not trimmed:
    // "Reject " with a trailing blank matches nothing.
    const QString upper = input.toUpper();
    for (const auto& t : table) {
        if (upper == QString::fromLatin1(t.text).toUpper()) {
            return t.value;
        }
    }
    // An empty optional lets the caller tell an unknown text from one that names the default
    // value.
    return std::nullopt;
}

// Exact comparison, case included and without trimming: "CHAR" is found in a list that holds it,
// "char" and "CHAR(10)" are not. Callers must bring the name into its bare upper-case form first.
bool OneOf(const QString& name, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        if (name == QLatin1StringView(n)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString TransformationTypeToStr(TTransformationType type) {
    switch (type) {
        case TTransformationType::ttADD:
            return QStringLiteral("ADD Records");
        case TTransformationType::ttADDONLY:
            return QStringLiteral("ADD New Records");
        case TTransformationType::ttADDUPDATE:
            return QStringLiteral("ADD New and UPDATE Old Records");
        case TTransformationType::ttUPDATE:
            return QStringLiteral("UPDATE Records");
        // Any value not listed above, including one added to the enumeration later, is shown as a
        // deletion until it gets its own case.
        default:
            return QStringLiteral("DELETE Records");
    }
}

QString MappingTypeToStr(TFieldMapingType type) {
    switch (type) {
        case TFieldMapingType::fmtNotMapped:
            return QStringLiteral("Not Mapped");
        case TFieldMapingType::fmtMappedTo:
            return QStringLiteral("Mapped To");
        case TFieldMapingType::fmtSqlFunction:
            return QStringLiteral("Sql Function");
        case TFieldMapingType::fmtCalculation:
            return QStringLiteral("Calculated");
        // The script type has no case of its own and shares this branch with values outside the
        // enumeration.
        default:
            return QStringLiteral("Script");
    }
}

// An unknown text and "Not Mapped" give the same result here. Where a misspelt text must be
// noticed, TryStrToMappingType is the one to call.
TFieldMapingType StrToMappingType(const QString& text) {
    return TryStrToMappingType(text).value_or(TFieldMapingType::fmtNotMapped);
}

std::optional<TFieldMapingType> TryStrToMappingType(const QString& text) {
    using T = TFieldMapingType;
    // These texts repeat those of MappingTypeToStr. If one side alone changed, a written text
    // would no longer be found and StrToMappingType would turn the mapping into fmtNotMapped.
    return ReadText<T>(text, {{T::fmtNotMapped, "Not Mapped"},
                              {T::fmtMappedTo, "Mapped To"},
                              {T::fmtSqlFunction, "Sql Function"},
                              {T::fmtCalculation, "Calculated"},
                              {T::fmtScript, "Script"}});
}

QString IfNullToStr(TIfNull policy) {
    switch (policy) {
        case TIfNull::inIgnore:
            return QStringLiteral("Ignore");
        case TIfNull::inDefault:
            return QStringLiteral("Set To Default");
        case TIfNull::inReject:
            return QStringLiteral("Reject");
        default:
            return QStringLiteral("Abort");
    }
}

// An unknown text becomes inIgnore, whereas StrToOnErrorType falls back to oeReject; the two
// defaults are not interchangeable.
TIfNull StrToIfNull(const QString& text) {
    return TryStrToIfNull(text).value_or(TIfNull::inIgnore);
}

std::optional<TIfNull> TryStrToIfNull(const QString& text) {
    using T = TIfNull;
    // "Set To Default", "Reject" and "Abort" also occur in the error policy's table, but each
    // table yields its own enumeration, so the shared texts cannot be confused.
    return ReadText<T>(text, {{T::inIgnore, "Ignore"},
                              {T::inDefault, "Set To Default"},
                              {T::inReject, "Reject"},
                              {T::inAbort, "Abort"}});
}

QString OnErrorTypeToStr(TOnErrorType policy) {
    switch (policy) {
        case TOnErrorType::oeReject:
            return QStringLiteral("Reject");
        case TOnErrorType::oeSetToNull:
            return QStringLiteral("Set To Null");
        case TOnErrorType::oeSetToDefault:
            return QStringLiteral("Set To Default");
        // Covers oeAbort and any value outside the enumeration, so an unknown policy is shown as
        // the one that aborts.
        default:
            return QStringLiteral("Abort");
    }
}

// Text that names no policy gives oeReject, the same as "Reject" itself; TryStrToOnErrorType keeps
// the two apart.
TOnErrorType StrToOnErrorType(const QString& text) {
    return TryStrToOnErrorType(text).value_or(TOnErrorType::oeReject);
}

std::optional<TOnErrorType> TryStrToOnErrorType(const QString& text) {
    using T = TOnErrorType;
    return ReadText<T>(text, {{T::oeReject, "Reject"},
                              {T::oeSetToNull, "Set To Null"},
                              {T::oeSetToDefault, "Set To Default"},
                              {T::oeAbort, "Abort"}});
}

QString BoolToText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString DataSourceTypeLogName(TDataSourceType kind) {
    // The position is the enumeration's ordinal, so FTP must stay at 24. The "Unknown" entries at
    // 36 and 38 hold their places; removing one would shift each later name. The size is written
    // out, so a list one entry short would still compile and leave a null pointer at the end.
    static constexpr std::array<const char*, 44> kNames = {"Unknown",
                                                           "Text",
                                                           "ODBC",
                                                           "Dbf",
                                                           "MS Access",
                                                           "Excel",
                                                           "MS Sql Server",
                                                           "Oracle",
                                                           "Entered by the User",
                                                           "MySql",
                                                           "PostgreSQL",
                                                           "Interbase",
                                                           "OleDB",
                                                           "Insert",
                                                           "File System",
                                                           "Email",
                                                           "SqLite",
                                                           "XML",
                                                           "MS Sql Server Compact Edition",
                                                           "IMAP",
                                                           "HL7",
                                                           "Twitter",
                                                           "RSS",
                                                           "Google Spreadsheet",
                                                           "FTP",
                                                           "SMTP",
                                                           "POP3",
                                                           "QVX",
                                                           "Event Log",
                                                           "Sales Force",
                                                           "JDBC",
                                                           "Clarion",
                                                           "Bright Pearl",
                                                           "Sugar CRM",
                                                           "QVD",
                                                           "BDE",
                                                           "Unknown",
                                                           "HTTP",
                                                           "Unknown",
                                                           "SMS",
                                                           "MSMQ",
                                                           "Tableau",
                                                           "Slemma",
                                                           "ActiveDirectory"};
    // Ordinals from 44 up give "Unknown" instead of reading past the array; a new source type
    // shows that name until it is added at the end.
    const int n = Ord(kind);
    return QString::fromLatin1(n < static_cast<int>(kNames.size()) ? kNames[n] : "Unknown");
}

QString GetSourceTypeText(const TReaderConnection& connection) {
    return QStringLiteral("Connection Type is: ") +
           DataSourceTypeLogName(connection.ConnectionType);
}

// Expects a bare upper-case name. A name with a length, such as "NUMERIC(10,2)", is in no exact
// list, contains none of the date or time words and ends as dftString. The exact lists come first;
// the tests by contained words follow from the most specific to the most general, and their order
// matters.
TZubFieldType TypeNameToFieldType(const QString& n) {
    // Binary and large-object names are text here as well; IsBlobTypeName answers separately
    // whether a name stands for a large value. VARYNG and VARYING each need an entry because the
    // comparison is exact.
    if (OneOf(n, {"C",
                  "CHAR",
                  "VARCHAR",
                  "BINARY",
                  "VARBINARY",
                  "STRING",
                  "BINARY VARYNG",
                  "BINARY VARYING",
                  "CHAR VARYNG",
                  "CHAR VARYING",
                  "CHARACTER",
                  "CHARACTER VARYNG",
                  "CHARACTER VARYING",
                  "FIXEDCHAR",
                  "RAW",
                  "MEMO",
                  "BLOB",
                  "CBLOB",
                  "MEDIUMBLOB",
                  "TINYBLOB",
                  "LONGBLOB",
                  "BLOB BINARY",
                  "TEXT",
                  "LONGTEXT",
                  "VARCHAR2"})) {
        return TZubFieldType::dftString;
    }
    if (OneOf(n, {"NVARCHAR", "NVARCHAR2", "NATIONAL CHARACTER", "NATIONAL CHAR",
                  "NATIONAL CHARACTER VARYNG", "NATIONAL CHARACTER VARYING", "NATIONAL CHAR VARYNG",
                  "NATIONAL CHAR VARYING", "NTEXT", "NCHAR", "NCLOB", "XML", "WIDESTRING"})) {
        return TZubFieldType::dftWideString;
    }
    // The single letter "N" counts as a number, as "C" above counts as text and "D" at the end as
    // a date.
    if (OneOf(n, {"FLOAT", "NUMBER", "N", "REAL", "DECIMAL", "NUMERIC", "MONEY", "CURRENCY", "DEC",
                  "DOUBLE PRECISION", "DOUBLE", "SMALLMONEY", "BCD", "FMTBCD"})) {
        return TZubFieldType::dftFloat;
    }
    if (OneOf(n, {"INTEGER", "INT", "INT32", "INT64", "WORD", "BIGINT"})) {
        return TZubFieldType::dftInteger;
    }
    if (n == u"SMALLINT") {
        return TZubFieldType::dftSmallInt;
    }
    if (n == u"TINYINT" || n == u"BIT") {
        return TZubFieldType::dftTinyInt;
    }
    // A contained word is enough, so "TIMESTAMP WITH TIME ZONE" is caught here. This must precede
    // the test for "TIME", which the same name would also satisfy.
    if (n.contains(u"TIMESTAMP")) {
        return TZubFieldType::dftTimeStamp;
    }
    // Must come before the "DATE" test, since "SMALLDATETIME" contains that word too and would
    // otherwise become dftDate.
    if (n.contains(u"SMALLDATETIME")) {
        return TZubFieldType::dftSmallDateTime;
    }
    // "DATETIME" also ends here as dftDate, because the word "DATE" is looked for before "TIME".
    if (n.contains(u"DATE")) {
        return TZubFieldType::dftDate;
    }
    if (n.contains(u"TIME") || n.contains(u"DURATION")) {
        return TZubFieldType::dftTime;
    }
    // "D" is compared whole, since looking for it as a contained letter would catch many other
    // names. The rest, an empty name included, become dftString.
    return n == u"D" ? TZubFieldType::dftDate : TZubFieldType::dftString;
}

// Independent of the field type: "NTEXT" is a wide string and "BLOB" a string there, yet both are
// large values here. The "(MAX)" forms are listed with their brackets, so "VARCHAR(MAX)" is a
// large value while plain "VARCHAR" is not. The name must be in upper case.
bool IsBlobTypeName(const QString& n) {
    return OneOf(n, {"RAW",           "MEMO",        "LONGMEMO", "BYTEA",        "BLOB",
                     "IMAGE",         "MEDIUMBLOB",  "TINYBLOB", "LONGBLOB",     "LONGCHAR",
                     "LONGVARCHAR",   "BLOB BINARY", "BINARY",   "SQL_VARIANT",  "XML",
                     "TEXT",          "NTEXT",       "LONGTEXT", "VARCHAR(MAX)", "VARBINARY(MAX)",
                     "NVARCHAR(MAX)", "NCLOB",       "CLOB"});
}

// Compares with a default-constructed stamp, the state StrToFieldTimeStamp leaves after a refusal.
// Midnight of a real date is not zero, because its year, month and day count.
bool IsZeroTimeStamp(const TSQLTimeStamp& s) {
    return s == TSQLTimeStamp{};
}

// The fraction is cut off, not rounded: 10:20:30.999 is written as 10:20:30. The year is padded to
// four digits, so the year 99 gives "0099", which reads back under "YYYY" as 99 and is not widened
// to 1999.
QByteArray SQLTimeStampToAnsiStr(const TSQLTimeStamp& s) {
    // Pads to two digits but does not shorten: 5 becomes "05", and a part of three digits would
    // keep all three.
    auto two = [](unsigned v) { return QByteArray::number(v).rightJustified(2, '0'); };
    return QByteArray::number(s.Year).rightJustified(4, '0') + '-' + two(s.Month) + '-' +
           two(s.Day) + ' ' + two(s.Hour) + ':' + two(s.Minute) + ':' + two(s.Second);
}

// Codes may share a picture, as 27 and 34 do. The table is built on the first call and only read
// afterwards.
int GetConnectionImageIndex(int kind) {
    static const QHash<int, int> images = {
        {1, 139},  {2, 3},    {3, 40},   {4, 48},   {5, 36},   {6, 2},    {7, 1},    {9, 165},
        {10, 166}, {11, 167}, {12, 148}, {13, 51},  {14, 41},  {15, 153}, {16, 172}, {17, 119},
        {18, 173}, {19, 194}, {20, 177}, {22, 191}, {23, 190}, {27, 188}, {34, 188}, {28, 179},
        {29, 192}, {30, 193}, {31, 234}, {32, 196}, {35, 202}, {37, 169}, {38, 169}, {39, 156},
        {40, 224}, {41, 226}, {42, 233}, {43, 77}};
    // A code without a picture, such as 8, gives -1, while GetObjectImageIndex gives 0; callers
    // cannot test both results the same way.
    return images.value(kind, -1);
}

// Object and connection codes share one table, and the connection codes do not mean the same as in
// GetConnectionImageIndex: 7 gives picture 148 here and 1 there. A code from one function must not
// be passed to the other.
int GetObjectImageIndex(std::optional<int> objectType, int connectionType) {
    // Object or connection type code and its picture.
    static const QHash<int, int> images = {
        {100, 136}, {200, 127}, {300, 148}, {338, 148}, {339, 148}, {7, 148},   {310, 63},
        {311, 63},  {312, 77},  {313, 77},  {340, 3},   {0, 3},     {3, 3},     {341, 3},
        {330, 1},   {1, 1},     {331, 1},   {320, 2},   {2, 2},     {321, 2},   {322, 173},
        {9, 173},   {323, 173}, {342, 165}, {4, 165},   {343, 165}, {344, 166}, {5, 166},
        {345, 166}, {346, 167}, {6, 167},   {347, 167}, {348, 172}, {8, 172},   {349, 172},
        {350, 65},  {351, 65},  {360, 64},  {361, 64},  {370, 71},  {371, 71},  {378, 190},
        {379, 190}, {382, 177}, {383, 177}, {332, 193}, {333, 193}, {334, 202}, {335, 202},
        {362, 194}, {363, 194}, {384, 192}, {385, 192}, {372, 195}, {373, 195}, {388, 196},
        {389, 196}, {386, 156}, {387, 156}, {374, 224}, {375, 224}, {376, 233}, {377, 233},
        {380, 200}, {381, 200}, {500, 51},  {510, 51},  {511, 51},  {400, 138}, {410, 138},
        {411, 138}, {600, 97},  {610, 97},  {611, 97},  {700, 64},  {710, 64},  {711, 64},
        {441, 54},  {397, 54},  {398, 54},  {399, 54},  {431, 68},  {394, 68},  {395, 68},
        {396, 68},  {421, 50},  {390, 50},  {391, 50},  {392, 50},  {900, 164}, {800, 60},
        {810, 60},  {811, 60},
    };
    // The connection type counts only when no object type is given. With no object type,
    // connection 7 gives 148; with an unlisted object type such as 999 the result is 0, and the
    // connection's picture is not tried.
    return images.value(objectType.value_or(connectionType), 0);
}

}  // namespace kestrava
