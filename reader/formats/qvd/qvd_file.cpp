/*
 * Reads and writes QVD files: an XML header closed by a zero byte, each field's list of distinct
 * values, then fixed-size records of bit-packed indexes into those lists. Reading runs from
 * ReadHeader to ReadValues followed by ReadRecord, or to ReadPointers followed by ReadRecordLess,
 * which keeps the lists in a temporary file instead of memory. Writing runs from StartWriting
 * through the AssignFieldValue methods and WriteRecord for each row to FinishWriting, which can
 * pack the indexes only once all values are known. Both directions share Fields, and reading also
 * depends on the position of one open reader.
 */
#include "reader/formats/qvd/qvd_file.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/date_parts.h"
#include "core/tools/date_mask.h"
#include "core/tools/text_tools.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "reader/formats/binary_fields.h"
#include "reader/formats/format_messages.h"
#include "reader/formats/header_text.h"
#include "reader/formats/row_text.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace fmtmsg = FormatMessages;
using formats::HeaderElement;
using formats::HeaderText;

namespace {

// Reads an element that has to be there and has to be an integer. The number is parsed in 64 bits
// and compared with the range of T before the cast, so 3000000000 is refused for a 32-bit field
// instead of wrapping to a negative number.
template <typename T>
T Required(const QString& text, const QString& tag) {
    const QString value = GetXMLTagValue(text, tag).trimmed();
    bool ok = false;
    const qlonglong n = value.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
        throw ReaderError(fmtmsg::InvalidQvdHeaderElement(tag, value));
    }
    return static_cast<T>(n);
}

// Fills `out` when the element holds an integer; anything else is ignored.
void Optional(const QString& text, const QString& tag, std::int32_t& out) {
    bool ok = false;
    const int n = GetXMLTagValue(text, tag).trimmed().toInt(&ok);
    if (ok) {
        out = n;
    }
}

// A missing or unreadable date leaves the member as it was, so CreateUtcTime keeps the time set by
// the constructor when the first header read has none.
void OptionalDate(const QString& text, const QString& tag, rtl::TDateTime& out) {
    if (const auto t = formats::HeaderDateTime(text, tag)) {
        out = *t;
    }
}

void ReadFieldHeader(const QString& text, TQvdField& f) {
    f.FieldName = HeaderText(text, QStringLiteral("FieldName"));
    f.BitOffset = Required<std::int32_t>(text, QStringLiteral("BitOffset"));
    f.BitWidth = Required<std::int32_t>(text, QStringLiteral("BitWidth"));
    f.Bias = Required<std::int32_t>(text, QStringLiteral("Bias"));
    f.Tags = GetXMLTagValue(text, QStringLiteral("Tags"));
    f.IsDate = f.Tags.contains(QLatin1StringView("$timestamp"));
    const QString format = GetXMLTagValue(text, QStringLiteral("NumberFormat"));
    f.FTypeName = GetXMLTagValue(format, QStringLiteral("Type"));
    // The position in the table is the enum value, so both have to keep the same order. A type
    // name that matches none leaves FType as it was.
    for (size_t i = 0; i < formats::kAttrTypeTexts.size(); ++i) {
        if (f.FTypeName == QLatin1StringView(formats::kAttrTypeTexts[i])) {
            f.FType = static_cast<TqvdFieldAttrType>(i);
        }
    }
    // Either sign is enough for a date: the $timestamp tag or one of these three types. IsDate
    // decides later how ReadSymbols turns the numbers into text.
    if (f.FType == qvdFAT_DATE || f.FType == qvdFAT_TIME || f.FType == qvdFAT_TIMESTAMP) {
        f.IsDate = true;
    }
    f.nDec = Required<std::int32_t>(format, QStringLiteral("nDec"));
    f.UseThou = Required<std::int32_t>(format, QStringLiteral("UseThou"));
    f.Fmt = HeaderText(format, QStringLiteral("Fmt"));
    f.Dec = HeaderText(format, QStringLiteral("Dec"));
    f.Thou = HeaderText(format, QStringLiteral("Thou"));
    // The field's own elements, not those of its number format.
    QString own = text;
    own.remove(QStringLiteral("<NumberFormat>") + format + QStringLiteral("</NumberFormat>"));
    f.NoOfSymbols = Required<std::int32_t>(own, QStringLiteral("NoOfSymbols"));
    f.Offset = Required<std::int64_t>(own, QStringLiteral("Offset"));
    f.FieldLength = Required<std::int32_t>(own, QStringLiteral("Length"));
    f.Comment = HeaderText(own, QStringLiteral("Comment"));
    // The byte that holds the field's first bit: a BitOffset of 13 lies in byte 1, five bits up.
    f.StartByteNo = f.BitOffset / 8;
    // A header may claim any width: in 64 bits the shifts cannot overflow, and
    // CheckLayout refuses a width they would not fit.
    f.ShiftRight = static_cast<std::int32_t>(32 - std::int64_t(f.BitWidth));
    // For a BitOffset of 13 and a BitWidth of 6 this is 32 - 5 - 6 = 21, and ShiftRight is 26: a
    // 32-bit word moved left by 21 and then right by 26 is left with just the field's six bits.
    f.ShiftLeft = static_cast<std::int32_t>(32 - std::int64_t(f.BitOffset % 8) - f.BitWidth);
}

// A symbol's text as the rows show it: a date field's number becomes its
// date text.
void MakeRowText(const TQvdField& f, QString& text) {
    double d = 0;
    // Text that is no number stays as it is, so a symbol already turned into a date text passes
    // through unchanged, while "45000" becomes 2023-03-15 with a zero time.
    if (f.IsDate && rtl::TryStrToFloat(text, d)) {
        text = formats::DateText(d);
    }
}

// A mask of the lowest bits: width 3 gives 7 and width 0 gives 0. A shift by 64 is undefined for a
// 64-bit number, so the full width is a case of its own.
std::uint64_t LowBits(int width) {
    return width >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1;
}

// Bits needed for the highest index, which is one less than the count: 5 symbols go up to index 4,
// binary 100, and take 3 bits, while 4 symbols take 2. A single symbol takes none, since its index
// is 0 in every record.
int BitsFor(std::int64_t symbols) {
    return symbols <= 1 ? 0 : 64 - std::countl_zero(std::uint64_t(symbols - 1));
}

// The bytes are copied in the machine's own order, so the result is little-endian on a
// little-endian machine. FinishWriting reads the indexes back in that same order.
void AppendLe32(QByteArray& out, std::uint32_t v) {
    char b[4];
    std::memcpy(b, &v, 4);
    out.append(b, 4);
}

}  // namespace

TQvdFile::TQvdFile() : CreateUtcTime(rtl::Now()) {}

TQvdFile::~TQvdFile() {
    CloseStreams();
    SetNumberOfFields(0);
}

// Closing the streams ends any read in progress, so ReadHeader has to run again for the new name.
// The fields and header values of the former file stay until then.
void TQvdFile::SetFileName(const QString& name) {
    CloseStreams();
    fileName_ = name;
}

void TQvdFile::SetNumberOfFields(std::int32_t n) {
    // Clearing before the resize makes every field start from its defaults, not only the added
    // ones. The entries of bits_ point into the symbol texts of the old fields, so they have to go
    // along with them.
    Fields.clear();
    Fields.resize(static_cast<size_t>(std::max(n, 0)));
    Indexes.assign(Fields.size(), 0);
    bits_.clear();
}

void TQvdFile::Log(const QString& status, const QString& text) {
    // Without a WriteToLog callback the messages are dropped, and the conversion errors of
    // FinishWriting then leave no trace but the zeros written.
    if (WriteToLog) {
        logMessage_.Status = status;
        logMessage_.MessageText = text;
        WriteToLog(logMessage_);
    }
}

// --- Reading ---

void TQvdFile::ReadHeader() {
    // A path that is no file is no error here: nothing is changed and nothing is thrown. If no
    // reader is open, ReadValues then still returns true and ReadRecord returns false.
    if (!QFileInfo(fileName_).isFile()) {
        return;
    }
    CloseStreams();
    reader_ = std::make_unique<TzubFileReader>(fileName_, kReadBufferSize);
    FileXmlHeader = QString::fromUtf8(reader_->ReadUntil('\0'));
    SetXmlHeader(FileXmlHeader);
    // The offsets in the header count from the place where the reader stands once the header is
    // read, so the position has to be taken before anything else moves it. CheckLayout needs it
    // too.
    dataStart_ = reader_->Position();
    CheckLayout();
}

// Fills the members from header text alone, without a file. SetNumberOfFields drops the former
// fields on the way, and the record layout in bits_ stays empty until CheckLayout builds it. A
// required element that fails throws halfway, with the members before it already replaced.
void TQvdFile::SetXmlHeader(const QString& header) {
    QvBuildNo = Required<std::int32_t>(header, QStringLiteral("QvBuildNo"));
    CreatorDoc = HeaderText(header, QStringLiteral("CreatorDoc"));
    OptionalDate(header, QStringLiteral("CreateUtcTime"), CreateUtcTime);
    OptionalDate(header, QStringLiteral("SourceCreateUtcTime"), SourceCreateUtcTime);
    OptionalDate(header, QStringLiteral("SourceFileUtcTime"), SourceFileUtcTime);
    Optional(header, QStringLiteral("SourceFileSize"), SourceFileSize);
    OptionalDate(header, QStringLiteral("StaleUtcTime"), StaleUtcTime);
    TableName = HeaderText(header, QStringLiteral("TableName"));
    const QStringList parts = formats::CutAtClosingTags(
        GetXMLTagValue(header, QStringLiteral("Fields")), QStringLiteral("<QvdFieldHeader>"),
        QStringLiteral("</QvdFieldHeader>"));
    SetNumberOfFields(static_cast<std::int32_t>(parts.size()));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        ReadFieldHeader(parts[i], Fields[static_cast<size_t>(i)]);
    }
    // The table's elements share their names with the fields' ones.
    const qsizetype end = header.indexOf(QLatin1StringView("</Fields>"), 0, Qt::CaseInsensitive);
    // The 9 is the length of "</Fields>". Without that tag the text is empty, and the first
    // required element below then throws.
    const QString table = end < 0 ? QString() : header.mid(end + 9);
    Compression = HeaderText(table, QStringLiteral("Compression"));
    RecordByteSize = Required<std::int32_t>(table, QStringLiteral("RecordByteSize"));
    NoOfRecords = Required<std::int32_t>(table, QStringLiteral("NoOfRecords"));
    Offset = Required<std::int64_t>(table, QStringLiteral("Offset"));
    DataLength = Required<std::int64_t>(table, QStringLiteral("Length"));
}

// Every symbol takes at least its type byte and one more (a text's zero).
constexpr std::int64_t kMinSymbolBytes = 2;

// Sizes, counts and bit positions that no record or file could hold, checked
// before any of them sizes a buffer: a header may claim anything.
void TQvdFile::CheckLayout() {
    if (RecordByteSize < 0 || NoOfRecords < 0 || Offset < 0) {
        ReadFailed();
    }
    // The bytes after the header, which the symbol lists and the records have to share. Without an
    // open reader it is 0, so a field with any symbol bytes is refused.
    const std::int64_t data = reader_ ? reader_->Size() - dataStart_ : 0;
    // The sums and products are made in 64 bits, and the offset is compared with a difference,
    // because a huge offset plus a length could overflow. In a record of 2 bytes, a field of 4
    // bits at offset 13 would end at bit 17 and is refused.
    for (const TQvdField& f : Fields) {
        // The 64-bit window holds any field whose bits end within it.
        if (f.BitWidth < 0 || std::int64_t(f.BitOffset % 8) + f.BitWidth > 64 || f.BitOffset < 0 ||
            std::int64_t(f.BitOffset) + f.BitWidth > std::int64_t(RecordByteSize) * 8 ||
            f.NoOfSymbols < 0 || f.FieldLength < 0 || f.Offset < 0 ||
            f.Offset > data - f.FieldLength ||
            std::int64_t(f.NoOfSymbols) * kMinSymbolBytes > f.FieldLength) {
            ReadFailed();
        }
    }
    // A record larger than the bytes after the table's start cannot be read:
    // with records to come the file is damaged; without, no buffer is needed.
    const bool recordFits = Offset <= data && RecordByteSize <= data - Offset;
    if (!recordFits && NoOfRecords > 0) {
        ReadFailed();
    }
    // ReadRecordInto loads 8 bytes from a field's first byte, even when that is the last byte of
    // the record, so 8 spare bytes keep the load within the buffer. An empty buffer marks a layout
    // whose records cannot be read.
    record_.assign(recordFits ? static_cast<size_t>(RecordByteSize) + 8 : 0, 0);
    bits_.clear();
    for (const TQvdField& f : Fields) {
        // The text pointers are null and the count is 0 until ReadValues sets them, so a record
        // read before that gives empty texts and follows no null pointer.
        bits_.push_back({f.StartByteNo, static_cast<std::uint8_t>(f.BitOffset % 8),
                         LowBits(f.BitWidth), f.Bias, nullptr, nullptr, 0});
    }
}

// Walks the packed symbols of one field, turns each into its row text and hands it to take.
// ReadValues collects the texts in memory, ReadPointers writes them to a file. The same QString is
// passed each time, so take has to copy what it keeps. Only with noteKinds are the field's type
// members updated.
template <typename Take>
void TQvdFile::ReadSymbols(TQvdField& f, const char* b, std::int64_t size, bool noteKinds,
                           Take take) {
    std::int64_t p = 0;
    const auto need = [&](std::int64_t n) {
        // Compares with the bytes left instead of adding to p, and has to run before each load of
        // a fixed size.
        if (n > size - p) {
            ReadFailed();
        }
    };
    // One text reused for every symbol.
    QString text;
    const auto zeroTerminated = [&] {
        // The search stops at the end of this field's bytes, so a text without its closing zero is
        // an error and does not run on into whatever follows.
        const void* end = p < size ? std::memchr(b + p, 0, static_cast<size_t>(size - p)) : nullptr;
        if (!end) {
            ReadFailed();
        }
        const std::int64_t n = static_cast<const char*>(end) - (b + p);
        formats::AssignUtf8(text, QByteArrayView(b + p, n));
        // Steps over the closing zero as well, to the type byte of the next symbol.
        p += n + 1;
    };
    for (std::int32_t s = 0; s < f.NoOfSymbols; ++s) {
        need(1);
        const auto type = static_cast<std::uint8_t>(b[p++]);
        switch (type) {
            case 1: {
                need(4);
                const auto n = Load<std::int32_t>(b + p);
                p += 4;
                text = f.IsDate ? formats::DateText(double(n)) : QString::number(n);
                break;
            }
            case 4:
                zeroTerminated();
                break;
            case 5:
                // The symbol carries a 4-byte number and a text. The number is skipped and the
                // text is what the rows show; type 6 does the same with 8 bytes.
                need(4);
                p += 4;
                zeroTerminated();
                break;
            case 6:
                need(8);
                p += 8;
                zeroTerminated();
                break;
            // Type 2 and every type without a case of its own are taken as an 8-byte number.
            default: {
                need(8);
                const auto d = Load<double>(b + p);
                p += 8;
                text = formats::FloatText(d);
                // The date is made from the number as its text gives it, not from d itself, so
                // digits that the text rounds off do not reach the date.
                double back = 0;
                if (type == 2 && f.IsDate && rtl::TryStrToFloat(text, back)) {
                    text = formats::DateText(back);
                }
                break;
            }
        }
        if (noteKinds) {
            // The first symbol sets the kind of the whole field. Types 5 and 6 count as numbers
            // here although their text is shown.
            if (s == 0) {
                f.FFieldType = type;
                f.FFieldTypeStable = true;
                f.ValFieldType = f.IsDate    ? TZubFieldType::dftDate
                                 : type == 4 ? TZubFieldType::dftString
                                             : TZubFieldType::dftFloat;
            } else if (type != f.FFieldType) {
                // One text among the numbers makes the whole field a string field, even a date
                // field. After the types 1, 1, 4 the kind goes from float to string and is no
                // longer stable; a number after a first text does not change it back.
                f.FFieldTypeStable = false;
                if (type == 4) {
                    f.ValFieldType = TZubFieldType::dftString;
                }
            }
            switch (type) {
                case 4:
                    f.HasUTF8String = true;
                    break;
                case 5:
                    f.Has32BitIntegerPlusString = true;
                    break;
                case 6:
                    f.HasDoublePlusString = true;
                    break;
                case 1:
                    (f.IsDate ? f.Has32BitIntegerPlusDate : f.Has32bitInteger) = true;
                    break;
                case 2:
                    (f.IsDate ? f.HasDoublePlusDate : f.HasDouble) = true;
                    break;
                default:
                    f.HasDouble = true;
                    break;
            }
        }
        // This also reaches the texts of types 4, 5 and 6, so a date field whose symbol is the
        // text "45000" shows a date.
        MakeRowText(f, text);
        take(text);
    }
}

bool TQvdFile::ReadValues() {
    // Having nothing open counts as success, so the result does not tell whether any value was
    // loaded.
    if (!reader_) {
        return true;
    }
    QByteArray bytes;
    for (TQvdField& f : Fields) {
        reader_->SetPosition(dataStart_ + f.Offset);
        bytes.resize(f.FieldLength);
        reader_->ReadFully(bytes.data(), f.FieldLength);
        f.Values.ResetDATA();
        f.SymbolTexts.clear();
        // Each symbol adds the place where it ends, so there is one more entry than there are
        // symbols: "ab", "" and "c" give 0, 2, 2, 3. Symbol i runs from entry i to entry i + 1,
        // which needs no special case for an empty text.
        f.SymbolStarts.assign(1, 0);
        f.SymbolStarts.reserve(static_cast<size_t>(f.NoOfSymbols) + 1);
        ReadSymbols(f, bytes.constData(), bytes.size(), true, [&f](const QString& text) {
            f.SymbolTexts.append(text);
            f.SymbolStarts.push_back(f.SymbolTexts.size());
        });
    }
    // The raw pointers are taken only after all texts are in place, since appending may move them.
    // They hold until the texts or the fields change.
    for (size_t i = 0; i < std::min(bits_.size(), Fields.size()); ++i) {
        const TQvdField& f = Fields[i];
        bits_[i].texts = f.SymbolTexts.constData();
        bits_[i].starts = f.SymbolStarts.data();
        bits_[i].count = f.SymbolStarts.size() - 1;
    }
    // ReadRecordInto reads on from wherever the reader stands, so it has to be left at the first
    // record after the jumps between the symbol lists.
    reader_->SetPosition(dataStart_ + Offset);
    return true;
}

// Keeps one 64-bit offset for each symbol in memory and puts the text in a temporary file, as a
// 4-byte length in UTF-16 units followed by the units. "abc" takes 4 + 6 = 10 bytes. The kinds of
// the fields are not noted on this path.
void TQvdFile::ReadPointers() {
    if (!reader_) {
        return;
    }
    temp_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/QVDXXXXXX"));
    if (!temp_->open()) {
        throw ReaderError(fmtmsg::CannotCreateFile(temp_->fileTemplate(), temp_->errorString()));
    }
    QByteArray bytes;
    QByteArray out;
    std::int64_t written = 0;
    for (TQvdField& f : Fields) {
        reader_->SetPosition(dataStart_ + f.Offset);
        bytes.resize(f.FieldLength);
        reader_->ReadFully(bytes.data(), f.FieldLength);
        f.PValues.clear();
        f.PValues.reserve(static_cast<size_t>(f.NoOfSymbols));
        ReadSymbols(f, bytes.constData(), bytes.size(), false, [&](const QString& text) {
            // The buffer is not in the file yet, so the place of the text is what has been written
            // plus what is waiting.
            f.PValues.push_back(written + out.size());
            AppendLe32(out, static_cast<std::uint32_t>(text.size()));
            out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
            if (out.size() >= 1 << 20) {
                written += temp_->write(out);
                out.clear();
            }
        });
    }
    written += temp_->write(out);
    // ReadValue reads through the file handle, past the buffer of QTemporaryFile, so everything
    // has to be flushed first. A short or failed write shows as a difference between the count and
    // the file's size.
    if (!temp_->flush() || written != temp_->size()) {
        throw ReaderError(fmtmsg::CannotWriteFile(temp_->fileName(), temp_->errorString()));
    }
    // New windows and slots for every field, so no text of an earlier file can be taken for one of
    // this file.
    work_.assign(Fields.size(), TWorkField{});
    for (TWorkField& w : work_) {
        w.recent.resize(kRecentSlots);
    }
    reader_->SetPosition(dataStart_ + Offset);
}

void TQvdFile::ReadValue(TWorkField& w, std::int64_t offset, QString& text) {
    // Bytes of the field's window, which is read anew where they lie when
    // they are outside it.
    const auto bytesAt = [&](std::int64_t at, std::int64_t n) -> const char* {
        if (at < w.start || at + n > w.start + w.length) {
            // The window grows for a text longer than its usual size, so any text fits in one
            // piece.
            w.window.resize(static_cast<size_t>(std::max<std::int64_t>(n, kWindowSize)));
            ssize_t got = 0;
            do {
                // pread takes its own offset and leaves the file position alone. Near the end of
                // the file it returns less than asked, which is fine as long as the n bytes needed
                // are there; a call broken off by a signal is repeated.
                got = ::pread(temp_->handle(), w.window.data(), w.window.size(), at);
            } while (got < 0 && errno == EINTR);
            w.start = at;
            w.length = std::max<ssize_t>(got, 0);
            if (n > w.length) {
                ReadFailed();
            }
        }
        return w.window.data() + (at - w.start);
    };
    // The length is copied out at once, because the next call may refill or move the window and
    // leave this pointer stale.
    const auto length = std::max(Load<std::int32_t>(bytesAt(offset, 4)), 0);
    const char* chars = bytesAt(offset + 4, std::int64_t(length) * 2);
    formats::SetSize(text, length);
    std::memcpy(static_cast<void*>(text.data()), chars, size_t(length) * 2);
}

// Decodes the next record into row and returns whether more records follow. For 3 records the
// results are true, true, false, and the last row is filled although the result is false, so a
// caller has to use the row before testing it.
bool TQvdFile::ReadRecordInto(TTrValues& row, bool fromWorkFile) {
    if (!reader_) {
        return false;
    }
    if (record_.empty()) {
        ReadFailed();
    }
    reader_->ReadFully(reinterpret_cast<char*>(record_.data()), RecordByteSize);
    ++currentRecordNo_;
    // The row only grows, so one row can serve every record. Values beyond the fields keep what
    // they held.
    if (row.size() < Fields.size()) {
        row.resize(Fields.size());
    }
    const unsigned char* record = record_.data();
    // The layout is that of the header read; fields set since have none.
    const size_t n = std::min(bits_.size(), Fields.size());
    TTrValue* values = row.data();
    for (size_t i = 0; i < n; ++i) {
        const TFieldBits& b = bits_[i];
        // For a field at bit 13 with 3 bits and a bias of -2, the load starts at byte 1 and is
        // shifted by 5. A code of 6 gives index 4, a code of 0 gives -2, which stands for a null.
        const auto word = Load<std::uint64_t>(reinterpret_cast<const char*>(record) + b.startByte);
        const std::int64_t index = std::int64_t((word >> b.shift) & b.mask) + b.bias;
        QString& out = values[i].StrValue;
        if (fromWorkFile) {
            const std::vector<std::int64_t>& offsets = Fields[i].PValues;
            if (index < 0 || index >= std::int64_t(offsets.size()) || i >= work_.size()) {
                out.resize(0);
                continue;
            }
            // A text met lately comes from its slot, any other from the file.
            TWorkField& w = work_[i];
            TRecentText& slot = w.recent[static_cast<size_t>(index) % kRecentSlots];
            if (slot.index != index) {
                // Each index has one fixed slot, and indexes that share it push each other out.
                // The slot gets its new index only after the read, so a read that throws does not
                // leave it claiming a text it never got.
                ReadValue(w, offsets[static_cast<size_t>(index)], slot.text);
                slot.index = index;
            }
            formats::AssignChars(out, slot.text);
            continue;
        }
        // Below 0 or not below the count: a null, the empty text.
        if (static_cast<std::uint64_t>(index) >= b.count) {
            // The cast turns a negative index into a huge number, so the one comparison catches
            // both ends.
            out.resize(0);
            continue;
        }
        const qsizetype start = b.starts[index];
        formats::AssignChars(out, QStringView(b.texts + start, b.starts[index + 1] - start));
    }
    return currentRecordNo_ < NoOfRecords;
}

// Gives the record's raw bytes without decoding them, and moves the same reader and counter as
// ReadRecordInto. The buffer is exactly one record long, so a 64-bit load near its end, as
// ReadRecordInto does on its padded copy, would run past it.
bool TQvdFile::ReadBuffer(std::vector<std::uint8_t>& buffer) {
    if (!reader_) {
        return false;
    }
    if (record_.empty()) {
        ReadFailed();
    }
    buffer.resize(static_cast<size_t>(RecordByteSize));
    reader_->ReadFully(reinterpret_cast<char*>(buffer.data()), RecordByteSize);
    ++currentRecordNo_;
    return currentRecordNo_ < NoOfRecords;
}

// Reads count records in one piece, from the first record on, wherever the reader stood before. It
// returns false with or without data, so the result cannot drive a loop as that of ReadBuffer can.
bool TQvdFile::ReadRecords(std::vector<std::uint8_t>& buffer, std::int32_t count) {
    if (!reader_) {
        return false;
    }
    const std::int64_t bytes = std::int64_t(std::max(count, 0)) * RecordByteSize;
    // The count comes from the caller, not from the checked header, so it is compared with the
    // bytes in the file before it sizes the buffer.
    if (bytes > reader_->Size() - dataStart_ - Offset) {
        ReadFailed();
    }
    reader_->SetPosition(dataStart_ + Offset);
    buffer.resize(static_cast<size_t>(bytes));
    reader_->ReadFully(reinterpret_cast<char*>(buffer.data()), bytes);
    currentRecordNo_ += std::max(count, 0);
    return false;
}

// The end, in bits, of the last field that does not start at bit 0: fields of 3 bits at 0 and 5
// bits at 3 give 8. With no such field the result is 0.
std::int32_t TQvdFile::GetEndOfData() const {
    for (auto f = Fields.rbegin(); f != Fields.rend(); ++f) {
        if (f->BitOffset >= 1) {
            return f->BitOffset + f->BitWidth;
        }
    }
    return 0;
}

// Needs ReadValues first, which sets the text pointers this path reads.
bool TQvdFile::ReadRecord(TTrValues& row) {
    return ReadRecordInto(row, false);
}

// Needs ReadPointers first; without its offsets every value comes out empty.
bool TQvdFile::ReadRecordLess(TTrValues& row) {
    return ReadRecordInto(row, true);
}

// Deleting the QTemporaryFile also removes its file from the disk. The fields and the texts in
// memory stay, and so does the value map of a write in progress, which FinishWriting still needs
// after calling this.
void TQvdFile::CloseStreams() {
    reader_.reset();
    temp_.reset();
    work_.clear();
    currentRecordNo_ = 0;
}

// --- Writing ---

void TQvdFile::StartWriting() {
    valueMap_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/QVDMXXXXXX"));
    if (!valueMap_->open()) {
        throw ReaderError(
            fmtmsg::CannotCreateFile(valueMap_->fileTemplate(), valueMap_->errorString()));
    }
    valueMapBuffer_.clear();
    // The indexes are sized by the fields, so the fields have to be set up before the writing
    // starts.
    Indexes.assign(Fields.size(), 0);
}

void TQvdFile::AssignFieldValueString(int fieldNo, const QString& text) {
    TQvdField& f = Fields[static_cast<size_t>(fieldNo)];
    if (text.isEmpty()) {
        // One empty text is enough to give the whole field the bias -2, which reserves the low
        // codes for nulls. LayOutFields then widens the field to match.
        f.Bias = -2;
        f.CurrentValueIndex = kNullIndex;
    } else {
        // Each distinct text is stored once and its position is its index. A new text also has to
        // go into the tree, so that the next IndexOf finds it and does not add it again.
        std::int32_t id = f.Values.IndexOf(text);
        if (id < 0) {
            id = f.Values.AddStringToArray(text);
            f.Values.AddToTree(id);
        }
        f.CurrentValueIndex = static_cast<std::uint32_t>(id);
    }
    // The index stays until the field is assigned again, so a field left out for the next record
    // repeats its last value.
    Indexes[static_cast<size_t>(fieldNo)] = f.CurrentValueIndex;
}

void TQvdFile::AssignFieldValue(int fieldNo, const script::Variant& value) {
    AssignFieldValueString(fieldNo, value.IsNull() ? QString() : value.ToText());
}

void TQvdFile::AssignFieldValueIndex(int fieldNo, std::uint32_t index) {
    // Sets the index as given and leaves Bias alone, so it has to be the position of a value
    // already in the field's list.
    Indexes[static_cast<size_t>(fieldNo)] = index;
}

// Stores 4 bytes per field, since the packed widths are unknown until the last value is in. The
// records are not counted here: NoOfRecords has to be set before FinishWriting, which goes by it.
void TQvdFile::WriteRecord() {
    for (std::uint32_t index : Indexes) {
        AppendLe32(valueMapBuffer_, index);
    }
    if (valueMapBuffer_.size() >= 1 << 20) {
        valueMap_->write(valueMapBuffer_);
        valueMapBuffer_.clear();
    }
}

// Places the fields one after another, without gaps, as wide as their symbol counts need. It has
// to run after the last value is added and before any record is packed.
void TQvdFile::LayOutFields() {
    std::int32_t bitOffset = 0;
    RecordByteSize = 0;
    for (size_t i = 0; i < Fields.size(); ++i) {
        TQvdField& f = Fields[i];
        const std::int32_t symbols = f.Values.Count();
        // A field without any symbol holds only nulls, so it needs the null code even if no empty
        // text was assigned.
        if (symbols == 0) {
            f.Bias = -2;
        }
        f.BitOffset = bitOffset;
        f.BitWidth = BitsFor(symbols);
        if (f.Bias == -2) {
            // Codes are shifted up by 2 for nulls, so 3 symbols reach code 4 and need 3 bits
            // instead of 2. With one symbol the codes are 0 and 2, which is why at least 2 bits
            // are taken.
            f.BitWidth = std::max(f.BitWidth + 1, 2);
        }
        // The last field takes the bits left in the final byte, so the widths add up to whole
        // bytes: at offset 6 with 4 bits the record is 2 bytes long and the field becomes 10 bits
        // wide.
        if (i + 1 == Fields.size()) {
            RecordByteSize = (f.BitOffset + f.BitWidth + 7) / 8;
            f.BitWidth = RecordByteSize * 8 - f.BitOffset;
        }
        f.NoOfSymbols = symbols;
        f.StartByteNo = f.BitOffset / 8;
        f.ShiftRight = 32 - f.BitWidth;
        f.ShiftLeft = 32 - f.BitOffset % 8 - f.BitWidth;
        bitOffset += f.BitWidth;
    }
}

QString TQvdFile::XmlHeader() {
    // Sets the widths and offsets that the lines below print. The places of the symbol lists and
    // of the records are not computed here and have to be set beforehand, as FinishWriting does.
    LayOutFields();
    const auto n = [](std::int64_t v) { return QString::number(v); };
    QStringList l;
    l << QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")
      << QStringLiteral("<QvdTableHeader>") << QStringLiteral("<QvBuildNo>11271</QvBuildNo>")
      << QStringLiteral("<CreatorDoc></CreatorDoc>")
      << HeaderElement(QStringLiteral("CreateUtcTime"), formats::HeaderDateTimeText(CreateUtcTime))
      << QStringLiteral("<SourceCreateUtcTime></SourceCreateUtcTime>")
      << QStringLiteral("<SourceFileUtcTime></SourceFileUtcTime>")
      << QStringLiteral("<SourceFileSize>-1</SourceFileSize>")
      << QStringLiteral("<StaleUtcTime></StaleUtcTime>")
      << HeaderElement(QStringLiteral("TableName"), TableName) << QStringLiteral("<Fields>");
    for (const TQvdField& f : Fields) {
        QString type;
        QStringList tags;
        // ReadFieldHeader takes either this type or the $timestamp tag as the sign of a date, so a
        // date column is read back as one.
        if (f.ValFieldType == TZubFieldType::dftDate) {
            type = QStringLiteral("TIMESTAMP");
            tags = {QStringLiteral("$numeric"), QStringLiteral("$integer"),
                    QStringLiteral("$timestamp"), QStringLiteral("$date")};
        } else if (f.ValFieldType == TZubFieldType::dftFloat) {
            type = QStringLiteral("MONEY");
            tags = {QStringLiteral("$numeric"), QStringLiteral("$integer")};
        } else {
            type = QStringLiteral("UNKNOWN");
            tags = {QStringLiteral("$ascii"), QStringLiteral("$text")};
        }
        l << QStringLiteral("<QvdFieldHeader>")
          << HeaderElement(QStringLiteral("FieldName"), f.FieldName)
          << HeaderElement(QStringLiteral("BitOffset"), n(f.BitOffset))
          << HeaderElement(QStringLiteral("BitWidth"), n(f.BitWidth))
          << HeaderElement(QStringLiteral("Bias"), n(f.Bias)) << QStringLiteral("<NumberFormat>")
          << HeaderElement(QStringLiteral("Type"), type)
          << HeaderElement(QStringLiteral("nDec"), n(f.nDec))
          << HeaderElement(QStringLiteral("UseThou"), n(f.UseThou))
          << HeaderElement(QStringLiteral("Fmt"), f.Fmt)
          << HeaderElement(QStringLiteral("Dec"), f.Dec)
          << HeaderElement(QStringLiteral("Thou"), f.Thou) << QStringLiteral("</NumberFormat>")
          << HeaderElement(QStringLiteral("NoOfSymbols"), n(f.NoOfSymbols))
          << HeaderElement(QStringLiteral("Offset"), n(f.Offset))
          << HeaderElement(QStringLiteral("Length"), n(f.FieldLength))
          << QStringLiteral("<Comment></Comment>") << QStringLiteral("<Tags>");
        for (const QString& t : tags) {
            l << HeaderElement(QStringLiteral("String"), t);
        }
        l << QStringLiteral("</Tags>") << QStringLiteral("</QvdFieldHeader>");
    }
    // These elements share names with those of the fields, and SetXmlHeader looks for them only
    // after the closing Fields tag, so they have to stay behind it. The length is multiplied in 64
    // bits, as many records could pass the 32-bit range.
    l << QStringLiteral("</Fields>") << QStringLiteral("<Compression></Compression>")
      << HeaderElement(QStringLiteral("RecordByteSize"), n(RecordByteSize))
      << HeaderElement(QStringLiteral("NoOfRecords"), n(NoOfRecords))
      << HeaderElement(QStringLiteral("Offset"), n(Offset))
      << HeaderElement(QStringLiteral("Length"), n(std::int64_t(NoOfRecords) * RecordByteSize))
      << QStringLiteral("<Lineage>") << QStringLiteral("<LineageInfo>")
      << HeaderElement(QStringLiteral("Discriminator"), fileName_)
      << QStringLiteral("<Statement></Statement>") << QStringLiteral("</LineageInfo>")
      << QStringLiteral("<LineageInfo>") << QStringLiteral("<Discriminator>INLINE</Discriminator>")
      << QStringLiteral("<Statement></Statement>") << QStringLiteral("</LineageInfo>")
      << QStringLiteral("</Lineage>") << QStringLiteral("<Comment></Comment>")
      << QStringLiteral("</QvdTableHeader>");
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

void TQvdFile::FinishWriting() {
    // The reader may hold the very file that is about to be replaced.
    CloseStreams();
    if (valueMap_) {
        valueMap_->write(valueMapBuffer_);
        valueMapBuffer_.clear();
        // The map is read back below through a second reader opened by name, which sees only what
        // has left this object's buffer.
        valueMap_->flush();
    }
    Log(QStringLiteral("Information"), QStringLiteral("Writing list of values"));
    QByteArray values;
    for (TQvdField& f : Fields) {
        const qsizetype start = values.size();
        // Offsets count from the first byte after the header, so the first list starts at 0. The
        // lists are built in memory before the header because the header has to state their places
        // and lengths.
        f.Offset = start;
        for (const TTreeRecord& r : f.Values.data) {
            double d = 0;
            bool number = true;
            if (f.ValFieldType == TZubFieldType::dftFloat) {
                if (!rtl::TryStrToFloat(r.StrValue, d)) {
                    d = 0;
                    Log(QStringLiteral("E"), fmtmsg::QvdNotANumber(r.StrValue, f.FieldName));
                }
            } else if (f.ValFieldType == TZubFieldType::dftDate) {
                bool ok = false;
                try {
                    TSQLTimeStamp s;
                    StrToSQLTimeStampFmt(r.StrValue, QStringLiteral("YYYY-MM-DD HH:NN:SS.FFF"), s);
                    ok = rtl::TryEncodeDateTime({s.Year, s.Month, s.Day},
                                                {s.Hour, s.Minute, s.Second, int(s.Fractions)}, d);
                } catch (const rtl::Exception&) {
                }
                // A date field also accepts a plain day count. Only a text that is neither date
                // nor number is logged and stored as 0, so its index stays valid for the records
                // that use it.
                if (!ok && !rtl::TryStrToFloat(r.StrValue, d)) {
                    d = 0;
                    Log(QStringLiteral("E"), fmtmsg::QvdNotADate(r.StrValue, f.FieldName));
                }
            } else {
                number = false;
            }
            if (number) {
                // Type 2 and an 8-byte number, 9 bytes in all, in the form that ReadSymbols reads
                // back.
                values.append('\2');
                values.append(reinterpret_cast<const char*>(&d), 8);
            } else {
                // Type 4, the UTF-8 text and a closing zero: "ab" takes 4 bytes.
                values.append('\4');
                values.append(r.StrValue.toUtf8());
                values.append('\0');
            }
        }
        f.FieldLength = static_cast<std::int32_t>(values.size() - start);
    }
    // The records follow right after the last list. The value has to be set before XmlHeader
    // prints it.
    Offset = values.size();

    Log(QStringLiteral("Information"), QStringLiteral("Generating headers"));
    // This call also fixes the bit widths that the packing loop below uses.
    QByteArray header = XmlHeader().toUtf8();
    header.append('\0');
    QFile::remove(fileName_);
    QFile out(fileName_);
    if (!out.open(QIODevice::WriteOnly)) {
        throw ReaderError(fmtmsg::CannotCreateFile(fileName_, out.errorString()));
    }
    const auto write = [&](const QByteArray& bytes) {
        if (out.write(bytes) != bytes.size()) {
            throw ReaderError(fmtmsg::CannotWriteFile(fileName_, out.errorString()));
        }
    };
    write(header);
    // Without a stored record the file consists of the header and its zero byte alone.
    if (!valueMap_ || valueMap_->size() == 0) {
        valueMap_.reset();
        return;
    }
    write(values);
    values.clear();
    Log(QStringLiteral("Information"), QStringLiteral("Writing data"));
    // The map is opened by name, so valueMap_ has to live until the loop is done; resetting it
    // deletes the file.
    TBufferedFileReader map(valueMap_->fileName(), 1 << 20);
    std::vector<std::uint32_t> indexes(Fields.size());
    QByteArray records;
    for (std::int32_t r = 0; r < NoOfRecords; ++r) {
        map.ReadFully(reinterpret_cast<char*>(indexes.data()), std::int64_t(indexes.size()) * 4);
        // Field 0 in the lowest bits; each code above the bits collected.
        std::uint64_t bits = 0;
        int held = 0;
        for (size_t i = 0; i < Fields.size(); ++i) {
            const TQvdField& f = Fields[i];
            // A field with a single value and no null takes no bits: the reader gets code 0 and
            // with it index 0.
            if (f.BitWidth == 0) {
                continue;
            }
            std::uint64_t code = indexes[i];
            // Null becomes 0 and symbol 3 becomes 5; the reader adds the bias of -2 and gets -2,
            // which is no index, and 3 again. Code 1 is left unused.
            if (f.Bias == -2) {
                code = code == kNullIndex ? 0 : code + 2;
            }
            // Code 5 in 3 bits followed by code 9 in 5 bits gives 9 * 8 + 5 = 77, one full byte.
            // Fewer than 8 bits are held over from the field before, which leaves room for the
            // next code in the 64 bits.
            bits |= (code & LowBits(f.BitWidth)) << held;
            held += f.BitWidth;
            for (; held >= 8; held -= 8) {
                records.append(static_cast<char>(bits & 0xFF));
                bits >>= 8;
            }
        }
        if (held > 0) {
            records.append(static_cast<char>(bits & 0xFF));
        }
        // Packed records go out in pieces of about a megabyte, so memory does not grow with the
        // table.
        if (records.size() >= 1 << 20) {
            write(records);
            records.clear();
        }
    }
    write(records);
    out.close();
    valueMap_.reset();
    Log(QStringLiteral("Information"), QStringLiteral("Done writing data"));
}

}  // namespace kestrava
