/*
 * Packs values into one buffer that is written to a temporary file whenever it fills, then, after
 * Rewind, refills the same buffer from that file to read them back. No type marks are stored, so
 * the reading calls must mirror the writing calls exactly. A value may be split across two buffer
 * loads, which is why the slower paths copy in pieces. A failed write, seek or read, or data that
 * ends too early, raises ReaderError through Fail.
 */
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

// A text whose characters all lie below U+0100 is kept one byte a
// character, the low bit of its count saying so: most texts are, and the
// file then holds half the bytes.
void TSpillFile::PutString(const QString& text) {
    const auto* chars = reinterpret_cast<const char16_t*>(text.constData());
    const auto n = size_t(text.size());
    char16_t all = 0;
    for (size_t k = 0; k < n; ++k) {
        // ORing the characters shows whether one reaches 0x100 with a single test at the end: 0x61
        // and 0xE9 give 0xE9, which still fits in one byte.
        all |= chars[k];
    }
    if (all >= 0x100) {
        PutCount(std::uint64_t(n) << 1);
        Put(chars, n * sizeof(char16_t));
        return;
    }
    // The count is doubled to free its low bit for the flag: "abc" is stored as 7 followed by
    // three bytes.
    PutCount((std::uint64_t(n) << 1) | 1);
    for (size_t done = 0; done < n;) {
        if (used_ == buffer_.size()) {
            Flush();
        }
        const size_t k = std::min(n - done, buffer_.size() - used_);
        char* out = buffer_.data() + used_;
        for (size_t i = 0; i < k; ++i) {
            out[i] = char(chars[done + i]);
        }
        used_ += k;
        done += k;
    }
}

void TSpillFile::PutAcross(const void* data, size_t n) {
    const auto* in = static_cast<const char*>(data);
    while (n > 0) {
        // Flushing a full buffer first guarantees room for at least one byte, so the loop
        // advances.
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
    // Seven bits at a time, lowest first: 300 becomes 0xAC, then 0x02. A full 64-bit value needs
    // ten bytes.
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
    // Unread bytes must not be overwritten, so the file is read only once the buffer is used up.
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
    const std::uint64_t count = GetCount();
    const auto n = qsizetype(count >> 1);
    // A text of the right length that nobody shares is overwritten in place; otherwise other
    // holders must keep their characters.
    if (n != text.size() || !text.isDetached()) {
        text.resize(n);
    }
    auto* chars = reinterpret_cast<char16_t*>(text.data());
    if ((count & 1) == 0) {
        Get(chars, size_t(n) * sizeof(char16_t));
        return;
    }
    for (size_t done = 0; done < size_t(n);) {
        if (!Fill()) {
            Fail();
        }
        const size_t k = std::min(size_t(n) - done, used_ - at_);
        // Read as unsigned, so that byte 0xE9 widens to U+00E9 and is not sign-extended.
        const auto* in = reinterpret_cast<const unsigned char*>(buffer_.data() + at_);
        for (size_t i = 0; i < k; ++i) {
            chars[done + i] = in[i];
        }
        at_ += k;
        done += k;
    }
}

std::uint64_t TSpillFile::GetLongCount() {
    std::uint64_t n = 0;
    // Ten bytes at most; a tenth that still has its high bit set is no valid count and falls
    // through to Fail.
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

std::string_view TSpillFile::GetBytesAcross(size_t n, std::string& scratch) {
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
