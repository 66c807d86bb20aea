// The Application source: rows the host program handed over as text, one
// line per row, values separated by TAB (reader.ApplicationSourceData).
//
// Threading: runs on the thread of the reader's read.
#pragma once

#include <QString>
#include <QStringList>

#include "reader/sources/row_reader.h"

namespace kestrava {

// The host's text as lines: a line ends at CR LF, a lone CR or a lone LF; a
// break at the very end adds no line; a NUL ends the text.
QStringList ApplicationLines(const QString& text);

// Reads reader.ApplicationSourceData (not consumed: the next run reads it
// again); without any line, the single line "Sample data...". Leaves the
// reader's connection delimited by TAB with a double quote. Stops at the
// record limit and at AbortExecution.
void ReadApplicationSource(TDataReader& reader);

class TApplicationRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadApplicationSource(reader); }
};

}  // namespace kestrava
