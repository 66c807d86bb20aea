// Excel 97-2003 workbooks: the BIFF8 "Workbook" stream in an OLE2 compound
// file (libgsf writes the container). The stream holds the globals (fonts,
// number formats, cell formats, the sheet list and the shared strings) and
// then one substream per sheet with NUMBER and LABELSST cells.
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <QFile>
#include <QHash>
#include <cstring>
#include <vector>

#include "platform/rtl/exception.h"
#include "widgets/tools/export/workbook.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

namespace {

// Row and column limits of the format. Stream checks them before writing anything, because cell
// records hold the row in 16 bits.
constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr size_t kMaxRecordData = 8224;
// Number format ids below this one belong to the built-in formats.
constexpr int kFirstUserFormat = 164;
constexpr int kStyleXfs = 15;  // the style formats every workbook has
// A cell's XF index is this plus its format index, which holds only while Stream writes the XFs in
// the order style formats, default cell format, added formats.
constexpr int kFirstCellXf = kStyleXfs;

// Record types, written by Put as the first two bytes of each record.
enum Record : uint16_t {
    rBOF = 0x0809,
    rEOF = 0x000A,
    rCODEPAGE = 0x0042,
    rWINDOW1 = 0x003D,
    rFONT = 0x0031,
    rFORMAT = 0x041E,
    rXF = 0x00E0,
    rSTYLE = 0x0293,
    rBOUNDSHEET = 0x0085,
    rSST = 0x00FC,
    rCONTINUE = 0x003C,
    rDIMENSIONS = 0x0200,
    rNUMBER = 0x0203,
    rLABELSST = 0x00FD,
    rWINDOW2 = 0x023E,
};

// A growing byte buffer that writes numbers low byte first, as BIFF requires on any host. U8 masks
// its argument, so the wider writers can pass shifted values: U16(0x0809) appends 09 08.
class Bytes {
  public:
    void U8(unsigned v) { data_.push_back(static_cast<char>(v & 0xFF)); }
    void U16(unsigned v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F64(double v) {
        uint64_t bits;
        // Copies the bit pattern of the double, then writes its low half first, giving a
        // little-endian IEEE 754 value.
        std::memcpy(&bits, &v, sizeof bits);
        U32(static_cast<uint32_t>(bits));
        U32(static_cast<uint32_t>(bits >> 32));
    }
    void Utf16(const QString& s) {
        for (QChar c : s)
            U16(c.unicode());
    }
    void Append(const Bytes& b) { data_.append(b.data_); }
    size_t Size() const { return static_cast<size_t>(data_.size()); }
    const QByteArray& Data() const { return data_; }
    // Overwrites four bytes in place, low byte first. They must have been written before, as a
    // placeholder.
    void PatchU32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data_[static_cast<qsizetype>(at) + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }

  private:
    QByteArray data_;
};

// Appends one record: type, data length, data. The length field has 16 bits and a record's data
// may not pass kMaxRecordData, so a body that can grow beyond it has to be split by the caller, as
// PutSst does.
void Put(Bytes& out, uint16_t type, const Bytes& body) {
    out.U16(type);
    out.U16(static_cast<unsigned>(body.Size()));
    out.Append(body);
}

void PutBOF(Bytes& out, unsigned kind) {
    Bytes b;
    b.U16(0x0600);  // BIFF8
    b.U16(kind);    // 0x0005 workbook globals, 0x0010 worksheet
    b.U16(0x0DBB);
    b.U16(0x07CC);
    b.U32(0);
    b.U32(0x00000006);
    Put(out, rBOF, b);
}

void PutEOF(Bytes& out) {
    Put(out, rEOF, Bytes());
}

void PutFont(Bytes& out) {
    static const QString name = QStringLiteral("Arial");
    Bytes b;
    b.U16(200);  // 10 points in twips
    b.U16(0);
    b.U16(0x7FFF);  // automatic colour
    b.U16(400);     // normal weight
    b.U16(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    b.U8(0);
    // The length counts UTF-16 units, not bytes, and must fit in one byte.
    b.U8(static_cast<unsigned>(name.size()));
    b.U8(1);  // UTF-16
    b.Utf16(name);
    Put(out, rFONT, b);
}

// Writes one XF, either a style format or a cell format. Cells refer to XFs by their position in
// the stream, so the order of calls matters.
void PutXf(Bytes& out, unsigned format, bool style) {
    Bytes b;
    b.U16(0);                        // font
    b.U16(format);                   // number format
    // The upper 12 bits hold the parent: 0xFFF means none for a style, and 0 makes XF 0 the parent
    // of a cell format. The low bits of 0xFFF5 mark it as locked and as a style.
    b.U16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent
    b.U8(0x20);                      // bottom aligned
    b.U8(0);
    b.U8(0);
    b.U8(style ? 0xF4 : (format ? 0x04 : 0x00));  // own number format
    b.U32(0);
    b.U32(0);
    b.U16(0x20C0);  // automatic pattern colours
    Put(out, rXF, b);
}

// The shared strings, split over CONTINUE records at 8224 bytes; a string
// cut in two goes on after its option byte again.
void PutSst(Bytes& out, const std::vector<QString>& strings, uint32_t total) {
    std::vector<Bytes> records(1);
    // The table opens with two counts: the text cells in the workbook, then the distinct strings.
    records[0].U32(total);
    records[0].U32(static_cast<uint32_t>(strings.size()));
    for (const QString& s : strings) {
        // A string's three header bytes must stay together with its first character. At 8219 bytes
        // they just fit (8219 + 5 = 8224); at 8220 the string starts a new record.
        if (records.back().Size() + 3 + 2 > kMaxRecordData)
            records.emplace_back();
        Bytes* r = &records.back();
        r->U16(static_cast<unsigned>(s.size()));
        r->U8(1);
        for (qsizetype i = 0; i < s.size(); ++i) {
            // Breaks only between whole UTF-16 units, so a record may end one byte short of the
            // limit.
            if (r->Size() + 2 > kMaxRecordData) {
                records.emplace_back();
                // Adding a record can move the vector's elements, so the pointer is taken again.
                r = &records.back();
                r->U8(1);
            }
            r->U16(s[i].unicode());
        }
    }
    Put(out, rSST, records[0]);
    for (size_t i = 1; i < records.size(); ++i)
        Put(out, rCONTINUE, records[i]);
}

// Builds the whole stream in two passes over the sheets. The first checks the size limits and
// numbers the strings, because the shared string table belongs to the globals, ahead of the
// sheets. The second writes the cells, which refer to the strings by those numbers.
QByteArray Stream(const TWorkbook& wb, const QString& fileName) {
    // Shared strings in order of first use.
    std::vector<QString> strings;
    QHash<QString, uint32_t> stringIndex;
    uint32_t total = 0;
    for (int s = 1; s <= wb.SheetCount(); ++s) {
        const TWorksheet& sheet = wb.Sheet(s);
        if (sheet.LastRow() > kMaxRows || sheet.LastColumn() > kMaxColumns) {
            throw rtl::Exception(QString::fromUtf8(messages::kCannotWriteFile)
                                     .arg(fileName, QString::fromUtf8(messages::kXlsTooLarge)));
        }
        for (const auto& [at, cell] : sheet.cells) {
            if (cell.kind != TCellKind::Text)
                continue;
            // Counts each text cell, repeated or not. Cells "a", "b", "a" give a total of 3 but
            // two strings, and the third cell refers to index 0 again.
            ++total;
            if (!stringIndex.contains(cell.text)) {
                stringIndex.insert(cell.text, static_cast<uint32_t>(strings.size()));
                strings.push_back(cell.text);
            }
        }
    }

    Bytes out;
    PutBOF(out, 0x0005);
    Bytes codepage;
    codepage.U16(1200);  // UTF-16
    Put(out, rCODEPAGE, codepage);
    Bytes window;
    window.U16(0);
    window.U16(0);
    window.U16(0x3000);
    window.U16(0x2000);
    window.U16(0x0038);
    // The file counts sheets from 0, the workbook from 1.
    window.U16(static_cast<unsigned>(wb.ActiveSheet() - 1));
    window.U16(0);
    window.U16(1);
    window.U16(0x0258);
    Put(out, rWINDOW1, window);
    for (int i = 0; i < 5; ++i)  // Excel skips font index 4
        PutFont(out);
    const std::vector<QString>& formats = wb.Formats();
    // Entry 0 is the default format and needs no record. Entry 1 gets id 164, entry 2 gets 165;
    // the XF loop below must use the same formula.
    for (size_t f = 1; f < formats.size(); ++f) {
        Bytes b;
        b.U16(kFirstUserFormat + static_cast<unsigned>(f) - 1);
        b.U16(static_cast<unsigned>(formats[f].size()));
        b.U8(1);
        b.Utf16(formats[f]);
        Put(out, rFORMAT, b);
    }
    for (int i = 0; i < kStyleXfs; ++i)
        PutXf(out, 0, true);
    PutXf(out, 0, false);  // cells of the default format
    // One cell format for each added number format. A cell with format 2 uses XF 15 + 2 = 17,
    // which names number format 165.
    for (size_t f = 1; f < formats.size(); ++f)
        PutXf(out, kFirstUserFormat + static_cast<unsigned>(f) - 1, false);
    Bytes style;
    style.U16(0x8000);  // built-in style of XF 0: Normal
    style.U8(0);
    style.U8(0xFF);
    Put(out, rSTYLE, style);
    std::vector<size_t> sheetOffsets;
    for (int s = 1; s <= wb.SheetCount(); ++s) {
        const QString& name = wb.Sheet(s).name;
        Bytes b;
        b.U32(0);  // patched below
        b.U8(0);
        b.U8(0);
        b.U8(static_cast<unsigned>(name.size()));
        b.U8(1);
        b.Utf16(name);
        // Taken before Put, so the 4 skips the record's type and length and the offset points at
        // the zero placeholder that begins the body.
        sheetOffsets.push_back(out.Size() + 4);
        Put(out, rBOUNDSHEET, b);
    }
    PutSst(out, strings, total);
    PutEOF(out);

    for (int s = 1; s <= wb.SheetCount(); ++s) {
        const TWorksheet& sheet = wb.Sheet(s);
        // The sheet list needs the position of each sheet's BOF, which is known only now; this
        // must run before PutBOF adds to the stream.
        out.PatchU32(sheetOffsets[static_cast<size_t>(s - 1)], static_cast<uint32_t>(out.Size()));
        PutBOF(out, 0x0010);
        Bytes dim;
        dim.U32(0);
        // The bounds are zero-based with an exclusive end, which equals the 1-based last row: 10
        // rows are 0 to 9 and the end is 10. An empty sheet gives 0.
        dim.U32(static_cast<uint32_t>(sheet.LastRow()));
        dim.U16(0);
        dim.U16(static_cast<unsigned>(sheet.LastColumn()));
        dim.U16(0);
        Put(out, rDIMENSIONS, dim);
        // The map yields cells by row and then by column, so the records come out in sheet order.
        for (const auto& [at, cell] : sheet.cells) {
            Bytes b;
            b.U16(static_cast<unsigned>(at.first - 1));
            b.U16(static_cast<unsigned>(at.second - 1));
            b.U16(static_cast<unsigned>(kFirstCellXf + cell.format));
            if (cell.kind == TCellKind::Text) {
                b.U32(stringIndex.value(cell.text));
                Put(out, rLABELSST, b);
            } else {
                // NUMBER cells hold a double, so integers are exact up to 2^53. Dates are stored
                // as serials already and look like dates only through their XF.
                b.F64(cell.kind == TCellKind::Integer ? static_cast<double>(cell.integer)
                                                      : cell.number);
                Put(out, rNUMBER, b);
            }
        }
        Bytes w2;
        // The two extra bits (0x0600) mark the sheet as selected and shown.
        w2.U16(s == wb.ActiveSheet() ? 0x06B6 : 0x00B6);
        w2.U16(0);
        w2.U16(0);
        w2.U16(0x40);
        w2.U16(0);
        w2.U16(0);
        w2.U16(0);
        w2.U32(0);
        Put(out, rWINDOW2, w2);
        PutEOF(out);
    }
    return out.Data();
}

// Takes ownership of the error, which may be null. The message is copied before the error is
// freed.
[[noreturn]] void Fail(const QString& fileName, GError* error) {
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("I/O error");
    if (error)
        g_error_free(error);
    throw rtl::Exception(QString::fromUtf8(messages::kCannotWriteFile).arg(fileName, reason));
}

}  // namespace

void WriteXls(const TWorkbook& workbook, const QString& fileName) {
    // Built before the output is opened, so a sheet that is too large raises with nothing to
    // release.
    QByteArray stream = Stream(workbook, fileName);
    // Small streams would go into the container's mini stream, which some
    // readers of workbooks refuse; 4096 bytes keep it in regular sectors.
    if (stream.size() < 4096)
        stream.append(QByteArray(4096 - stream.size(), '\0'));

    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(QFile::encodeName(fileName).constData(), &error);
    if (!sink)
        Fail(fileName, error);
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* child = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = child && gsf_output_write(child, static_cast<size_t>(stream.size()),
                                        reinterpret_cast<const guint8*>(stream.constData()));
    if (child) {
        // The close stands before "&& ok" so that it runs even after a failed write. The order is
        // child, container, sink, since closing the container still writes to the sink.
        ok = gsf_output_close(child) && ok;
        g_object_unref(child);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    // Closing the container may have closed the sink too; it is not closed twice.
    if (!gsf_output_is_closed(sink))
        ok = gsf_output_close(sink) && ok;
    g_object_unref(sink);
    // Raised only after every object is released, as none of them has an owner that would clean
    // up.
    if (!ok)
        Fail(fileName, nullptr);
}

}  // namespace kestrava::shell
