// TFixedFields: the row layout of a source whose fields have names of its
// own (event log, directory, RSS): all of them in the source's order, with
// the job's listed source fields bound to them by name
// (TDataReader::BindSourceFields).
//
// Threading: used on the thread of the reader's read.
#pragma once

#include <QString>
#include <span>

namespace kestrava {

class TDataReader;

class TFixedFields {
  public:
    // Lays the row out from the source's `names`, each of type `typeText`;
    // with `length` of 0 or more every field description gets that length
    // and precision and scale 0.
    void Define(TDataReader& reader, std::span<const QString> names, const QString& typeText,
                int length = -1);
    // Puts `values` (one per source field, in the source's order) onto the
    // row, not null.
    void Put(TDataReader& reader, std::span<const QString> values) const;
};

}  // namespace kestrava
