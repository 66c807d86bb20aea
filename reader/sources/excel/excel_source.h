// The Excel source of the data reader: one worksheet of a workbook, or one
// named range of a worksheet, per call, read through the streaming workbook
// reader (platform/workbook). ReadData's file loop walks the workbooks and
// its table loop the sheets; Connection().Table names "Sheet" or
// "Sheet.Range".
//
// Rows are made while the sheet streams; nothing of the sheet is held in
// memory but the row being built. The "Data Source has" count that comes
// before the first row is taken from the range's geometry; for a whole sheet
// the rows go to a temporary file while the sheet streams and are handed on
// from it once its last row holding a text is known.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/workbook/format/number_format.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

namespace workbook {
struct Cell;
class Workbook;
}  // namespace workbook

class TDataReader;

// Registers the row reader under TRowReaderId::Excel.
void RegisterExcelRowReader(TRowReaderRegistry& registry);

// The texts of one workbook's cells. The number format of each cell format
// is found and read once, for the many cells that share it.
// Threading: belongs to the thread that reads the workbook.
class TExcelCellTexts {
  public:
    explicit TExcelCellTexts(workbook::Workbook& book) : FBook(book) {}

    // The text of `cell` for a field whose Visible flag is `visible`: the
    // plain value when set, else the value as the sheet shows it. Throws
    // WorkbookError when the workbook's styles cannot be read.
    QString ExcelCellText(const workbook::Cell& cell, bool visible);
    // The same into `out`, whose buffer is reused when it is not shared.
    void ExcelCellText(const workbook::Cell& cell, bool visible, QString& out);

  private:
    struct TFormat {
        bool empty;  // the format text is empty
        workbook::CellFormat format;
    };
    const TFormat& Format(int formatIndex);

    workbook::Workbook& FBook;
    // By cell format index, as they are met.
    std::vector<std::optional<TFormat>> FFormats;
    std::optional<TFormat> FUncached;
};

class TExcelSource {
  public:
    // Reads the sheet or range named by Connection().Table from the workbook
    // Connection().SourceFile. A workbook that cannot be opened or read, and
    // a sheet or range it does not have, give an Error line (naming the
    // sheets and ranges it has) and no further row; the read then counts as
    // failed.
    // Exceptions of the record step pass on.
    void ReadExcelSheet(TDataReader& reader);

    // Chooses the sheet for `table` among `sheetNames` (workbook order):
    // sets FXLSSheetToRead (-1 when none matches) and FRangeName. A sheet
    // name that holds a dot is found whole before "Sheet.Range" is tried.
    void ExcelStartReading(const QStringList& sheetNames, const QString& table);

    // Cell handler of the column count: the largest column of the chosen
    // sheet. Always goes on.
    bool ExcelMaxColCellRead(const workbook::Cell& cell);

    // The column count of the chosen sheet or range (at least 1); 0 after
    // logging the source open error when the workbook cannot be read.
    int EstimateFields(TDataReader& reader);

    // Position of the chosen sheet, from 1; -1 when no sheet matches.
    int FXLSSheetToRead = -1;
    // Position of the chosen named range, from 1; -1 for a whole sheet.
    int FXLSRangeId = -1;
    QString FRangeName;
    // Sheet rows above the range.
    std::int64_t FVerticalShift = 0;
    int FXLSMaxCol = 1;

  private:
    // Looks the range up on the chosen sheet; sets FXLSRangeId.
    void FindRange(const workbook::Workbook& book);
};

}  // namespace kestrava
