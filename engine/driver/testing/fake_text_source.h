// A stand-in for the text source in the driver's tests: reads the
// connection's SourceFile as UTF-8 lines, skips HeaderLines, splits each line
// at the connection's delimiter (no quoting) and hands it over as one record.
// A missing file is logged the way a text source logs it.
#pragma once

#include "reader/sources/row_reader.h"

namespace kestrava::testing {

class FakeTextSource : public TRowReader {
  public:
    void Read(TDataReader& reader) override;
};

// A registry whose text kind is read by FakeTextSource.
TRowReaderRegistry& FakeTextRegistry();

}  // namespace kestrava::testing
