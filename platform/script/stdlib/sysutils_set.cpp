/*
 * Registers the SysUtils routines with an Adapter. A routine receives its arguments as a span of
 * Variants, converts them to the types it needs, calls kestrava::rtl or Qt, and wraps the result
 * as a Variant again. Failed file and folder operations are answered with False or -1, while bad
 * numbers, dates and variants raise. The code holds no data of its own, but the current folder
 * belongs to the whole process: SetCurrentDir changes what GetCurrentDir, ExpandFileName,
 * DiskFree, DiskSize and relative file names refer to.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <cstdio>

#include "platform/rtl/date_time.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/number_text.h"
#include "platform/rtl/sysutils.h"
#include "platform/script/error.h"
#include "platform/script/messages.h"
#include "platform/script/stdlib/standard_sets.h"

namespace kestrava::script {

namespace {

using Args = std::span<const Variant>;

Variant Text(QString s) {
    return Variant(std::move(s));
}

// Character by character, as the Pascal run time maps case: every text keeps
// its length ("ß" stays "ß").
QString MapCase(const QString& s, bool upper) {
    // The characters are undefined until the loop has written them, so it must cover the whole
    // length.
    QString result(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) {
        // QChar maps one UTF-16 unit to one unit. QString::toUpper would turn "ß" into "SS" and
        // change the length. Halves of a surrogate pair stay as they are.
        result[i] = upper ? s[i].toUpper() : s[i].toLower();
    }
    return result;
}

// The sign of a comparison as -1, 0 or 1, as the Ansi comparisons return it.
Variant Sign(int compared) {
    // localeAwareCompare promises only the sign of its result, not its size, so the value is
    // narrowed here before scripts can compare it with 1 or -1.
    return Variant(compared < 0 ? -1 : (compared > 0 ? 1 : 0));
}

// Both sides are lowered first because the locale's order may tell cases apart. Takes plain texts
// so that AnsiStrLIComp can share it.
Variant AnsiCompareText(const QString& a, const QString& b) {
    return Sign(QString::localeAwareCompare(MapCase(a, false), MapCase(b, false)));
}

// AnsiStrLIComp(S1, S2, MaxLen): the first MaxLen characters of each,
// compared ignoring case.
Variant AnsiStrLIComp(Args a) {
    // QString::left returns the whole text for a negative length, so a negative MaxLen is raised
    // to 0; two empty texts then compare as equal.
    const int length = std::max(0, a[2].ToInt32());
    return AnsiCompareText(a[0].ToText().left(length), a[1].ToText().left(length));
}

Variant AnsiLastChar(Args a) {
    const QString s = a[0].ToText();
    return Text(s.isEmpty() ? QString() : s.right(1));
}

// Works on a copy and writes the remainder back through a[0], the var parameter. From '"a""b"
// rest' it returns 'a"b' and leaves ' rest' in the variable; a text that does not start with the
// quote gives an empty result and stays whole.
Variant AnsiExtractQuotedStr(std::span<Variant> a) {
    QString source = a[0].ToText();
    const QChar quote = a[1].ToChar();
    QString result = rtl::AnsiExtractQuotedStr(source, quote);
    a[0] = Variant(source);
    return Text(result);
}

Variant IntToStr(Args a) {
    return Text(QString::number(a[0].ToInt64()));
}

Variant IntToHex(Args a) {
    const int digits = a[1].ToInt32();
    // The variant's type decides how wide a negative number prints: an Int64 uses 64 bits, and
    // everything else goes through ToInt32, so -1 as an Integer is FFFFFFFF. The digit count is a
    // minimum, as in 255 with 4 digits giving 00FF.
    if (a[0].Type() == VarType::Int64) {
        return Text(rtl::IntToHex(static_cast<std::int64_t>(a[0].AsInt64()), digits));
    }
    return Text(rtl::IntToHex(static_cast<std::int32_t>(a[0].ToInt32()), digits));
}

// A file's age as a packed DOS date and time (two-second steps, years from
// 1980), -1 for a missing file or a folder.
Variant FileAge(Args a) {
    const QFileInfo info(a[0].ToText());
    if (!info.isFile()) {
        return Variant(-1);
    }
    // Read once, so that date and time come from the same moment. Both are local time.
    const QDateTime stamp = info.lastModified();
    const QDate date = stamp.date();
    const QTime time = stamp.time();
    // The year has seven bits, 0 to 127 counted from 1980, so 2107 is the last one that fits.
    if (date.year() < 1980 || date.year() > 2107) {
        return Variant(-1);
    }
    // For 2024-02-29 13:05:10 the fields are 44, 2, 29, 13, 5 and 5, the last being 10 seconds
    // halved, and together they make 1482516645. The work is done unsigned because from 2044 on
    // the year reaches the top bit; the int returned is then negative.
    const unsigned packed =
        (static_cast<unsigned>(date.year() - 1980) << 25) |
        (static_cast<unsigned>(date.month()) << 21) | (static_cast<unsigned>(date.day()) << 16) |
        (static_cast<unsigned>(time.hour()) << 11) | (static_cast<unsigned>(time.minute()) << 5) |
        static_cast<unsigned>(time.second() / 2);
    return Variant(static_cast<int>(packed));
}

// Absolute, with "." and ".." resolved; a trailing separator stays.
QString ExpandFileName(const QString& name) {
    // Without this an empty name would expand to the current folder.
    if (name.isEmpty()) {
        return QString();
    }
    QString full = QDir::cleanPath(QDir::current().absoluteFilePath(name));
    // cleanPath drops a trailing separator, so it is put back when the name had one. The root
    // already ends in one and must not get a second.
    if ((name.endsWith(u'/') || name.endsWith(u'\\')) && !full.endsWith(u'/')) {
        full += u'/';
    }
    return full;
}

// Both kinds of separator count, and empty parts are skipped, so a leading or doubled separator
// adds no folder.
QStringList Folders(const QString& path) {
    QString cleaned = path;
    cleaned.replace(u'\\', u'/');
    return cleaned.split(u'/', Qt::SkipEmptyParts);
}

// The path of DestName seen from the folder of BaseName (its path up to the
// last separator): ".." for each folder of the base that DestName does not
// share, then the rest of DestName.
QString ExtractRelativePath(const QString& base_name, const QString& dest_name) {
    const QStringList base = Folders(rtl::ExtractFilePath(base_name));
    const QStringList dest = Folders(rtl::ExtractFilePath(dest_name));
    qsizetype common = 0;
    // Counts the leading folders that both paths share; the comparison is case-sensitive. With
    // '/a/b/' and '/a/c/f.txt' it stops at 1, which leaves one "../" for b, then "c/" and the file
    // name. Equal folders leave the file name alone.
    while (common < base.size() && common < dest.size() && base[common] == dest[common]) {
        ++common;
    }
    QString result;
    for (qsizetype i = common; i < base.size(); ++i) {
        result += QStringLiteral("../");
    }
    for (qsizetype i = common; i < dest.size(); ++i) {
        result += dest[i] + u'/';
    }
    return result + rtl::ExtractFileName(dest_name);
}

// DiskFree(Drive) and DiskSize(Drive): drive 0 is the file system of the
// current folder; there are no lettered drives, so every other number
// answers -1 as an invalid drive does.
Variant DiskSpace(Args a, bool free) {
    if (a[0].ToInt32() != 0) {
        return Variant(-1LL);
    }
    const QStorageInfo storage(QDir::currentPath());
    if (!storage.isValid()) {
        return Variant(-1LL);
    }
    // bytesAvailable is what the current user may still write, which can be less than all the free
    // space. The cast to long long gives sizes the same type as the -1LL answers.
    return Variant(static_cast<long long>(free ? storage.bytesAvailable() : storage.bytesTotal()));
}

// Marks a day count as a date, so it does not reach the script as a plain number. Inside this
// namespace a bare Date is this helper; the clock has to be called as rtl::Date.
Variant Date(double value) {
    return Variant::FromDate(value);
}

Variant EncodeTime(Args a) {
    return Date(rtl::EncodeTime(a[0].ToInt32(), a[1].ToInt32(), a[2].ToInt32(), a[3].ToInt32()));
}

Variant Beep(Args) {
    std::fputc('\a', stderr);
    // Flushed at once so that the bell is not held back in a buffer.
    std::fflush(stderr);
    return Variant();
}

// Never returns, but is declared with a Variant result so that it fits the signature of a Routine.
[[noreturn]] Variant Abort(Args) {
    throw ScriptError(QString::fromLatin1(msg::kOperationAborted), QStringLiteral("EAbort"));
}

}  // namespace

void RegisterSysUtilsFunctions(Adapter& adapter) {
    const QString unit = QString::fromLatin1(kSysUtilsUnit);
    // Serves the routines that only read their arguments. One with a var parameter must go to the
    // adapter directly, because the list of var positions has no place here.
    auto add = [&](const char* name, int count, Routine routine) {
        adapter.AddFunction(unit, QString::fromLatin1(name), count, std::move(routine));
    };

    // Text.
    add("AnsiUpperCase", 1, [](Args a) { return Text(MapCase(a[0].ToText(), true)); });
    add("AnsiLowerCase", 1, [](Args a) { return Text(MapCase(a[0].ToText(), false)); });
    add("AnsiCompareStr", 2,
        [](Args a) { return Sign(QString::localeAwareCompare(a[0].ToText(), a[1].ToText())); });
    add("AnsiCompareText", 2, [](Args a) { return AnsiCompareText(a[0].ToText(), a[1].ToText()); });
    add("AnsiStrLIComp", 3, AnsiStrLIComp);
    add("AnsiLastChar", 1, AnsiLastChar);
    // scratch is declared outside the call so that it outlives the text TextOf returns while Trim
    // reads it.
    add("Trim", 1, [](Args a) {
        QString scratch;
        return Text(rtl::Trim(TextOf(a[0], scratch)));
    });
    add("TrimLeft", 1, [](Args a) {
        QString scratch;
        return Text(rtl::TrimLeft(TextOf(a[0], scratch)));
    });
    add("TrimRight", 1, [](Args a) {
        QString scratch;
        return Text(rtl::TrimRight(TextOf(a[0], scratch)));
    });
    // The same rtl functions stand behind the routines added above, so both ways of trimming give
    // the same text. A change to one has to be made to the other.
    adapter.SetTextEdit("Trim", rtl::Trim);
    adapter.SetTextEdit("TrimLeft", rtl::TrimLeft);
    adapter.SetTextEdit("TrimRight", rtl::TrimRight);
    add("QuotedStr", 1, [](Args a) { return Text(rtl::QuotedStr(a[0].ToText())); });
    add("AnsiQuotedStr", 2,
        [](Args a) { return Text(rtl::AnsiQuotedStr(a[0].ToText(), a[1].ToChar())); });
    adapter.AddFunction(unit, "AnsiExtractQuotedStr", 2, {0}, AnsiExtractQuotedStr);
    // indexOf counts from 0 and gives -1 for a miss, so adding 1 yields both the 1-based position
    // and the 0 for not found. An empty text would be found at the start and answer 1, hence the
    // separate test.
    add("AnsiPos", 2, [](Args a) {
        const QString sub = a[0].ToText();
        return Variant(sub.isEmpty() ? 0 : static_cast<int>(a[1].ToText().indexOf(sub)) + 1);
    });

    // Numbers and dates as text.
    add("IntToStr", 1, IntToStr);
    add("IntToHex", 2, IntToHex);
    add("StrToInt", 1, [](Args a) { return Variant(rtl::StrToInt(a[0].ToText())); });
    // The default is converted before the call, so it must be a valid integer even when the text
    // is one.
    add("StrToIntDef", 2,
        [](Args a) { return Variant(rtl::StrToIntDef(a[0].ToText(), a[1].ToInt32())); });
    add("FloatToStr", 1, [](Args a) { return Text(rtl::FloatToStr(a[0].ToDouble())); });
    add("StrToFloat", 1, [](Args a) { return Variant(rtl::StrToFloat(a[0].ToText())); });
    add("DateToStr", 1, [](Args a) { return Text(rtl::DateToStr(a[0].ToDate())); });
    add("TimeToStr", 1, [](Args a) { return Text(rtl::TimeToStr(a[0].ToDate())); });
    add("DateTimeToStr", 1, [](Args a) { return Text(rtl::DateTimeToStr(a[0].ToDate())); });
    add("StrToDate", 1, [](Args a) { return Date(rtl::StrToDate(a[0].ToText())); });
    add("StrToTime", 1, [](Args a) { return Date(rtl::StrToTime(a[0].ToText())); });
    add("StrToDateTime", 1, [](Args a) { return Date(rtl::StrToDateTime(a[0].ToText())); });

    // File names.
    add("ChangeFileExt", 2,
        [](Args a) { return Text(rtl::ChangeFileExt(a[0].ToText(), a[1].ToText())); });
    add("ExtractFilePath", 1, [](Args a) { return Text(rtl::ExtractFilePath(a[0].ToText())); });
    add("ExtractFileDir", 1, [](Args a) { return Text(rtl::ExtractFileDir(a[0].ToText())); });
    add("ExtractFileDrive", 1, [](Args a) { return Text(rtl::ExtractFileDrive(a[0].ToText())); });
    add("ExtractFileName", 1, [](Args a) { return Text(rtl::ExtractFileName(a[0].ToText())); });
    add("ExtractFileExt", 1, [](Args a) { return Text(rtl::ExtractFileExt(a[0].ToText())); });
    add("ExpandFileName", 1, [](Args a) { return Text(ExpandFileName(a[0].ToText())); });
    // Without mapped network drives the UNC form is the expanded name.
    add("ExpandUNCFileName", 1, [](Args a) { return Text(ExpandFileName(a[0].ToText())); });
    add("ExtractRelativePath", 2,
        [](Args a) { return Text(ExtractRelativePath(a[0].ToText(), a[1].ToText())); });

    // Files and folders.
    add("FileAge", 1, FileAge);
    add("FileExists", 1, [](Args a) { return Variant(QFileInfo(a[0].ToText()).isFile()); });
    // The isFile test limits this to files; folders are left to RemoveDir.
    add("DeleteFile", 1, [](Args a) {
        const QString name = a[0].ToText();
        return Variant(QFileInfo(name).isFile() && QFile::remove(name));
    });
    // QFile::rename does not overwrite, so an existing target gives False.
    add("RenameFile", 2,
        [](Args a) { return Variant(QFile::rename(a[0].ToText(), a[1].ToText())); });
    add("DiskFree", 1, [](Args a) { return DiskSpace(a, true); });
    add("DiskSize", 1, [](Args a) { return DiskSpace(a, false); });
    add("GetCurrentDir", 0, [](Args) { return Text(QDir::currentPath()); });
    add("SetCurrentDir", 1, [](Args a) { return Variant(QDir::setCurrent(a[0].ToText())); });
    // mkdir creates one level only: a missing parent or a folder that already exists gives False.
    add("CreateDir", 1, [](Args a) {
        const QString name = a[0].ToText();
        return Variant(!name.isEmpty() && QDir().mkdir(name));
    });
    // rmdir removes only an empty folder.
    add("RemoveDir", 1, [](Args a) {
        const QString name = a[0].ToText();
        return Variant(!name.isEmpty() && QDir().rmdir(name));
    });

    // Dates.
    add("EncodeDate", 3, [](Args a) {
        return Date(rtl::EncodeDate(a[0].ToInt32(), a[1].ToInt32(), a[2].ToInt32()));
    });
    add("EncodeTime", 4, EncodeTime);
    add("DayOfWeek", 1, [](Args a) { return Variant(rtl::DayOfWeek(a[0].ToDate())); });
    add("Date", 0, [](Args) { return Date(rtl::Date()); });
    add("Time", 0, [](Args) { return Date(rtl::Time()); });
    add("Now", 0, [](Args) { return Date(rtl::Now()); });
    add("IncMonth", 2, [](Args a) { return Date(rtl::IncMonth(a[0].ToDate(), a[1].ToInt32())); });
    add("IsLeapYear", 1, [](Args a) { return Variant(rtl::IsLeapYear(a[0].ToInt32())); });
    add("FormatDateTime", 2,
        [](Args a) { return Text(rtl::FormatDateTime(a[0].ToText(), a[1].ToDate())); });

    // Procedures.
    add("Abort", 0, Abort);
    add("Beep", 0, Beep);
}

}  // namespace kestrava::script
