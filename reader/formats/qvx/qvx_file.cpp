/*
 * Turns the XML header of a QVX file into field descriptions and decodes the records by them into
 * text, or writes such a file from assigned values. ReadHeader fills Fields, and ReadRecord then
 * walks them in order; the values carry no offsets, so each must take exactly its own bytes or the
 * values after it are misread. For writing, bytes collect in buffer_: WriteHeader starts it,
 * WriteRecord passes it on in portions, and FinishWriting empties it before closing. Both
 * directions share Fields and UsesSeparatorByte.
 */
#include "reader/formats/qvx/qvx_file.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cmath>
#include <cstring>

#include "core/tools/text_tools.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"
#include "reader/formats/format_messages.h"
#include "reader/formats/header_text.h"
#include "reader/formats/row_text.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace fmtmsg = FormatMessages;
using formats::HeaderElement;
using formats::HeaderText;

namespace {

// The order must match TqvFieldType: Enumerated casts a position found here to the enum, and
// XmlHeader indexes the table by the enum value. "QVX_TEXT" at position 5 becomes qvQVX_TEXT. The
// two tables below are tied to their enums in the same way.
constexpr std::array<const char*, 7> kFieldTypeTexts = {
    "QVX_SIGNED_INTEGER", "QVX_UNSIGNED_INTEGER", "QVX_IEEE_REAL", "QVX_PACKED_BCD", "QVX_BLOB",
    "QVX_TEXT",           "QVX_QV_DUAL"};
constexpr std::array<const char*, 4> kExtentTexts = {"QVX_FIX", "QVX_COUNTED",
                                                     "QVX_ZERO_TERMINATED", "QVX_QV_SPECIAL"};
constexpr std::array<const char*, 4> kNullTexts = {"QVX_NULL_NEVER", "QVX_NULL_ZERO_LENGTH",
                                                   "QVX_NULL_FLAG_WITH_UNDEFINED_DATA",
                                                   "QVX_NULL_FLAG_SUPPRESS_DATA"};

// The position of `text` in `texts`, or -1.
template <size_t N>
int IndexOfText(const std::array<const char*, N>& texts, const QString& text) {
    for (size_t i = 0; i < N; ++i) {
        // The comparison is case-sensitive: "qvx_text" is not found, and Enumerated then throws.
        if (text == QLatin1StringView(texts[i])) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool IsDateType(TqvFieldAttrType t) {
    return t == qvFAT_DATE || t == qvFAT_TIME || t == qvFAT_TIMESTAMP;
}

// "true" or "false" in any case, or a number (0 false).
std::optional<bool> ParseBoolean(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (t.compare(QLatin1StringView("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    bool ok = false;
    // "2" gives true and "0" false; "yes" or a number beyond 64 bits gives no value, and the
    // caller decides whether that is an error.
    const qlonglong n = t.toLongLong(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return n != 0;
}

// Reads the elements of the table or of one field.
class THeaderReader {
  public:
    explicit THeaderReader(const QString& text) : text_(text) {}

    // A missing element leaves `out` as it is.
    template <typename E, size_t N>
    void Enumerated(const QString& tag, const std::array<const char*, N>& texts, E& out) const {
        const QString value = GetXMLTagValue(text_, tag).trimmed();
        if (value.isEmpty()) {
            return;
        }
        const int i = IndexOfText(texts, value);
        if (i < 0) {
            throw ReaderError(fmtmsg::InvalidQvxHeaderElement(tag, value));
        }
        out = static_cast<E>(i);
    }
    // `required`: a malformed value throws instead of keeping `out`.
    void Integer(const QString& tag, std::int32_t& out, bool required = false) const {
        const QString value = GetXMLTagValue(text_, tag).trimmed();
        if (value.isEmpty()) {
            return;
        }
        bool ok = false;
        const int n = value.toInt(&ok);
        if (ok) {
            out = n;
        } else if (required) {
            throw ReaderError(fmtmsg::InvalidQvxHeaderElement(tag, value));
        }
    }
    void Boolean(const QString& tag, bool& out, bool required = false) const {
        const QString value = GetXMLTagValue(text_, tag).trimmed();
        if (value.isEmpty()) {
            return;
        }
        if (const std::optional<bool> b = ParseBoolean(value)) {
            out = *b;
        } else if (required) {
            throw ReaderError(fmtmsg::InvalidQvxHeaderElement(tag, value));
        }
    }

  private:
    // Held by reference, so the text must outlive the reader: build it on a named variable, not on
    // a temporary.
    const QString& text_;
};

void ReadFieldHeader(QString text, TQwField& f) {
    const QString format = GetXMLTagValue(text, QStringLiteral("FieldFormat"));
    const qsizetype open = text.indexOf(QLatin1StringView("<FieldFormat>"), 0, Qt::CaseInsensitive);
    const qsizetype close =
        text.indexOf(QLatin1StringView("</FieldFormat>"), 0, Qt::CaseInsensitive);
    // FieldFormat holds a Type element of its own. It is cut out so that the lookup of the field's
    // Type cannot find that one; `format` was taken beforehand. 14 is the length of
    // "</FieldFormat>".
    if (open >= 0 && close > open) {
        text.remove(open, close + 14 - open);
    }
    const THeaderReader h(text);
    f.FieldName = HeaderText(text, QStringLiteral("FieldName"));
    f.FTypeName = GetXMLTagValue(text, QStringLiteral("Type")).trimmed();
    h.Enumerated(QStringLiteral("Type"), kFieldTypeTexts, f.FieldType);
    h.Enumerated(QStringLiteral("Extent"), kExtentTexts, f.Extent);
    h.Enumerated(QStringLiteral("NullRepresentation"), kNullTexts, f.NullRepresentation);
    h.Boolean(QStringLiteral("LittleEndian"), f.LittleEndian);
    h.Integer(QStringLiteral("CodePage"), f.CodePage);
    // The width decides how many bytes a value takes, so a malformed one throws, while a malformed
    // CodePage or FixPointDecimals just keeps its default.
    h.Integer(QStringLiteral("ByteWidth"), f.ByteWidth, true);
    h.Integer(QStringLiteral("FixPointDecimals"), f.FixPointDecimals);
    h.Boolean(QStringLiteral("BigEndian"), f.BigEndian);

    const THeaderReader ff(format);
    const QString attr = GetXMLTagValue(format, QStringLiteral("Type")).trimmed();
    // An unknown attribute type is tolerated, unlike an unknown field type: it leaves FType
    // unchanged, and while decoding FType only decides whether dual numbers are shown as dates.
    if (const int i = IndexOfText(formats::kAttrTypeTexts, attr); i >= 0) {
        f.FType = static_cast<TqvFieldAttrType>(i);
    }
    ff.Integer(QStringLiteral("nDec"), f.nDec);
    ff.Integer(QStringLiteral("UseThou"), f.UseThou);
    f.Fmt = HeaderText(format, QStringLiteral("Fmt"));
    f.Dec = HeaderText(format, QStringLiteral("Dec"));
    f.Thou = HeaderText(format, QStringLiteral("Thou"));
}

// Little-endian unsigned value of `width` (1 to 8) bytes.
std::uint64_t ReadUnsigned(TBufferedFileReader& r, int width) {
    unsigned char b[8] = {};
    r.ReadFully(reinterpret_cast<char*>(b), width);
    std::uint64_t v = 0;
    // Starts at the last byte, the most significant one: the bytes 34 12 give 0x12, then 0x1234,
    // whatever the byte order of the host.
    for (int i = width - 1; i >= 0; --i) {
        v = (v << 8) | b[i];
    }
    return v;
}

std::int64_t ReadSigned(TBufferedFileReader& r, int width) {
    const std::uint64_t v = ReadUnsigned(r, width);
    // Moves the value's sign bit up to bit 63, so that the signed shift back fills the upper bits
    // with copies of it: the single byte FF is shifted by 56 both ways and gives -1. The width
    // must be at least 1, since a shift by 64 is undefined.
    const int shift = 64 - 8 * width;
    return static_cast<std::int64_t>(v << shift) >> shift;
}

double ReadDouble(TBufferedFileReader& r) {
    const std::uint64_t bits = ReadUnsigned(r, 8);
    double d;
    // Copies the bit pattern; a cast would convert the integer's numeric value instead.
    std::memcpy(&d, &bits, 8);
    return d;
}

float ReadSingle(TBufferedFileReader& r) {
    const auto bits = static_cast<std::uint32_t>(ReadUnsigned(r, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

bool IsIntegerWidth(int w) {
    return w == 1 || w == 2 || w == 4 || w == 8;
}

// Precision byte, sign-and-places byte, 32 bytes of digits two per byte.
QString ReadPackedBCD(TBufferedFileReader& r, const TQwField& f) {
    unsigned char b[34];
    r.ReadFully(reinterpret_cast<char*>(b), 34);
    const bool negative = (b[1] & 0x80) != 0;
    // Six bits hold 0 to 63, so intDigits below stays between 1 and 64 and every index stays
    // inside `digits`.
    const int places = b[1] & 0x3F;
    char digits[64];
    for (int i = 0; i < 32; ++i) {
        const int hi = b[2 + i] >> 4, lo = b[2 + i] & 0x0F;
        // Half a byte can hold 10 to 15, which is no decimal digit.
        if (hi > 9 || lo > 9) {
            throw ReaderError(fmtmsg::InvalidQvxPackedDecimal(f.FieldName));
        }
        digits[2 * i] = static_cast<char>('0' + hi);
        digits[2 * i + 1] = static_cast<char>('0' + lo);
    }
    const int intDigits = 64 - places;
    int first = 0;
    // Leading zeros go, but the digit before the separator stays: with 2 places, digits ending in
    // 005 give "0", the separator and "05". Zeros at the end are kept, so 150 becomes 1.50 with a
    // point as separator.
    while (first < intDigits - 1 && digits[first] == '0') {
        ++first;
    }
    QString text = QString::fromLatin1(digits + first, intDigits - first);
    if (places > 0) {
        text += rtl::DefaultFormatSettings().decimalSeparator;
        text += QLatin1StringView(digits + intDigits, places);
    }
    bool zero = true;
    for (char c : digits) {
        zero = zero && c == '0';
    }
    // A zero with the sign bit set is shown without a minus.
    return negative && !zero ? u'-' + text : text;
}

// The code page of a field whose texts are UTF-8; any other number means the
// host's 8-bit page.
constexpr std::int32_t kUtf8CodePage = 65001;

void Decode(bool utf8, QByteArrayView bytes, QString& out) {
    if (utf8) {
        formats::AssignUtf8(out, bytes);
    } else {
        out = rtl::AnsiToString(bytes);
    }
}

// `length` bytes of text into `out`, decoded from the reader's buffer when it
// holds them; `padded`: the text ends at its first zero byte. A length the
// file cannot hold is a short read.
void ReadText(TBufferedFileReader& r, std::int64_t length, bool utf8, bool padded,
              QString& out) {
    const auto decode = [&](const char* p) {
        // A fixed field of 4 bytes holding "AB" and two zero bytes gives "AB". This shortens only
        // the decoded text; the reader still moves on by the full length, to the start of the next
        // value.
        const void* zero = padded ? std::memchr(p, 0, size_t(length)) : nullptr;
        Decode(utf8, QByteArrayView(p, zero ? static_cast<const char*>(zero) - p : length), out);
    };
    std::int64_t available = 0;
    const char* p = r.Peek(available);
    if (available >= length) {
        decode(p);
        r.Skip(length);
        return;
    }
    // Checked before the allocation below: a damaged count can claim up to 4 GiB, and it should
    // fail as a read error rather than reserve that memory.
    if (length > r.Size() - r.Position()) {
        throw ReaderError(fmtmsg::kReadError);
    }
    QByteArray bytes(length, Qt::Uninitialized);
    r.ReadFully(bytes.data(), length);
    decode(bytes.constData());
}

// The text up to the next zero byte (consumed) or the end of the file.
void ReadZeroTerminated(TBufferedFileReader& r, bool utf8, QString& out) {
    std::int64_t available = 0;
    const char* p = r.Peek(available);
    // Handles a text whose zero byte is already in the peeked bytes: for "AB" n is 2 and 3 bytes
    // are skipped. Otherwise ReadUntil collects the text beyond them.
    if (const void* zero = available > 0 ? std::memchr(p, 0, size_t(available)) : nullptr) {
        const std::int64_t n = static_cast<const char*>(zero) - p;
        Decode(utf8, QByteArrayView(p, n), out);
        r.Skip(n + 1);
        return;
    }
    Decode(utf8, r.ReadUntil('\0'), out);
}

[[noreturn]] void Unsupported(const TQwField& f) {
    // FTypeName is empty when the header named no type; the message then shows the name of the
    // default type.
    throw ReaderError(fmtmsg::UnsupportedQvxFieldForm(
        f.FieldName,
        f.FTypeName.isEmpty() ? QString::fromLatin1(kFieldTypeTexts[f.FieldType]) : f.FTypeName));
}

// A flag byte says what follows: 0 nothing, 1 a 4-byte integer, 2 a double, 5 a 4-byte integer and
// a text, the numeric marker a double and a text, any other flag a text. Where a number comes with
// a text, the number is read past and the text is the result.
void ReadDual(TBufferedFileReader& r, const TQwField& f, QString& out) {
    // A text value (flag 4, the writer's form) read straight from the buffer.
    std::int64_t available = 0;
    const char* p = r.Peek(available);
    // These conditions hold only for a flag that the switch below would send to its default branch
    // without a number to skip, so both ways give the same text. At least one byte after the flag
    // is needed for the search.
    if (available >= 2 && static_cast<std::uint8_t>(p[0]) == f.FTextMarker &&
        f.FTextMarker != f.FNumericMarker && f.FTextMarker > 2 && f.FTextMarker != 5) {
        if (const void* zero = std::memchr(p + 1, 0, size_t(available - 1))) {
            const std::int64_t n = static_cast<const char*>(zero) - (p + 1);
            formats::AssignUtf8(out, QByteArrayView(p + 1, n));
            // Flag, text and zero byte: 04 41 42 00 has n = 2 and takes 4 bytes.
            r.Skip(n + 2);
            return;
        }
    }
    const std::uint8_t flag = r.ReadByte();
    switch (flag) {
        case 0:
            // The caller's row strings are used again for the next record; resize(0), unlike
            // clear, can keep their memory.
            out.resize(0);
            return;
        case 1: {
            const std::int64_t n = ReadSigned(r, 4);
            if (IsDateType(f.FType)) {
                out = formats::DateText(double(n));
            } else {
                formats::AssignNumber(out, n);
            }
            return;
        }
        case 2: {
            const double d = ReadDouble(r);
            out = IsDateType(f.FType) ? formats::DateText(d) : formats::FloatText(d);
            return;
        }
        case 5:
            // The result is ignored, but the bytes must be consumed for the text to start in the
            // right place.
            ReadUnsigned(r, 4);
            break;
        default:
            if (flag == f.FNumericMarker) {
                ReadUnsigned(r, 8);
            }
            break;
    }
    ReadZeroTerminated(r, true, out);
}

// Whether the reader decodes values of the field's type, extent and width.
bool Decodable(const TQwField& f) {
    switch (f.FieldType) {
        case qvQVX_SIGNED_INTEGER:
        case qvQVX_UNSIGNED_INTEGER:
            return IsIntegerWidth(f.ByteWidth);
        case qvQVX_IEEE_REAL:
            return f.ByteWidth == 4 || f.ByteWidth == 8;
        // A packed decimal takes 34 bytes whatever ByteWidth says, so no width is checked.
        case qvQVX_PACKED_BCD:
            return true;
        case qvQVX_TEXT:
            // ByteWidth has two meanings for texts: with a counted extent it is the size of the
            // count before the text, with a fixed extent the size of the text itself.
            return f.Extent == qvQVX_ZERO_TERMINATED ||
                   (f.Extent == qvQVX_COUNTED && IsIntegerWidth(f.ByteWidth)) ||
                   (f.Extent == qvQVX_FIX && f.ByteWidth > 0);
        default:
            return false;
    }
}

}  // namespace

TQVXFile::TQVXFile() : CreateUtcTime(rtl::Now()) {}

TQVXFile::~TQVXFile() {
    CloseStreams();
}

void TQVXFile::SetNumberOfFields(std::int32_t n) {
    // Every field is replaced by a default one, so settings made earlier are lost, and a negative
    // number counts as 0.
    Fields.assign(static_cast<size_t>(std::max(n, 0)), TQwField{});
}

void TQVXFile::ReadHeader() {
    currentRecordNo_ = 0;
    if (!QFileInfo(FileName).isFile()) {
        return;
    }
    CloseStreams();
    reader_ = std::make_unique<TzubFileReader>(FileName, kReadBufferSize);
    fileSize_ = reader_->Size();
    FileXmlHeader = QString::fromUtf8(reader_->ReadUntil('\0'));
    // Bytes without a table header are no QVX file, and a table without a
    // field has no record to read.
    if (!FileXmlHeader.contains(QLatin1StringView("<QvxTableHeader"), Qt::CaseInsensitive) ||
        !FileXmlHeader.contains(QLatin1StringView("</QvxTableHeader>"), Qt::CaseInsensitive)) {
        throw ReaderError(fmtmsg::QvxHeaderUnreadable(FileName));
    }
    SetXmlHeader(FileXmlHeader);
    if (Fields.empty()) {
        throw ReaderError(fmtmsg::QvxWithoutFields(FileName));
    }
}

void TQVXFile::SetXmlHeader(const QString& header) {
    const THeaderReader h(header);
    // An empty version keeps the current value, whereas TableName below is overwritten even by an
    // empty text.
    if (const QString v = HeaderText(header, QStringLiteral("MajorVersion")); !v.isEmpty()) {
        MajorVersion = v;
    }
    if (const QString v = HeaderText(header, QStringLiteral("MinorVersion")); !v.isEmpty()) {
        MinorVersion = v;
    }
    if (const auto t = formats::HeaderDateTime(header, QStringLiteral("CreateUtcTime"))) {
        CreateUtcTime = *t;
    }
    TableName = HeaderText(header, QStringLiteral("TableName"));
    // Must not be guessed: ReadRecord takes one more byte per record when this is set, so a wrong
    // value would shift every field.
    h.Boolean(QStringLiteral("UsesSeparatorByte"), UsesSeparatorByte, true);
    h.Integer(QStringLiteral("BlockSize"), BlockSize);
    const QStringList parts = formats::CutAtClosingTags(
        GetXMLTagValue(header, QStringLiteral("Fields")), QStringLiteral("<QvxFieldHeader>"),
        QStringLiteral("</QvxFieldHeader>"));
    // Gives fresh defaults first, so an element that a field header omits does not inherit a value
    // from an earlier header.
    SetNumberOfFields(static_cast<std::int32_t>(parts.size()));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        ReadFieldHeader(parts[i], Fields[static_cast<size_t>(i)]);
    }
}

QString TQVXFile::XmlHeader() const {
    const auto b = [](bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); };
    const auto n = [](std::int64_t v) { return QString::number(v); };
    QStringList lines;
    lines << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
          << QStringLiteral("<QvxTableHeader>")
          << HeaderElement(QStringLiteral("MajorVersion"), MajorVersion)
          << HeaderElement(QStringLiteral("MinorVersion"), MinorVersion)
          << HeaderElement(QStringLiteral("CreateUtcTime"),
                           formats::HeaderDateTimeText(CreateUtcTime))
          << HeaderElement(QStringLiteral("TableName"), TableName)
          << HeaderElement(QStringLiteral("UsesSeparatorByte"), b(UsesSeparatorByte))
          << HeaderElement(QStringLiteral("BlockSize"), n(BlockSize)) << QStringLiteral("<Fields>");
    // Types are written from the enum values, not from FTypeName. Each field gets two Type
    // elements, the inner one inside FieldFormat, which is why ReadFieldHeader separates them.
    for (const TQwField& f : Fields) {
        lines << QStringLiteral("<QvxFieldHeader>")
              << HeaderElement(QStringLiteral("FieldName"), f.FieldName)
              << HeaderElement(QStringLiteral("Type"),
                               QString::fromLatin1(kFieldTypeTexts[f.FieldType]))
              << HeaderElement(QStringLiteral("Extent"),
                               QString::fromLatin1(kExtentTexts[f.Extent]))
              << HeaderElement(QStringLiteral("NullRepresentation"),
                               QString::fromLatin1(kNullTexts[f.NullRepresentation]))
              << HeaderElement(QStringLiteral("LittleEndian"), b(f.LittleEndian))
              << HeaderElement(QStringLiteral("CodePage"), n(f.CodePage))
              << HeaderElement(QStringLiteral("ByteWidth"), n(f.ByteWidth))
              << HeaderElement(QStringLiteral("FixPointDecimals"), n(f.FixPointDecimals))
              << QStringLiteral("<FieldFormat>")
              << HeaderElement(QStringLiteral("Type"),
                               QString::fromLatin1(formats::kAttrTypeTexts[f.FType]))
              << HeaderElement(QStringLiteral("nDec"), n(f.nDec))
              << HeaderElement(QStringLiteral("UseThou"), n(f.UseThou))
              << HeaderElement(QStringLiteral("Fmt"), f.Fmt)
              << HeaderElement(QStringLiteral("Dec"), f.Dec)
              << HeaderElement(QStringLiteral("Thou"), f.Thou) << QStringLiteral("</FieldFormat>")
              << HeaderElement(QStringLiteral("BigEndian"), b(f.BigEndian))
              << QStringLiteral("</QvxFieldHeader>");
    }
    lines << QStringLiteral("</Fields>") << QStringLiteral("</QvxTableHeader>");
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool TQVXFile::ReadRecord(TTrValues& row) {
    // Counted before the check for the end, so a call that finds no record raises the number too.
    ++currentRecordNo_;
    if (!reader_ || reader_->Eof()) {
        return false;
    }
    if (UsesSeparatorByte) {
        reader_->ReadByte();
    }
    // A longer row is not cut: entries beyond the field count keep their old contents.
    if (row.size() < Fields.size()) {
        row.resize(Fields.size());
    }
    for (size_t i = 0; i < Fields.size(); ++i) {
        ReadFieldValue(static_cast<int>(i), row[i], *reader_);
    }
    // False here still leaves a complete last record in `row`, unlike the false above. The end
    // byte is only peeked at, so a further call would take it for a separator; callers must use
    // the row and then stop.
    return !(UsesSeparatorByte && reader_->PeekByte() == kEndOfFileSeparator);
}

void TQVXFile::ReadFieldValue(int fieldNo, TTrValue& value, TBufferedFileReader& r) const {
    const TQwField& f = Fields[static_cast<size_t>(fieldNo)];
    QString& out = value.StrValue;
    // Dual values come first because their own flag byte covers null and form; NullRepresentation,
    // Extent and ByteWidth play no part in decoding them.
    if (f.FieldType == qvQVX_QV_DUAL) {
        ReadDual(r, f, out);
        return;
    }
    if (!Decodable(f)) {
        Unsupported(f);
    }
    // The null flag comes first, before a text's length as before a number.
    const bool flagged = f.NullRepresentation == qvQVX_NULL_FLAG_WITH_UNDEFINED_DATA ||
                         f.NullRepresentation == qvQVX_NULL_FLAG_SUPPRESS_DATA;
    // Only a flagged field has this byte; reading it for another field would swallow the first
    // byte of its value.
    const bool isNull = flagged && r.ReadByte() != 0;
    // With suppressed data nothing follows the flag, so decoding must stop here. With undefined
    // data it goes on and the result is emptied at the end.
    if (isNull && f.NullRepresentation == qvQVX_NULL_FLAG_SUPPRESS_DATA) {
        out.resize(0);
        return;
    }
    // Undefined data still takes its bytes.
    const bool utf8 = f.CodePage == kUtf8CodePage;
    switch (f.FieldType) {
        case qvQVX_SIGNED_INTEGER:
            formats::AssignNumber(out, ReadSigned(r, f.ByteWidth));
            break;
        case qvQVX_UNSIGNED_INTEGER:
            formats::AssignNumber(out, ReadUnsigned(r, f.ByteWidth));
            break;
        case qvQVX_IEEE_REAL:
            out = formats::FloatText(f.ByteWidth == 4 ? double(ReadSingle(r)) : ReadDouble(r));
            break;
        case qvQVX_PACKED_BCD:
            out = ReadPackedBCD(r, f);
            break;
        default:
            if (f.Extent == qvQVX_ZERO_TERMINATED) {
                ReadZeroTerminated(r, utf8, out);
            } else if (f.Extent == qvQVX_FIX) {
                ReadText(r, f.ByteWidth, utf8, true, out);
            } else {
                // Of an 8-byte count only the low 32 bits count.
                const auto length =
                    static_cast<std::int64_t>(ReadUnsigned(r, f.ByteWidth) & 0xFFFFFFFFu);
                ReadText(r, length, utf8, false, out);
            }
            break;
    }
    if (isNull) {
        out.resize(0);
    }
}

// Adding half the divisor before dividing rounds to the nearest: at position 2 of 3 bytes, (40000
// + 3) / 6 gives 6667, where plain division gives 6666.
std::int32_t TQVXFile::SourceFilePosition() const {
    if (!reader_) {
        return 0;
    }
    // Guards the division against a size of zero.
    if (fileSize_ <= 0) {
        return 0;
    }
    // Rounded to the nearest, in integers: this runs once a record.
    return static_cast<std::int32_t>((reader_->Position() * 20000 + fileSize_) / (2 * fileSize_));
}

void TQVXFile::CloseStreams() {
    reader_.reset();
    if (writeFile_) {
        writeFile_->close();
        writeFile_.reset();
    }
    // Pending bytes are dropped, not written, so a writer must call FinishWriting before the
    // streams are closed or the object is destroyed.
    buffer_.clear();
}

// --- Writing ---

void TQVXFile::SetDualType(bool value) {
    dualType_ = value;
    for (TQwField& f : Fields) {
        f.DualType = value;
        if (!value) {
            continue;
        }
        // AppendValue writes marked values whatever the field's type says; these settings make the
        // header declare that same form. Only fields that exist now are changed.
        f.FieldType = qvQVX_QV_DUAL;
        f.Extent = qvQVX_QV_SPECIAL;
        f.NullRepresentation = qvQVX_NULL_NEVER;
        f.LittleEndian = false;
        f.CodePage = 65001;
        f.ByteWidth = 0;
        f.FixPointDecimals = 0;
        f.FType = qvFAT_UNKNOWN;
        f.nDec = 0;
        f.UseThou = 0;
        f.Fmt.clear();
        f.Dec.clear();
        f.Thou.clear();
        f.BigEndian = true;
    }
}

bool TQVXFile::AssignFieldValue(int fieldNo, const script::Variant& value) {
    TQwField& f = Fields[static_cast<size_t>(fieldNo)];
    f.FieldValue = value;
    // The text is converted once here, and null becomes an empty text. Nothing resets it after
    // WriteRecord, so a field not assigned for the next record repeats its value.
    f.QVX_TEXTUTF8 = value.IsNull() ? QByteArray() : value.ToText().toUtf8();
    return true;
}

void TQVXFile::AssignFieldValue2(int fieldNo, const QString& text) {
    AssignFieldValue(fieldNo, script::Variant(text));
}

void TQVXFile::WriteHeader() {
    // Records handed to a stream carry no separator bytes.
    if (WriteStream) {
        // Must come before XmlHeader, which writes this setting into the header.
        UsesSeparatorByte = false;
    }
    buffer_ = XmlHeader().toUtf8();
    // ReadHeader stops at this zero byte and finds the first record right after it.
    buffer_.append('\0');
    if (WriteStream) {
        HandToStream();
        streamRecords_ = 0;
        return;
    }
    QFile::remove(FileName);
    writeFile_ = std::make_unique<QFile>(FileName);
    if (!writeFile_->open(QIODevice::WriteOnly)) {
        // The message is copied before reset destroys the file object that supplies it.
        const QString error = writeFile_->errorString();
        writeFile_.reset();
        throw ReaderError(fmtmsg::CannotCreateFile(FileName, error));
    }
    FlushBuffer();
}

void TQVXFile::AppendValue(const TQwField& f) {
    const auto text = [&] {
        buffer_.append(f.QVX_TEXTUTF8);
        buffer_.append('\0');
    };
    // A number is followed by its text: with the default marker, 1.5 with the text "1.5" takes 1 +
    // 8 + 3 + 1 = 13 bytes.
    const auto number = [&](double d) {
        buffer_.append(static_cast<char>(f.FNumericMarker));
        buffer_.append(reinterpret_cast<const char*>(&d), 8);
        text();
    };
    const script::Variant& v = f.FieldValue;
    try {
        if (f.ValFieldType == TZubFieldType::dftFloat && !v.IsNull() && !v.IsEmpty()) {
            // The conversion runs before `number` appends anything, so when it throws, no
            // half-written value stays in the buffer and the text form below starts cleanly.
            number(v.ToDouble());
            return;
        }
        if (f.ValFieldType == TZubFieldType::dftDate && !v.IsNull() && !v.IsEmpty()) {
            // Whole seconds, cut towards 1970-01-01.
            const double seconds = std::trunc((v.ToDate() - rtl::kUnixDateDelta) * 86400.0);
            // 2.00001 days after 1970-01-01 are 172800.864 seconds, cut to 172800, so exactly 2
            // days are written.
            number(rtl::kUnixDateDelta + seconds / 86400.0);
            return;
        }
    } catch (const rtl::Exception&) {
        // Not a number or not a date: written as text.
    }
    // Null, empty and other kinds of values end here too; a null is the marker and a zero byte,
    // which ReadDual reads as an empty text.
    buffer_.append(static_cast<char>(f.FTextMarker));
    text();
}

void TQVXFile::WriteRecord() {
    if (!WriteStream && UsesSeparatorByte) {
        buffer_.append(kRecordSeparator);
    }
    for (const TQwField& f : Fields) {
        AppendValue(f);
    }
    if (WriteStream) {
        // Tested after the loop over the fields, so each portion ends with a whole record. A
        // stream gets one every 2048 records, a file once 65536 bytes have gathered.
        if (++streamRecords_ % 2048 == 0) {
            HandToStream();
        }
    } else if (buffer_.size() >= 65536) {
        FlushBuffer();
    }
}

void TQVXFile::FinishWriting() {
    if (WriteStream) {
        // Runs even with an empty buffer: after 4096 records the receiver has had them all and
        // gets one more, empty stream.
        HandToStream();
    } else {
        if (UsesSeparatorByte) {
            // Must be appended before the last flush, and the flush must precede CloseStreams,
            // which clears the buffer.
            buffer_.append(kEndOfFileSeparator);
        }
        FlushBuffer();
    }
    CloseStreams();
}

void TQVXFile::FlushBuffer() {
    if (writeFile_ && !buffer_.isEmpty()) {
        // A partial write counts as a failure as well.
        if (writeFile_->write(buffer_) != buffer_.size()) {
            throw ReaderError(fmtmsg::CannotWriteFile(FileName, writeFile_->errorString()));
        }
    }
    buffer_.clear();
}

void TQVXFile::HandToStream() {
    // The stream reads buffer_ itself and ends with this method, so the handler must take the
    // bytes during the call and not keep the stream.
    QBuffer stream(&buffer_);
    stream.open(QIODevice::ReadOnly);
    if (onWriteToStream) {
        onWriteToStream(stream);
    }
    stream.close();
    buffer_.clear();
}

}  // namespace kestrava
