// The fuzz targets' input as files: the file classes read through the
// buffered file reader, so each input is written to a file in a private
// folder first.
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

}  // namespace kestrava::fuzz
