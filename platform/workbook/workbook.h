// Workbook reads spreadsheet files (.xlsx and .xlsm packages, .xls compound
// files of BIFF5, BIFF7 and BIFF8, and the single worksheet files of BIFF2
// to BIFF4) without holding their cells: opening reads only the workbook's
// global part (sheet names, named ranges, date system); the cells of one
// sheet then stream through a handler, one at a time in file order, until
// the sheet ends or the handler stops the reading.
//
// The file's kind is found from its first bytes, not from its name. A
// damaged cell or number format costs only itself: the cell comes empty, the
// format is General, and a warning names it (TakeWarnings). Every other
// failure to read the file (not a workbook, a damaged package, compound file,
// record or XML part, an encrypted workbook, a part that expands past the
// limits) is one WorkbookError with the text "Cannot open workbook " + file
// + ": " + the reason. XML parts are parsed without network access, and a
// part with a document type declaration is refused, so no entity is ever
// loaded or expanded.
//
// Threading: a Workbook belongs to one thread at a time; separate objects may
// be used on separate threads at once.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/workbook/cell_value.h"

namespace kestrava::workbook {

class WorkbookError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

// A named range that covers one rectangle of one sheet; positions count from 1.
struct NamedRange {
    QString name;
    int sheet = 0;  // position of the sheet in SheetNames()
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    friend bool operator==(const NamedRange&, const NamedRange&) = default;
};

// One cell as it streams in; positions count from 1.
struct Cell {
    int sheet = 0;
    int row = 0;
    int col = 0;
    // The cell format: pass it to NumberFormat for its number-format text.
    int formatIndex = 0;
    CellValue value;
};

// Called for every cell; returning false ends the reading after this cell.
using CellHandler = std::function<bool(const Cell&)>;

class WorkbookBackend;

class Workbook {
  public:
    // Opens `file` and reads its global part. Throws WorkbookError.
    explicit Workbook(const QString& file);
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    const QString& FileName() const { return file_; }

    // Every sheet (worksheets, chart and macro sheets) in workbook order.
    const QStringList& SheetNames() const;

    // The named ranges in file order, each naming one rectangle of one sheet;
    // the application's built-in names ("_xlnm." and their BIFF codes) and
    // names that are not a single rectangle are left out.
    const std::vector<NamedRange>& NamedRanges() const;

    // True when serial day 0 is 1904-01-01 instead of 1899-12-31.
    bool Date1904() const;

    // Streams the cells of sheet `sheet` (1 to SheetNames().size()) to
    // `onCell` in file order: by row, and within a row by column. Blank cells
    // that the file keeps for their format come as kEmpty values. A number
    // whose cell format is a date or time format comes as kDateTime. The
    // first call also reads the styles and the shared strings. Exceptions of
    // `onCell` pass through unchanged; reading the file throws WorkbookError.
    void ReadCells(int sheet, const CellHandler& onCell);

    // The warnings about cells and number formats that could not be read,
    // each naming the cell or format and why, since the last call.
    QStringList TakeWarnings();

    // The number-format text of a cell format ("General" for one the file
    // does not define). Files do not store the built-in formats; those give
    // BuiltInNumberFormat's text for `fs`. Throws WorkbookError when the
    // styles cannot be read.
    QString NumberFormat(int formatIndex,
                         const rtl::FormatSettings& fs = rtl::DefaultFormatSettings());

  private:
    void LoadStyles();
    [[noreturn]] void Fail(const QString& reason) const;

    QString file_;
    std::unique_ptr<WorkbookBackend> backend_;
    bool stylesLoaded_ = false;
    std::vector<int> cellFormats_;     // number-format id by cell format
    QHash<int, QString> formatTexts_;  // by number-format id
    std::vector<bool> dateFormats_;    // by cell format
};

}  // namespace kestrava::workbook
