// Text editing routines of the script function library: case, cutting,
// padding, character filters, prefixes and suffixes.
//
// Positions are 1-based and lengths count UTF-16 code units. Every routine is
// a pure function of its arguments and safe to call from any thread. None
// fails for an out-of-range position, length or count.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_STRINGS_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_STRINGS_H_

#include <QString>
#include <cstddef>
#include <string>

namespace kestrava::zub {

// Every letter mapped on its own (accented and non-Latin letters included), so
// the length never changes: a letter whose upper-case form is longer stays.
QString UpperCase(const QString& s);
QString LowerCase(const QString& s);
// The same for a text the caller gives up: mapped in its own buffer when no
// other text shares it.
QString UpperCase(QString&& s);
QString LowerCase(QString&& s);
// The same on text[from, end) in place.
std::size_t UpperCase(char16_t* text, std::size_t from, std::size_t size);
std::size_t LowerCase(char16_t* text, std::size_t from, std::size_t size);

// Lower case, then the first character and every non-space character right
// after a space (code 32) upper case. Only the space separates words.
QString ProperCase(const QString& s);

// `count` characters from `index`; an index below 1 starts at the first
// character with the count unchanged.
QString SubString(const QString& s, int index, int count);
QString LeftString(const QString& s, int count);
QString RightString(const QString& s, int count);
// Without the first `length` characters.
QString LeftDelete(const QString& s, int length);
// The first (length of `s` minus `length`) characters.
QString RightDelete(const QString& s, int length);
// Removes `count` characters at `index`; an index outside the text leaves it.
QString DeleteAt(const QString& s, int index, int count);

// Non-overlapping occurrences, left to right, compared with case; an empty
// pattern leaves the text unchanged.
QString Replace(const QString& s, const QString& old_pattern, const QString& new_pattern);

// `fill` repeated in front of (behind) `s` up to `count` characters; longer
// texts are never cut. An empty `fill` leaves the text unchanged.
QString AddCharLeft(QChar fill, const QString& s, int count);
QString AddCharRight(QChar fill, const QString& s, int count);
QString MakeString(QChar fill, int count);

// Runs of two or more spaces (code 32) become one space.
QString DeleteSpaces(const QString& s);
// Every character of `s` that occurs in `characters` removed, with case.
QString DeleteCharacters(const QString& s, const QString& characters);

// Prefix and suffix tests without regard to case; joined results keep the
// case of both parts.
QString EnsurePrefix(const QString& s, const QString& prefix);
QString EnsureSuffix(const QString& s, const QString& suffix);
QString EnsureNoPrefix(const QString& s, const QString& prefix);
QString EnsureNoSuffix(const QString& s, const QString& suffix);

// -1, 0 or 1.
int Sign(double value);

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_STRINGS_H_
