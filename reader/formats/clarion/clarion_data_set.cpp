#include "reader/formats/clarion/clarion_data_set.h"

#include <QFileInfo>
#include <cstring>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/date_time_text.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/number_text.h"
#include "reader/formats/clarion/oem_text.h"
#include "reader/formats/format_messages.h"
#include "reader/reader_error.h"

namespace kestrava {

namespace msg = FormatMessages;

namespace {

constexpr int kHeaderSize = 85;
constexpr int kDescriptorSize = 27;
constexpr int kPrefixSize = 5;
constexpr int kMemoBlockData = 252;

[[noreturn]] void ReadFailed() {
    throw ReaderError(msg::kReadError);
}

template <typename T>
T Load(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

// Days from 1800-12-28, the day count of the stored dates, to 1899-12-30.
const double kClarionDateDelta = -rtl::EncodeDate(1800, 12, 28);

// The bytes a stored value of `type` takes, or -1 for a field with no value.
int ValueWidth(const TFieldRecord& d) {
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
    }
    return QString();
}

TClarionDataSet::TClarionDataSet() = default;

TClarionDataSet::~TClarionDataSet() = default;

void TClarionDataSet::Decipher(char* bytes, qsizetype n) const {
    if (!key_) {
        return;
    }
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        const std::uint16_t w = static_cast<std::uint16_t>(Load<std::uint16_t>(bytes + i) ^ *key_);
        std::memcpy(bytes + i, &w, 2);
    }
}

void TClarionDataSet::Open() {
    Close();
    if (OemConvert && !IsOemCodePageAvailable(OemCodePage)) {
        throw ReaderError(msg::UnsupportedOemCodePage(OemCodePage));
    }
    file_ = std::make_unique<TBufferedFileReader>(TableName, 65536);
    try {
        char h[kHeaderSize];
        if (file_->Read(h, kHeaderSize) != kHeaderSize ||
            Load<std::uint16_t>(h) != kFileSignature) {
            throw ReaderError(msg::kClarionInvalidVersion);
        }
        header_.SFAtr = Load<std::uint16_t>(h + 2);
        key_.reset();
        if (header_.SFAtr & 4) {
            if (!Password.isEmpty()) {
                // The first (length mod 256) div 2 characters make the key.
                std::uint32_t key = kKeyStart;
                const qsizetype n = (Password.size() % 256) / 2;
                for (qsizetype i = 0; i < n; ++i) {
                    key += Password[i].unicode();
                }
                key_ = static_cast<std::uint16_t>(key);
            }
            Decipher(h + 4, 80);
            std::uint16_t sum = 0;
            for (int i = 0; i < 83; ++i) {
                sum = static_cast<std::uint16_t>(sum + static_cast<unsigned char>(h[i]));
            }
            if (!key_ || sum != Load<std::uint16_t>(h + 83)) {
                throw ReaderError(msg::kClarionStrangeEncrypt);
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
    file_->SetPosition(kHeaderSize);
    descriptors_.clear();
    descriptors_.reserve(header_.NumFlds);
    const int valueBytes = header_.RecLen - kPrefixSize;
    for (int i = 0; i < header_.NumFlds; ++i) {
        char b[kDescriptorSize];
        file_->ReadFully(b, kDescriptorSize);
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
        if (width >= 0 && d.FOffset + width > valueBytes) {
            ReadFailed();
        }
        descriptors_.push_back(d);
    }
    // Keys, pictures and array descriptors are not used for reading; they
    // are passed over, each checked against the file.
    const auto skip = [this](std::int64_t n) {
        if (n > file_->Size() - file_->Position()) {
            ReadFailed();
        }
        file_->SetPosition(file_->Position() + n);
    };
    for (int k = 0; k < header_.NumKeys; ++k) {
        char key[19];
        file_->ReadFully(key, 19);
        Decipher(key, 19);
        skip(6 * std::int64_t(static_cast<std::uint8_t>(key[0])));
    }
    for (int p = 0; p < header_.NumPics; ++p) {
        char n[2];
        file_->ReadFully(n, 2);
        skip(std::min<int>(Load<std::uint16_t>(n), 256));
    }
    for (int a = 0; a < header_.NumArrs; ++a) {
        char b[6];
        file_->ReadFully(b, 6);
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
        f.Name = taken(name) ? full : name;
        fieldDefs_.push_back(f);
    }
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
    current_ = -1;
    eof_ = true;
}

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
    if (current_ >= header_.NumRecs - 1) {
        eof_ = true;
        return;
    }
    ++current_;
    ReadCurrent();
}

void TClarionDataSet::ReadCurrent() {
    const std::int64_t at = std::int64_t(header_.Offset) + std::int64_t(current_) * header_.RecLen;
    if (at > file_->Size() - header_.RecLen) {
        ReadFailed();
    }
    record_.resize(header_.RecLen);
    file_->SetPosition(at);
    file_->ReadFully(record_.data(), header_.RecLen);
    Decipher(record_.data() + kPrefixSize, record_.size() - kPrefixSize);
}

QString TClarionDataSet::Text(QByteArrayView bytes) const {
    return OemConvert ? OemToString(bytes, OemCodePage) : rtl::AnsiToString(bytes);
}

QString TClarionDataSet::FieldText(int i) const {
    const TClarionFieldDef& f = fieldDefs_[size_t(i)];
    if (f.FieldClass == TClarionFieldClass::Memo) {
        QByteArray bytes = MemoBytes();
        const qsizetype zero = bytes.indexOf('\0');
        if (zero >= 0) {
            bytes.truncate(zero);
        }
        QString text = Text(bytes);
        while (!text.isEmpty() && text.back().unicode() < 33) {
            text.chop(1);
        }
        return text;
    }
    const TFieldRecord& d = descriptors_[size_t(f.Descriptor)];
    const char* v = record_.constData() + kPrefixSize + d.FOffset;
    switch (d.FldType) {
        case 1: {
            const auto n = Load<std::int32_t>(v);
            if (f.FieldClass == TClarionFieldClass::Date) {
                return n == 0 ? QString()
                              : rtl::FormatDateTime(QStringLiteral("yyyy-mm-dd"),
                                                    double(n) - kClarionDateDelta);
            }
            return QString::number(n);
        }
        case 2:
            return rtl::FloatToStr(Load<double>(v));
        case 3:
        case 4: {
            QString text = Text(QByteArrayView(v, d.Length));
            while (!text.isEmpty() && text.back().unicode() < 33) {
                text.chop(1);
            }
            return text;
        }
        case 5:
            return QString::number(static_cast<unsigned char>(*v));
        case 6:
            return QString::number(Load<std::int16_t>(v));
        case 8: {
            // First nibble the sign, then the digits, high nibble first.
            QString digits;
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
            const bool negative = d.Length > 0 && (static_cast<unsigned char>(v[0]) >> 4) != 0;
            if (negative && text != QLatin1StringView("0")) {
                text.prepend(u'-');
            }
            return text;
        }
        default:
            return QString();
    }
}

std::optional<rtl::TDateTime> TClarionDataSet::FieldDateTime(int i) const {
    const TClarionFieldDef& f = fieldDefs_[size_t(i)];
    if (f.FieldClass != TClarionFieldClass::Date) {
        return std::nullopt;
    }
    const TFieldRecord& d = descriptors_[size_t(f.Descriptor)];
    const auto n = Load<std::int32_t>(record_.constData() + kPrefixSize + d.FOffset);
    if (n == 0) {
        return std::nullopt;
    }
    return double(n) - kClarionDateDelta;
}

QByteArray TClarionDataSet::MemoBytes() const {
    QByteArray memo(header_.MemoLen, '\0');
    // The memo pointer's low 16 bits name the first block.
    std::uint32_t block = Load<std::uint16_t>(record_.constData() + 1);
    if (!BlobToCache || block == 0) {
        return memo;
    }
    if (!memo_) {
        QString name = TableName;
        const qsizetype dot = name.lastIndexOf(u'.');
        const qsizetype slash = name.lastIndexOf(u'/');
        if (dot > slash) {
            name.truncate(dot);
        }
        const QString upper = name + QStringLiteral(".MEM");
        memo_ = std::make_unique<TBufferedFileReader>(
            QFileInfo::exists(upper) ? upper : name + QStringLiteral(".mem"), 65536);
        char h[6];
        if (memo_->Read(h, 6) != 6 || Load<std::uint16_t>(h) != kMemoSignature) {
            memo_.reset();
            throw ReaderError(msg::kClarionInvalidMemoHeader);
        }
    }
    qsizetype collected = 0;
    const std::int64_t size = memo_->Size();
    while (block != 0 && collected < memo.size()) {
        const std::int64_t at = std::int64_t(block) * 256 - 250;
        const qsizetype n = std::min<qsizetype>(kMemoBlockData, memo.size() - collected);
        if (at < 6 || at + 4 + n > size) {
            ReadFailed();
        }
        memo_->SetPosition(at);
        char next[4];
        memo_->ReadFully(next, 4);
        memo_->ReadFully(memo.data() + collected, n);
        collected += n;
        block = Load<std::uint32_t>(next);
    }
    Decipher(memo.data(), collected);
    return memo;
}

}  // namespace kestrava
