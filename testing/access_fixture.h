// The Access files of testdata/reader/access, which are kept gzip-compressed,
// unpacked for a test, and whether the Access driver is there to read them.
//
// Threading: any thread; the folder is the caller's.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace kestrava::testing {

// Unpacks testdata/reader/access/NAME.gz into `folder` as NAME (or `as`) and
// returns its path; a file that cannot be unpacked fails the test.
inline QString UnpackAccessFixture(const QString& name, const QString& folder,
                                   const QString& as = {}) {
    QFile packed(QStringLiteral(KESTRAVA_SOURCE_DIR "/testdata/reader/access/") + name +
                 QStringLiteral(".gz"));
    EXPECT_TRUE(packed.open(QIODevice::ReadOnly)) << packed.fileName().toStdString();
    const QByteArray in = packed.readAll();
    QByteArray out;
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    int result = Z_OK;
    while (result == Z_OK) {
        char chunk[65536];
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
    }
    inflateEnd(&z);
    EXPECT_EQ(result, Z_STREAM_END) << name.toStdString();
    const QString path = QDir(folder).filePath(as.isEmpty() ? name : as);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                file.write(out) == out.size())
        << path.toStdString();
    return path;
}

}  // namespace kestrava::testing
