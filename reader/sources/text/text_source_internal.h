// Pieces of the text source that the Application source shares.
#pragma once

#include <QString>
#include <memory>

#include "reader/textio/zub_file_reader.h"

namespace kestrava {
class TDataReader;
namespace text {

// The quote without the blanks and control characters at its ends.
QString TrimQuote(const QString& quote);
// One "WIDESTRING" description per source field, Length from its positions.
void BuildTextFieldDescs(TDataReader& reader);
// Delimiter, Quote, their lengths and the quoted-value end marker.
void SetSplitValues(TDataReader& reader, const QString& delimiter, const QString& quote);
// "Read N Line(s)", and the current record number back to 0.
void LogLinesRead(TDataReader& reader);
// The line reader on the connection's file, started (a CR LF terminator also
// takes a lone LF in a file that has no CR LF); nullptr after logging the
// open error.
std::unique_ptr<TzubFileReader> OpenTextFile(TDataReader& reader);

}  // namespace text
}  // namespace kestrava
