// TRejectedRows: rows' source fields as they were read, kept so that the
// rejected-file line of a row is made only when the row ends up rejected
// (TDataReader::RejectedLineOf): a load holds every row of a batch in case
// the batch fails, and most batches do not.
//
// Threading: a value type, one thread at a time; a holder may hand it to
// another thread between uses.
#pragma once

#include <QString>
#include <cstddef>
#include <vector>

namespace kestrava {

struct TRejectedRows {
    std::size_t rows() const { return rowEnds.size(); }
    // Appends row `row` (below from.rows()) of `from`.
    void AppendRow(const TRejectedRows& from, std::size_t row);
    // Empties it and keeps its room.
    void clear();

    // The fields' texts one after the other (a QString: it grows without
    // filling the room first); per field where its text ends in `chars`;
    // per row where its fields end in `fieldEnds`.
    QString chars;
    std::vector<qsizetype> fieldEnds;
    std::vector<std::size_t> rowEnds;
};

}  // namespace kestrava
