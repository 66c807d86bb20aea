// The splitters of the text source: each cuts one decoded line into the
// values of a row, by a delimiter (with or without a quote) or by fixed
// positions. Positions and lengths are UTF-16 code units of the line.
//
// Every splitter overwrites the row in place (its size is the number of
// source fields and is not changed), sets ValueIsNull exactly when a value is
// empty, drops values beyond the last field, leaves fields the line has no
// value for null, and never fails on any text.
//
// Threading: pure functions of their arguments; the continuation source of
// SplitCharQuoted is used from the calling thread only.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

#include "core/rows.h"

namespace kestrava::text {

// How the values of a line matched the row. An empty line is Exact.
enum class TLineFit : std::uint8_t {
    Exact,
    Short,  // fewer values than fields: the trailing fields are null
    Long,   // more values than fields: the rest of the line was not read
};

// Where SplitCharQuoted finds the next line for a quoted value that a line
// leaves open.
class TLineContinuation {
  public:
    virtual ~TLineContinuation() = default;
    // Appends a line break and the next line to `text` and returns true, or
    // returns false when no line may be pulled in (end of the data).
    virtual bool Append(QString& text) = 0;
};

// One-character delimiter, no quote.
TLineFit SplitCharDelimited(const QString& line, TTrValues& row, QChar delimiter);

// A delimiter of any length (not empty), no quote; occurrences do not overlap.
TLineFit SplitDelimited(const QString& line, TTrValues& row, const QString& delimiter);

// One-character quote and delimiter: a value that begins with the quote runs
// to the next quote not doubled, doubled quotes stand for one, and delimiters
// inside are ordinary characters. After a delimiter, characters with codes 1
// to 31 are skipped. A quoted value the line leaves open (also one whose line
// ends in a doubled quote or in its opening quote) is continued by
// lines from `more` (which may be null), appended to `line` itself, so that
// `line` ends up holding the whole record. `unterminated` is set when a
// quoted value was still open at the end of the data.
TLineFit SplitCharQuoted(QString& line, TTrValues& row, QChar quote, QChar delimiter,
                         TLineContinuation* more, bool& unterminated);

// Quote or delimiter longer than one character (quote not empty): a quoted
// value ends at the next quote-and-delimiter; quotes inside are kept as they
// are; a quoted last value loses its last QuoteL characters when the quote
// occurs after its opening. Values never continue on the next line.
TLineFit SplitQuoted(const QString& line, TTrValues& row, const QString& quote,
                     const QString& delimiter);

// SplitCharDelimited, and with `quoted` SplitCharQuoted, over the UTF-8
// bytes of a line, each value decoded straight into its field: `fit` and the
// row are those the splitter gives for the line TzubFileReader::DecodeLine
// makes of these bytes; `readable` bytes from the line's start may be read
// (at least its size). Quote and delimiter are ASCII. Returns false, the
// row then undefined, where only the decoded line can give them: bytes that
// decoder does not take as they are (malformed, a byte-order mark, a
// non-character), a quoted value the line leaves open, or a character beyond
// ASCII right after a closing quote.
bool SplitUtf8(QByteArrayView line, qsizetype readable, TTrValues& row, bool quoted, char quote,
               char delimiter, TLineFit& fit);

// Fixed positions: field i takes characters fields[i].StartPos to EndPos
// (from 1, both inclusive) of the line, cut at the line's end; nothing is
// trimmed. `fields` holds at least as many entries as `row`.
void SplitFixed(const QString& line, TTrValues& row, const TFieldMaps& fields);

}  // namespace kestrava::text
