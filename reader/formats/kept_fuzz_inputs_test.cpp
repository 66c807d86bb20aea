// The inputs kept by scripts/fuzz (testdata/fuzz/<target>/) run through the
// parsers on every test run, so a fault once found stays found.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "reader/formats/testing/parse_any.h"

namespace kestrava {
namespace {

QStringList KeptInputs(const QString& target) {
    const QDir dir(QStringLiteral(KESTRAVA_TESTDATA_DIR "/fuzz/") + target);
    QStringList files;
    for (const QString& name : dir.entryList(QDir::Files)) {
        files << dir.filePath(name);
    }
    return files;
}

TEST(KeptFuzzInputsTest, ParseWithoutFault) {
    QTemporaryDir dir;
    int inputs = 0;
    for (const QString& file : KeptInputs(QStringLiteral("fuzz_qvx"))) {
        SCOPED_TRACE(file.toStdString());
        testing::ParseQvx(file);
        ++inputs;
    }
    for (const QString& file : KeptInputs(QStringLiteral("fuzz_qvd"))) {
        SCOPED_TRACE(file.toStdString());
        testing::ParseQvd(file);
        ++inputs;
    }
    for (const QString& file : KeptInputs(QStringLiteral("fuzz_clarion"))) {
        SCOPED_TRACE(file.toStdString());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        testing::ParseClarionInput(f.readAll(), dir.path());
        ++inputs;
    }
    EXPECT_GT(inputs, 0);
}

}  // namespace
}  // namespace kestrava
