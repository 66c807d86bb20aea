#include "platform/workbook/xls/biff_stream.h"

#include <gsf/gsf-input.h>

#include <algorithm>
#include <bit>

#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/workbook_messages.h"

namespace kestrava::workbook {
namespace {

constexpr std::uint8_t kHighByte = 0x01;
constexpr std::uint8_t kExtSt = 0x04;
constexpr std::uint8_t kRichSt = 0x08;

}  // namespace

BiffStream::BiffStream(GsfInput* input) : input_(input) {}

bool BiffStream::ReadHeader() {
    pendingOffset_ = gsf_input_tell(input_);
    const gsf_off_t left = gsf_input_remaining(input_);
    if (left == 0) {
        return false;
    }
    const guint8* header = left >= 4 ? gsf_input_read(input_, 4, nullptr) : nullptr;
    if (!header) {
        // Some writers pad the stream's last sector with zero bytes.
        return false;
    }
    pendingType_ = biff::Le16(header);
    pendingLength_ = biff::Le16(header + 2);
    havePending_ = true;
    return true;
}

bool BiffStream::Next(BiffRecord& record) {
    if (!havePending_ && !ReadHeader()) {
        return false;
    }
    record.type = pendingType_;
    record.offset = pendingOffset_;
    record.data.clear();
    record.continues.clear();
    for (;;) {
        havePending_ = false;
        if (pendingLength_ > 0) {
            const guint8* data = gsf_input_read(input_, pendingLength_, nullptr);
            if (!data) {
                throw WorkbookFault(reasons::DamagedRecord(pendingType_, pendingOffset_,
                                                           QStringLiteral("cut short")));
            }
            record.data.insert(record.data.end(), data, data + pendingLength_);
        }
        if (!ReadHeader() || pendingType_ != biff::kContinue) {
            return true;
        }
        record.continues.push_back(record.data.size());
    }
}

void BiffStream::Seek(std::int64_t offset) {
    havePending_ = false;
    if (offset < 0 || offset > gsf_input_size(input_) ||
        gsf_input_seek(input_, offset, G_SEEK_SET)) {
        throw WorkbookFault(reasons::DamagedRecord(0, offset, QStringLiteral("no such offset")));
    }
}

void BiffRecordReader::Need(std::size_t count) const {
    if (Remaining() < count) {
        throw BiffRecordTooShort();
    }
}

std::uint8_t BiffRecordReader::U8() {
    Need(1);
    return record_.data[at_++];
}

std::uint16_t BiffRecordReader::U16() {
    Need(2);
    const std::uint16_t v = biff::Le16(&record_.data[at_]);
    at_ += 2;
    return v;
}

std::uint32_t BiffRecordReader::U32() {
    const std::uint32_t low = U16();
    return low | (static_cast<std::uint32_t>(U16()) << 16);
}

double BiffRecordReader::F64() {
    Need(8);
    std::uint64_t bits = 0;
    for (int k = 7; k >= 0; --k) {
        bits = (bits << 8) | record_.data[at_ + static_cast<std::size_t>(k)];
    }
    at_ += 8;
    return std::bit_cast<double>(bits);
}

void BiffRecordReader::Skip(std::size_t count) {
    Need(count);
    at_ += count;
}

std::string BiffRecordReader::Bytes(std::size_t count) {
    Need(count);
    std::string bytes(reinterpret_cast<const char*>(&record_.data[at_]), count);
    at_ += count;
    return bytes;
}

std::size_t BiffRecordReader::SegmentEnd() const {
    const auto next = std::upper_bound(record_.continues.begin(), record_.continues.end(), at_);
    return next == record_.continues.end() ? record_.data.size() : *next;
}

QString BiffRecordReader::Characters(std::size_t count) {
    const bool wide = U8() & kHighByte;
    return CharactersOfWidth(count, wide);
}

QString BiffRecordReader::CharactersOfWidth(std::size_t count, bool wide) {
    QString text;
    text.reserve(static_cast<qsizetype>(std::min(count, Remaining())));
    while (count > 0) {
        // Characters that go on in a CONTINUE record follow a flags byte of
        // their own there.
        if (std::binary_search(record_.continues.begin(), record_.continues.end(), at_)) {
            wide = U8() & kHighByte;
            continue;
        }
        const std::size_t width = wide ? 2 : 1;
        const std::size_t fit = std::min(count, (SegmentEnd() - at_) / width);
        if (fit == 0) {
            throw BiffRecordTooShort();
        }
        const std::uint8_t* p = &record_.data[at_];
        for (std::size_t k = 0; k < fit; ++k) {
            text += QChar(wide ? biff::Le16(p + 2 * k) : p[k]);
        }
        at_ += fit * width;
        count -= fit;
    }
    return text;
}

QString BiffRecordReader::UnicodeString() {
    const std::size_t count = U16();
    return Characters(count);
}

QString BiffRecordReader::ShortUnicodeString() {
    const std::size_t count = U8();
    return Characters(count);
}

QString BiffRecordReader::RichExtendedString() {
    const std::size_t count = U16();
    const std::uint8_t flags = U8();
    // The counts of formatting runs and phonetic data come before the
    // characters, the runs and the data themselves after them.
    const std::size_t runs = (flags & kRichSt) ? U16() : 0;
    const std::size_t phonetic = (flags & kExtSt) ? U32() : 0;
    QString text = CharactersOfWidth(count, flags & kHighByte);
    Skip(4 * runs);
    Skip(phonetic);
    return text;
}

}  // namespace kestrava::workbook
