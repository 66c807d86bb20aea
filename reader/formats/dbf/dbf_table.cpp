/*
 * Reads a dBase-family table through plain file reads and turns the cells of its current record
 * into text. Open checks the header, builds the field list with record offsets and null-flag bits,
 * and opens the memo file if a listed field needs one. Seek then loads one record into record_,
 * which IsDeleted and FieldText read, so a successful Seek must come before either. FieldText
 * picks the decoding by field type and goes through Memo for values kept in the memo file. The
 * offsets checked in Open are what let the later cell accesses go without bounds checks of their
 * own.
 */
#include "reader/formats/dbf/dbf_table.h"

#include <QDate>
#include <QLocale>
#include <QTime>
#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

#include "platform/rtl/ansi_code_page.h"
#include "reader/formats/format_messages.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace {

namespace fmsg = FormatMessages;

constexpr int kDbfHeaderSize = 32;
constexpr int kFieldSize = 32;
constexpr char kFieldsEnd = 0x0D;
constexpr char kMemoEnd = 0x1A;

// The bytes are widened as unsigned, since a plain char of 0x80 or more could sign-extend and
// spoil the upper bits. Building the number byte by byte also makes it independent of alignment
// and of the host's byte order.
std::uint16_t Le16(const char* p) {
    return std::uint16_t(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}
std::uint32_t Le32(const char* p) {
    return std::uint32_t(Le16(p)) | std::uint32_t(Le16(p + 2)) << 16;
}
std::uint64_t Le64(const char* p) {
    return std::uint64_t(Le32(p)) | std::uint64_t(Le32(p + 4)) << 32;
}
// FoxPro memo files store their block lengths with the high byte first, unlike the numbers in the
// table itself.
std::uint32_t Be32(const char* p) {
    return std::uint32_t(std::uint8_t(p[0])) << 24 | std::uint32_t(std::uint8_t(p[1])) << 16 |
           std::uint32_t(std::uint8_t(p[2])) << 8 | std::uint32_t(std::uint8_t(p[3]));
}

// The answer changes how Open and FieldText read a table: whether type B is a double or a memo
// block, whether byte 17 of a character field extends its length, and whether the field flags in
// byte 18 count.
bool IsVisualFoxPro(std::uint8_t version) {
    return version == 0x30 || version == 0x31 || version == 0x32;
}

bool KnownVersion(std::uint8_t version) {
    switch (version) {
        case 0x02:  // FoxBASE
        case 0x03:  // dBase III, FoxPro, without memo
        case 0x04:  // dBase IV
        case 0x05:  // dBase V
        case 0x30:
        case 0x31:
        case 0x32:  // Visual FoxPro
        case 0x43:
        case 0x63:  // dBase IV SQL
        case 0x83:  // dBase III with memo
        case 0x8B:
        case 0x8E:
        case 0xCB:  // dBase IV with memo
        case 0xE5:  // Clipper SIX
        case 0xF5:  // FoxPro with memo
        case 0xFB:  // FoxBASE with memo
            return true;
        default:
            return false;
    }
}

// The Windows code page of a language driver byte; 0 for none known.
int CodePageOf(std::uint8_t driver) {
    struct Page {
        std::uint8_t driver;
        int page;
    };
    static constexpr Page kPages[] = {
        {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},  {0x09, 437},
        {0x0A, 850},  {0x0B, 437},  {0x0D, 437},  {0x0E, 850},   {0x0F, 437},  {0x10, 850},
        {0x11, 437},  {0x12, 850},  {0x13, 932},  {0x14, 850},   {0x15, 437},  {0x16, 850},
        {0x17, 865},  {0x18, 437},  {0x19, 437},  {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
        {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},   {0x24, 860},  {0x25, 850},
        {0x26, 866},  {0x37, 850},  {0x40, 852},  {0x4D, 936},   {0x4E, 949},  {0x4F, 950},
        {0x50, 874},  {0x57, 1252}, {0x58, 1252}, {0x59, 1252},  {0x64, 852},  {0x65, 866},
        {0x66, 865},  {0x67, 861},  {0x6A, 737},  {0x6B, 857},   {0x6C, 863},  {0x78, 950},
        {0x79, 949},  {0x7A, 936},  {0x7B, 932},  {0x7C, 874},   {0x7D, 1255}, {0x7E, 1256},
        {0x86, 737},  {0x87, 852},  {0x88, 857},  {0x96, 10007}, {0xC8, 1250}, {0xC9, 1251},
        {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257},
    };
    for (const Page& p : kPages) {
        if (p.driver == driver) {
            return p.page;
        }
    }
    return 0;
}

// Gives the name under which QStringDecoder is asked for a page: 1252 becomes "windows-1252" and
// 850 becomes "IBM850". A name the decoder does not support is no error, because Decode then falls
// back to the ANSI code page.
QByteArray DecoderName(int page) {
    switch (page) {
        case 932:
            return "Shift_JIS";
        case 936:
            return "GBK";
        case 949:
            return "windows-949";
        case 950:
            return "Big5";
        case 10000:
            return "macintosh";
        case 10007:
            return "x-mac-cyrillic";
        default:
            return page >= 1250 && page <= 1258 ? "windows-" + QByteArray::number(page)
                                                : "IBM" + QByteArray::number(page);
    }
}

// The memo file beside `path`: same name, the extension in either case.
QString MemoPathOf(const QString& path, bool fox) {
    const QFileInfo info(path);
    const QDir folder = info.dir();
    const QString base = info.completeBaseName();
    const QString wanted = base + (fox ? QStringLiteral(".fpt") : QStringLiteral(".dbt"));
    // The folder is listed instead of probing for one spelling, because file systems may tell
    // letter case apart. QDir matches name filters without regard to case by default, so
    // PEOPLE.FPT is found for people.dbf too.
    const QStringList found =
        folder.entryList({base + QStringLiteral(".*")}, QDir::Files | QDir::Readable);
    for (const QString& name : found) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0) {
            return folder.filePath(name);
        }
    }
    return QString();
}

bool IsMemoType(char type, bool vfp) {
    return type == 'M' || type == 'G' || type == 'P' || (type == 'B' && !vfp);
}

// NUL bytes count as blank along with spaces, and a cell of length 0 is blank as well.
bool Blank(const char* p, int n) {
    for (int i = 0; i < n; ++i) {
        if (p[i] != ' ' && p[i] != '\0') {
            return false;
        }
    }
    return true;
}

// Cuts trailing padding only; leading spaces belong to the value and stay.
QString Trimmed(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\0')) {
        --end;
    }
    return text.left(end);
}

// Formats a whole number of ten-thousandths without going through a floating-point value, so no
// digit is lost. For -15000 the magnitude gives 1 and the fraction "5000", which is chopped to
// "5", and the result is "-1.5"; for 70000 the fraction vanishes and "7" remains.
QString CurrencyText(std::int64_t tenThousandths) {
    const bool negative = tenThousandths < 0;
    // Without overflow for the most negative value.
    const std::uint64_t magnitude =
        negative ? ~std::uint64_t(tenThousandths) + 1 : std::uint64_t(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(u'0')) {
        fraction.chop(1);
    }
    if (!fraction.isEmpty()) {
        text += u'.' + fraction;
    }
    return negative ? u'-' + text : text;
}

}  // namespace

TDbfTable::TDbfTable() = default;

TDbfTable::~TDbfTable() {
    Close();
}

void TDbfTable::Close() {
    file_.close();
    memoFile_.close();
    header_.clear();
    record_.clear();
    // data_ points into the buffer of header_, so it must not outlive the clear above; it is also
    // what IsOpen tests.
    data_ = nullptr;
    memoOpen_ = false;
    size_ = memoSize_ = 0;
    fields_.clear();
    records_ = headerRecords_ = 0;
    nullFlagsOffset_ = -1;
}

void TDbfTable::Open(const QString& path) {
    // Starting from the closed state lets one object open several tables in turn, with no fields
    // or null-flag offset left over from the previous one.
    Close();
    name_ = path;
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly)) {
        throw ReaderError(fmsg::DbfCannotOpen(path, file_.errorString()));
    }
    size_ = file_.size();
    if (size_ < kDbfHeaderSize) {
        Close();
        throw ReaderError(fmsg::DbfNotATable(path));
    }
    // The header length is a 16-bit number, so 0x10000 bytes hold the longest header a table can
    // declare. A length above what was read therefore means that the file itself is too short.
    header_ = file_.read(std::min<qint64>(size_, 0x10000));
    if (header_.size() < kDbfHeaderSize) {
        // The reason is fetched before Close, because closing the file resets its error text.
        const QString why = file_.errorString();
        Close();
        throw ReaderError(fmsg::DbfCannotOpen(path, why));
    }
    data_ = header_.constData();
    const auto damaged = [&](const QString& why) {
        Close();
        throw ReaderError(fmsg::DbfDamagedHeader(path, why));
    };
    version_ = std::uint8_t(data_[0]);
    if (!KnownVersion(version_)) {
        const int version = version_;
        Close();
        throw ReaderError(fmsg::DbfUnknownVersion(path, version));
    }
    const bool vfp = IsVisualFoxPro(version_);
    headerRecords_ = Le32(data_ + 4);
    headerLength_ = Le16(data_ + 8);
    recordLength_ = Le16(data_ + 10);
    // This has to be set before the field loop, which already decodes the field names with it.
    codePage_ = CodePageOf(std::uint8_t(data_[29]));
    // The smallest header accepted is 33 bytes: the fixed 32 and the mark that ends the field
    // list.
    if (headerLength_ < kDbfHeaderSize + 1 || headerLength_ > header_.size()) {
        damaged(QStringLiteral("its header length %1 does not fit the file").arg(headerLength_));
    }
    if (recordLength_ < 1) {
        damaged(QStringLiteral("its records are 0 bytes long"));
    }
    bool ended = false;
    // Byte 0 of a record is its deletion flag, so the first field starts at 1.
    int offset = 1;
    // Counts the null-flag bits handed out so far, in field order.
    int bits = 0;
    bool memoFields = false;
    // With three fields the descriptors stand at 32, 64 and 96 and the end mark at 128, for a
    // header length of at least 129. Bytes after the mark are not looked at.
    for (int at = kDbfHeaderSize; at < headerLength_; at += kFieldSize) {
        if (data_[at] == kFieldsEnd) {
            ended = true;
            break;
        }
        // A rest too short for a whole descriptor leaves `ended` false, so the table is refused
        // below.
        if (at + kFieldSize > headerLength_) {
            break;
        }
        const char* d = data_ + at;
        TDbfField f;
        // A name that fills its 11 bytes has no terminating NUL, hence the bounded length.
        f.Name = Decode(d, qsizetype(strnlen(d, 11)));
        f.Type = char(QChar::fromLatin1(d[11]).toUpper().toLatin1());
        f.Length = std::uint8_t(d[16]);
        f.Decimals = std::uint8_t(d[17]);
        // Here byte 17 is the high byte of the length instead of a count of decimals: 44 in byte
        // 16 and 1 in byte 17 make 300.
        if (f.Type == 'C' && !vfp) {
            f.Length |= int(std::uint8_t(d[17])) << 8;  // long character fields
            f.Decimals = 0;
        }
        f.Offset = offset;
        offset += f.Length;
        // Checked before the branches that skip a field, so the null-flags field is bounded by the
        // record too.
        if (offset > recordLength_) {
            damaged(QStringLiteral("its field %1 ends after the record").arg(f.Name));
        }
        const std::uint8_t flags = vfp ? std::uint8_t(d[18]) : 0;
        if (f.Type == '0') {  // the null flags
            nullFlagsOffset_ = f.Offset;
            nullFlagsLength_ = f.Length;
            continue;
        }
        // The order matters: a field that has both takes its length bit before its null bit. If
        // the first field is a nullable varchar, it gets bits 0 and 1, and the next nullable field
        // continues from 2.
        if (vfp && (f.Type == 'V' || f.Type == 'Q')) {
            f.LengthBit = bits++;
        }
        if (flags & 0x02) {
            f.NullBit = bits++;
        }
        // This comes after the bits are counted, because a nullable system field uses up a bit
        // even though it is not listed. Skipping it earlier would shift the bits of the fields
        // that follow.
        if (flags & 0x01) {
            continue;  // a system field
        }
        static constexpr char kTypes[] = "CNFDLMIYTBOVGPQ";
        // strchr also finds the string's terminator, so a type byte of 0 needs its own test.
        if (!std::strchr(kTypes, f.Type) || f.Type == '\0') {
            const QString name = f.Name;
            const QChar type = QChar::fromLatin1(d[11]);
            Close();
            throw ReaderError(fmsg::DbfUnknownFieldType(path, name, type));
        }
        memoFields = memoFields || IsMemoType(f.Type, vfp);
        fields_.push_back(f);
    }
    if (!ended) {
        damaged(QStringLiteral("its field list has no end"));
    }
    // Guarantees that the byte NullFlag picks lies inside the flags field: 9 bits need 2 bytes.
    if (nullFlagsOffset_ >= 0 && nullFlagsLength_ * 8 < bits) {
        damaged(QStringLiteral("its null flags are too short for its fields"));
    }
    // The division drops an incomplete last record, so Seek is not asked for one that the file
    // held only in part at opening.
    records_ = std::min<std::int64_t>(headerRecords_, (size_ - headerLength_) / recordLength_);
    if (memoFields) {
        foxMemo_ = vfp || version_ == 0xF5 || version_ == 0xFB;
        const QString memoPath = MemoPathOf(path, foxMemo_);
        if (memoPath.isEmpty()) {
            Close();
            throw ReaderError(fmsg::DbfNoMemoFile(path));
        }
        memoFile_.setFileName(memoPath);
        if (!memoFile_.open(QIODevice::ReadOnly)) {
            const QString why = memoFile_.errorString();
            Close();
            throw ReaderError(fmsg::DbfCannotOpen(memoPath, why));
        }
        memoOpen_ = true;
        memoSize_ = memoFile_.size();
        // 22 bytes reach the block size in either layout: bytes 6 and 7, high byte first, for
        // FoxPro, and bytes 20 and 21, low byte first, for dBase IV. Version 0x83 keeps blocks of
        // 512.
        const QByteArray head = memoFile_.read(22);
        memoBlock_ = 512;
        if (foxMemo_ && head.size() >= 8) {
            memoBlock_ = int(std::uint8_t(head[6])) << 8 | std::uint8_t(head[7]);
        } else if (!foxMemo_ && version_ != 0x83 && head.size() >= 22) {
            memoBlock_ = Le16(head.constData() + 20);  // dBase IV
        }
        // A stored size of 0 would place every memo at the start of the file, so the default
        // replaces it.
        if (memoBlock_ <= 0) {
            memoBlock_ = 512;
        }
    }
}

void TDbfTable::Seek(std::int64_t n) {
    // The read follows the seek only if that succeeded, and a short read counts as a failure, so
    // after a normal return record_ has its full length. The message counts records from 1.
    if (!file_.seek(headerLength_ + n * recordLength_) ||
        (record_ = file_.read(recordLength_)).size() != recordLength_) {
        throw ReaderError(fmsg::DbfDamagedHeader(
            name_, QStringLiteral("its record %1 cannot be read: the file got shorter").arg(n + 1)));
    }
}

bool TDbfTable::IsDeleted() const {
    return record_[0] == '*';
}

// Failures come back as an empty or short array, not as an exception; callers that know the length
// they need must compare it.
QByteArray TDbfTable::ReadMemo(qint64 at, qint64 size) const {
    if (!memoFile_.seek(at)) {
        return QByteArray();
    }
    return memoFile_.read(size);
}

QString TDbfTable::Decode(const char* bytes, qsizetype size) const {
    if (codePage_ == 0) {
        return rtl::AnsiToString(QByteArrayView(bytes, size));
    }
    // A new decoder for each call keeps an incomplete multi-byte character at the end of one cell
    // from affecting the next.
    QStringDecoder decoder(DecoderName(codePage_).constData());
    if (!decoder.isValid()) {
        return rtl::AnsiToString(QByteArrayView(bytes, size));
    }
    return decoder(QByteArrayView(bytes, size));
}

bool TDbfTable::NullFlag(int bit) const {
    // Fields without a bit carry -1 and so report false, which lets callers pass NullBit or
    // LengthBit unchecked. Bit 9 is bit 1 of the second flag byte.
    if (bit < 0 || nullFlagsOffset_ < 0) {
        return false;
    }
    return (std::uint8_t(record_[nullFlagsOffset_ + bit / 8]) >> (bit % 8)) & 1;
}

QByteArray TDbfTable::Memo(const TDbfField& f, const char* cell) const {
    std::int64_t block = 0;
    // A field of 4 bytes holds the block number in binary, other widths hold it as digits padded
    // with blanks. Both a blank cell and the number 0 mean that the record has no memo.
    if (f.Length == 4) {
        block = Le32(cell);
    } else {
        if (Blank(cell, f.Length)) {
            return QByteArray();
        }
        bool ok = false;
        block = QByteArray(cell, f.Length).trimmed().toLongLong(&ok);
        if (!ok) {
            throw ReaderError(fmsg::DbfDamagedMemo(name_, f.Name, -1));
        }
    }
    if (block == 0) {
        return QByteArray();
    }
    const std::int64_t start = block * memoBlock_;
    if (block < 0 || !memoOpen_ || start >= memoSize_) {
        throw ReaderError(fmsg::DbfDamagedMemo(name_, f.Name, block));
    }
    const std::int64_t left = memoSize_ - start;
    if (foxMemo_) {
        const QByteArray head = ReadMemo(start, 8);
        // The size test must come first: with fewer than 8 bytes left, left - 8 is negative and
        // would turn into a huge unsigned limit.
        if (head.size() < 8 || Be32(head.constData() + 4) > std::uint64_t(left - 8)) {
            throw ReaderError(fmsg::DbfDamagedMemo(name_, f.Name, block));
        }
        const qint64 length = Be32(head.constData() + 4);
        QByteArray text = ReadMemo(start + 8, length);
        // The length fitted the size noted at opening, so a shorter result here means the file
        // could not be read that far any more.
        if (text.size() != length) {
            throw ReaderError(fmsg::DbfDamagedMemo(name_, f.Name, block));
        }
        return text;
    }
    // dBase IV marks its blocks and gives their length (with the 8 bytes of
    // the mark); dBase III ends a memo with 0x1A.
    const QByteArray head = ReadMemo(start, 8);
    // The length 4 is given explicitly because the mark contains a NUL, where a plain C string
    // would end.
    if (head.size() == 8 && head.startsWith(QByteArrayView("\xFF\xFF\x08\x00", 4))) {
        const std::uint32_t length = Le32(head.constData() + 4);
        // The stored length includes the 8 bytes of the head: 20 means 12 bytes of text. A value
        // below 8 would wrap around in the subtraction.
        if (length < 8 || length - 8 > std::uint64_t(left - 8)) {
            throw ReaderError(fmsg::DbfDamagedMemo(name_, f.Name, block));
        }
        QByteArray text = ReadMemo(start + 8, length - 8);
        if (text.size() != qsizetype(length - 8)) {
            throw ReaderError(fmsg::DbfDamagedMemo(name_, f.Name, block));
        }
        return text;
    }
    QByteArray text;
    // Reads block by block until the end mark turns up. A memo of 700 bytes in blocks of 512 takes
    // one whole chunk and then 188 bytes of the second. Without a mark, the text runs to the end
    // of the file.
    for (qint64 at = start; at < memoSize_;) {
        const QByteArray chunk = ReadMemo(at, std::min<qint64>(memoBlock_, memoSize_ - at));
        if (chunk.isEmpty()) {
            break;
        }
        const qsizetype end = chunk.indexOf(kMemoEnd);
        if (end >= 0) {
            return text + chunk.left(end);
        }
        text += chunk;
        at += chunk.size();
    }
    return text;
}

QString TDbfTable::FieldText(int i, bool& null) const {
    const TDbfField& f = fields_[std::size_t(i)];
    const char* cell = record_.constData() + f.Offset;
    null = NullFlag(f.NullBit);
    if (null) {
        return QString();
    }
    const bool vfp = IsVisualFoxPro(version_);
    QString text;
    switch (f.Type) {
        case 'C':
            text = Trimmed(Decode(cell, f.Length));
            break;
        case 'V': {
            int length = f.Length;
            // When the bit is set, the cell's last byte gives the number of bytes in use: 3 in the
            // last byte of a 10-byte field means the first 3 bytes. The cap keeps that count byte
            // out of the text. With the bit clear, the full width is text.
            if (NullFlag(f.LengthBit) && f.Length > 0) {
                length = std::min<int>(std::uint8_t(cell[f.Length - 1]), f.Length - 1);
            }
            text = Decode(cell, length);
            break;
        }
        case 'N':
        case 'F':
            text = QString::fromLatin1(cell, f.Length).trimmed();
            break;
        case 'D': {
            const QString raw = QString::fromLatin1(cell, f.Length).trimmed();
            // 19870301 becomes 1987-03-01. Blank cells and eight zeros leave the text empty and so
            // count as null.
            bool digits = raw.size() == 8;
            for (const QChar c : raw) {
                digits = digits && c.isDigit();
            }
            if (digits && raw != u"00000000") {
                text = raw.left(4) + u'-' + raw.mid(4, 2) + u'-' + raw.mid(6, 2);
            } else if (raw != u"00000000") {
                text = raw;  // the row's own check refuses it
            }
            break;
        }
        case 'L':
            // A blank, a question mark or another unlisted letter leaves the text empty, which
            // makes the value null rather than false.
            switch (f.Length > 0 ? cell[0] : ' ') {
                case 'T':
                case 't':
                case 'Y':
                case 'y':
                    text = QStringLiteral("True");
                    break;
                case 'F':
                case 'f':
                case 'N':
                case 'n':
                    text = QStringLiteral("False");
                    break;
                default:
                    break;
            }
            break;
        case 'I':
            if (f.Length == 4) {
                text = QString::number(std::int32_t(Le32(cell)));
            }
            break;
        case 'Y':
            if (f.Length == 8) {
                text = CurrencyText(std::int64_t(Le64(cell)));
            }
            break;
        case 'O':
            if (f.Length == 8) {
                const std::uint64_t bits = Le64(cell);
                double d;
                std::memcpy(&d, &bits, sizeof d);
                // The shortest form that reads back as the same double, so 0.1 does not appear as
                // 0.10000000000000001.
                text = QString::number(d, 'g', QLocale::FloatingPointShortest);
            }
            break;
        case 'T':
            if (f.Length == 8) {
                // The cell holds a Julian day number and the milliseconds since midnight: 49530000
                // gives 13:45:30. Both parts being zero stands for an empty value.
                const std::int32_t day = std::int32_t(Le32(cell));
                const std::uint32_t ms = Le32(cell + 4);
                if (day != 0 || ms != 0) {
                    const QDate date = QDate::fromJulianDay(day);
                    const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms % 86400000u));
                    text = date.toString(QStringLiteral("yyyy-MM-dd")) + u' ' +
                           time.toString(ms % 1000 ? QStringLiteral("hh:mm:ss.zzz")
                                                   : QStringLiteral("hh:mm:ss"));
                }
            }
            break;
        case 'B':
            if (vfp) {
                if (f.Length == 8) {
                    const std::uint64_t bits = Le64(cell);
                    double d;
                    std::memcpy(&d, &bits, sizeof d);
                    text = QString::number(d, 'g', QLocale::FloatingPointShortest);
                }
                break;
            }
            text = QString::fromLatin1(Memo(f, cell).toHex().toUpper());
            break;
        case 'M': {
            const QByteArray memo = Memo(f, cell);
            text = Decode(memo.constData(), memo.size());
            break;
        }
        default:  // G, P, Q: binary
            // Q keeps its bytes in the record itself, while the cells of G and P hold a block
            // number to follow.
            text = QString::fromLatin1(
                (f.Type == 'Q' ? QByteArray(cell, f.Length) : Memo(f, cell)).toHex().toUpper());
            break;
    }
    // Replaces the flag's answer, which was false on reaching this point, so an empty result
    // counts as null even in a field without a null bit.
    null = text.isEmpty();
    return text;
}

}  // namespace kestrava
