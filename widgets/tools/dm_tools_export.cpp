// The grid exports of the tools module.
#include <QChar>

#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/export/grid_text_export.h"
#include "widgets/tools/export/workbook.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

namespace {

// The values are the 1-based positions of the entries in the save dialog's filter text, so both
// must keep the same order: tab is 2, xlsx is 4.
enum ExportFilter { fCsv = 1, fTab, fXls, fXlsx, fRtf, fHtml };

}  // namespace

// Asks for a file, writes the format chosen there and then offers to open the result. Cancelling
// the dialog or a failed write ends it before the question.
void TdmTools::ExportGrid(TDataGrid& grid) {
    // The separator is shared state that a tab export leaves as a tab, so each export starts from
    // the comma again.
    SetCsvSeparator(QLatin1Char(','));
    SD.filter = QString::fromUtf8(messages::kExportFilter);
    const std::optional<FileChoice> choice = CurrentPrompter().SaveFile(SD);
    if (!choice)
        return;
    // SD is handed to SaveFile on the next export too, so it carries this name and filter over.
    SD.fileName = choice->fileName;
    SD.filterIndex = choice->filterIndex;
    const QString& file = choice->fileName;
    const bool saved = Guarded([&] {
        switch (choice->filterIndex) {
            case fCsv:
                ExportGridToCsv(grid, file);
                break;
            case fTab:
                SetCsvSeparator(QLatin1Char('\t'));
                ExportGridToCsv(grid, file);
                break;
            case fXls:
            case fXlsx: {
                TWorkbook workbook;
                if (grid.DataSet())
                    DataSetToXLS(workbook, choice->filterIndex == fXlsx, *grid.DataSet(), 1, 1);
                workbook.SaveToFile(file);
                break;
            }
            case fRtf:
                ExportGridToRtf(grid, file);
                break;
            case fHtml:
                ExportGridToHtml(grid, file);
                break;
        }
    });
    if (!saved)
        return;
    const QString question = QString::fromUtf8(messages::kFileSaved) + QLatin1Char('\r') +
                             QString::fromUtf8(messages::kOpenSavedFile).arg(file);
    if (Confirm(question, ConfirmButtons::YesNo) == ConfirmAnswer::Yes)
        ShellOpen(file);
}

// Fills the active sheet only; saving is left to the caller. Sheets, rows and columns count from
// 1, while fields and records count from 0.
void TdmTools::DataSetToXLS(TWorkbook& xlsx, bool supportsXlsx, const TMemTable& dataSet,
                            int worksheetCount, int activeSheet) const {
    xlsx.AddSheets(worksheetCount, supportsXlsx ? TWorkbookFormat::Xlsx : TWorkbookFormat::Xls);
    xlsx.SetActiveSheet(activeSheet);
    const int dateFormat = xlsx.AddNumberFormat(QStringLiteral("dd/mm/yyyy"));
    const int fields = dataSet.FieldCount();
    for (int f = 0; f < fields; ++f)
        xlsx.WriteText(1, f + 1, dataSet.DisplayName(f));
    // Read by row index, so the table's current record never moves.
    for (int r = 0; r < dataSet.RecordCount(); ++r) {
        const TRecordValues values = dataSet.Values(r);
        for (int f = 0; f < fields; ++f) {
            const QVariant& v = values[static_cast<size_t>(f)];
            // A null leaves its cell unwritten, so it reads back as empty and not as zero or blank
            // text.
            if (!v.isValid())
                continue;
            const TFieldType t = dataSet.Field(f).DataType;
            // Row 1 holds the titles, so record 0 lands in row 2.
            const int row = r + 2;
            // The order matters at the end: WriteDateTime returns false for a date the workbook
            // cannot hold, such as 1 June 1899, and the cell then gets the display text, as
            // booleans do.
            if (IsWholeNumberType(t))
                xlsx.WriteInteger(row, f + 1, v.toLongLong());
            else if (IsFloatType(t))
                xlsx.WriteFloat(row, f + 1, v.toDouble());
            else if (!IsDateTimeType(t) ||
                     !xlsx.WriteDateTime(row, f + 1, v.toDouble(), dateFormat))
                xlsx.WriteText(row, f + 1, dataSet.DisplayText(f, v));
        }
    }
}

}  // namespace kestrava::shell
