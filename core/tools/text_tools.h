// The shared text routines of the tools: splitting delimited lines, decoding
// delimiter names, the backslash escaping of job scripts and settings lines,
// identifier quotes for SQL texts, unique source field names, a value between
// two markers and character filters.
//
// Lengths and positions are counted in UTF-16 code units. Every routine is a
// pure function of its arguments (QuoteODBCName also reads the reserved-word
// list of reserved_words.h) and may be called from any thread.
#pragma once

#include <QByteArray>
#include <QString>

#include "core/arrays.h"
#include "core/rows.h"
#include "core/tools/reserved_words.h"
#include "core/writer_connection.h"

namespace kestrava {

// The values between the delimiters. An empty delimiter gives no values, an
// empty text one empty value. A text ending in a one-character delimiter gets
// an empty last value; one ending in a longer delimiter does not.
StringArray SplitString(const QString& text, const QString& delimiter);

// As SplitString, but a value that starts with the quote (trimmed of spaces)
// runs to the next quote followed by the delimiter and may hold delimiters.
// The closing quote of a quoted last value is dropped when it ends the text.
// A quote that does not open a value is part of it; doubled quotes have no
// meaning. An empty quote splits as SplitString.
StringArray SplitQuotedString(const QString& text, const QString& delimiter, const QString& quote);

// SplitQuotedString when the quote trimmed of spaces is not empty, else
// SplitString.
StringArray SplitDelimitedLine(const QString& text, const QString& delimiter, const QString& quote);

// SplitDelimitedLine cut or padded with empty values to exactly `count`
// values (none for a count of 0 or less).
StringArray SplitDelimitedLineN(const QString& text, const QString& delimiter, const QString& quote,
                                int count);

// An empty array becomes one holding `text`; others stay as they are.
void EnsureOneElement(StringArray& values, const QString& text);

// The characters of a delimiter setting: trailing spaces removed, then
// "SPACE", "TAB", "CR+LF", "CR" and "LF" (upper case only) name their
// characters, any other text is itself (any character, not only those of an
// 8-bit code page), and an empty one gives a space.
QString DecodeDelimiter(const QString& name);

// Replaces each character found in `characters` by `prefix` followed by the
// replacement at the same position. Characters above code 255 in the table
// never match. Raises rtl::Exception "Invalid arguments" when the two tables
// differ in length.
QString EscapeChars(const QString& text, const QString& characters, const QString& replacements,
                    const QString& prefix);

// Replaces `prefix` followed by one of `letters` by the replacement at the
// same position. A prefix followed by another character, or ending the text,
// is removed (with that character) when `dropUnmatched` is set and kept
// otherwise. A text not longer than the prefix, or an empty prefix, leaves the
// text unchanged. Raises rtl::Exception "Invalid arguments" when the two tables
// differ in length.
QString UnEscapeChars(const QString& text, const QString& prefix, const QString& letters,
                      const QString& replacements, bool dropUnmatched);

// Backslash escaping of job scripts and settings lines: the result holds no
// comma and no line break, and UnEscapeString restores it exactly.
QString EscapeString(const QString& text);
QString UnEscapeString(const QString& text);

// Identifier quotes of a target: "[" and "]", a backquote, or a double quote,
// by the kind and, for ODBC and OLE DB, by the driver the server text names.
QString GetOpenQuote(const TWriterConnection& connection);
QString GetCloseQuote(const TWriterConnection& connection);

// "[" in front and "]" at the end, each unless already there.
QString AddBrackets(const QString& text);

// The name in double quotes when it holds a space or an upper-case letter
// (any character that lower-casing changes).
QString QuoteNameIfNeeded(const QString& name);

// The name in double quotes when it holds a space, "$", "." or "-", or is a
// reserved word.
QString QuoteODBCName(const QString& name);

// When one of the first `count` field maps (all, if fewer) is named `name`
// (not empty, `count` above 0): the name with "_" and count + 1 appended,
// before a final "]" if there is one. Otherwise the name unchanged. The new
// name is not tested again.
QString GetUniqueFieldName(const TFieldMaps& fields, int count, const QString& name);

// The text before the first close marker (all of it when there is none), then
// of that the part after the first open marker (empty when there is none);
// both searches ignore case. No XML parsing: nested or repeated elements give
// the content up to the first closing tag.
QString TextBetween(const QString& openMarker, const QString& closeMarker, const QString& text);
QString GetXMLTagValue(const QString& text, const QString& tag);

// The characters of `text` that occur in `characters`, in their order.
QString KeepChars(const QString& text, const QString& characters);
// Without the leading (trailing) run of characters that occur in `characters`.
QString DeleteLeadingChars(const QString& text, const QString& characters);
QString DeleteTrailingChars(const QString& text, const QString& characters);

// Shown after the version number: the word size of this build.
QString GetPlatformSuffix();

}  // namespace kestrava
