#include "reader/sources/excel/excel_source.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "core/tools/paths.h"
#include "core/tools/text_buffer.h"
#include "core/tools/text_tools.h"
#include "platform/workbook/format/number_format.h"
#include "platform/workbook/workbook.h"
#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/spill_file.h"

namespace kestrava {

using workbook::Cell;
using workbook::CellKind;
using workbook::Workbook;

QString TExcelCellTexts::ExcelCellText(const Cell& cell, bool visible) {
    QString text;
    ExcelCellText(cell, visible, text);
    return text;
}

void TExcelCellTexts::ExcelCellText(const Cell& cell, bool visible, QString& out) {
    if (visible) {
        out = workbook::PlainCellText(cell.value);
        return;
    }
    const TFormat& f = Format(cell.formatIndex);
    if (f.empty && (cell.value.kind == CellKind::kNumber || cell.value.formula)) {
        out = workbook::PlainCellText(cell.value);
        return;
    }
    f.format.WriteText(cell.value, out);
}

const TExcelCellTexts::TFormat& TExcelCellTexts::Format(int formatIndex) {
    // A file has at most 64,000 cell formats; an index beyond is not kept.
    constexpr int kKept = 65536;
    const auto make = [&] {
        const QString text = FBook.NumberFormat(formatIndex);
        return TFormat{text.isEmpty(), workbook::CellFormat(text)};
    };
    if (formatIndex < 0 || formatIndex >= kKept) {
        FUncached.emplace(make());
        return *FUncached;
    }
    const auto k = size_t(formatIndex);
    if (k >= FFormats.size()) {
        FFormats.resize(k + 1);
    }
    if (!FFormats[k]) {
        FFormats[k].emplace(make());
    }
    return *FFormats[k];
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

// Sheet rows counted from 0 at or beyond this one are never needed.
std::int64_t RowsNeeded(const TReaderConnection& c, std::int64_t verticalShift) {
    if (c.ReadAllData) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return verticalShift + std::int64_t(c.NoOfRecordsToRead) + std::int64_t(c.HeaderLines);
}

// Hands on the rows of the loop, store rows `first` to `last`: the rows given
// with their values, the rows between them without values. Stops at the
// stop flag and at the record limit.
class TRowEmitter {
  public:
    TRowEmitter(TDataReader& reader, std::int64_t first, std::int64_t last)
        : reader_(reader), last_(last), next_(first) {}

    // Row `r` with the values of `values`, after the rows before it that
    // were not given.
    template <class Values>
    void EmitValues(std::int64_t r, const Values& values) {
        EmitThrough(r, [&](TTrValues& row) {
            for (size_t i = 0; i < row.size(); ++i) {
                CopyText(row[i].StrValue, values.Value(i));
            }
        });
    }

    // Row `r` read from `spill` straight into the row's own buffers, after
    // the rows before it that were not given. Reads nothing once Done.
    void EmitSpilled(std::int64_t r, TSpillFile& spill) {
        EmitThrough(r, [&](TTrValues& row) {
            for (TTrValue& v : row) {
                spill.GetString(v.StrValue);
            }
        });
    }

    // The rows up to the end of the loop that were not given.
    void Finish() {
        while (!stopped_ && next_ <= last_) {
            EmitEmpty();
        }
    }

    bool Done() const { return stopped_ || next_ > last_; }

  private:
    template <class Fill>
    void EmitThrough(std::int64_t r, const Fill& fill) {
        while (!stopped_ && next_ < r && next_ <= last_) {
            EmitEmpty();
        }
        if (!stopped_ && next_ == r && next_ <= last_) {
            Emit(fill);
        }
    }

    void EmitEmpty() {
        Emit([](TTrValues& row) {
            for (TTrValue& v : row) {
                CopyText(v.StrValue, QStringView());
            }
        });
    }

    // The row's values go into its own buffers, so that no buffer is
    // shared and each is reused for the next row.
    template <class Fill>
    void Emit(const Fill& fill) {
        TTrValues& row = reader_.Row();
        fill(row);
        for (TTrValue& v : row) {
            v.ValueIsNull = v.StrValue.isEmpty();
        }
        ++next_;
        reader_.ProcessRecord();
        reader_.SetPosition(reader_.CurRecNo());
        const TReaderConnection& c = reader_.Connection();
        if (reader_.AbortExecution) {
            stopped_ = true;
        } else if (!c.ReadAllData && reader_.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader_.LogRecordLimit(c.NoOfRecordsToRead);
            stopped_ = true;
        }
    }

    TDataReader& reader_;
    const std::int64_t last_;
    std::int64_t next_;
    bool stopped_ = false;
};

// Collects the field values of one sheet row at a time from its cells.
class TRowValues {
  public:
    TRowValues(TDataReader& reader, TExcelCellTexts& texts, std::int64_t columnShift)
        : reader_(reader), texts_(texts), fields_(reader.SourceFields()),
          columnShift_(columnShift), values_(reader.SourceFields().size()),
          setIn_(values_.size(), 0) {}

    // Starts store row `r`. The values' buffers are kept for the next row;
    // a value the row gives no cell is empty without being cleared.
    void Start(std::int64_t r) {
        current_ = r;
        ++serial_;
    }
    std::int64_t Current() const { return current_; }

    // True when the cell's text is not empty: when it belongs to a field,
    // else only with `alsoOthers`.
    bool Add(const Cell& cell, bool alsoOthers) {
        const std::int64_t i = std::int64_t(cell.col) - 1 - columnShift_;
        if (i >= 0 && i < std::int64_t(values_.size())) {
            QString& v = values_[size_t(i)];
            texts_.ExcelCellText(cell, fields_[size_t(i)].Visible, v);
            setIn_[size_t(i)] = serial_;
            return !v.isEmpty();
        }
        if (!alsoOthers) {
            return false;
        }
        texts_.ExcelCellText(cell, false, other_);
        return !other_.isEmpty();
    }

    size_t size() const { return values_.size(); }
    // Field `i`'s value in the current row.
    const QString& Value(size_t i) const {
        static const QString kEmpty;
        return setIn_[i] == serial_ ? values_[i] : kEmpty;
    }

    // A cell of the header row, of any column of the sheet or range.
    void AddHeader(const Cell& cell) {
        const std::int64_t i = std::int64_t(cell.col) - 1 - columnShift_;
        if (i >= 0) {
            while (header_.size() <= i) {
                header_ << QString();
            }
            header_[qsizetype(i)] = texts_.ExcelCellText(cell, false);
        }
    }
    void CompareHeader() { reader_.CompareHeader(header_); }

  private:
    TDataReader& reader_;
    TExcelCellTexts& texts_;
    const TFieldMaps& fields_;
    const std::int64_t columnShift_;
    std::int64_t current_ = -1;
    std::uint64_t serial_ = 0;  // counts the rows started
    std::vector<QString> values_;
    std::vector<std::uint64_t> setIn_;  // by value, the row that last set it
    QString other_;  // the text of a cell outside the fields
    QStringList header_;
};

void SpillRow(TSpillFile& spill, std::int64_t r, const TRowValues& row) {
    spill.PutInt(r);
    for (size_t i = 0; i < row.size(); ++i) {
        spill.PutString(row.Value(i));
    }
}

// The cells of the chosen sheet as they stream. ExcelCellRead collects each
// sheet row's values and passes the row on when the next one starts: for a
// whole sheet into the spill (the header rows left out) while it finds the
// last row holding a text, for a range straight to the emitter.
class TSheetCells {
  public:
    // A whole sheet: store rows from `needed` on are not read.
    TSheetCells(TRowValues& row, TSpillFile& spill, std::int64_t header, std::int64_t needed)
        : row_(row), spill_(&spill), first_(header), last_(needed - 1) {}
    // A range: store rows `first` to `last` go to `emitter`.
    TSheetCells(TRowValues& row, TRowEmitter& emitter, std::int64_t first, std::int64_t last)
        : row_(row), emitter_(&emitter), first_(first), last_(last) {}

    // Store row `r` is the header row, compared with the source fields.
    void SetHeaderRow(std::int64_t r) { headerRow_ = r; }

    bool ExcelCellRead(const Cell& cell) {
        const std::int64_t r = std::int64_t(cell.row) - 1;
        if (r != row_.Current()) {
            PassOn();
            if (r > last_ || (emitter_ && emitter_->Done())) {
                endReached_ = false;
                row_.Start(-1);
                return false;
            }
            row_.Start(r);
        }
        if (r == headerRow_) {
            row_.AddHeader(cell);
        }
        if (spill_) {
            // Every column counts for the last row, the fields' own too.
            if (row_.Add(cell, r > lastRow_)) {
                lastRow_ = std::max(lastRow_, r);
            }
        } else if (r >= first_) {
            row_.Add(cell, false);
        }
        return true;
    }

    // After the last cell: the row being collected.
    void Finish() {
        PassOn();
        row_.Start(-1);
    }

    std::int64_t LastRow() const { return lastRow_; }
    // False when the reading stopped before the sheet's end.
    bool EndReached() const { return endReached_; }

  private:
    void PassOn() {
        const std::int64_t r = row_.Current();
        if (r >= 0 && r == headerRow_) {
            row_.CompareHeader();
        }
        if (r < first_) {
            return;
        }
        if (spill_) {
            SpillRow(*spill_, r, row_);
        } else {
            emitter_->EmitValues(r, row_);
        }
    }

    TRowValues& row_;
    TSpillFile* spill_ = nullptr;
    TRowEmitter* emitter_ = nullptr;
    const std::int64_t first_;
    const std::int64_t last_;
    std::int64_t headerRow_ = -1;
    std::int64_t lastRow_ = -1;
    bool endReached_ = true;
};

// The names a job may give as its table: every sheet, then every range of a
// sheet as sheet, dot and range.
QStringList SelectableSheets(const Workbook& book) {
    QStringList names = book.SheetNames();
    const QStringList sheets = names;
    for (const workbook::NamedRange& range : book.NamedRanges()) {
        if (range.sheet >= 1 && range.sheet <= sheets.size()) {
            names << sheets[range.sheet - 1] + u'.' + range.name;
        }
    }
    return names;
}

// The cells and number formats the workbook could not read, each named.
void LogWorkbookWarnings(TDataReader& reader, Workbook& book) {
    for (const QString& warning : book.TakeWarnings()) {
        reader.WriteToLog(ReaderMessages::kWarning, warning);
    }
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
        // The progress names the workbook and its sheet, as a database
        // source names its server and table.
        reader.SetStatusSource(c.SourceFile + QStringLiteral(":") + c.Table);
        Workbook book(c.SourceFile);
        LogWorkbookWarnings(reader, book);
        TExcelCellTexts texts(book);
        ExcelStartReading(book.SheetNames(), c.Table);
        if (FXLSSheetToRead != -1 && !FRangeName.isEmpty()) {
            FindRange(book);
        }
        if (FXLSSheetToRead == -1 || (!FRangeName.isEmpty() && FXLSRangeId == -1)) {
            reader.LogCaughtError(ReaderMessages::NotInSource(
                FXLSSheetToRead == -1 ? ReaderMessages::kSheet : ReaderMessages::kRange, c.Table,
                c.SourceFile, SelectableSheets(book)));
            return;
        }
        std::int64_t lastRow = -1;
        bool endReached = true;
        // A whole sheet's rows wait in a temporary file until its last row is
        // known: measured faster than a first pass that only finds it
        // (bench/excel_source_bench.cpp).
        std::unique_ptr<TSpillFile> spill;
        std::int64_t columnShift = 0;
        if (FXLSRangeId != -1) {
            const workbook::NamedRange& range = book.NamedRanges()[size_t(FXLSRangeId - 1)];
            const std::int64_t height = std::int64_t(range.bottom) - range.top;
            lastRow = c.ReadAllData ? height : std::min(height, std::int64_t(c.NoOfRecordsToRead));
            endReached = lastRow == height;
            FVerticalShift = range.top - 1;
            columnShift = range.left - 1;
        } else {
            FVerticalShift = 0;
            spill = std::make_unique<TSpillFile>();
            TRowValues row(reader, texts, 0);
            TSheetCells cells(row, *spill, c.HeaderLines, RowsNeeded(c, 0));
            if (c.HeaderLines > 0) {
                cells.SetHeaderRow(0);
            }
            book.ReadCells(FXLSSheetToRead,
                           [&](const Cell& cell) { return cells.ExcelCellRead(cell); });
            cells.Finish();
            LogWorkbookWarnings(reader, book);
            lastRow = cells.LastRow();
            endReached = cells.EndReached();
        }
        SetUpFields(reader);
        reader.SetProgressMax(lastRow);
        reader.LogRecordCount(lastRow);
        reader.SetFirstRecordInFile();
        // With the record limit cutting the sheet, its last rows are no footers.
        const std::int64_t end = endReached ? lastRow - std::int64_t(c.FooterLines) : lastRow;
        reader.SetProgressMax(std::max<std::int64_t>(0, end - c.HeaderLines + 1));
        const std::int64_t first = FVerticalShift + c.HeaderLines;
        const std::int64_t last = FVerticalShift + end;
        if (first > last) {
            return;
        }
        TRowEmitter emitter(reader, first, last);
        if (spill) {
            spill->Rewind();
            while (!emitter.Done() && !spill->AtEnd()) {
                emitter.EmitSpilled(spill->GetInt(), *spill);
            }
        } else {
            TRowValues row(reader, texts, columnShift);
            TSheetCells cells(row, emitter, first, last);
            if (c.HeaderLines > 0) {
                cells.SetHeaderRow(FVerticalShift);
            }
            book.ReadCells(FXLSSheetToRead,
                           [&](const Cell& cell) { return cells.ExcelCellRead(cell); });
            cells.Finish();
            LogWorkbookWarnings(reader, book);
        }
        emitter.Finish();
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
