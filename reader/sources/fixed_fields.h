// TFixedFields: the row layout of a source whose fields have names of its
// own (event log, directory, RSS). A job's mapping points at its listed
// source fields by position, so the row follows the job's list: each listed
// name takes the source field of that name (letter case and the brackets
// aside), wherever the source has it. A listed name the source lacks is a
// Warning naming it, and its field stays empty and null. Without a list
// (TDataReader::SourceFieldsListed) the row holds all of them in the
// source's order.
//
// Threading: used on the thread of the reader's read.
#pragma once

#include <QString>
#include <span>
#include <vector>

namespace kestrava {

class TDataReader;

class TFixedFields {
  public:
    // Lays the row out as above from the source's `names`, each of type
    // `typeText`; with `length` of 0 or more every field description gets
    // that length and precision and scale 0.
    void Define(TDataReader& reader, std::span<const QString> names, const QString& typeText,
                int length = -1);
    // The row position of the source's field `field`, -1 when the job
    // did not list it.
    int PositionOf(int field) const;
    // Puts `values` (one per source field, in the source's order) onto the
    // row, not null; a listed field the source lacks stays null.
    void Put(TDataReader& reader, std::span<const QString> values) const;

  private:
    // Per row position: the source field it shows, -1 for none.
    std::vector<int> FShown;
};

}  // namespace kestrava
