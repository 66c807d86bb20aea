// TWorkbook: a workbook held in memory until it is saved: sheets of typed
// cells (text, integer, float, date-time with a number format), the active
// sheet, and the file format: xlsx (Office Open XML) or Excel 97-2003 (BIFF8
// in an OLE2 compound file). Rows and columns are 1-based.
//
// SaveToFile writes a temporary file beside the target and replaces the
// target only when the file is complete.
//
// Threading: any one thread at a time.
#pragma once

#include <QString>
#include <QVariant>
#include <map>
#include <utility>
#include <vector>

namespace kestrava::shell {

enum class TWorkbookFormat { Xlsx, Xls };
enum class TCellKind { Text, Integer, Float, DateTime };

struct TWorkbookCell {
    TCellKind kind = TCellKind::Text;
    QString text;
    qint64 integer = 0;
    double number = 0;  // Float; DateTime as the workbook's date serial
    int format = 0;     // index into Formats(); 0 is the default
};

struct TWorksheet {
    QString name;
    std::map<std::pair<int, int>, TWorkbookCell> cells;  // (row, column)
    int LastRow() const;
    int LastColumn() const;
};

class TWorkbook {
  public:
    // The longest text a cell holds in either format; longer texts are cut.
    static constexpr int kMaxCellText = 32767;

    TWorkbookFormat Format() const { return format_; }
    // Adds `count` sheets ("Sheet1", ...) in `format`.
    void AddSheets(int count, TWorkbookFormat format);
    int SheetCount() const { return static_cast<int>(sheets_.size()); }
    const TWorksheet& Sheet(int index) const { return sheets_.at(index - 1); }
    // 1-based; raises for a sheet that does not exist.
    void SetActiveSheet(int index);
    int ActiveSheet() const { return active_; }

    // A number format ("dd/mm/yyyy") on top of the default; returns its
    // index for the cell writers.
    int AddNumberFormat(const QString& numberFormat);
    const std::vector<QString>& Formats() const { return formats_; }

    // Into the active sheet.
    void WriteText(int row, int column, const QString& text);
    void WriteInteger(int row, int column, qint64 value);
    void WriteFloat(int row, int column, double value);
    // `value` is a TDateTime (days since 1899-12-30). False, writing
    // nothing, for a date before 1900-01-01 that workbooks cannot hold.
    bool WriteDateTime(int row, int column, double value, int format);

    // Raises rtl::Exception with the reason when the file cannot be written.
    void SaveToFile(const QString& fileName) const;

  private:
    TWorkbookCell& CellAt(int row, int column);

    TWorkbookFormat format_ = TWorkbookFormat::Xlsx;
    std::vector<TWorksheet> sheets_;
    std::vector<QString> formats_{QString()};
    int active_ = 1;
};

// The format writers, called by SaveToFile on a temporary name.
void WriteXlsx(const TWorkbook& workbook, const QString& fileName);
void WriteXls(const TWorkbook& workbook, const QString& fileName);

}  // namespace kestrava::shell
