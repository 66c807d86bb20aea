// Every input kept under testdata/fuzz/<target>/ (the seed corpus and each
// input a fuzzer run ever failed on) runs through its target's entry on
// every test run, so a fault once fixed stays fixed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "fuzz/fuzz_entries.h"

namespace kestrava {
namespace {

const QString kKept = QStringLiteral(KESTRAVA_TESTDATA_DIR "/fuzz/");

TEST(KeptFuzzInputsTest, EveryFolderIsATargetAndEveryTargetHasSeeds) {
    for (const QString& folder : QDir(kKept).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        EXPECT_NE(fuzz::FindTarget(folder.toStdString()), nullptr) << folder.toStdString();
    }
    for (const fuzz::Target& t : fuzz::Targets()) {
        EXPECT_FALSE(QDir(kKept + QString::fromLatin1(t.name)).isEmpty(QDir::Files)) << t.name;
    }
}

TEST(KeptFuzzInputsTest, RunThroughTheirTargetWithoutFault) {
    for (const fuzz::Target& t : fuzz::Targets()) {
        const QDir dir(kKept + QString::fromLatin1(t.name));
        for (const QString& name : dir.entryList(QDir::Files)) {
            SCOPED_TRACE(std::string(t.name) + "/" + name.toStdString());
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray input = f.readAll();
            t.one(reinterpret_cast<const std::uint8_t*>(input.constData()),
                  static_cast<std::size_t>(input.size()));
        }
    }
}

}  // namespace
}  // namespace kestrava
