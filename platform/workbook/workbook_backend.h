// What each file kind's reader gives Workbook. Internal to the workbook
// module.
//
// Threading: as Workbook, one thread at a time.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <vector>

#include "platform/workbook/workbook.h"

namespace kestrava::workbook {

// A reason the file cannot be read; Workbook turns it into a WorkbookError
// that names the file.
class WorkbookFault : public std::exception {
  public:
    explicit WorkbookFault(QString reason) : reason_(std::move(reason)) {}
    const QString& reason() const noexcept { return reason_; }
    const char* what() const noexcept override { return "workbook fault"; }

  private:
    QString reason_;
};

class WorkbookBackend {
  public:
    virtual ~WorkbookBackend() = default;

    // Filled when the backend is made.
    QStringList sheets;
    std::vector<NamedRange> names;
    bool date1904 = false;
    // What of the file could not be read while the rest was (UnreadCell,
    // UnreadFormat), in the order met.
    QStringList warnings;

    // The number-format id of every cell format, by cell format, and the
    // format texts the file defines, by id.
    virtual void ReadStyles(std::vector<int>& cellFormats, QHash<int, QString>& texts) = 0;

    // Streams the cells of sheet `sheet` (1-based, in range) with numbers as
    // kNumber whatever their format. Throws WorkbookFault.
    virtual void ReadCells(int sheet, const CellHandler& onCell) = 0;
};

}  // namespace kestrava::workbook
