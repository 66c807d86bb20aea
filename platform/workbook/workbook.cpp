/*
 * Opens a spreadsheet by its leading bytes, picks a backend for it, and adds what both backends
 * need: error texts that name the file, and numbers turned into dates. Reading cells first loads
 * the styles once into three tables, then streams the backend's cells through a wrapper that looks
 * up the cell format before the caller's handler sees the cell. Backend failures travel as
 * WorkbookFault and leave as WorkbookError through Fail. Sheet names, ranges and the date system
 * are ready after construction, because the backend fills them when it is made.
 */
#include "platform/workbook/workbook.h"

#include <QFile>
#include <utility>

#include "platform/workbook/date_serial.h"
#include "platform/workbook/format/number_format.h"
#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/workbook_messages.h"
#include "platform/workbook/xls/xls_workbook.h"
#include "platform/workbook/xlsx/xlsx_workbook.h"

namespace kestrava::workbook {
namespace {

enum class FileKind { kUnknown, kZip, kCompound, kWorksheet };

// Judges by content alone. The size test guards the four indexed bytes, while startsWith is false
// on a shorter head, so an empty file ends as kUnknown.
FileKind KindOf(const QByteArray& head) {
    // The BOF record of a BIFF2, BIFF3 or BIFF4 worksheet file.
    if (head.size() >= 4 &&
        (head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04)) &&
        head[3] == 0x00 && head[2] >= 4 && head[2] <= 16) {
        return FileKind::kWorksheet;
    }
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04")) ||
        head.startsWith(QByteArrayLiteral("PK\x05\x06"))) {
        return FileKind::kZip;
    }
    if (head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))) {
        return FileKind::kCompound;
    }
    return FileKind::kUnknown;
}

}  // namespace

Workbook::Workbook(const QString& file) : file_(file) {
    try {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            throw WorkbookFault(f.errorString());
        }
        const QByteArray head = f.read(8);
        f.close();
        switch (KindOf(head)) {
            case FileKind::kZip:
                backend_ = std::make_unique<XlsxWorkbook>(file);
                break;
            case FileKind::kCompound:
                backend_ = std::make_unique<XlsWorkbook>(file, false);
                break;
            case FileKind::kWorksheet:
                backend_ = std::make_unique<XlsWorkbook>(file, true);
                break;
            case FileKind::kUnknown:
                throw WorkbookFault(reasons::NotAWorkbook());
        }
    } catch (const WorkbookFault& fault) {
        Fail(fault.reason());
    }
}

// Defined here because unique_ptr needs the complete WorkbookBackend to delete it, and the header
// only declares that class.
Workbook::~Workbook() = default;

void Workbook::Fail(const QString& reason) const {
    throw WorkbookError(CannotOpenWorkbookMessage(file_, reason));
}

const QStringList& Workbook::SheetNames() const {
    return backend_->sheets;
}

const std::vector<NamedRange>& Workbook::NamedRanges() const {
    return backend_->names;
}

bool Workbook::Date1904() const {
    return backend_->date1904;
}

QStringList Workbook::TakeWarnings() {
    return std::exchange(backend_->warnings, {});
}

void Workbook::LoadStyles() {
    if (stylesLoaded_) {
        return;
    }
    try {
        backend_->ReadStyles(cellFormats_, formatTexts_);
    } catch (const WorkbookFault& fault) {
        Fail(fault.reason());
    }
    // dateFormats_ runs parallel to cellFormats_: entry i tells whether cell format i shows a
    // date.
    dateFormats_.reserve(cellFormats_.size());
    for (int id : cellFormats_) {
        const auto text = formatTexts_.constFind(id);
        // The built-in texts have the same kind in every locale.
        dateFormats_.push_back(IsDateFormat(
            text != formatTexts_.cend() ? *text : BuiltInNumberFormat(id, rtl::FormatSettings())));
    }
    stylesLoaded_ = true;
}

QString Workbook::NumberFormat(int formatIndex, const rtl::FormatSettings& fs) {
    LoadStyles();
    // A cell format outside the table gets the text of format 0.
    if (formatIndex < 0 || static_cast<size_t>(formatIndex) >= cellFormats_.size()) {
        return BuiltInNumberFormat(0, fs);
    }
    const int id = cellFormats_[static_cast<size_t>(formatIndex)];
    const auto text = formatTexts_.constFind(id);
    return text != formatTexts_.cend() ? *text : BuiltInNumberFormat(id, fs);
}

void Workbook::ReadCells(int sheet, const CellHandler& onCell) {
    if (sheet < 1 || sheet > backend_->sheets.size()) {
        Fail(reasons::NoSuchSheet(sheet));
    }
    // Must come before the streaming, since the wrapper below reads dateFormats_.
    LoadStyles();
    const bool date1904 = backend_->date1904;
    // Passes the handler's answer on, so false still reaches the backend. The range tests precede
    // the lookup; a format the file lacks leaves the number as it is.
    const CellHandler withDates = [&](const Cell& cell) {
        if (cell.value.kind != CellKind::kNumber || cell.formatIndex < 0 ||
            static_cast<size_t>(cell.formatIndex) >= dateFormats_.size() ||
            !dateFormats_[static_cast<size_t>(cell.formatIndex)]) {
            return onCell(cell);
        }
        Cell dated = cell;
        dated.value.kind = CellKind::kDateTime;
        dated.value.number = SerialToDateTime(cell.value.number, date1904);
        dated.value.date1904 = date1904;
        return onCell(dated);
    };
    try {
        // Only WorkbookFault is caught here, which lets other exceptions of the handler pass.
        backend_->ReadCells(sheet, withDates);
    } catch (const WorkbookFault& fault) {
        Fail(fault.reason());
    }
}

}  // namespace kestrava::workbook
