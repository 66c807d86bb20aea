// Inputs as files and as fields: the file classes read a file, so an input
// is written to a file in a private folder first; other targets take their
// settings from the first bytes of an input.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace kestrava::fuzz {

inline QString InputFile(const QString& name, const std::uint8_t* data, size_t size) {
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/kestrava-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/kestrava-fuzz-XXXXXX"));
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

// Reads an input from its front: settings bytes first, then the rest.
class InputBytes {
  public:
    InputBytes(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    // The next byte, 0 once the input is used up.
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // What is left.
    QByteArray Rest() const {
        return QByteArray(reinterpret_cast<const char*>(data_ + pos_), qsizetype(size_ - pos_));
    }

  private:
    const std::uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

}  // namespace kestrava::fuzz
