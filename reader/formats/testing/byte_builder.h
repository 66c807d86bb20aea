// Little-endian byte strings for the fixtures of the file-format tests: each
// append returns the builder, so a record reads as one expression.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <cstring>

namespace kestrava::testing {

class TBytes {
  public:
    template <typename T>
    TBytes& Le(T value) {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        bytes_.append(b, sizeof(T));
        return *this;
    }
    TBytes& U8(std::uint8_t v) { return Le(v); }
    TBytes& I16(std::int16_t v) { return Le(v); }
    TBytes& U16(std::uint16_t v) { return Le(v); }
    TBytes& I32(std::int32_t v) { return Le(v); }
    TBytes& U32(std::uint32_t v) { return Le(v); }
    TBytes& I64(std::int64_t v) { return Le(v); }
    TBytes& U64(std::uint64_t v) { return Le(v); }
    TBytes& F32(float v) { return Le(v); }
    TBytes& F64(double v) { return Le(v); }
    TBytes& Raw(const QByteArray& b) {
        bytes_.append(b);
        return *this;
    }
    // The text's UTF-8 bytes and a zero byte.
    TBytes& Sz(const QString& text) {
        bytes_.append(text.toUtf8());
        bytes_.append('\0');
        return *this;
    }
    // `n` copies of `byte`.
    TBytes& Fill(qsizetype n, char byte) {
        bytes_.append(n, byte);
        return *this;
    }
    const QByteArray& Bytes() const { return bytes_; }
    qsizetype Size() const { return bytes_.size(); }

  private:
    QByteArray bytes_;
};

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(bytes);
    }
}

}  // namespace kestrava::testing
