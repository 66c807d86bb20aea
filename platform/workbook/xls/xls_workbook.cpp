#include "platform/workbook/xls/xls_workbook.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <QFile>
#include <bit>
#include <mutex>

#include "platform/workbook/workbook_messages.h"

namespace kestrava::workbook {
namespace {

// BOF versions and the substream kind of the globals.
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kGlobals = 0x0005;
// BOF record types of BIFF2 to BIFF4.
constexpr std::uint16_t kOldBofs[] = {0x0009, 0x0209, 0x0409};
// NAME flag of the application's built-in names (print area, filters, ...).
constexpr std::uint16_t kBuiltinName = 0x0020;
// SUPBOOK character count that marks the workbook's own sheets.
constexpr std::uint16_t kSelfReference = 0x0401;
constexpr int kBiff8Columns = 256;

QString TakeError(GError* error) {
    QString text = error && error->message ? QString::fromUtf8(error->message)
                                           : QStringLiteral("unknown error");
    if (error) {
        g_error_free(error);
    }
    return text;
}

// An RK number: a 30-bit integer or the high 30 bits of a double, optionally
// divided by 100.
double RkValue(std::uint32_t rk) {
    double value = (rk & 2) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                            : std::bit_cast<double>(static_cast<std::uint64_t>(rk & ~3u) << 32);
    if (rk & 1) {
        value /= 100;
    }
    return value;
}

QString ErrorText(std::uint8_t code) {
    switch (code) {
        case 0x00:
            return QStringLiteral("#NULL!");
        case 0x07:
            return QStringLiteral("#DIV/0!");
        case 0x0F:
            return QStringLiteral("#VALUE!");
        case 0x17:
            return QStringLiteral("#REF!");
        case 0x1D:
            return QStringLiteral("#NAME?");
        case 0x24:
            return QStringLiteral("#NUM!");
        case 0x2A:
            return QStringLiteral("#N/A");
        default:
            return QStringLiteral("#GETTING_DATA");
    }
}

}  // namespace

XlsWorkbook::XlsWorkbook(const QString& file) {
    static std::once_flag init;
    std::call_once(init, gsf_init);
    GError* error = nullptr;
    input_.reset(gsf_input_stdio_new(QFile::encodeName(file).constData(), &error));
    if (!input_) {
        throw WorkbookFault(TakeError(error));
    }
    container_.reset(gsf_infile_msole_new(input_.get(), &error));
    if (!container_) {
        throw WorkbookFault(reasons::DamagedCompoundFile(TakeError(error)));
    }
    int workbook = -1;
    bool old = false;
    const int children = gsf_infile_num_children(container_.get());
    for (int i = 0; i < children; ++i) {
        const QString name = QString::fromUtf8(gsf_infile_name_by_index(container_.get(), i));
        if (name == QLatin1String("EncryptedPackage")) {
            // An encrypted .xlsx package wrapped in a compound file.
            throw WorkbookFault(reasons::Encrypted());
        }
        if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0) {
            workbook = i;
        } else if (name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0) {
            old = true;
        }
    }
    if (workbook < 0) {
        throw WorkbookFault(old ? reasons::OldBiff() : reasons::NoWorkbookStream());
    }
    stream_.reset(gsf_infile_child_by_index(container_.get(), workbook));
    if (!stream_) {
        throw WorkbookFault(reasons::NoWorkbookStream());
    }
    records_ = std::make_unique<BiffStream>(stream_.get());
    ReadGlobals();
}

void XlsWorkbook::Unref::operator()(void* object) const {
    g_object_unref(object);
}

void XlsWorkbook::Damaged(const BiffRecord& record) const {
    throw WorkbookFault(
        reasons::DamagedRecord(record.type, record.offset, QStringLiteral("too short")));
}

void XlsWorkbook::ReadGlobals() {
    BiffRecord r;
    if (!records_->Next(r)) {
        throw WorkbookFault(reasons::NoWorkbookStream());
    }
    if (std::find(std::begin(kOldBofs), std::end(kOldBofs), r.type) != std::end(kOldBofs)) {
        throw WorkbookFault(reasons::OldBiff());
    }
    std::vector<RawName> rawNames;
    std::vector<ExternSheet> externs;
    std::vector<bool> internalSupBooks;
    try {
        BiffRecordReader bof(r);
        if (r.type != biff::kBof) {
            throw WorkbookFault(
                reasons::DamagedRecord(r.type, r.offset, QStringLiteral("no BOF record")));
        }
        const std::uint16_t version = bof.U16();
        if (version <= kBiff5) {
            throw WorkbookFault(reasons::OldBiff());
        }
        if (version != kBiff8 || bof.U16() != kGlobals) {
            throw WorkbookFault(
                reasons::DamagedRecord(r.type, r.offset, QStringLiteral("no workbook globals")));
        }
        while (records_->Next(r) && r.type != biff::kEof) {
            BiffRecordReader in(r);
            switch (r.type) {
                case biff::kFilePass:
                    throw WorkbookFault(reasons::Encrypted());
                case biff::kDateMode:
                    date1904 = in.U16() == 1;
                    break;
                case biff::kBoundSheet: {
                    sheetOffsets_.push_back(in.U32());
                    in.Skip(2);  // visibility and sheet kind
                    sheets.append(in.ShortUnicodeString());
                    break;
                }
                case biff::kSupBook: {
                    in.Skip(2);
                    internalSupBooks.push_back(in.U16() == kSelfReference);
                    break;
                }
                case biff::kExternSheet: {
                    const int count = in.U16();
                    for (int i = 0; i < count; ++i) {
                        ExternSheet e;
                        e.supBook = in.U16();
                        e.firstSheet = static_cast<std::int16_t>(in.U16());
                        e.lastSheet = static_cast<std::int16_t>(in.U16());
                        externs.push_back(e);
                    }
                    break;
                }
                case biff::kName: {
                    const std::uint16_t flags = in.U16();
                    in.Skip(1);  // keyboard shortcut
                    const std::size_t length = in.U8();
                    const std::size_t formulaSize = in.U16();
                    in.Skip(2 + 2 + 4);  // reserved, scope sheet, four text lengths
                    RawName name;
                    name.name = in.Characters(length);
                    if (flags & kBuiltinName) {
                        break;
                    }
                    const std::size_t at = r.data.size() - in.Remaining();
                    in.Skip(formulaSize);
                    name.formula.assign(
                        r.data.begin() + static_cast<std::ptrdiff_t>(at),
                        r.data.begin() + static_cast<std::ptrdiff_t>(at + formulaSize));
                    rawNames.push_back(std::move(name));
                    break;
                }
                case biff::kSst:
                    sstOffset_ = r.offset;
                    break;
                case biff::kFormat: {
                    const int id = in.U16();
                    formatTexts_.insert(id, in.UnicodeString());
                    break;
                }
                case biff::kXf: {
                    in.Skip(2);  // font
                    cellFormats_.push_back(in.U16());
                    break;
                }
                default:
                    break;
            }
        }
    } catch (const BiffRecordTooShort&) {
        Damaged(r);
    }
    ResolveNames(rawNames, externs, internalSupBooks);
}

void XlsWorkbook::ResolveNames(const std::vector<RawName>& raw,
                               const std::vector<ExternSheet>& externs,
                               const std::vector<bool>& internalSupBooks) {
    for (const RawName& n : raw) {
        const std::vector<std::uint8_t>& f = n.formula;
        // One 3-D area (tokens 0x3B, 0x5B, 0x7B) or one 3-D cell (0x3A,
        // 0x5A, 0x7A) and nothing else.
        const bool area = f.size() == 11 && (f[0] == 0x3B || f[0] == 0x5B || f[0] == 0x7B);
        const bool cell = f.size() == 7 && (f[0] == 0x3A || f[0] == 0x5A || f[0] == 0x7A);
        if (!area && !cell) {
            continue;
        }
        const std::size_t xti = biff::Le16(&f[1]);
        if (xti >= externs.size()) {
            continue;
        }
        const ExternSheet& e = externs[xti];
        if (e.supBook < 0 || static_cast<std::size_t>(e.supBook) >= internalSupBooks.size() ||
            !internalSupBooks[static_cast<std::size_t>(e.supBook)] || e.firstSheet != e.lastSheet ||
            e.firstSheet < 0 || e.firstSheet >= sheets.size()) {
            continue;
        }
        NamedRange range;
        range.name = n.name;
        range.sheet = e.firstSheet + 1;
        if (area) {
            range.top = biff::Le16(&f[3]) + 1;
            range.bottom = biff::Le16(&f[5]) + 1;
            range.left = (biff::Le16(&f[7]) & 0x3FFF) + 1;
            range.right = (biff::Le16(&f[9]) & 0x3FFF) + 1;
        } else {
            range.top = range.bottom = biff::Le16(&f[3]) + 1;
            range.left = range.right = (biff::Le16(&f[5]) & 0x3FFF) + 1;
        }
        if (range.right > kBiff8Columns || range.left > range.right || range.top > range.bottom) {
            continue;
        }
        names.push_back(range);
    }
}

void XlsWorkbook::ReadStyles(std::vector<int>& cellFormats, QHash<int, QString>& texts) {
    cellFormats = cellFormats_;
    texts = formatTexts_;
}

void XlsWorkbook::LoadSharedStrings() {
    if (sharedStringsLoaded_) {
        return;
    }
    sharedStringsLoaded_ = true;
    if (sstOffset_ < 0) {
        return;
    }
    records_->Seek(sstOffset_);
    BiffRecord r;
    records_->Next(r);
    try {
        BiffRecordReader in(r);
        in.Skip(4);  // references to strings
        const std::uint32_t count = in.U32();
        sharedStrings_.reserve(std::min<std::size_t>(count, r.data.size() / 3));
        // A table that ends between strings keeps those it has; one that
        // ends inside a string is broken.
        for (std::uint32_t i = 0; i < count && in.Remaining() > 0; ++i) {
            sharedStrings_.push_back(in.RichExtendedString());
        }
    } catch (const BiffRecordTooShort&) {
        throw WorkbookFault(reasons::BrokenSharedStrings());
    }
}

void XlsWorkbook::ReadCells(int sheet, const CellHandler& onCell) {
    LoadSharedStrings();
    ReadSheetRecords(sheet, onCell);
}

void XlsWorkbook::ReadSheetRecords(int sheet, const CellHandler& onCell) {
    records_->Seek(sheetOffsets_[static_cast<std::size_t>(sheet - 1)]);
    BiffRecord r;
    if (!records_->Next(r) || r.type != biff::kBof) {
        throw WorkbookFault(
            reasons::DamagedRecord(r.type, r.offset, QStringLiteral("no BOF record")));
    }
    Cell cell;
    cell.sheet = sheet;
    CellValue& v = cell.value;
    // A formula with a text result is complete once the STRING record that
    // follows it has come.
    bool waitingForString = false;
    int depth = 1;  // charts embedded in the sheet have BOF and EOF of their own
    try {
        while (records_->Next(r)) {
            if (r.type == biff::kBof) {
                ++depth;
                continue;
            }
            if (r.type == biff::kEof) {
                if (--depth == 0) {
                    break;
                }
                continue;
            }
            if (depth != 1) {
                continue;
            }
            BiffRecordReader in(r);
            if (r.type == biff::kString) {
                if (waitingForString) {
                    waitingForString = false;
                    v.text = in.UnicodeString();
                    if (!onCell(cell)) {
                        return;
                    }
                }
                continue;
            }
            switch (r.type) {
                case biff::kNumber:
                case biff::kRk:
                case biff::kMulRk:
                case biff::kLabelSst:
                case biff::kLabel:
                case biff::kRString:
                case biff::kBoolErr:
                case biff::kFormula:
                case biff::kBlank:
                case biff::kMulBlank:
                    break;
                default:
                    continue;
            }
            if (waitingForString) {
                // The STRING record is missing: the result is the empty text.
                waitingForString = false;
                if (!onCell(cell)) {
                    return;
                }
            }
            cell.row = in.U16() + 1;
            cell.col = in.U16() + 1;
            v.formula = false;
            v.text.clear();
            // Cells with several columns (MULRK, MULBLANK) end with the last
            // column; the others have one format index first.
            if (r.type == biff::kMulRk || r.type == biff::kMulBlank) {
                const std::size_t width = r.type == biff::kMulRk ? 6 : 2;
                if (in.Remaining() < 2) {
                    Damaged(r);
                }
                const std::size_t count = (in.Remaining() - 2) / width;
                for (std::size_t k = 0; k < count; ++k, ++cell.col) {
                    if (cell.col > kBiff8Columns) {
                        Damaged(r);
                    }
                    cell.formatIndex = in.U16();
                    if (r.type == biff::kMulRk) {
                        v.kind = CellKind::kNumber;
                        v.number = RkValue(in.U32());
                    } else {
                        v.kind = CellKind::kEmpty;
                    }
                    if (!onCell(cell)) {
                        return;
                    }
                }
                continue;
            }
            if (cell.col > kBiff8Columns) {
                Damaged(r);
            }
            cell.formatIndex = in.U16();
            switch (r.type) {
                case biff::kNumber:
                    v.kind = CellKind::kNumber;
                    v.number = in.F64();
                    break;
                case biff::kRk:
                    v.kind = CellKind::kNumber;
                    v.number = RkValue(in.U32());
                    break;
                case biff::kLabelSst: {
                    const std::uint32_t index = in.U32();
                    if (index >= sharedStrings_.size()) {
                        throw WorkbookFault(reasons::NoSuchSharedString(index));
                    }
                    v.kind = CellKind::kText;
                    v.text = sharedStrings_[index];
                    break;
                }
                case biff::kLabel:
                case biff::kRString:
                    v.kind = CellKind::kText;
                    v.text = in.UnicodeString();
                    break;
                case biff::kBoolErr: {
                    const std::uint8_t value = in.U8();
                    if (in.U8()) {
                        v.kind = CellKind::kError;
                        v.text = ErrorText(value);
                    } else {
                        v.kind = CellKind::kBoolean;
                        v.boolean = value != 0;
                    }
                    break;
                }
                case biff::kFormula: {
                    v.formula = true;
                    if (in.Remaining() < 8) {
                        Damaged(r);
                    }
                    const std::size_t at = r.data.size() - in.Remaining();
                    const std::uint8_t* result = &r.data[at];
                    if (result[6] == 0xFF && result[7] == 0xFF) {
                        switch (result[0]) {
                            case 0:
                                v.kind = CellKind::kText;
                                waitingForString = true;
                                break;
                            case 1:
                                v.kind = CellKind::kBoolean;
                                v.boolean = result[2] != 0;
                                break;
                            case 2:
                                v.kind = CellKind::kError;
                                v.text = ErrorText(result[2]);
                                break;
                            default:
                                v.kind = CellKind::kText;  // the empty text
                                break;
                        }
                    } else {
                        v.kind = CellKind::kNumber;
                        v.number = in.F64();
                    }
                    break;
                }
                default:  // BLANK
                    v.kind = CellKind::kEmpty;
                    break;
            }
            if (!waitingForString && !onCell(cell)) {
                return;
            }
        }
    } catch (const BiffRecordTooShort&) {
        Damaged(r);
    }
    if (waitingForString) {
        onCell(cell);
    }
}

}  // namespace kestrava::workbook
