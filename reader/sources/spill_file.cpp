#include "reader/sources/spill_file.h"

#include <QDir>
#include <algorithm>
#include <cstring>

#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace {
constexpr size_t kBuffer = 1 << 20;
}  // namespace

TSpillFile::TSpillFile()
    : file_(QDir::temp().filePath(QStringLiteral("kestrava-rows-XXXXXX"))), buffer_(kBuffer) {
    if (!file_.open()) {
        Fail();
    }
}

void TSpillFile::PutString(const QString& text) {
    PutInt(text.size());
    Put(text.constData(), size_t(text.size()) * sizeof(QChar));
}

void TSpillFile::PutAcross(const void* data, size_t n) {
    const auto* in = static_cast<const char*>(data);
    while (n > 0) {
        if (used_ == buffer_.size()) {
            Flush();
        }
        const size_t k = std::min(n, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, in, k);
        used_ += k;
        in += k;
        n -= k;
    }
}

void TSpillFile::PutLongCount(std::uint64_t n) {
    unsigned char bytes[10];
    size_t k = 0;
    while (n >= 0x80) {
        bytes[k++] = static_cast<unsigned char>(n | 0x80);
        n >>= 7;
    }
    bytes[k++] = static_cast<unsigned char>(n);
    Put(bytes, k);
}

void TSpillFile::Flush() {
    if (used_ > 0 && file_.write(buffer_.data(), qint64(used_)) != qint64(used_)) {
        Fail();
    }
    used_ = 0;
}

void TSpillFile::Rewind() {
    Flush();
    if (!file_.seek(0)) {
        Fail();
    }
    at_ = 0;
}

bool TSpillFile::Fill() {
    if (at_ < used_) {
        return true;
    }
    const qint64 n = file_.read(buffer_.data(), qint64(buffer_.size()));
    if (n < 0) {
        Fail();
    }
    used_ = size_t(n);
    at_ = 0;
    return used_ > 0;
}

bool TSpillFile::AtEnd() { return !Fill(); }

std::int64_t TSpillFile::GetInt() {
    std::int64_t n = 0;
    Get(&n, sizeof n);
    return n;
}

void TSpillFile::GetString(QString& text) {
    const auto n = qsizetype(GetInt());
    if (n != text.size() || !text.isDetached()) {
        text.resize(n);
    }
    Get(text.data(), size_t(n) * sizeof(QChar));
}

std::uint64_t TSpillFile::GetLongCount() {
    std::uint64_t n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        unsigned char b = 0;
        Get(&b, 1);
        n |= std::uint64_t(b & 0x7F) << shift;
        if (b < 0x80) {
            return n;
        }
    }
    Fail();
}

std::string_view TSpillFile::GetBytes(std::string& scratch) {
    const auto n = size_t(GetCount());
    if (n <= used_ - at_) {
        const std::string_view bytes(buffer_.data() + at_, n);
        at_ += n;
        return bytes;
    }
    scratch.resize(n);
    Get(scratch.data(), n);
    return scratch;
}

void TSpillFile::Get(void* data, size_t n) {
    auto* out = static_cast<char*>(data);
    while (n > 0) {
        if (!Fill()) {
            Fail();
        }
        const size_t k = std::min(n, used_ - at_);
        std::memcpy(out, buffer_.data() + at_, k);
        out += k;
        at_ += k;
        n -= k;
    }
}

void TSpillFile::Fail() {
    throw ReaderError(ReaderMessages::CannotWriteTemporaryFile(file_.errorString()));
}

}  // namespace kestrava
