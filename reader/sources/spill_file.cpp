#include "reader/sources/spill_file.h"

#include <QDir>
#include <algorithm>
#include <cstring>

#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace {
constexpr qsizetype kBuffer = 1 << 20;
}  // namespace

TSpillFile::TSpillFile() : file_(QDir::temp().filePath(QStringLiteral("kestrava-rows-XXXXXX"))) {
    if (!file_.open()) {
        Fail();
    }
}

void TSpillFile::PutString(const QString& text) {
    PutInt(text.size());
    Put(text.constData(), size_t(text.size()) * sizeof(QChar));
}

void TSpillFile::Put(const void* data, size_t n) {
    buffer_.append(static_cast<const char*>(data), qsizetype(n));
    if (buffer_.size() >= kBuffer) {
        Flush();
    }
}

void TSpillFile::Flush() {
    if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size()) {
        Fail();
    }
    buffer_.clear();
}

void TSpillFile::Rewind() {
    Flush();
    if (!file_.seek(0)) {
        Fail();
    }
    at_ = 0;
}

bool TSpillFile::Fill() {
    if (at_ < buffer_.size()) {
        return true;
    }
    buffer_ = file_.read(kBuffer);
    at_ = 0;
    return !buffer_.isEmpty();
}

bool TSpillFile::AtEnd() { return !Fill(); }

std::int64_t TSpillFile::GetInt() {
    std::int64_t n = 0;
    Get(&n, sizeof n);
    return n;
}

void TSpillFile::GetString(QString& text) {
    text.resize(qsizetype(GetInt()));
    Get(text.data(), size_t(text.size()) * sizeof(QChar));
}

void TSpillFile::Get(void* data, size_t n) {
    auto* out = static_cast<char*>(data);
    while (n > 0) {
        if (!Fill()) {
            Fail();
        }
        const auto k = std::min<qsizetype>(qsizetype(n), buffer_.size() - at_);
        std::memcpy(out, buffer_.constData() + at_, size_t(k));
        out += k;
        at_ += k;
        n -= size_t(k);
    }
}

void TSpillFile::Fail() {
    throw ReaderError(ReaderMessages::CannotWriteTemporaryFile(file_.errorString()));
}

}  // namespace kestrava
