#include "reader/sources/spill_file.h"

#include <sys/mman.h>

#include <QDir>
#include <algorithm>
#include <cstring>

#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace {
constexpr size_t kBuffer = 1 << 20;
// A multiple of the 2 MiB huge page.
constexpr size_t kBlock = size_t(32) << 20;
}  // namespace

TSpillFile::~TSpillFile() {
    for (const TBlock& b : blocks_) {
        munmap(b.data, kBlock);
    }
}

void TSpillFile::PutString(const QString& text) {
    PutInt(text.size());
    Put(text.constData(), size_t(text.size()) * sizeof(QChar));
}

void TSpillFile::PutAcross(const void* data, size_t n) {
    const auto* in = static_cast<const char*>(data);
    while (n > 0) {
        if (used_ == capacity_) {
            NextWindow();
        }
        const size_t k = std::min(n, capacity_ - used_);
        std::memcpy(window_ + used_, in, k);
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

void TSpillFile::NextWindow() {
    if (!file_ && (blocks_.size() + 1) * kBlock <= kMemoryBound) {
        void* block = mmap(nullptr, kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                           -1, 0);
        if (block != MAP_FAILED) {
            madvise(block, kBlock, MADV_HUGEPAGE);
            if (!blocks_.empty()) {
                blocks_.back().used = used_;
            }
            blocks_.push_back({static_cast<char*>(block), 0});
            window_ = static_cast<char*>(block);
            capacity_ = kBlock;
            used_ = 0;
            return;
        }
    }
    if (!file_) {
        if (!blocks_.empty()) {
            blocks_.back().used = used_;
        }
        file_ = std::make_unique<QTemporaryFile>(
            QDir::temp().filePath(QStringLiteral("kestrava-rows-XXXXXX")));
        if (!file_->open()) {
            Fail();
        }
        buffer_.resize(kBuffer);
        window_ = buffer_.data();
        capacity_ = buffer_.size();
        used_ = 0;
        return;
    }
    Flush();
}

void TSpillFile::Flush() {
    if (used_ > 0 && file_->write(buffer_.data(), qint64(used_)) != qint64(used_)) {
        Fail();
    }
    used_ = 0;
}

void TSpillFile::Rewind() {
    if (file_) {
        Flush();
        if (!file_->seek(0)) {
            Fail();
        }
    } else if (!blocks_.empty()) {
        blocks_.back().used = used_;
    }
    nextBlock_ = 0;
    window_ = nullptr;
    capacity_ = 0;
    used_ = 0;
    at_ = 0;
}

bool TSpillFile::Fill() {
    if (at_ < used_) {
        return true;
    }
    at_ = 0;
    used_ = 0;
    if (nextBlock_ < blocks_.size()) {
        const TBlock& b = blocks_[nextBlock_++];
        window_ = b.data;
        used_ = b.used;
        return used_ > 0 || Fill();
    }
    if (!file_) {
        return false;
    }
    window_ = buffer_.data();
    const qint64 n = file_->read(buffer_.data(), qint64(buffer_.size()));
    if (n < 0) {
        Fail();
    }
    used_ = size_t(n);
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
        const std::string_view bytes(window_ + at_, n);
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
        std::memcpy(out, window_ + at_, k);
        out += k;
        at_ += k;
        n -= k;
    }
}

void TSpillFile::Fail() {
    throw ReaderError(ReaderMessages::CannotWriteTemporaryFile(
        file_ ? file_->errorString() : QStringLiteral("no temporary file")));
}

}  // namespace kestrava
