// Text and file-name routines of the Pascal run-time library, for the
// standard function sets of the script interpreter and the tools.
//
// File names: "/" and "\" both separate folders (scripts written on Windows
// keep backslashes); "\\server\share" is a drive, letters with a colon are
// not. Pure functions; thread-safe.
#pragma once

#include <QChar>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrava::rtl {

// Without leading and/or trailing characters of code 32 or below.
QString Trim(const QString& s);
QString TrimLeft(const QString& s);
QString TrimRight(const QString& s);
// The same on text[from, end) in place.
std::size_t Trim(char16_t* text, std::size_t from, std::size_t size);
std::size_t TrimLeft(char16_t* text, std::size_t from, std::size_t size);
std::size_t TrimRight(char16_t* text, std::size_t from, std::size_t size);

// The text in the quote character, quotes inside doubled.
QString QuotedStr(const QString& s);
QString AnsiQuotedStr(const QString& s, QChar quote);

// When `source` starts with the quote: the quoted text with doubled quotes
// made single, up to the closing quote (or the end), and `source` becomes
// what follows that quote. Otherwise an empty text and `source` unchanged.
QString AnsiExtractQuotedStr(QString& source, QChar quote);

// Upper-case hexadecimal digits, at least `digits` of them; negative values
// as the two's complement of their width ("FFFFFFFF" for -1 as 32 bits).
QString IntToHex(std::int32_t value, int digits);
QString IntToHex(std::int64_t value, int digits);

// StrToInt, or `fallback` for a text that is not an integer.
std::int32_t StrToIntDef(const QString& text, std::int32_t fallback);

// Up to and including the last separator; "" without one.
QString ExtractFilePath(const QString& fileName);
// ExtractFilePath without its last separator, unless that is the root.
QString ExtractFileDir(const QString& fileName);
QString ExtractFileName(const QString& fileName);
// From the last "." of the name on; "" when the name has none or only a
// leading one (".profile").
QString ExtractFileExt(const QString& fileName);
QString ChangeFileExt(const QString& fileName, const QString& extension);
// "\\server\share" of a network name; "" otherwise.
QString ExtractFileDrive(const QString& fileName);
QString IncludeTrailingPathDelimiter(const QString& path);
QString ExcludeTrailingPathDelimiter(const QString& path);

// The system's text for the error number `error` (an errno value).
QString SysErrorMessage(int error);

}  // namespace kestrava::rtl
