/*
 * Helpers for trimming and quoting strings, writing hexadecimal, taking file names apart and
 * turning system error numbers into text. The file name functions work on the text alone and do
 * not touch the disk; they share one search for the last separator, so the path and the name they
 * return join up to the input again. The QString routines return their result, while the buffer
 * forms of trimming work in place and return the new size. No state is kept between calls.
 */
#include "platform/rtl/sysutils.h"

#include <cstring>

#include "platform/rtl/number_text.h"

namespace kestrava::rtl {
namespace {

// Covers tab, line ends and the other control codes as well as the space. A no-break space (160)
// is not trimmed.
bool IsControlOrBlank(QChar c) {
    return c.unicode() <= 32;
}

bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

// Index of the last folder separator, or -1.
qsizetype LastSeparator(const QString& f) {
    // The index must be signed: an empty string starts it at -1, so the loop is skipped. Callers
    // add 1 to the result, which turns "none" into position 0.
    for (qsizetype i = f.size() - 1; i >= 0; --i) {
        if (IsSeparator(f[i])) {
            return i;
        }
    }
    return -1;
}

// Index of the "." that starts the extension, or -1.
qsizetype ExtensionStart(const QString& f) {
    const qsizetype nameStart = LastSeparator(f) + 1;
    const qsizetype dot = f.lastIndexOf(u'.');
    // A dot in a folder name lies before nameStart and does not count: "a.b/c" has none. A dot
    // that opens the name does not count either, so ".profile" has no extension.
    return dot > nameStart ? dot : -1;
}

// digits is a minimum: shorter numbers get leading zeros, longer ones are not cut.
QString Hex(std::uint64_t bits, int digits) {
    return QString::number(bits, 16).toUpper().rightJustified(digits, u'0');
}

// Requires from <= size. Units before from stay as they are, and the result is the new size
// counted from the buffer's start. With "ab  xy " (size 7) and from 2, start stops at 4 and end at
// 6, "xy" moves to index 2 and 4 is returned. No terminator is written, and old units remain
// behind the new end.
std::size_t TrimUnits(char16_t* units, std::size_t from, std::size_t size, bool left, bool right) {
    std::size_t start = from;
    std::size_t end = size;
    while (left && start < end && IsControlOrBlank(units[start])) {
        ++start;
    }
    while (right && end > start && IsControlOrBlank(units[end - 1])) {
        --end;
    }
    if (start > from) {
        // The source and target may overlap, which move allows and copy does not.
        std::char_traits<char16_t>::move(units + from, units + start, end - start);
    }
    return from + (end - start);
}

}  // namespace

QString Trim(const QString& s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && IsControlOrBlank(s[start])) {
        ++start;
    }
    while (end > start && IsControlOrBlank(s[end - 1])) {
        --end;
    }
    // One copy at most; none when there is nothing to trim.
    return s.mid(start, end - start);
}

QString TrimLeft(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && IsControlOrBlank(s[i])) {
        ++i;
    }
    return s.mid(i);
}

QString TrimRight(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && IsControlOrBlank(s[end - 1])) {
        --end;
    }
    return s.left(end);
}

std::size_t Trim(char16_t* text, std::size_t from, std::size_t size) {
    return TrimUnits(text, from, size, true, true);
}

std::size_t TrimLeft(char16_t* text, std::size_t from, std::size_t size) {
    return TrimUnits(text, from, size, true, false);
}

std::size_t TrimRight(char16_t* text, std::size_t from, std::size_t size) {
    return TrimUnits(text, from, size, false, true);
}

QString QuotedStr(const QString& s) {
    return AnsiQuotedStr(s, u'\'');
}

// Quotes inside the text are doubled, so it's becomes 'it''s' with the single quote. The reserved
// room covers the outer pair; doubled quotes may make the string grow.
QString AnsiQuotedStr(const QString& s, QChar quote) {
    QString out;
    out.reserve(s.size() + 2);
    out += quote;
    for (QChar c : s) {
        out += c;
        if (c == quote) {
            out += quote;
        }
    }
    out += quote;
    return out;
}

// Takes the quoted text off the front of source: from 'a''b',c it returns a'b and leaves ,c
// behind. Without an opening quote the result is empty and source is unchanged. If the closing
// quote is absent, the rest of source is taken.
QString AnsiExtractQuotedStr(QString& source, QChar quote) {
    if (source.isEmpty() || source[0] != quote) {
        return {};
    }
    QString out;
    qsizetype i = 1;
    const qsizetype n = source.size();
    while (i < n) {
        if (source[i] == quote) {
            if (i + 1 < n && source[i + 1] == quote) {
                out += quote;
                i += 2;
                continue;
            }
            ++i;
            break;
        }
        out += source[i++];
    }
    source = source.mid(i);
    return out;
}

QString IntToHex(std::int32_t value, int digits) {
    // The cast to 32 bits comes before the widening to 64; otherwise -1 would be sign-extended to
    // sixteen F digits instead of eight.
    return Hex(static_cast<std::uint32_t>(value), digits);
}

QString IntToHex(std::int64_t value, int digits) {
    return Hex(static_cast<std::uint64_t>(value), digits);
}

std::int32_t StrToIntDef(const QString& text, std::int32_t fallback) {
    std::int32_t v = 0;
    return TryStrToInt(text, v) ? v : fallback;
}

QString ExtractFilePath(const QString& fileName) {
    return fileName.left(LastSeparator(fileName) + 1);
}

QString ExtractFileDir(const QString& fileName) {
    const qsizetype sep = LastSeparator(fileName);
    if (sep < 0) {
        return {};
    }
    // A separator at the very start is the root and is kept, so "/x" gives "/" and not an empty
    // folder.
    return sep == 0 ? fileName.left(1) : fileName.left(sep);
}

QString ExtractFileName(const QString& fileName) {
    return fileName.mid(LastSeparator(fileName) + 1);
}

QString ExtractFileExt(const QString& fileName) {
    const qsizetype dot = ExtensionStart(fileName);
    return dot < 0 ? QString() : fileName.mid(dot);
}

// The extension is appended as given, so it must bring its own dot; an empty one removes the old
// extension.
QString ChangeFileExt(const QString& fileName, const QString& extension) {
    const qsizetype dot = ExtensionStart(fileName);
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

// For "//srv/share/dir" the second counted separator is at index 11, which gives "//srv/share". If
// it is not found, the whole name is returned. Names without two leading separators, drive letters
// included, give an empty string.
QString ExtractFileDrive(const QString& fileName) {
    if (fileName.size() < 3 || !IsSeparator(fileName[0]) || !IsSeparator(fileName[1])) {
        return {};
    }
    // Two leading separators, the server, a separator and the share.
    int separators = 0;
    qsizetype i = 2;
    while (i < fileName.size()) {
        if (IsSeparator(fileName[i]) && ++separators == 2) {
            break;
        }
        ++i;
    }
    return fileName.left(i);
}

// An empty path becomes "/", which names the root.
QString IncludeTrailingPathDelimiter(const QString& path) {
    return !path.isEmpty() && IsSeparator(path.back()) ? path : path + u'/';
}

// Removes one separator at most, and turns "/" into an empty string.
QString ExcludeTrailingPathDelimiter(const QString& path) {
    return !path.isEmpty() && IsSeparator(path.back()) ? path.left(path.size() - 1) : path;
}

QString SysErrorMessage(int error) {
    // The GNU strerror_r, which may return a static text instead of filling
    // the buffer; unlike strerror it is safe on the listeners' threads.
    char buffer[256];
    // The returned pointer is read, not the buffer, which may be left unfilled.
    return QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer));
}

}  // namespace kestrava::rtl
