// What the data reader needs of the connection metadata module: the names
// of a source's tables. The metadata module lives above the reader and
// registers its implementation at start-up with SetTableListerFactory; each
// TDataReader creates its own lister when it is created.
//
// Threading: a lister belongs to one reader and its thread. The factory may
// be set and used from any thread.
#pragma once

#include <QStringList>
#include <functional>
#include <memory>

#include "core/reader_connection.h"

namespace kestrava {

class TTableLister {
  public:
    virtual ~TTableLister() = default;
    // Adds to `tablesList` the tables of the source that `c` describes, with
    // views when `showViews` is set and system tables when `showSystemTables`
    // is set. An Excel source lists its sheets in workbook order, then
    // sheet.range for every named range that belongs to a sheet (nothing when
    // SourceFile is missing or empty); a Clarion source lists the "*.dat" file
    // names directly in Directory. Throws when the source cannot be read.
    virtual void GetTablesListR(const TReaderConnection& c, QStringList& tablesList, bool showViews,
                                bool showSystemTables) = 0;
};

using TTableListerFactory = std::function<std::unique_ptr<TTableLister>()>;

// Replaces the factory; readers created afterwards use it. Returns the
// replaced one.
TTableListerFactory SetTableListerFactory(TTableListerFactory factory);
// A new lister, or nullptr when no factory is registered.
std::unique_ptr<TTableLister> CreateTableLister();

}  // namespace kestrava
