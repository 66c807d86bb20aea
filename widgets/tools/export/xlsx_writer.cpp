// Office Open XML workbooks through libxlsxwriter.
#include <xlsxwriter.h>

#include <QFile>
#include <memory>

#include "platform/rtl/exception.h"
#include "widgets/tools/export/workbook.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

namespace {

// Ends the workbook when an exception leaves WriteXlsx. workbook_close both writes the file and
// frees the memory; its result is dropped here because an error is already on its way.
struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const { workbook_close(wb); }
};

[[noreturn]] void Fail(const QString& fileName, lxw_error error) {
    throw rtl::Exception(QString::fromUtf8(messages::kCannotWriteFile)
                             .arg(fileName, QString::fromUtf8(lxw_strerror(error))));
}

}  // namespace

// Replays the workbook in memory into libxlsxwriter, turning 1-based rows and columns into
// zero-based ones, and raises at the first error.
void WriteXlsx(const TWorkbook& workbook, const QString& fileName) {
    std::unique_ptr<lxw_workbook, WorkbookCloser> wb(
        workbook_new(QFile::encodeName(fileName).constData()));
    if (!wb)
        Fail(fileName, LXW_ERROR_CREATING_XLSX_FILE);
    // Runs parallel to Formats(), so a cell's format index selects its entry directly. A null
    // entry means the default format. The workbook owns the format objects.
    std::vector<lxw_format*> formats;
    for (const QString& f : workbook.Formats()) {
        if (f.isEmpty()) {
            formats.push_back(nullptr);
            continue;
        }
        lxw_format* format = workbook_add_format(wb.get());
        format_set_num_format(format, f.toUtf8().constData());
        formats.push_back(format);
    }
    for (int s = 1; s <= workbook.SheetCount(); ++s) {
        const TWorksheet& sheet = workbook.Sheet(s);
        lxw_worksheet* ws = workbook_add_worksheet(wb.get(), sheet.name.toUtf8().constData());
        if (!ws)
            Fail(fileName, LXW_ERROR_SHEETNAME_ALREADY_USED);
        for (const auto& [at, cell] : sheet.cells) {
            const auto row = static_cast<lxw_row_t>(at.first - 1);
            const auto col = static_cast<lxw_col_t>(at.second - 1);
            lxw_format* format = formats.at(static_cast<size_t>(cell.format));
            lxw_error e = LXW_NO_ERROR;
            switch (cell.kind) {
                case TCellKind::Text:
                    e = worksheet_write_string(ws, row, col, cell.text.toUtf8().constData(),
                                               format);
                    break;
                case TCellKind::Integer:
                    e = worksheet_write_number(ws, row, col, static_cast<double>(cell.integer),
                                               format);
                    break;
                case TCellKind::Float:
                // A date is already a serial number here, converted by WriteDateTime, so it is
                // written like a float and its format makes it show as a date.
                case TCellKind::DateTime:
                    e = worksheet_write_number(ws, row, col, cell.number, format);
                    break;
            }
            if (e != LXW_NO_ERROR)
                Fail(fileName, e);
        }
        if (s == workbook.ActiveSheet())
            worksheet_activate(ws);
    }
    // Much of the file is written only at this point, so the result must be checked. release()
    // comes first, or the deleter would close the workbook a second time.
    const lxw_error e = workbook_close(wb.release());
    if (e != LXW_NO_ERROR)
        Fail(fileName, e);
}

}  // namespace kestrava::shell
