#include "reader/sources/excel/excel_source.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "platform/workbook/format/number_format.h"
#include "platform/workbook/workbook.h"
#include "reader/data_reader.h"

namespace kestrava {

using workbook::Cell;
using workbook::CellKind;
using workbook::Workbook;

QString ExcelCellText(Workbook& book, const Cell& cell, bool visible) {
    if (visible) {
        return workbook::PlainCellText(cell.value);
    }
    const QString format = book.NumberFormat(cell.formatIndex);
    if (format.isEmpty() && (cell.value.kind == CellKind::kNumber || cell.value.formula)) {
        return workbook::PlainCellText(cell.value);
    }
    return workbook::FormatCellValue(cell.value, format);
}

namespace {

QString UnquotedTable(QString table) {
    if (table.endsWith(u'"')) {
        table.chop(1);
    }
    if (table.startsWith(u'"')) {
        table.remove(0, 1);
    }
    return table;
}

bool FieldVisible(const TFieldMaps& fields, std::int64_t i) {
    return i >= 0 && i < std::int64_t(fields.size()) && fields[size_t(i)].Visible;
}

// Sheet rows counted from 0 at or beyond this one are never needed.
std::int64_t RowsNeeded(const TReaderConnection& c, std::int64_t verticalShift) {
    if (c.ReadAllData) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return verticalShift + std::int64_t(c.NoOfRecordsToRead) + std::int64_t(c.HeaderLines);
}

// The row pass: builds each row of the loop from the cells of its sheet row
// as they stream and hands it on at once. Sheet rows without cells become
// rows without values.
class TRowPass {
  public:
    TRowPass(TDataReader& reader, Workbook& book, std::int64_t first, std::int64_t last,
             std::int64_t columnShift)
        : reader_(reader),
          book_(book),
          fields_(reader.SourceFields()),
          first_(first),
          last_(last),
          columnShift_(columnShift),
          next_(first),
          values_(reader.Row().size()) {}

    // The cell handler; false once no further cell is needed.
    bool ExcelCellRead(const Cell& cell) {
        const std::int64_t r = std::int64_t(cell.row) - 1;
        if (r != current_) {
            Flush();
            if (stopped_ || r > last_) {
                stopped_ = true;
                return false;
            }
            current_ = r;
            std::fill(values_.begin(), values_.end(), QString());
        }
        const std::int64_t i = std::int64_t(cell.col) - 1 - columnShift_;
        if (r >= first_ && i >= 0 && i < std::int64_t(values_.size())) {
            values_[size_t(i)] = ExcelCellText(book_, cell, FieldVisible(fields_, i));
        }
        return true;
    }

    // After the last cell: the row being built and the empty rows up to the
    // end of the loop.
    void Finish() {
        Flush();
        while (!stopped_ && next_ <= last_) {
            Emit(false);
        }
    }

  private:
    void Flush() {
        if (current_ < 0) {
            return;
        }
        while (!stopped_ && next_ < current_ && next_ <= last_) {
            Emit(false);
        }
        if (!stopped_ && next_ == current_ && next_ <= last_) {
            Emit(true);
        }
        current_ = -1;
    }

    void Emit(bool withValues) {
        TTrValues& row = reader_.Row();
        for (size_t i = 0; i < row.size(); ++i) {
            row[i].StrValue = withValues ? values_[i] : QString();
            row[i].ValueIsNull = row[i].StrValue.isEmpty();
        }
        ++next_;
        reader_.ProcessRecord();
        reader_.FStatusInfo.Position = reader_.CurRecNo();
        const TReaderConnection& c = reader_.Connection();
        if (reader_.AbortExecution) {
            stopped_ = true;
        } else if (!c.ReadAllData && reader_.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader_.LogRecordLimit(c.NoOfRecordsToRead);
            stopped_ = true;
        }
    }

    TDataReader& reader_;
    Workbook& book_;
    const TFieldMaps& fields_;
    const std::int64_t first_;
    const std::int64_t last_;
    const std::int64_t columnShift_;
    std::int64_t next_;
    std::int64_t current_ = -1;
    bool stopped_ = false;
    std::vector<QString> values_;
};

// The first pass over a whole sheet: the last row (from 0) of those that can
// be needed that holds a non-empty text, -1 for none; `endReached` tells
// whether the sheet's end was met rather than the record limit.
std::int64_t LastRowIndex(TDataReader& reader, Workbook& book, int sheet, bool& endReached) {
    const TFieldMaps& fields = reader.SourceFields();
    const std::int64_t needed = RowsNeeded(reader.Connection(), 0);
    std::int64_t last = -1;
    endReached = true;
    book.ReadCells(sheet, [&](const Cell& cell) {
        const std::int64_t r = std::int64_t(cell.row) - 1;
        if (r >= needed) {
            endReached = false;
            return false;
        }
        if (r > last && !ExcelCellText(book, cell, FieldVisible(fields, cell.col - 1)).isEmpty()) {
            last = r;
        }
        return true;
    });
    return last;
}

void SetUpFields(TDataReader& reader) {
    TFieldMaps& fields = reader.SourceFields();
    const auto n = std::int32_t(fields.size());
    reader.SetFieldCount(n);
    for (std::int32_t i = 0; i < n; ++i) {
        const QString name = GetUniqueFieldName(fields, i, fields[size_t(i)].FieldName);
        TTrValue& v = reader.Row()[size_t(i)];
        v.FieldID = i;
        v.FieldName = name;
        v.ValueIsNull = false;
        fields[size_t(i)].FieldName = name;
        TODBCFieldDesc& d = reader.FieldDescs[size_t(i)];
        d.FieldNo = i + 1;
        d.FieldName = name;
        d.DataType = QStringLiteral("WIDESTRING");
        d.Length = 20;
        d.Precision = 0;
        d.Scale = 0;
    }
}

}  // namespace

void TExcelSource::ExcelStartReading(const QStringList& sheetNames, const QString& table) {
    FXLSSheetToRead = -1;
    for (qsizetype k = 0; k < sheetNames.size(); ++k) {
        if (sheetNames[k] == table) {
            FXLSSheetToRead = int(k) + 1;
        }
    }
    if (FXLSSheetToRead != -1) {
        return;
    }
    const StringArray parts = SplitString(table, QStringLiteral("."));
    if (parts.empty()) {
        return;
    }
    for (qsizetype k = 0; k < sheetNames.size(); ++k) {
        if (sheetNames[k] == parts[0]) {
            FXLSSheetToRead = int(k) + 1;
            FRangeName = table.mid(parts[0].size() + 1);
        }
    }
}

void TExcelSource::FindRange(const Workbook& book) {
    const auto& ranges = book.NamedRanges();
    for (size_t k = 0; k < ranges.size(); ++k) {
        if (ranges[k].name == FRangeName && ranges[k].sheet == FXLSSheetToRead) {
            FXLSRangeId = int(k) + 1;
            return;
        }
    }
}

bool TExcelSource::ExcelMaxColCellRead(const Cell& cell) {
    FXLSMaxCol = std::max(FXLSMaxCol, cell.col);
    return true;
}

void TExcelSource::ReadExcelSheet(TDataReader& reader) {
    reader.ResetCounters();
    TReaderConnection& c = reader.Connection();
    try {
        FRangeName.clear();
        FXLSRangeId = -1;
        c.Table = UnquotedTable(c.Table);
        Workbook book(c.SourceFile);
        ExcelStartReading(book.SheetNames(), c.Table);
        if (FXLSSheetToRead == -1) {
            return;
        }
        if (!FRangeName.isEmpty()) {
            FindRange(book);
        }
        std::int64_t lastRow = -1;
        std::int64_t columnShift = 0;
        bool endReached = true;
        if (FXLSRangeId != -1) {
            const workbook::NamedRange& range = book.NamedRanges()[size_t(FXLSRangeId - 1)];
            const std::int64_t height = std::int64_t(range.bottom) - range.top;
            lastRow = c.ReadAllData ? height : std::min(height, std::int64_t(c.NoOfRecordsToRead));
            endReached = lastRow == height;
            columnShift = range.left - 1;
            FVerticalShift = range.top - 1;
        } else {
            FVerticalShift = 0;
            lastRow = LastRowIndex(reader, book, FXLSSheetToRead, endReached);
        }
        SetUpFields(reader);
        reader.FStatusInfo.Max = lastRow;
        reader.LogRecordCount(lastRow);
        reader.SetFirstRecordInFile();
        // With the record limit cutting the sheet, its last rows are no footers.
        const std::int64_t end = endReached ? lastRow - std::int64_t(c.FooterLines) : lastRow;
        reader.FStatusInfo.Max = std::max<std::int64_t>(0, end - c.HeaderLines + 1);
        const std::int64_t first = FVerticalShift + c.HeaderLines;
        const std::int64_t last = FVerticalShift + end;
        if (first > last) {
            return;
        }
        TRowPass pass(reader, book, first, last, columnShift);
        book.ReadCells(FXLSSheetToRead, [&](const Cell& cell) { return pass.ExcelCellRead(cell); });
        pass.Finish();
    } catch (const workbook::WorkbookError& e) {
        reader.LogCaughtError(e.message());
    }
}

int TExcelSource::EstimateFields(TDataReader& reader) {
    FRangeName.clear();
    FXLSRangeId = -1;
    FXLSMaxCol = 1;
    try {
        Workbook book(UnquoteFileName(reader.Connection().SourceFile));
        ExcelStartReading(book.SheetNames(), reader.Connection().Table);
        if (!FRangeName.isEmpty()) {
            FindRange(book);
            if (FXLSRangeId != -1) {
                const workbook::NamedRange& range = book.NamedRanges()[size_t(FXLSRangeId - 1)];
                return std::max(1, range.right - range.left + 1);
            }
        }
        if (FXLSSheetToRead != -1) {
            book.ReadCells(FXLSSheetToRead,
                           [this](const Cell& cell) { return ExcelMaxColCellRead(cell); });
        }
        return FXLSMaxCol;
    } catch (const workbook::WorkbookError& e) {
        reader.LogSourceOpenError(e.message());
        return 0;
    }
}

namespace {

class TExcelRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { FSource.ReadExcelSheet(reader); }
    int EstimateFields(TDataReader& reader) override { return FSource.EstimateFields(reader); }

  private:
    TExcelSource FSource;
};

}  // namespace

void RegisterExcelRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::Excel, [] { return std::make_unique<TExcelRowReader>(); });
}

}  // namespace kestrava
