/*
 * Reads and writes Clarion data files: a header, a list of field descriptors, then records of one
 * length, with memo text in a second file. Open reads header and descriptors and turns them into
 * field definitions; First, Next and SetRecNo load one record into record_, deciphered, and the
 * field methods take values out of its bytes. Changes go through Edit or Append into edit_, are
 * set there field by field, and reach the file with Post or are dropped by Cancel. CreateTable
 * writes a new file without records and needs the set closed and exclusive.
 */
#include "reader/formats/clarion/clarion_data_set.h"

#include <QDate>
#include <QFileInfo>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"
#include "reader/formats/binary_fields.h"
#include "reader/formats/clarion/oem_text.h"
#include "reader/formats/format_messages.h"
#include "reader/formats/row_text.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace fmtmsg = FormatMessages;

namespace {

// Sizes in the file, in bytes. The record prefix is a status byte and a four-byte memo pointer; it
// is stored in clear even in an enciphered file, and field offsets count from its end.
constexpr int kHeaderSize = 85;
constexpr int kDescriptorSize = 27;
constexpr int kPrefixSize = 5;

template <typename T>
void Store(char* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

// Cuts as well as pads, so the result has exactly n bytes and the fixed-size copies below do not
// read past a short name.
QByteArray Padded(QByteArray bytes, int n, char pad = ' ') {
    bytes.resize(n, pad);
    return bytes;
}

// The 85 header bytes, as stored before enciphering.
QByteArray HeaderBytes(const THeader& t) {
    // Open reads the same offsets back, so the two must change together. The fields are packed
    // without alignment, which is why each is stored by its offset instead of copying THeader
    // whole.
    QByteArray h(kHeaderSize, '\0');
    char* p = h.data();
    Store(p, t.FileSIG);
    Store(p + 2, t.SFAtr);
    p[4] = static_cast<char>(t.NumKeys);
    Store(p + 5, t.NumRecs);
    Store(p + 9, t.NumDels);
    Store(p + 13, t.NumFlds);
    Store(p + 15, t.NumPics);
    Store(p + 17, t.NumArrs);
    Store(p + 19, t.RecLen);
    Store(p + 21, t.Offset);
    Store(p + 25, t.LogEOF);
    Store(p + 29, t.LogBOF);
    Store(p + 33, t.FreeRec);
    std::memcpy(p + 37, Padded(t.RecName, 12).constData(), 12);
    std::memcpy(p + 49, Padded(t.MemName, 12).constData(), 12);
    std::memcpy(p + 61, Padded(t.FilPrefx, 3).constData(), 3);
    std::memcpy(p + 64, Padded(t.RecPrefx, 3).constData(), 3);
    Store(p + 67, t.MemoLen);
    Store(p + 69, t.MemoWid);
    Store(p + 71, t.LockCont);
    Store(p + 75, t.ChgTime);
    Store(p + 79, t.ChgDate);
    Store(p + 83, t.CheckSum);
    return h;
}

QByteArray DescriptorBytes(const TFieldRecord& d) {
    QByteArray b(kDescriptorSize, '\0');
    char* p = b.data();
    p[0] = static_cast<char>(d.FldType);
    std::memcpy(p + 1, Padded(d.FldName, 16).constData(), 16);
    Store(p + 17, d.FOffset);
    Store(p + 19, d.Length);
    p[21] = static_cast<char>(d.DecSig);
    p[22] = static_cast<char>(d.DecDec);
    Store(p + 23, d.ArrNum);
    Store(p + 25, d.PicNum);
    return b;
}

// Sums the 83 bytes ahead of the checksum field itself, modulo 65536. It has to run on the
// deciphered bytes, as Open uses it to tell whether the password was right.
std::uint16_t HeaderSum(const char* h) {
    std::uint16_t sum = 0;
    for (int i = 0; i < 83; ++i) {
        sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(h[i]));
    }
    return sum;
}

// The digits of a decimal text rounded to `places` (half away from zero),
// without a sign: false when it is no decimal number.
bool DecimalDigits(const QString& text, int places, QString& digits, bool& negative) {
    QString t = text.trimmed();
    negative = t.startsWith(u'-');
    if (negative || t.startsWith(u'+')) {
        t.remove(0, 1);
    }
    const QChar separator = rtl::DefaultFormatSettings().decimalSeparator;
    const qsizetype at = t.indexOf(separator);
    QString whole = at < 0 ? t : t.left(at);
    QString fraction = at < 0 ? QString() : t.mid(at + 1);
    if (whole.isEmpty() && fraction.isEmpty()) {
        return false;
    }
    // Only 0 to 9 count as digits here; thousands separators, exponents and a second decimal
    // separator are refused.
    for (const QString* part : {&whole, &fraction}) {
        for (const QChar c : *part) {
            if (c < u'0' || c > u'9') {
                return false;
            }
        }
    }
    // Only the first dropped digit decides. With 2 places, 9.996 gives the digits 999 and a
    // round-up; the carry turns the nines into zeros and a 1 goes in front, making 1000, that is
    // 10.00.
    const bool roundUp = fraction.size() > places && fraction[places] >= u'5';
    fraction = fraction.left(places).leftJustified(places, u'0');
    digits = whole + fraction;
    if (roundUp) {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits[i] == u'9'; --i) {
            digits[i] = u'0';
        }
        if (i < 0) {
            digits.prepend(u'1');
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
        }
    }
    while (digits.size() > 1 && digits[0] == u'0') {
        digits.remove(0, 1);
    }
    // A value rounded to zero loses its sign: -0.001 with 2 places is stored as plain 0.
    if (digits == QLatin1StringView("0") || digits.isEmpty()) {
        negative = false;
    }
    return true;
}

// Days from 1800-12-28, the day count of the stored dates, to 1899-12-30.
const double kClarionDateDelta = -rtl::EncodeDate(1800, 12, 28);

// The bytes a stored value of `type` takes, or -1 for a field with no value.
int ValueWidth(const TFieldRecord& d) {
    // Types 1, 2, 5 and 6 have a width of their own whatever the descriptor's length says; 3, 4
    // and 8 take theirs from it. ReadDescriptors uses the result to keep each value inside the
    // record.
    switch (d.FldType) {
        case 1:
            return 4;
        case 2:
            return 8;
        case 3:
        case 4:
        case 8:
            return d.Length;
        case 5:
            return 1;
        case 6:
            return 2;
        default:
            return -1;
    }
}

// The length of `v` without its trailing bytes below 33 (blanks and control
// bytes), eight bytes at a time: the last byte of a word is its highest, so
// the bytes to drop are its leading zero bytes once each byte to keep is
// marked by its top bit.
qsizetype TrimmedLength(const char* v, qsizetype n) {
    while (n >= 8) {
        const auto word = Load<std::uint64_t>(v + n - 8);
        // Adding 0x5F to the low seven bits sets the top bit for 0x21 and up, with no carry into
        // the next byte since 0x7F + 0x5F is 0xDE; or-ing the word in marks the bytes from 0x80.
        // For AB and six blanks the marks are 0x8080, with 48 leading zero bits, so 48 / 8 = 6
        // bytes are dropped.
        const std::uint64_t keep =
            (((word & 0x7F7F7F7F7F7F7F7Fu) + 0x5F5F5F5F5F5F5F5Fu) | word) & 0x8080808080808080u;
        if (keep != 0) {
            return n - std::countl_zero(keep) / 8;
        }
        n -= 8;
    }
    while (n > 0 && static_cast<unsigned char>(v[n - 1]) < 33) {
        --n;
    }
    return n;
}

// Type 1 holds plain integers and dates alike, so the name decides. The test looks for the capital
// letters anywhere in the 16 bytes, prefix included: ORD:SHIPDATE is a date, and so is
// CUS:UPDATED.
bool IsDateName(const TFieldRecord& d) {
    return d.FldName.contains("DAT");
}

}  // namespace

QString TClarionFieldDef::ClassName() const {
    switch (FieldClass) {
        case TClarionFieldClass::String:
            return QStringLiteral("TStringField");
        case TClarionFieldClass::Integer:
            return QStringLiteral("TIntegerField");
        case TClarionFieldClass::SmallInt:
            return QStringLiteral("TSmallintField");
        case TClarionFieldClass::Float:
            return QStringLiteral("TFloatField");
        case TClarionFieldClass::BCD:
            return QStringLiteral("TBCDField");
        case TClarionFieldClass::Date:
            return QStringLiteral("TDateField");
        case TClarionFieldClass::Memo:
            return QStringLiteral("TMemoField");
        case TClarionFieldClass::Currency:
            return QStringLiteral("TCurrencyField");
        case TClarionFieldClass::DateTime:
            return QStringLiteral("TDateTimeField");
    }
    return QString();
}

TClarionDataSet::TClarionDataSet() = default;

TClarionDataSet::~TClarionDataSet() = default;

void TClarionDataSet::CheckClosed() const {
    if (Active()) {
        throw ReaderError(fmtmsg::kDataSetOpen);
    }
}

void TClarionDataSet::CheckCanModify() const {
    if (!Active()) {
        throw ReaderError(fmtmsg::kDataSetClosed);
    }
    if (!CanModify()) {
        throw ReaderError(fmtmsg::kDataSetReadOnly);
    }
}

void TClarionDataSet::CheckEditing() const {
    if (state_ == TState::Browse) {
        throw ReaderError(fmtmsg::kDataSetNotEditing);
    }
}

void TClarionDataSet::SetReadOnly(bool value) {
    CheckClosed();
    readOnly_ = value;
}

void TClarionDataSet::SetExclusive(bool value) {
    CheckClosed();
    exclusive_ = value;
}

void TClarionDataSet::SetBlobToCache(bool value) {
    CheckClosed();
    blobToCache_ = value;
}

// Exclusive-or with the 16-bit key undoes itself, so the same method enciphers on writing. With no
// key it leaves the bytes alone, and callers need not ask whether the file is enciphered. It works
// on whole words: the last byte of an odd length, such as the 27 of a descriptor, stays as it is.
void TClarionDataSet::Decipher(char* bytes, qsizetype n) const {
    if (!key_) {
        return;
    }
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        const std::uint16_t w = static_cast<std::uint16_t>(Load<std::uint16_t>(bytes + i) ^ *key_);
        std::memcpy(bytes + i, &w, 2);
    }
}

// Starts from a closed set, and a failure up to the building of the field definitions ends in one
// again, so the caller is not left with a half-read file.
void TClarionDataSet::Open() {
    Close();
    if (OemConvert && !IsOemCodePageAvailable(OemCodePage)) {
        throw ReaderError(fmtmsg::UnsupportedOemCodePage(OemCodePage));
    }
    file_ = std::make_unique<TClarionFile>(
        TableName, readOnly_ ? TClarionFile::TOpen::Read : TClarionFile::TOpen::ReadWrite,
        exclusive_, 65536);
    try {
        char h[kHeaderSize];
        if (file_->Reader().Read(h, kHeaderSize) != kHeaderSize ||
            Load<std::uint16_t>(h) != kFileSignature) {
            throw ReaderError(fmtmsg::kClarionInvalidVersion);
        }
        // The signature and this word are stored in clear, since the bit of value 4 in it says
        // whether what follows needs the key.
        header_.SFAtr = Load<std::uint16_t>(h + 2);
        key_.reset();
        if (header_.SFAtr & 4) {
            if (!Password.isEmpty()) {
                // The first (length mod 256) div 2 characters make the key.
                std::uint32_t key = kKeyStart;
                // A password of 8 characters adds the codes of its first 4 to kKeyStart, and one
                // of a single character adds none. The low 16 bits of the sum are the key.
                const qsizetype n = (Password.size() % 256) / 2;
                for (qsizetype i = 0; i < n; ++i) {
                    key += Password[i].unicode();
                }
                key_ = static_cast<std::uint16_t>(key);
            }
            // Without a password there is no key: nothing is changed here and the next test
            // refuses the file. With a wrong one the sum over the deciphered bytes will normally
            // differ from the stored checksum.
            Decipher(h + 4, 80);
            if (!key_ || HeaderSum(h) != Load<std::uint16_t>(h + 83)) {
                throw ReaderError(fmtmsg::kClarionStrangeEncrypt);
            }
        }
        THeader& t = header_;
        t.FileSIG = Load<std::uint16_t>(h);
        t.NumKeys = static_cast<std::uint8_t>(h[4]);
        t.NumRecs = Load<std::int32_t>(h + 5);
        t.NumDels = Load<std::int32_t>(h + 9);
        t.NumFlds = Load<std::uint16_t>(h + 13);
        t.NumPics = Load<std::uint16_t>(h + 15);
        t.NumArrs = Load<std::uint16_t>(h + 17);
        t.RecLen = Load<std::uint16_t>(h + 19);
        t.Offset = Load<std::int32_t>(h + 21);
        t.LogEOF = Load<std::int32_t>(h + 25);
        t.LogBOF = Load<std::int32_t>(h + 29);
        t.FreeRec = Load<std::int32_t>(h + 33);
        t.RecName = QByteArray(h + 37, 12);
        t.MemName = QByteArray(h + 49, 12);
        t.FilPrefx = QByteArray(h + 61, 3);
        t.RecPrefx = QByteArray(h + 64, 3);
        t.MemoLen = Load<std::uint16_t>(h + 67);
        t.MemoWid = Load<std::uint16_t>(h + 69);
        t.LockCont = Load<std::int32_t>(h + 71);
        t.ChgTime = Load<std::int32_t>(h + 75);
        t.ChgDate = Load<std::int32_t>(h + 79);
        t.CheckSum = Load<std::uint16_t>(h + 83);
        // Later arithmetic counts on these: RecLen - kPrefixSize must not be negative, and record
        // positions are built from Offset and a record number below NumRecs.
        if (t.NumRecs < 0 || t.RecLen < kPrefixSize || t.Offset < 0) {
            ReadFailed();
        }
        ReadDescriptors();
        BuildFieldDefs();
    } catch (...) {
        Close();
        throw;
    }
    First();
}

void TClarionDataSet::ReadDescriptors() {
    TBufferedFileReader& file = file_->Reader();
    file.SetPosition(kHeaderSize);
    descriptors_.clear();
    descriptors_.reserve(header_.NumFlds);
    const int valueBytes = header_.RecLen - kPrefixSize;
    for (int i = 0; i < header_.NumFlds; ++i) {
        char b[kDescriptorSize];
        file.ReadFully(b, kDescriptorSize);
        Decipher(b, kDescriptorSize);
        TFieldRecord d;
        d.FldType = static_cast<std::uint8_t>(b[0]);
        d.FldName = QByteArray(b + 1, 16);
        d.FOffset = Load<std::uint16_t>(b + 17);
        d.Length = Load<std::uint16_t>(b + 19);
        d.DecSig = static_cast<std::uint8_t>(b[21]);
        d.DecDec = static_cast<std::uint8_t>(b[22]);
        d.ArrNum = Load<std::uint16_t>(b + 23);
        d.PicNum = Load<std::uint16_t>(b + 25);
        const int width = ValueWidth(d);
        // With RecLen 25 there are 20 value bytes, so an 8-byte type 2 field may start at offset
        // 12 but not at 13. FieldText and the setters index the record without a check of their
        // own because of this one.
        if (width >= 0 && d.FOffset + width > valueBytes) {
            ReadFailed();
        }
        descriptors_.push_back(d);
    }
    // Keys, pictures and array descriptors are not used for reading; they
    // are passed over, each checked against the file.
    const auto skip = [&file](std::int64_t n) {
        if (n > file.Size() - file.Position()) {
            ReadFailed();
        }
        file.SetPosition(file.Position() + n);
    };
    for (int k = 0; k < header_.NumKeys; ++k) {
        char key[19];
        file.ReadFully(key, 19);
        Decipher(key, 19);
        // The first byte counts the 6-byte entries that follow: a 2 passes over 12 bytes.
        skip(6 * std::int64_t(static_cast<std::uint8_t>(key[0])));
    }
    for (int p = 0; p < header_.NumPics; ++p) {
        char n[2];
        file.ReadFully(n, 2);
        skip(std::min<int>(Load<std::uint16_t>(n), 256));
    }
    for (int a = 0; a < header_.NumArrs; ++a) {
        char b[6];
        file.ReadFully(b, 6);
        skip(4 * std::int64_t(Load<std::uint16_t>(b + 2)));
    }
}

void TClarionDataSet::BuildFieldDefs() {
    fieldDefs_.clear();
    const auto taken = [this](const QString& name) {
        for (const TClarionFieldDef& f : fieldDefs_) {
            if (f.Name == name) {
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < descriptors_.size(); ++i) {
        const TFieldRecord& d = descriptors_[i];
        TClarionFieldDef f;
        // Kept because groups are left out below, so a field's index need not be its descriptor's
        // index.
        f.Descriptor = static_cast<int>(i);
        switch (d.FldType) {
            case 1:
                f.FieldClass =
                    IsDateName(d) ? TClarionFieldClass::Date : TClarionFieldClass::Integer;
                break;
            case 2:
                f.FieldClass = TClarionFieldClass::Float;
                f.Precision = d.DecDec;
                break;
            case 3:
            case 4:
                f.FieldClass = TClarionFieldClass::String;
                f.Size = d.Length;
                break;
            case 5:
            case 6:
                f.FieldClass = TClarionFieldClass::SmallInt;
                break;
            case 8:
                f.FieldClass = TClarionFieldClass::BCD;
                f.Precision = d.DecSig + d.DecDec;
                f.Size = d.DecDec;
                break;
            default:
                continue;  // groups and unknown types have no field
        }
        const QString full = rtl::AnsiToString(d.FldName).trimmed();
        const qsizetype colon = full.indexOf(u':');
        QString name = colon < 0 ? full : full.mid(colon + 1).trimmed();
        // ORD:NAME becomes NAME. If an earlier field already has that name, the full ORD:NAME is
        // kept to tell the two apart.
        f.Name = taken(name) ? full : name;
        fieldDefs_.push_back(f);
    }
    // A memo has no descriptor of its own: the bit of value 8 in the attributes announces it, and
    // its name and length stand in the header. Descriptor is not set for it, so a field method
    // must deal with a memo before it looks up a descriptor.
    if (header_.SFAtr & 8) {
        TClarionFieldDef memo;
        memo.Name = rtl::AnsiToString(header_.MemName).trimmed();
        memo.FieldClass = TClarionFieldClass::Memo;
        memo.Size = header_.MemoLen;
        fieldDefs_.push_back(memo);
    }
}

void TClarionDataSet::Close() {
    file_.reset();
    memo_.reset();
    descriptors_.clear();
    fieldDefs_.clear();
    record_.clear();
    edit_.clear();
    state_ = TState::Browse;
    current_ = -1;
    eof_ = true;
}

// Neither this nor Next passes over deleted records; a caller that does not want them has to ask
// IsRecordDeleted.
void TClarionDataSet::First() {
    current_ = 0;
    eof_ = header_.NumRecs == 0;
    if (!eof_) {
        ReadCurrent();
    }
}

void TClarionDataSet::Next() {
    if (eof_) {
        return;
    }
    // At the end current_ stays on the last record and record_ keeps its bytes; only eof_ changes,
    // which is what Edit and Delete look at.
    if (current_ >= header_.NumRecs - 1) {
        eof_ = true;
        return;
    }
    ++current_;
    ReadCurrent();
}

// Counts from 1, while current_ counts from 0. A number outside 1 to NumRecs is ignored and the
// position stays.
void TClarionDataSet::SetRecNo(std::int32_t n) {
    if (n >= 1 && n <= header_.NumRecs) {
        current_ = n - 1;
        eof_ = false;
        ReadCurrent();
    }
}

// Widened to 64 bits before the multiplication, as the product can exceed 32 bits. With Offset 139
// and RecLen 25, record 2 (the third) starts at 189.
std::int64_t TClarionDataSet::RecordPosition(std::int32_t record) const {
    return std::int64_t(header_.Offset) + std::int64_t(record) * header_.RecLen;
}

void TClarionDataSet::ReadCurrent() {
    const std::int64_t at = RecordPosition(current_);
    TBufferedFileReader& file = file_->Reader();
    // The size is asked again only when the record seems to lie past it.
    if (at > knownSize_ - header_.RecLen) {
        knownSize_ = file.Size();
        if (at > knownSize_ - header_.RecLen) {
            ReadFailed();
        }
    }
    record_.resize(header_.RecLen);
    file.SetPosition(at);
    file.ReadFully(record_.data(), header_.RecLen);
    Decipher(record_.data() + kPrefixSize, record_.size() - kPrefixSize);
}

QString TClarionDataSet::Text(QByteArrayView bytes) const {
    return OemConvert ? OemToString(bytes, OemCodePage) : rtl::AnsiToString(bytes);
}

QByteArray TClarionDataSet::Bytes(const QString& text) const {
    return OemConvert ? StringToOem(text, OemCodePage) : rtl::StringToAnsi(text);
}

QString TClarionDataSet::FieldText(int i) const {
    QString text;
    FieldText(i, text);
    return text;
}

// The value is taken from ActiveRecord() and put into the caller's string, so a loop over many
// records can reuse one string.
void TClarionDataSet::FieldText(int i, QString& out) const {
    const TClarionFieldDef& f = fieldDefs_[size_t(i)];
    if (f.FieldClass == TClarionFieldClass::String) {
        // Trailing blanks and control bytes go before the text is made;
        // ASCII bytes are their own characters in both code pages.
        const TFieldRecord& d = descriptors_[size_t(f.Descriptor)];
        const char* v = ActiveRecord().constData() + kPrefixSize + d.FOffset;
        const QByteArrayView bytes(v, TrimmedLength(v, d.Length));
        if (!formats::AssignAscii(out, bytes)) {
            out = Text(bytes);
            while (!out.isEmpty() && out.back().unicode() < 33) {
                out.chop(1);
            }
        }
        return;
    }
    if (f.FieldClass == TClarionFieldClass::Memo) {
        QByteArray bytes = MemoBytes();
        // MemoBytes fills up to the full memo length with zeros, so the text ends at the first
        // one.
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0) {
            bytes.truncate(zero);
        }
        out = Text(bytes);
        while (!out.isEmpty() && out.back().unicode() < 33) {
            out.chop(1);
        }
        return;
    }
    const TFieldRecord& d = descriptors_[size_t(f.Descriptor)];
    const char* v = ActiveRecord().constData() + kPrefixSize + d.FOffset;
    switch (d.FldType) {
        case 1: {
            const auto n = Load<std::int32_t>(v);
            if (f.FieldClass != TClarionFieldClass::Date) {
                formats::AssignNumber(out, std::int64_t(n));
            } else if (n == 0) {
                out.resize(0);
            } else {
                // A stored 66093 less the delta of 36161 is 29932, the day number of 1981-12-12. A
                // stored 0, handled above, means no date.
                out = rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd"),
                                          double(n) - kClarionDateDelta);
            }
            return;
        }
        case 2:
            out = rtl::FloatToStr(Load<double>(v));
            return;
        case 5:
            formats::AssignNumber(out, std::int64_t(static_cast<unsigned char>(*v)));
            return;
        case 6:
            formats::AssignNumber(out, std::int64_t(Load<std::int16_t>(v)));
            return;
        case 8: {
            // First nibble the sign, then the digits, high nibble first.
            QString digits;
            // Starts at 1 to pass the sign nibble. With length 3 and DecDec 2 the bytes 01 23 45
            // give the digits 12345, then 123 and 45, and with a point as separator the text
            // 123.45.
            for (int k = 1; k < 2 * d.Length; ++k) {
                const auto byte = static_cast<unsigned char>(v[k / 2]);
                const int nibble = k % 2 ? byte & 0x0F : byte >> 4;
                if (nibble > 9) {
                    ReadFailed();
                }
                digits += QChar(u'0' + nibble);
            }
            const qsizetype places = std::min<qsizetype>(d.DecDec, digits.size());
            QString whole = digits.left(digits.size() - places);
            QString fraction = digits.right(places);
            while (whole.size() > 1 && whole[0] == u'0') {
                whole.remove(0, 1);
            }
            if (whole.isEmpty()) {
                whole = QStringLiteral("0");
            }
            while (!fraction.isEmpty() && fraction.back() == u'0') {
                fraction.chop(1);
            }
            QString text = fraction.isEmpty()
                               ? whole
                               : whole + rtl::DefaultFormatSettings().decimalSeparator + fraction;
            // A sign nibble other than 0 counts as negative, though SetFieldText writes only 0xF
            // for it. Zero gets no sign.
            const bool negative = d.Length > 0 && (static_cast<unsigned char>(v[0]) >> 4) != 0;
            if (negative && text != QLatin1StringView("0")) {
                text.prepend(u'-');
            }
            out = text;
            return;
        }
        default:
            out.resize(0);
            return;
    }
}

// Empty for a field of another class and also for a stored 0, which FieldText shows as empty text;
// the result alone does not tell the two apart.
std::optional<rtl::TDateTime> TClarionDataSet::FieldDateTime(int i) const {
    const TClarionFieldDef& f = fieldDefs_[size_t(i)];
    if (f.FieldClass != TClarionFieldClass::Date) {
        return std::nullopt;
    }
    const TFieldRecord& d = descriptors_[size_t(f.Descriptor)];
    const auto n = Load<std::int32_t>(ActiveRecord().constData() + kPrefixSize + d.FOffset);
    if (n == 0) {
        return std::nullopt;
    }
    return double(n) - kClarionDateDelta;
}

// Opened at the first use and kept until Close, so a table whose memos are not read needs no memo
// file.
TClarionFile& TClarionDataSet::MemoFile() const {
    if (!memo_) {
        QString name = TableName;
        const qsizetype dot = name.lastIndexOf(u'.');
        const qsizetype slash = name.lastIndexOf(u'/');
        // A dot counts only in the last part of the path: /data/a.b/orders keeps its directory
        // name and becomes /data/a.b/orders.MEM.
        if (dot > slash) {
            name.truncate(dot);
        }
        const QString upper = name + QStringLiteral(".MEM");
        auto memo = std::make_unique<TClarionFile>(
            QFileInfo::exists(upper) ? upper : name + QStringLiteral(".mem"),
            CanModify() ? TClarionFile::TOpen::ReadWrite : TClarionFile::TOpen::Read, exclusive_,
            65536);
        char h[6];
        if (memo->Reader().Read(h, 6) != 6 || Load<std::uint16_t>(h) != kMemoSignature) {
            throw ReaderError(fmtmsg::kClarionInvalidMemoHeader);
        }
        memo_ = std::move(memo);
    }
    return *memo_;
}

QByteArray TClarionDataSet::MemoBytes() const {
    // The memo pointer's low 16 bits name the first block.
    const std::uint32_t block = Load<std::uint16_t>(ActiveRecord().constData() + 1);
    // The memo file is not touched here: block 0 means the record has no memo, and with
    // blobToCache_ off memos are not loaded. Both give zeros, which FieldText turns into empty
    // text.
    if (!blobToCache_ || block == 0) {
        return QByteArray(header_.MemoLen, '\0');
    }
    std::vector<std::uint32_t> blocks;
    QByteArray memo =
        TClarionMemoStream::ReadChain(MemoFile().Reader(), block, header_.MemoLen, &blocks);
    // Only the bytes of the chain were enciphered; the rest stays zeros.
    Decipher(memo.data(), std::min<qsizetype>(memo.size(),
                                              qsizetype(blocks.size()) *
                                                  TClarionMemoStream::kBlockData));
    return memo;
}

TClarionMemoStream TClarionDataSet::CreateBlobStream(int i, TClarionMemoStream::TMode mode) {
    const TClarionFieldDef& f = fieldDefs_[size_t(i)];
    if (f.FieldClass != TClarionFieldClass::Memo) {
        throw ReaderError(fmtmsg::ClarionNotAMemo(f.Name));
    }
    return TClarionMemoStream(*this, mode);
}

// --- Writing ---

void TClarionDataSet::WriteHeader() {
    QByteArray h = HeaderBytes(header_);
    // The checksum is taken before enciphering, as Open compares it after deciphering. In a plain
    // file it is written back as it was read, and Open does not compare it there.
    if (header_.SFAtr & 4) {
        header_.CheckSum = HeaderSum(h.constData());
        Store(h.data() + 83, header_.CheckSum);
        Decipher(h.data() + 4, 80);
    }
    file_->Write(0, h.constData(), h.size());
}

void TClarionDataSet::Edit() {
    CheckCanModify();
    if (state_ != TState::Browse) {
        return;
    }
    if (eof_ || record_.isEmpty()) {
        throw ReaderError(fmtmsg::kClarionNoRecords);
    }
    edit_ = record_;
    state_ = TState::Edit;
}

void TClarionDataSet::Append() {
    CheckCanModify();
    // Zero bytes read as 0 in numbers, as no date, as empty text and as no memo, so fields that
    // are not set have a defined value.
    edit_ = QByteArray(header_.RecLen, '\0');
    state_ = TState::Insert;
}

void TClarionDataSet::Cancel() {
    edit_.clear();
    state_ = TState::Browse;
}

void TClarionDataSet::Post() {
    CheckEditing();
    CheckCanModify();
    std::int32_t record = current_;
    if (state_ == TState::Edit) {
        if (static_cast<std::uint8_t>(edit_[0]) & 16) {
            edit_[0] = 4;
        }
    } else {
        record = header_.NumRecs;
        edit_[0] = 1;
    }
    // Enciphered in a copy, because edit_ must stay readable to become record_ below.
    QByteArray stored = edit_;
    Decipher(stored.data() + kPrefixSize, stored.size() - kPrefixSize);
    file_->Write(RecordPosition(record), stored.constData(), stored.size());
    // The record is written before the header counts it, so the count does not run ahead of the
    // data.
    if (state_ == TState::Insert) {
        header_.NumRecs = record + 1;
        header_.LogEOF = header_.NumRecs;
        header_.LogBOF = 1;
        WriteHeader();
    }
    record_ = edit_;
    current_ = record;
    eof_ = false;
    Cancel();
}

// Only marks the record: its bytes stay in place and NumRecs is unchanged, so the other records
// keep their numbers.
void TClarionDataSet::Delete() {
    CheckCanModify();
    if (state_ != TState::Browse) {
        throw ReaderError(fmtmsg::kDataSetNotEditing);
    }
    if (eof_ || record_.isEmpty()) {
        throw ReaderError(fmtmsg::kClarionNoRecords);
    }
    const bool wasDeleted = IsRecordDeleted();
    record_[0] = static_cast<char>(static_cast<std::uint8_t>(record_[0]) | 16);
    // The status byte is all that changed, and as part of the prefix it is written without
    // enciphering.
    file_->Write(RecordPosition(current_), record_.constData(), 1);
    if (!wasDeleted) {
        ++header_.NumDels;
    }
    WriteHeader();
}

void TClarionDataSet::SetFieldDateTime(int i, rtl::TDateTime value) {
    CheckEditing();
    const TClarionFieldDef& f = fieldDefs_[size_t(i)];
    if (f.FieldClass != TClarionFieldClass::Date) {
        throw ReaderError(fmtmsg::ClarionInvalidValue(rtl::FloatToStr(value), f.Name));
    }
    const TFieldRecord& d = descriptors_[size_t(f.Descriptor)];
    // The time of day is cut off: 29932.75 becomes 29932 + 36161 = 66093.
    const double days = std::floor(value) + kClarionDateDelta;
    // Day 0 would read back as no date. The range is written negated so that NaN, for which both
    // comparisons are false, is refused as well.
    if (!(days >= 1 && days <= std::numeric_limits<std::int32_t>::max())) {
        throw ReaderError(fmtmsg::ClarionInvalidValue(rtl::FloatToStr(value), f.Name));
    }
    Store(edit_.data() + kPrefixSize + d.FOffset, static_cast<std::int32_t>(days));
}

void TClarionDataSet::SetFieldText(int i, const QString& text) {
    CheckEditing();
    const TClarionFieldDef& f = fieldDefs_[size_t(i)];
    if (f.FieldClass == TClarionFieldClass::Memo) {
        const QByteArray bytes = Bytes(text);
        TClarionMemoStream memo(*this, TClarionMemoStream::TMode::Write);
        memo.Write(bytes.constData(), bytes.size());
        return;
    }
    const TFieldRecord& d = descriptors_[size_t(f.Descriptor)];
    char* v = edit_.data() + kPrefixSize + d.FOffset;
    const int width = ValueWidth(d);
    const auto invalid = [&] { return ReaderError(fmtmsg::ClarionInvalidValue(text, f.Name)); };
    if (text.isEmpty()) {
        // A type 3 text is emptied with blanks; in the other types zero bytes stand for no date,
        // the number 0 or text that is trimmed away on reading.
        std::memset(v, d.FldType == 3 ? ' ' : '\0', size_t(width));
        return;
    }
    bool ok = false;
    switch (d.FldType) {
        case 1: {
            if (f.FieldClass == TClarionFieldClass::Date) {
                const QDate date = QDate::fromString(text, Qt::ISODate);
                if (!date.isValid() || text.size() != 10) {
                    throw invalid();
                }
                SetFieldDateTime(i, rtl::EncodeDate(date.year(), date.month(), date.day()));
                return;
            }
            const int n = text.toInt(&ok);
            if (!ok) {
                throw invalid();
            }
            Store(v, static_cast<std::int32_t>(n));
            return;
        }
        case 2: {
            double x = 0;
            if (!rtl::TryStrToFloat(text, x)) {
                throw invalid();
            }
            Store(v, x);
            return;
        }
        case 3:
        case 4: {
            // Cut after the conversion, since Length counts bytes and not characters. Text that is
            // too long is shortened without an error, unlike a number out of range.
            const QByteArray bytes = Padded(Bytes(text).left(d.Length), d.Length);
            std::memcpy(v, bytes.constData(), size_t(d.Length));
            return;
        }
        case 5: {
            const uint n = text.toUInt(&ok);
            if (!ok || n > 255) {
                throw invalid();
            }
            *v = static_cast<char>(n);
            return;
        }
        case 6: {
            const short n = text.toShort(&ok);
            if (!ok) {
                throw invalid();
            }
            Store(v, static_cast<std::int16_t>(n));
            return;
        }
        case 8: {
            // First nibble the sign (0xF negative), then the digits
            // right-aligned, two per byte, high nibble first.
            QString digits;
            bool negative = false;
            // Too many digits are an error and are not cut, as that would change the value. Of the
            // 2 * Length nibbles one is the sign's, which leaves 2 * Length - 1 for digits.
            if (d.Length == 0 || !DecimalDigits(text, d.DecDec, digits, negative) ||
                digits.size() > 2 * d.Length - 1) {
                throw invalid();
            }
            // With length 4 and DecDec 2, -12.345 rounds to the digits 1235, which are filled up
            // to 0001235 and stored as F0 00 12 35.
            digits = digits.rightJustified(2 * d.Length - 1, u'0');
            for (int k = 0; k < 2 * d.Length; ++k) {
                const int nibble = k == 0 ? (negative ? 0xF : 0) : digits[k - 1].unicode() - u'0';
                auto& byte = reinterpret_cast<unsigned char&>(v[k / 2]);
                // The even step sets the high nibble and clears the low one, so it has to come
                // before the odd step that fills the low one.
                byte = k % 2 ? static_cast<unsigned char>((byte & 0xF0) | nibble)
                             : static_cast<unsigned char>(nibble << 4);
            }
            return;
        }
        default:
            return;  // groups and unknown types hold no value
    }
}

// Builds header and descriptors in memory and opens the file last, so a refused definition leaves
// an existing file as it was. The set stays closed afterwards; Open is a separate call.
void TClarionDataSet::CreateTable(const std::vector<TClarionFieldDef>& defs) {
    if (Active()) {
        throw ReaderError(fmtmsg::kClarionActiveTable);
    }
    if (!exclusive_) {
        throw ReaderError(fmtmsg::kClarionNonExclusiveAccess);
    }
    // A table file orders.dat gives the prefix ORD, and a field Name is then stored as ORD:NAME,
    // with 16 bytes for both together.
    const QByteArray prefix = rtl::StringToAnsi(QFileInfo(TableName).fileName().toUpper().left(3));
    THeader t;
    t.FileSIG = kFileSignature;
    if (defs.size() > 2000) {  // 85 + 27 * n must stay a record offset
        throw ReaderError(fmtmsg::ClarionRecordTooLong(TableName));
    }
    t.NumFlds = static_cast<std::uint16_t>(defs.size());
    t.Offset = kHeaderSize + kDescriptorSize * t.NumFlds;
    t.RecName = Padded("RECORD", 12);
    t.MemName = Padded({}, 12);
    t.FilPrefx = Padded(prefix, 3);
    t.RecPrefx = t.FilPrefx;
    t.ChgDate = static_cast<std::int32_t>(std::floor(rtl::Date()) + kClarionDateDelta);
    QByteArray descriptors;
    int total = 0;
    for (const TClarionFieldDef& f : defs) {
        TFieldRecord d;
        d.FldName = Padded(rtl::StringToAnsi((QString::fromLatin1(prefix) + u':' + f.Name).toUpper())
                               .left(16),
                           16);
        d.FOffset = static_cast<std::uint16_t>(total);
        switch (f.FieldClass) {
            case TClarionFieldClass::String:
                d.FldType = 3;
                d.Length = static_cast<std::uint16_t>(std::clamp(f.Size, 0, 65535));
                break;
            case TClarionFieldClass::SmallInt:
                d.FldType = 6;
                d.Length = 2;
                break;
            case TClarionFieldClass::Integer:
            case TClarionFieldClass::Date:
            case TClarionFieldClass::DateTime:
                // Dates and integers share type 1; on opening, IsDateName tells them apart by the
                // name alone. For DateTime the four bytes hold just the day.
                d.FldType = 1;
                d.Length = 4;
                break;
            case TClarionFieldClass::Float:
                // Stored as a packed decimal of 15 digits, 4 of them places, so on opening the
                // field is a BCD one and not Float.
                d.FldType = 8;
                d.Length = 8;
                d.DecSig = 11;
                d.DecDec = 4;
                break;
            case TClarionFieldClass::Currency:
                d.FldType = 8;
                d.Length = 8;
                d.DecSig = 13;
                d.DecDec = 2;
                break;
            case TClarionFieldClass::BCD: {
                d.FldType = 8;
                // Precision 9 with Size 2 gives 9 / 2 + 1 = 5 bytes, which hold 9 digits after the
                // sign: 7 before the separator and 2 after it. An even precision gets one digit
                // more, and 8 bytes, or 15 digits, is the most.
                d.Length = static_cast<std::uint16_t>(
                    f.Precision > 0 ? std::min(f.Precision / 2 + 1, 8) : 6);
                // The places never take more digits than the value has.
                const int digits = 2 * d.Length - 1;
                d.DecDec = static_cast<std::uint8_t>(std::clamp(f.Size, 0, std::min(8, digits)));
                d.DecSig = static_cast<std::uint8_t>(digits - d.DecDec);
                break;
            }
            default:
                break;  // no value: type 0, length 0
        }
        total += d.Length;
        // RecLen has 16 bits; testing in each round also keeps the next field's FOffset within its
        // own 16 bits.
        if (total + kPrefixSize > 65535) {
            throw ReaderError(fmtmsg::ClarionRecordTooLong(TableName));
        }
        descriptors += DescriptorBytes(d);
    }
    t.RecLen = static_cast<std::uint16_t>(total + kPrefixSize);
    TClarionFile out(TableName, TClarionFile::TOpen::Create, true, 16);
    const QByteArray bytes = HeaderBytes(t) + descriptors;
    out.Write(0, bytes.constData(), bytes.size());
}

}  // namespace kestrava
