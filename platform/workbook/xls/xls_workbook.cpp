#include "platform/workbook/xls/xls_workbook.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <mutex>

#include "platform/workbook/cell_reference.h"
#include "platform/workbook/workbook_messages.h"

namespace kestrava::workbook {
namespace {

// BOF versions and substream kinds.
constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint16_t kGlobals = 0x0005;
constexpr std::uint16_t kBiff4Workbook = 0x0100;
// NAME flag of the application's built-in names (print area, filters, ...).
constexpr std::uint16_t kBuiltinName = 0x0020;
// SUPBOOK character count that marks the workbook's own sheets.
constexpr std::uint16_t kSelfReference = 0x0401;
constexpr int kColumns = 256;
// BIFF2 cells name their number format themselves, one of 64.
constexpr int kBiff2Formats = 64;

bool IsBof(std::uint16_t type) {
    return type == biff::kBof || type == biff::kBof2 || type == biff::kBof3 || type == biff::kBof4;
}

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

// The decoder of a CODEPAGE record's Windows code page; Windows-1252, the
// page books without the record are written in, for one not known.
QStringDecoder CodePageDecoder(int page) {
    QByteArray name;
    switch (page) {
        case 367:
            name = "US-ASCII";
            break;
        case 932:
            name = "Shift_JIS";
            break;
        case 936:
            name = "GBK";
            break;
        case 949:
            name = "windows-949";
            break;
        case 950:
            name = "Big5";
            break;
        case 1200:
            name = "UTF-16LE";
            break;
        case 10000:
        case 32768:
            name = "macintosh";
            break;
        default:
            name = page >= 1250 && page <= 1258 ? "windows-" + QByteArray::number(page)
                                                : "cp" + QByteArray::number(page);
            break;
    }
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid()) {
        decoder = QStringDecoder("windows-1252", QStringConverter::Flag::Stateless);
    }
    return decoder;
}

// Each sheet cell record of `biff`, and how its fields start.
enum class CellLayout { kNone, kBiff2, kXf, kMulti };

CellLayout LayoutOf(std::uint16_t type, int biff) {
    switch (type) {
        // Some writers put BIFF2 cells into books of later versions.
        case biff::kBlank2:
        case biff::kInteger2:
        case biff::kNumber2:
        case biff::kLabel2:
        case biff::kBoolErr2:
            return CellLayout::kBiff2;
        case biff::kFormula:
            return biff == 2 ? CellLayout::kBiff2 : CellLayout::kXf;
        case biff::kNumber:
        case biff::kRk:
        case biff::kLabelSst:
        case biff::kLabel:
        case biff::kRString:
        case biff::kBoolErr:
        case biff::kFormula3:
        case biff::kFormula4:
        case biff::kBlank:
            return CellLayout::kXf;
        case biff::kMulRk:
        case biff::kMulBlank:
            return CellLayout::kMulti;
        default:
            return CellLayout::kNone;
    }
}

}  // namespace

XlsWorkbook::XlsWorkbook(const QString& file, bool worksheetFile)
    : worksheetFile_(worksheetFile), codePage_(CodePageDecoder(1252)) {
    static std::once_flag init;
    std::call_once(init, gsf_init);
    GError* error = nullptr;
    input_.reset(gsf_input_stdio_new(QFile::encodeName(file).constData(), &error));
    if (!input_) {
        throw WorkbookFault(TakeError(error));
    }
    if (worksheetFile) {
        records_ = std::make_unique<BiffStream>(input_.get());
        sheets.append(QFileInfo(file).completeBaseName());
        sheetOffsets_.push_back(0);
    } else {
        OpenCompoundFile(file);
    }
    ReadGlobals();
}

void XlsWorkbook::OpenCompoundFile(const QString&) {
    GError* error = nullptr;
    container_.reset(gsf_infile_msole_new(input_.get(), &error));
    if (!container_) {
        throw WorkbookFault(reasons::DamagedCompoundFile(TakeError(error)));
    }
    // Excel 97 and later name the stream Workbook, Excel 5.0 and 95 Book;
    // some writers put BIFF8 under Book too: the BOF says which it is.
    int workbook = -1;
    const int children = gsf_infile_num_children(container_.get());
    for (int i = 0; i < children; ++i) {
        const QString name = QString::fromUtf8(gsf_infile_name_by_index(container_.get(), i));
        if (name == QLatin1String("EncryptedPackage")) {
            // An encrypted .xlsx package wrapped in a compound file.
            throw WorkbookFault(reasons::Encrypted());
        }
        if (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0 ||
            (workbook < 0 && name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0)) {
            workbook = i;
        }
    }
    if (workbook < 0) {
        throw WorkbookFault(reasons::NoWorkbookStream());
    }
    stream_.reset(gsf_infile_child_by_index(container_.get(), workbook));
    if (!stream_) {
        throw WorkbookFault(reasons::NoWorkbookStream());
    }
    records_ = std::make_unique<BiffStream>(stream_.get());
}

void XlsWorkbook::Unref::operator()(void* object) const {
    g_object_unref(object);
}

QString XlsWorkbook::CodePageText(const std::string& bytes) {
    return codePage_.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString XlsWorkbook::CellString(BiffRecordReader& in, int countBytes) {
    const std::size_t count = countBytes == 1 ? in.U8() : in.U16();
    // BIFF8 strings but those of BIFF2 records start with their flags.
    return biff_ == 8 && countBytes == 2 ? in.Characters(count) : CodePageText(in.Bytes(count));
}

void XlsWorkbook::ReadGlobals() {
    BiffRecord r;
    if (!records_->Next(r)) {
        throw WorkbookFault(worksheetFile_ ? reasons::NotAWorkbook() : reasons::NoWorkbookStream());
    }
    std::vector<RawName> rawNames;
    std::vector<ExternSheet> externs;
    std::vector<bool> internalSupBooks;
    try {
        BiffRecordReader bof(r);
        const std::uint16_t version = bof.U16();
        const std::uint16_t kind = bof.U16();
        switch (r.type) {
            case biff::kBof2:
                biff_ = 2;
                break;
            case biff::kBof3:
                biff_ = 3;
                break;
            case biff::kBof4:
                biff_ = 4;
                if (kind == kBiff4Workbook) {
                    throw WorkbookFault(
                        reasons::UnsupportedBiff(QStringLiteral("an Excel 4.0 workbook (BIFF4W)")));
                }
                break;
            case biff::kBof:
                if (version != kBiff8 && version != kBiff5) {
                    throw WorkbookFault(reasons::UnsupportedBiff(
                        QStringLiteral("of BOF version 0x%1").arg(version, 4, 16, QChar(u'0'))));
                }
                biff_ = version == kBiff8 ? 8 : 5;
                if (kind != kGlobals) {
                    throw WorkbookFault(reasons::DamagedRecord(
                        r.type, r.offset, QStringLiteral("no workbook globals")));
                }
                break;
            default:
                throw WorkbookFault(
                    reasons::DamagedRecord(r.type, r.offset, QStringLiteral("no BOF record")));
        }
        if (worksheetFile_ != (biff_ <= 4)) {
            throw WorkbookFault(
                reasons::DamagedRecord(r.type, r.offset, QStringLiteral("no workbook globals")));
        }
        if (biff_ == 2) {
            for (int k = 0; k < kBiff2Formats; ++k) {
                cellFormats_.push_back(k);
            }
        }
        // A worksheet file's globals lie among its cells, up to its end.
        int depth = 1;
        while (records_->Next(r)) {
            if (worksheetFile_ && IsBof(r.type)) {
                ++depth;
            } else if (r.type == biff::kEof) {
                if (!worksheetFile_ || --depth == 0) {
                    break;
                }
            } else if (depth == 1) {
                ReadGlobalRecord(r, rawNames, externs, internalSupBooks);
            }
        }
    } catch (const BiffRecordTooShort&) {
        throw WorkbookFault(reasons::DamagedRecord(r.type, r.offset, QStringLiteral("too short")));
    }
    ResolveNames(rawNames, externs, internalSupBooks);
}

void XlsWorkbook::ReadGlobalRecord(const BiffRecord& r, std::vector<RawName>& rawNames,
                                   std::vector<ExternSheet>& externs,
                                   std::vector<bool>& internalSupBooks) {
    BiffRecordReader in(r);
    switch (r.type) {
        case biff::kFilePass:
            throw WorkbookFault(reasons::Encrypted());
        case biff::kDateMode:
            date1904 = in.U16() == 1;
            break;
        case biff::kCodePage:
            if (biff_ != 8) {
                codePage_ = CodePageDecoder(in.U16());
            }
            break;
        case biff::kBoundSheet: {
            if (worksheetFile_) {
                break;
            }
            sheetOffsets_.push_back(in.U32());
            in.Skip(2);  // visibility and sheet kind
            sheets.append(biff_ == 8 ? in.ShortUnicodeString() : CellString(in, 1));
            break;
        }
        case biff::kSupBook:
            if (biff_ == 8) {
                in.Skip(2);
                internalSupBooks.push_back(in.U16() == kSelfReference);
            }
            break;
        case biff::kExternSheet:
            if (biff_ == 8) {
                const int count = in.U16();
                for (int i = 0; i < count; ++i) {
                    ExternSheet e;
                    e.supBook = in.U16();
                    e.firstSheet = static_cast<std::int16_t>(in.U16());
                    e.lastSheet = static_cast<std::int16_t>(in.U16());
                    externs.push_back(e);
                }
            }
            break;
        case biff::kName: {
            if (biff_ < 5) {
                break;
            }
            const std::uint16_t flags = in.U16();
            in.Skip(1);  // keyboard shortcut
            const std::size_t length = in.U8();
            const std::size_t formulaSize = in.U16();
            in.Skip(2 + 2 + 4);  // extern sheet or reserved, scope sheet, four text lengths
            RawName name;
            name.name = biff_ == 8 ? in.Characters(length) : CodePageText(in.Bytes(length));
            if (flags & kBuiltinName) {
                break;
            }
            const std::string formula = in.Bytes(formulaSize);
            name.formula.assign(formula.begin(), formula.end());
            rawNames.push_back(std::move(name));
            break;
        }
        case biff::kSst:
            if (biff_ == 8) {
                sstOffset_ = r.offset;
            }
            break;
        case biff::kFormat:
        case biff::kFormat2: {
            // BIFF2 to BIFF4 number the formats in file order, a damaged one
            // too.
            const int ordered = formatsInOrder_++;
            try {
                if (biff_ >= 5) {
                    const int id = in.U16();
                    formatTexts_.insert(id, biff_ == 8 ? in.UnicodeString() : CellString(in, 1));
                } else {
                    if (r.type == biff::kFormat) {
                        in.Skip(2);
                    }
                    formatTexts_.insert(ordered, CellString(in, 1));
                }
            } catch (const BiffRecordTooShort&) {
                warnings.append(UnreadFormat(reasons::RecordTooShort(r.type, r.offset)));
            }
            break;
        }
        case biff::kXf:
        case biff::kXf3:
        case biff::kXf4: {
            if ((r.type == biff::kXf) != (biff_ >= 5)) {
                break;
            }
            try {
                if (biff_ >= 5) {
                    in.Skip(2);  // font
                    cellFormats_.push_back(in.U16());
                } else {
                    in.Skip(1);  // font
                    cellFormats_.push_back(in.U8());
                }
            } catch (const BiffRecordTooShort&) {
                cellFormats_.push_back(0);
                warnings.append(UnreadFormat(reasons::RecordTooShort(r.type, r.offset)));
            }
            break;
        }
        default:
            break;
    }
}

void XlsWorkbook::ResolveNames(const std::vector<RawName>& raw,
                               const std::vector<ExternSheet>& externs,
                               const std::vector<bool>& internalSupBooks) {
    for (const RawName& n : raw) {
        const std::vector<std::uint8_t>& f = n.formula;
        // One 3-D area (tokens 0x3B, 0x5B, 0x7B) or one 3-D cell (0x3A,
        // 0x5A, 0x7A) and nothing else.
        const std::size_t areaSize = biff_ == 8 ? 11 : 21;
        const std::size_t cellSize = biff_ == 8 ? 7 : 18;
        const bool area = f.size() == areaSize && (f[0] == 0x3B || f[0] == 0x5B || f[0] == 0x7B);
        const bool cell = f.size() == cellSize && (f[0] == 0x3A || f[0] == 0x5A || f[0] == 0x7A);
        if (!area && !cell) {
            continue;
        }
        int firstSheet = 0;
        int lastSheet = 0;
        NamedRange range;
        if (biff_ == 8) {
            const std::size_t xti = biff::Le16(&f[1]);
            if (xti >= externs.size()) {
                continue;
            }
            const ExternSheet& e = externs[xti];
            if (e.supBook < 0 || static_cast<std::size_t>(e.supBook) >= internalSupBooks.size() ||
                !internalSupBooks[static_cast<std::size_t>(e.supBook)]) {
                continue;
            }
            firstSheet = e.firstSheet;
            lastSheet = e.lastSheet;
            if (area) {
                range.top = biff::Le16(&f[3]) + 1;
                range.bottom = biff::Le16(&f[5]) + 1;
                range.left = (biff::Le16(&f[7]) & 0x3FFF) + 1;
                range.right = (biff::Le16(&f[9]) & 0x3FFF) + 1;
            } else {
                range.top = range.bottom = biff::Le16(&f[3]) + 1;
                range.left = range.right = (biff::Le16(&f[5]) & 0x3FFF) + 1;
            }
        } else {
            // BIFF5: a negative link index is the book itself; the sheets
            // follow eight reserved bytes, the rows keep their relative flags
            // in the top two bits, and the columns are one byte.
            if (static_cast<std::int16_t>(biff::Le16(&f[1])) >= 0) {
                continue;
            }
            firstSheet = static_cast<std::int16_t>(biff::Le16(&f[11]));
            lastSheet = static_cast<std::int16_t>(biff::Le16(&f[13]));
            if (area) {
                range.top = (biff::Le16(&f[15]) & 0x3FFF) + 1;
                range.bottom = (biff::Le16(&f[17]) & 0x3FFF) + 1;
                range.left = f[19] + 1;
                range.right = f[20] + 1;
            } else {
                range.top = range.bottom = (biff::Le16(&f[15]) & 0x3FFF) + 1;
                range.left = range.right = f[17] + 1;
            }
        }
        if (firstSheet != lastSheet || firstSheet < 0 || firstSheet >= sheets.size()) {
            continue;
        }
        range.name = n.name;
        range.sheet = firstSheet + 1;
        if (range.right > kColumns || range.left > range.right || range.top > range.bottom) {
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
    const QString& sheetName = sheets[sheet - 1];
    records_->Seek(sheetOffsets_[static_cast<std::size_t>(sheet - 1)]);
    BiffRecord r;
    if (!records_->Next(r) || !IsBof(r.type)) {
        throw WorkbookFault(
            reasons::DamagedRecord(r.type, r.offset, QStringLiteral("no BOF record")));
    }
    Cell cell;
    cell.sheet = sheet;
    CellValue& v = cell.value;
    const auto unread = [&](const QString& why) {
        warnings.append(UnreadCell(sheetName, CellName(cell.row, cell.col), why));
    };
    // A formula with a text result is complete once the STRING record that
    // follows it has come.
    bool waitingForString = false;
    int depth = 1;  // charts embedded in the sheet have BOF and EOF of their own
    while (records_->Next(r)) {
        if (IsBof(r.type)) {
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
        if (r.type == biff::kString || r.type == biff::kString2) {
            if (waitingForString) {
                waitingForString = false;
                try {
                    v.text = CellString(in, r.type == biff::kString2 ? 1 : 2);
                } catch (const BiffRecordTooShort&) {
                    v.kind = CellKind::kEmpty;
                    unread(reasons::RecordTooShort(r.type, r.offset));
                }
                if (!onCell(cell)) {
                    return;
                }
            }
            continue;
        }
        const CellLayout layout = LayoutOf(r.type, biff_);
        if (layout == CellLayout::kNone) {
            continue;
        }
        if (waitingForString) {
            // The STRING record is missing: the result is the empty text.
            waitingForString = false;
            if (!onCell(cell)) {
                return;
            }
        }
        if (in.Remaining() < 4) {
            warnings.append(UnreadRecord(sheetName, r.type, r.offset));
            continue;
        }
        cell.row = in.U16() + 1;
        cell.col = in.U16() + 1;
        v.formula = false;
        v.text.clear();
        v.kind = CellKind::kEmpty;
        if (layout == CellLayout::kMulti) {
            // Cells with several columns (MULRK, MULBLANK) end with the last
            // column; each has its format index first.
            const std::size_t width = r.type == biff::kMulRk ? 6 : 2;
            const std::size_t count = in.Remaining() >= 2 ? (in.Remaining() - 2) / width : 0;
            if (count == 0) {
                unread(reasons::RecordTooShort(r.type, r.offset));
            }
            for (std::size_t k = 0; k < count; ++k, ++cell.col) {
                if (cell.col > kColumns) {
                    unread(reasons::ColumnBeyondIV(cell.col));
                    break;
                }
                cell.formatIndex = in.U16();
                if (r.type == biff::kMulRk) {
                    v.kind = CellKind::kNumber;
                    v.number = RkValue(in.U32());
                }
                if (!onCell(cell)) {
                    return;
                }
            }
            continue;
        }
        try {
            if (layout == CellLayout::kBiff2) {
                // The cell attributes: the XF in the first byte, in BIFF2
                // the number format itself in the second.
                const std::uint8_t xf = in.U8() & 0x3F;
                const std::uint8_t format = in.U8() & 0x3F;
                in.Skip(1);
                cell.formatIndex = biff_ == 2 ? format : xf;
            } else {
                cell.formatIndex = in.U16();
            }
            if (cell.col > kColumns) {
                unread(reasons::ColumnBeyondIV(cell.col));
                continue;
            }
            switch (r.type) {
                case biff::kInteger2:
                    v.kind = CellKind::kNumber;
                    v.number = in.U16();
                    break;
                case biff::kNumber:
                case biff::kNumber2:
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
                        unread(reasons::NoSuchSharedString(index));
                        break;
                    }
                    v.kind = CellKind::kText;
                    v.text = sharedStrings_[index];
                    break;
                }
                case biff::kLabel:
                case biff::kLabel2:
                case biff::kRString:
                    v.text = CellString(in, r.type == biff::kLabel2 ? 1 : 2);
                    v.kind = CellKind::kText;
                    break;
                case biff::kBoolErr:
                case biff::kBoolErr2: {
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
                case biff::kFormula:
                case biff::kFormula3:
                case biff::kFormula4: {
                    v.formula = true;
                    const std::string result = in.Bytes(8);
                    const auto* b = reinterpret_cast<const std::uint8_t*>(result.data());
                    if (b[6] == 0xFF && b[7] == 0xFF) {
                        switch (b[0]) {
                            case 0:
                                v.kind = CellKind::kText;
                                waitingForString = true;
                                break;
                            case 1:
                                v.kind = CellKind::kBoolean;
                                v.boolean = b[2] != 0;
                                break;
                            case 2:
                                v.kind = CellKind::kError;
                                v.text = ErrorText(b[2]);
                                break;
                            default:
                                v.kind = CellKind::kText;  // the empty text
                                break;
                        }
                    } else {
                        v.kind = CellKind::kNumber;
                        std::uint64_t bits = 0;
                        for (int k = 7; k >= 0; --k) {
                            bits = (bits << 8) | b[k];
                        }
                        v.number = std::bit_cast<double>(bits);
                    }
                    break;
                }
                default:  // BLANK
                    break;
            }
        } catch (const BiffRecordTooShort&) {
            v.kind = CellKind::kEmpty;
            v.text.clear();
            waitingForString = false;
            unread(reasons::RecordTooShort(r.type, r.offset));
        }
        if (!waitingForString && !onCell(cell)) {
            return;
        }
    }
    if (waitingForString) {
        onCell(cell);
    }
}

}  // namespace kestrava::workbook
