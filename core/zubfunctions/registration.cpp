/*
 * Ties the names that scripts call to the C++ routines of the library. Six family functions return
 * rows of name, argument count, parameter names and routine; BuildTable joins them,
 * ZubFunctionTable builds the result once and keeps it, and RegisterZubFunctions hands every row
 * to a script adapter. On a call, a routine reads its Variant arguments, calls the library
 * function and wraps the result in a Variant. Routines index their arguments without checking, so
 * they rely on receiving as many as the row declares. Errors leave as exceptions, but the
 * GetExcelCellValue row turns them into the empty text.
 */
#include "core/zubfunctions/registration.h"

#include <iterator>
#include <span>

#include "core/tools/text_tools.h"
#include "core/zubfunctions/checksums.h"
#include "core/zubfunctions/dates.h"
#include "core/zubfunctions/files.h"
#include "core/zubfunctions/messages.h"
#include "core/zubfunctions/strings.h"
#include "core/zubfunctions/xml_regex.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"

namespace kestrava::zub {
namespace {

using script::Variant;
using Args = std::span<const Variant>;

// Strict integers (sign and digits, "$" or "0x" hexadecimal) from the
// argument's text; a float or a fraction fails.
int StrictInt(const Variant& v) {
    // StringToInteger, Delete, LeftDelete and EpochToDate read numbers this way, while the other
    // counts and indexes use ToInt32. "$10" gives 16.
    return rtl::StrToInt(v.ToText());
}

// Text digests and StringToFile both convert here, so the digest of a text covers the same bytes
// that StringToFile would write for it.
QByteArray AnsiBytes(const Variant& v) {
    return rtl::StringToAnsi(v.ToText());
}

// Part of a date text, as read (no range check).
template <typename Part>
script::Routine DatePart(Part part) {
    // Captures the part reader by value, since the routine lives on in the function table after
    // this call returns. The whole date text is read on each call, even though one field is kept.
    return [part](Args a) -> Variant {
        const TSQLTimeStamp stamp = ReadDateText(a[0].ToText(), a[1].ToText());
        return static_cast<int>(part(stamp));
    };
}

template <typename Part>
script::Routine DatePartText(Part part) {
    // Same reading as DatePart, but the part comes back as plain decimal text without padding:
    // month 3 gives "3", not "03".
    return [part](Args a) -> Variant {
        const TSQLTimeStamp stamp = ReadDateText(a[0].ToText(), a[1].ToText());
        return QString::number(part(stamp));
    };
}

// Turns an unknown unit word into an error that quotes it. Both callers run it before they read a
// date, so a bad word is reported ahead of a bad date.
DateUnit KnownUnit(std::optional<DateUnit> unit, const QString& word) {
    if (!unit) {
        throw rtl::Exception(UnknownChangeTypeMessage(word));
    }
    return *unit;
}

// IncDateS and DecDateS: `sign` is 1 or -1.
Variant ShiftDateText(Args a, int sign) {
    const QString word = a[2].ToText();
    const DateUnit unit = KnownUnit(ShiftUnit(word), word);
    const QString format = a[1].ToText();
    const rtl::TDateTime value = DateTextToDateTime(a[0].ToText(), format);
    // Hours, minutes and seconds take a 64-bit amount because a span of dates holds far more of
    // them: 100 years are about 3.2 billion seconds, past the 2147483647 of an int. The larger
    // units stay with 32 bits.
    const bool clock_unit =
        unit == DateUnit::kHour || unit == DateUnit::kMinute || unit == DateUnit::kSecond;
    const std::int64_t amount = clock_unit ? a[3].ToInt64() : a[3].ToInt32();
    // The sign lets one addition serve both functions: DecDateS with ChangeBy 5 shifts by -5, and
    // with -5 by 5. The result is written in the format the date was read in.
    return rtl::FormatDateTime(format, ShiftDateTime(value, unit, sign * amount));
}

// One factory serves all sixteen text digest rows; the returned routine keeps `kind` by value. The
// second argument goes on to StringDigest as a 32-bit integer.
script::Routine TextDigest(DigestKind kind) {
    return [kind](Args a) -> Variant {
        // Converted in a statement of its own, so a text that cannot be converted fails before the
        // format is looked at. C++ leaves the order of arguments within one call open; the locals
        // in the routines below have the same effect.
        const QByteArray bytes = AnsiBytes(a[0]);
        return StringDigest(kind, bytes, a[1].ToInt32());
    };
}

script::Routine FileDigestOf(DigestKind kind) {
    return [kind](Args a) -> Variant {
        const QString file = a[0].ToText();
        return FileDigest(kind, file, a[1].ToInt32());
    };
}

// The escape pairs of the script functions: the tools' pairs without the
// comma, and on reading a pair not in the table is kept as written.
const QString kEscapedChars =
    QStringLiteral("\r\n") + QChar(0) + QStringLiteral("\a\b\x1b\t\f\v\\");
// Pairs by position with kEscapedChars, ten characters each: n stands for CR, l for LF, 0 for the
// zero character, e for escape (0x1b). Adding to one string means adding at the same place in the
// other.
const QString kEscapeLetters = QStringLiteral("nl0abetfv\\");
// Both tables grow by the same three characters, which stand for themselves: UnEscapeString
// accepts an escaped quote, though EscapeString has no pair for one. These two must stay below the
// strings they are built from, since objects of one file are initialised in the order written.
const QString kUnescapeLetters = kEscapeLetters + QStringLiteral("'\"?");
const QString kUnescapedChars = kEscapedChars + QStringLiteral("'\"?");

Variant IntegerToString(Args a) {
    return rtl::FloatToStr(a[0].ToDouble());
}

// Serves both ProperCase and FirstUp, which therefore give the same result.
Variant ProperCaseRoutine(Args a) {
    return ProperCase(a[0].ToText());
}

// zuftString: case, pieces, padding and trimming of a text, escapes, the
// checksums of a text, GUID, XML texts and the regular expression.
std::vector<ZubFunction> ZubStringFunctions() {
    // Rows fill the fields in a fixed order. UpperCase and LowerCase leave the ordinary routine
    // empty and give two more: one that may take over its arguments, and the plain text function
    // that RegisterZubFunctions passes to SetTextEdit.
    return {
        // A fresh text (LowerCase(Trim(s))) is mapped in its own buffer.
        {"UpperCase",
         1,
         "String",
         {},
         [](std::span<Variant> a) -> Variant {
             // Moving takes the string out of the argument, so its old text must not be relied on
             // afterwards. Another kind of value, such as a number, has no string to take and is
             // converted to a new text.
             return UpperCase(a[0].IsString() ? std::move(a[0].MutableString()) : a[0].ToText());
         },
         UpperCase},
        {"LowerCase",
         1,
         "String",
         {},
         [](std::span<Variant> a) -> Variant {
             return LowerCase(a[0].IsString() ? std::move(a[0].MutableString()) : a[0].ToText());
         },
         LowerCase},
        {"Replace", 3, "String,Old,New",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             const QString old_pattern = a[1].ToText();
             return Replace(s, old_pattern, a[2].ToText());
         }},
        {"SubString", 3, "String,Start,Count",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             const int index = a[1].ToInt32();
             return SubString(s, index, a[2].ToInt32());
         }},
        {"RightString", 2, "String,Count",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return RightString(s, a[1].ToInt32());
         }},
        {"LeftString", 2, "String,Count",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return LeftString(s, a[1].ToInt32());
         }},
        {"AddCharLeft", 3, "Char,String,Count",
         [](Args a) -> Variant {
             const QChar c = a[0].ToChar();
             const QString s = a[1].ToText();
             return AddCharLeft(c, s, a[2].ToInt32());
         }},
        {"AddCharRight", 3, "Char,String,Count",
         [](Args a) -> Variant {
             const QChar c = a[0].ToChar();
             const QString s = a[1].ToText();
             return AddCharRight(c, s, a[2].ToInt32());
         }},
        {"MakeString", 2, "Char,Count",
         [](Args a) -> Variant {
             const QChar c = a[0].ToChar();
             return MakeString(c, a[1].ToInt32());
         }},
        {"DeleteSpaces", 1, "String",
         [](Args a) -> Variant { return DeleteSpaces(a[0].ToText()); }},
        {"ProperCase", 1, "String", ProperCaseRoutine},
        {"FirstUp", 1, "String", ProperCaseRoutine},
        {"StrGetLine", 4, "String,FieldNo,Delimiter,Quote",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             const int field_no = a[1].ToInt32();
             const QString delimiter = a[2].ToText();
             const QString quote = a[3].ToText();
             // Fields count from 1, so 0 and negative numbers give the empty text before anything
             // is split; without this test, .at() would get a negative index.
             if (field_no < 1) {
                 return QString();
             }
             // Field 3 is element 2 of the list. The call relies on SplitDelimitedLineN to return
             // at least `field_no` pieces, also for a line with fewer fields.
             return SplitDelimitedLineN(s, delimiter, quote, field_no).at(field_no - 1);
         }},
        {"CRC16", 2, "String,Format", TextDigest(DigestKind::kCrc16)},
        {"CRC24", 2, "String,Format", TextDigest(DigestKind::kCrc24)},
        {"CRC32", 2, "String,Format", TextDigest(DigestKind::kCrc32)},
        {"Adler32", 2, "String,Format", TextDigest(DigestKind::kAdler32)},
        {"CRC64", 2, "String,Format", TextDigest(DigestKind::kCrc64)},
        {"eDonkey", 2, "String,Format", TextDigest(DigestKind::kEDonkey)},
        {"eMule", 2, "String,Format", TextDigest(DigestKind::kEMule)},
        {"MD4", 2, "String,Format", TextDigest(DigestKind::kMd4)},
        {"MD5", 2, "String,Format", TextDigest(DigestKind::kMd5)},
        {"RIPEMD160", 2, "String,Format", TextDigest(DigestKind::kRipemd160)},
        {"SHA1", 2, "String,Format", TextDigest(DigestKind::kSha1)},
        {"SHA224", 2, "String,Format", TextDigest(DigestKind::kSha224)},
        {"SHA256", 2, "String,Format", TextDigest(DigestKind::kSha256)},
        {"SHA384", 2, "String,Format", TextDigest(DigestKind::kSha384)},
        {"SHA512", 2, "String,Format", TextDigest(DigestKind::kSha512)},
        {"Whirlpool", 2, "String,Format", TextDigest(DigestKind::kWhirlpool)},
        {"GUID", 0, "", [](Args) -> Variant { return NewGuid(); }},
        {"DeleteCharacters", 2, "String,Characters",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return DeleteCharacters(s, a[1].ToText());
         }},
        {"DeleteLeadingCharacters", 2, "String,Characters",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return DeleteLeadingChars(s, a[1].ToText());
         }},
        {"DeleteTrailingCharacters", 2, "String,Characters",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return DeleteTrailingChars(s, a[1].ToText());
         }},
        {"KeepCharacters", 2, "String,Characters",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return KeepChars(s, a[1].ToText());
         }},
        {"Delete", 3, "String,Index,Count",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             const int index = StrictInt(a[1]);
             return DeleteAt(s, index, StrictInt(a[2]));
         }},
        {"EnsureNoPrefix", 2, "String,Prefix",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return EnsureNoPrefix(s, a[1].ToText());
         }},
        {"EnsureNoSuffix", 2, "String,Suffix",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return EnsureNoSuffix(s, a[1].ToText());
         }},
        {"EnsurePrefix", 2, "String,Prefix",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return EnsurePrefix(s, a[1].ToText());
         }},
        {"EnsureSuffix", 2, "String,Suffix",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return EnsureSuffix(s, a[1].ToText());
         }},
        {"EscapeString", 1, "String",
         [](Args a) -> Variant {
             // The backslash is itself in the table. Without that pair, a text holding a backslash
             // and an n would look the same as an escaped CR, and UnEscapeString could not restore
             // it.
             return EscapeChars(a[0].ToText(), kEscapedChars, kEscapeLetters, QStringLiteral("\\"));
         }},
        {"UnEscapeString", 1, "String",
         [](Args a) -> Variant {
             return UnEscapeChars(a[0].ToText(), QStringLiteral("\\"), kUnescapeLetters,
                                  kUnescapedChars, false);
         }},
        {"LeftDelete", 2, "String,Count",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return LeftDelete(s, StrictInt(a[1]));
         }},
        {"LeftPad", 3, "S,Length,Char",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             const int length = a[1].ToInt32();
             // The same padding as AddCharLeft with the arguments in another order: LeftPad(s, 5,
             // c) equals AddCharLeft(c, s, 5).
             return AddCharLeft(a[2].ToChar(), s, length);
         }},
        {"RightDelete", 2, "String,Count",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return RightDelete(s, a[1].ToInt32());
         }},
        {"RightPad", 3, "S,Length,Char",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             const int length = a[1].ToInt32();
             return AddCharRight(a[2].ToChar(), s, length);
         }},
        {"RegularExpression", 2, "String,Expression",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return RegularExpression(s, a[1].ToText());
         }},
        {"EncodeXMLElement", 2, "String,Encoding",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return EncodeXMLElement(s, a[1].ToText());
         }},
        {"DecodeXMLElement", 2, "String,Encoding",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return DecodeXMLElement(s, a[1].ToText());
         }},
        {"EncodeXMLAttribute", 2, "String,Encoding",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return EncodeXMLAttribute(s, a[1].ToText());
         }},
        {"DecodeXMLAttribute", 2, "String,Encoding",
         [](Args a) -> Variant {
             const QString s = a[0].ToText();
             return DecodeXMLAttribute(s, a[1].ToText());
         }},
        {"EncodeXMLString", 1, "String",
         [](Args a) -> Variant { return EncodeXMLString(a[0].ToText()); }},
        {"DecodeXMLString", 1, "String",
         [](Args a) -> Variant { return DecodeXMLString(a[0].ToText()); }},
    };
}

// zuftConversion: numbers and dates from text and back.
std::vector<ZubFunction> ZubConversionFunctions() {
    return {
        {"StringToNumber", 1, "String",
         [](Args a) -> Variant { return rtl::StrToFloat(a[0].ToText()); }},
        {"NumberToString", 1, "Number",
         [](Args a) -> Variant { return rtl::FloatToStr(a[0].ToDouble()); }},
        {"StringToInteger", 1, "String", [](Args a) -> Variant { return StrictInt(a[0]); }},
        {"IntegerToString", 1, "Integer", IntegerToString},
        {"IntegerToString", 1, "Integer", IntegerToString},
        {"FormatStrToDate", 2, "String,Format",
         [](Args a) -> Variant {
             const QString text = a[0].ToText();
             return Variant::FromDate(DateTextToDateTime(text, a[1].ToText()));
         }},
    };
}

// zuftFileSystem: the checksums, size and lines of a file, and copying one.
std::vector<ZubFunction> ZubFileSystemFunctions() {
    return {
        {"FileCRC16", 2, "FileName,Format", FileDigestOf(DigestKind::kCrc16)},
        {"FileCRC24", 2, "FileName,Format", FileDigestOf(DigestKind::kCrc24)},
        {"FileCRC32", 2, "FileName,Format", FileDigestOf(DigestKind::kCrc32)},
        {"FileAdler32", 2, "FileName,Format", FileDigestOf(DigestKind::kAdler32)},
        {"FileCRC64", 2, "FileName,Format", FileDigestOf(DigestKind::kCrc64)},
        {"FileeDonkey", 2, "FileName,Format", FileDigestOf(DigestKind::kEDonkey)},
        {"FileeMule", 2, "FileName,Format", FileDigestOf(DigestKind::kEMule)},
        {"FileMD4", 2, "FileName,Format", FileDigestOf(DigestKind::kMd4)},
        {"FileMD5", 2, "FileName,Format", FileDigestOf(DigestKind::kMd5)},
        {"FileRIPEMD160", 2, "FileName,Format", FileDigestOf(DigestKind::kRipemd160)},
        {"FileSHA1", 2, "FileName,Format", FileDigestOf(DigestKind::kSha1)},
        {"FileSHA224", 2, "FileName,Format", FileDigestOf(DigestKind::kSha224)},
        {"FileSHA256", 2, "FileName,Format", FileDigestOf(DigestKind::kSha256)},
        {"FileSHA384", 2, "FileName,Format", FileDigestOf(DigestKind::kSha384)},
        {"FileSHA512", 2, "FileName,Format", FileDigestOf(DigestKind::kSha512)},
        {"FileWhirlpool", 2, "FileName,Format", FileDigestOf(DigestKind::kWhirlpool)},
        {"FileSize", 1, "FileName",
         [](Args a) -> Variant {
             // Sizes of 2 GiB or more do not fit and are cut to 32 bits.
             return static_cast<int>(static_cast<quint32>(FileSize(a[0].ToText())));
         }},
        {"FileLine", 2, "FileName,LineNo",
         [](Args a) -> Variant {
             const QString file = a[0].ToText();
             // Lines count from 0 here, while the fields of StrGetLine count from 1. The line is
             // cut out as bytes first and only then converted from the ANSI code page.
             return rtl::AnsiToString(FileLine(file, a[1].ToInt32()));
         }},
        {"CopyFile", 3, "SourceFile,TargetFile,Overwrite",
         [](Args a) -> Variant {
             const QString source = a[0].ToText();
             const QString target = a[1].ToText();
             return CopyFile(source, target, a[2].ToBool());
         }},
    };
}

// zuftNumber.
std::vector<ZubFunction> ZubNumberFunctions() {
    return {
        {"Sign", 1, "Number", [](Args a) -> Variant { return Sign(a[0].ToDouble()); }},
    };
}

// zuftDatetime: the parts of a date text, shifting and differences, the
// clock, epoch seconds and time zones.
std::vector<ZubFunction> ZubDateFunctions() {
    return {
        {"Month", 2, "Date,Format", DatePart([](const TSQLTimeStamp& s) { return s.Month; })},
        {"Day", 2, "Date,Format", DatePart([](const TSQLTimeStamp& s) { return s.Day; })},
        {"Hour", 2, "Date,Format", DatePart([](const TSQLTimeStamp& s) { return s.Hour; })},
        {"Minute", 2, "Date,Format", DatePart([](const TSQLTimeStamp& s) { return s.Minute; })},
        {"Second", 2, "Date,Format", DatePart([](const TSQLTimeStamp& s) { return s.Second; })},
        {"YearS", 2, "Date,Format", DatePartText([](const TSQLTimeStamp& s) { return s.Year; })},
        {"MonthS", 2, "Date,Format", DatePartText([](const TSQLTimeStamp& s) { return s.Month; })},
        {"DayS", 2, "Date,Format", DatePartText([](const TSQLTimeStamp& s) { return s.Day; })},
        {"HourS", 2, "Date,Format", DatePartText([](const TSQLTimeStamp& s) { return s.Hour; })},
        {"MinuteS", 2, "Date,Format",
         DatePartText([](const TSQLTimeStamp& s) { return s.Minute; })},
        {"SecondS", 2, "Date,Format",
         DatePartText([](const TSQLTimeStamp& s) { return s.Second; })},
        {"IncDateS", 4, "Date,Format,ChangeType,ChangeBy",
         [](Args a) { return ShiftDateText(a, 1); }},
        {"DateDiffS", 5, "Date1,Format1,Date2,Format2,ChangeType",
         [](Args a) -> Variant {
             const QString word = a[4].ToText();
             // The unit is settled first, then the two dates are read in turn, so the earliest bad
             // argument in that order is the one reported.
             const DateUnit unit = KnownUnit(DifferenceUnit(word), word);
             const QString text1 = a[0].ToText();
             const rtl::TDateTime d1 = DateTextToDateTime(text1, a[1].ToText());
             const QString text2 = a[2].ToText();
             const rtl::TDateTime d2 = DateTextToDateTime(text2, a[3].ToText());
             const std::int64_t n = DateDifference(d1, d2, unit);
             // As in ShiftDateText, the clock units keep 64 bits: two dates 100 years apart differ
             // by about 3.2 billion seconds. Differences in larger units are narrowed to int.
             if (unit == DateUnit::kHour || unit == DateUnit::kMinute ||
                 unit == DateUnit::kSecond) {
                 return static_cast<long long>(n);
             }
             return static_cast<int>(n);
         }},
        {"DecDateS", 4, "Date,Format,ChangeType,ChangeBy",
         [](Args a) { return ShiftDateText(a, -1); }},
        {"GetSystemDate", 1, "Format",
         [](Args a) -> Variant { return rtl::FormatDateTime(a[0].ToText(), rtl::Now()); }},
        {"DateToEpoch", 2, "Date,Format",
         [](Args a) -> Variant {
             const QString text = a[0].ToText();
             // Returned as decimal text, so the count is not tied to the range of an int.
             // EpochToDate can take such a text back while it fits an int, since StrictInt reads
             // digits.
             return QString::number(DateTimeToEpoch(DateTextToDateTime(text, a[1].ToText())));
         }},
        {"EpochToDate", 1, "Seconds",
         [](Args a) -> Variant {
             return rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"),
                                        EpochToDateTime(StrictInt(a[0])));
         }},
        {"UTCToLocalDateTime", 1, "Date",
         [](Args a) -> Variant { return Variant::FromDate(UtcToLocal(a[0].ToDouble())); }},
        {"LocalDateTimeToUTC", 1, "Date",
         [](Args a) -> Variant { return Variant::FromDate(LocalToUtc(a[0].ToDouble())); }},
    };
}

// zuftMisc: Iif, the command line, whole files, a spreadsheet cell and
// memory.
std::vector<ZubFunction> ZubMiscFunctions() {
    // Iif gets all three values ready made and only picks one, so it does not keep the other
    // expression from being evaluated.
    return {
        {"Iif", 3, "expr1,expr2,expr3",
         [](Args a) -> Variant { return a[0].ToBool() ? a[1] : a[2]; }},
        {"CommandLineParameter", 1, "Index",
         [](Args a) -> Variant { return CommandLineParameter(a[0].ToInt32()); }},
        {"FileToString", 1, "FileName",
         [](Args a) -> Variant { return rtl::AnsiToString(ReadWholeFile(a[0].ToText())); }},
        {"StringToFile", 2, "FileName,String",
         [](Args a) -> Variant {
             const QString file = a[0].ToText();
             // The text is converted before the file is touched, so a failed conversion leaves an
             // existing file as it was. The empty Variant stands for no result.
             WriteWholeFile(file, AnsiBytes(a[1]));
             return {};
         }},
        {"GetExcelCellValue", 3, "FileName,Sheet,Cell",
         [](Args a) -> Variant {
             // Every failure gives the empty text, a value that is no text too.
             try {
                 // GetExcelCellValue does not throw by itself; the try is for the conversions of
                 // the arguments, which is why they happen inside it.
                 const QString file = a[0].ToText();
                 const QString sheet = a[1].ToText();
                 return GetExcelCellValue(file, sheet, a[2].ToText());
             } catch (const std::exception&) {
                 return QString();
             }
         }},
        {"ReleaseMemory", 0, "",
         [](Args) -> Variant {
             ReleaseMemory();
             return {};
         }},
    };
}

// The families in the order of their categories.
std::vector<ZubFunction> BuildTable() {
    std::vector<ZubFunction> t;
    // The braces hold plain function pointers, so every family needs the same signature, and their
    // order here is the order of the table. A new family has to be added to this list, or its
    // functions stay out of the table.
    for (auto family : {ZubStringFunctions, ZubConversionFunctions, ZubFileSystemFunctions,
                        ZubNumberFunctions, ZubDateFunctions, ZubMiscFunctions}) {
        std::vector<ZubFunction> functions = family();
        t.insert(t.end(), std::make_move_iterator(functions.begin()),
                 std::make_move_iterator(functions.end()));
    }
    return t;
}

}  // namespace

// Built on the first call and then shared: C++ makes the initialisation of a local static run once
// even when several threads arrive together. The returned reference stays valid until the program
// ends, and the table is not changed after it is built.
const std::vector<ZubFunction>& ZubFunctionTable() {
    static const std::vector<ZubFunction> table = BuildTable();
    return table;
}

// Can serve several adapters, since the table is only read. Each function is added before its text
// edit is set, because SetTextEdit is given nothing but the name to go by.
void RegisterZubFunctions(script::Adapter& adapter) {
    const QString unit = QString::fromLatin1(kZubUnit);
    for (const ZubFunction& f : ZubFunctionTable()) {
        // A row is added once, with its taking routine if it has one; in a row with both, the
        // ordinary routine would be ignored. The empty fourth argument stands where the ordinary
        // routine goes.
        if (f.taking) {
            adapter.AddFunction(unit, QString::fromLatin1(f.name), f.arg_count, {}, f.taking);
        } else {
            adapter.AddFunction(unit, QString::fromLatin1(f.name), f.arg_count, f.routine);
        }
        if (f.edit) {
            adapter.SetTextEdit(QString::fromLatin1(f.name), f.edit);
        }
    }
}

}  // namespace kestrava::zub
