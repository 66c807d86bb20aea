// The position flags a consumer of the data reader sees, as short texts
// for tests to compare: FirstRecord, LastRecord, FirstRecordFile and
// LastRecordFile as four digits, so "1010" is the first record of a read
// that is not the last.
#pragma once

#include <QStringList>

#include "reader/data_reader.h"

namespace kestrava::testing {

// Replaces the reader's onSetData: each record handed on adds its flags to
// `flags`, which must outlive the reads.
inline void RecordPositionFlags(TDataReader& reader, QStringList& flags) {
    reader.onSetData = [&reader, &flags](const TTrValues&) {
        const TReaderConnection& c = reader.Connection();
        flags << QString("%1%2%3%4")
                     .arg(c.FirstRecord)
                     .arg(c.LastRecord)
                     .arg(c.FirstRecordFile)
                     .arg(c.LastRecordFile);
    };
}

}  // namespace kestrava::testing
