// The text file source: reads one delimited or fixed-width text file into
// rows of a TDataReader, and proposes the number of fields of a delimited
// file.
//
// Threading: runs on the thread of the reader's read.
#pragma once

#include <cstdint>

#include "reader/sources/row_reader.h"

namespace kestrava {

class TDataReader;

namespace text {

// Reads reader.Connection().SourceFile (quotes and the common-documents macro
// allowed) through a TzubFileReader kept as reader.ImportFile() while it reads:
// skips header and footer lines, splits every other line into reader.Row() and
// runs the record step for it. Stops at the record limit and at
// AbortExecution. A file that cannot be opened is logged (ErrorSeen) and the
// call returns; errors while reading propagate. With the terminator CR LF
// alone, a file whose first block holds LF but no CR LF pair has LF read as
// a line end too, with a Warning. Lines with more or fewer
// values than fields, a quoted value left open at the end of the data and
// bytes not valid in the encoding are each summed up in one Warning line at
// the end of the file.
void ReadTextFile(TDataReader& reader);

// The number of source fields to propose for a delimited file: the largest
// position of a last non-empty value over the first 100 lines (header and
// footer lines included), never below 4 once a line had no value; 4 for an
// empty file name, 0 for an empty file or one that cannot be opened (logged).
std::int32_t EstimateTextFields(TDataReader& reader);

// The row reader of dsText.
class TTextRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadTextFile(reader); }
    int EstimateFields(TDataReader& reader) override { return EstimateTextFields(reader); }
};

}  // namespace text
}  // namespace kestrava
