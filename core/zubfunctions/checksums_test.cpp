/*
 * Checks the digest routines from three sides: fixed known answers, agreement between the text,
 * file and incremental entry points, and agreement with md5sum-style tools and rhash run on the
 * same file. The known-answer rows are held in one table, while the tool tests share a fixture
 * that writes files into a temporary directory and starts the external programs. Several tests
 * build the expected ED2K value out of MD4 digests, so the MD4 rows are the base on which those
 * results stand. The input bytes come from seeded generators, which keeps a failing run
 * repeatable.
 */
#include "core/zubfunctions/checksums.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core/zubfunctions/messages.h"
#include "platform/rtl/exception.h"

namespace kestrava::zub {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One known answer. The hex text is compared under format 0 and the Base64 text under format 1, so
// a row can check the digest value and its byte order separately.
struct CheckValue {
    DigestKind kind;
    const char* input;
    const char* hex;
    // Needed where the Base64 form may not be the plain encoding of the hex digits, as with the
    // CRC-32 and Adler-32 rows.
    const char* base64;  // nullptr: not checked
};

// Published check values; the CRC rows also show the Base64 byte orders.
const CheckValue kCheckValues[] = {
    {DigestKind::kCrc16, "123456789", "31c3", "wzE="},
    {DigestKind::kCrc24, "123456789", "21cf02", "Ic8C"},
    {DigestKind::kCrc32, "123456789", "cbf43926", "Jjn0yw=="},
    {DigestKind::kAdler32, "123456789", "091e01de", "3gEeCQ=="},
    {DigestKind::kCrc64, "123456789", "0af0a4f1e359ec62", "CvCk8eNZ7GI="},
    {DigestKind::kEDonkey, "123456789", "2ae523785d0caf4d2fb557c12016185c", nullptr},
    {DigestKind::kEMule, "123456789", "2ae523785d0caf4d2fb557c12016185c", nullptr},
    {DigestKind::kMd4, "123456789", "2ae523785d0caf4d2fb557c12016185c", "KuUjeF0Mr00vtVfBIBYYXA=="},
    {DigestKind::kMd5, "123456789", "25f9e794323b453885f5181f1b624d0b", nullptr},
    {DigestKind::kRipemd160, "123456789", "d3d0379126c1e5e0ba70ad6e5e53ff6aeab9f4fa", nullptr},
    {DigestKind::kSha1, "123456789", "f7c3bc1d808e04732adf679965ccc34ca7ae3441", nullptr},
    {DigestKind::kSha224, "123456789", "9b3e61bf29f17c75572fae2e86e17809a4513d07c8a18152acf34521",
     nullptr},
    {DigestKind::kSha256, "123456789",
     "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225", nullptr},
    {DigestKind::kSha384, "123456789",
     "eb455d56d2c1a69de64e832011f3393d45f3fa31d6842f21af92d2fe469c499da5e3179847334a18479c8d1dedea1"
     "be"
     "3",
     nullptr},
    {DigestKind::kSha512, "123456789",
     "d9e6762dd1c8eaf6d61b3c6192fc408d4d6d5f1176d0c29169bc24e71c3f274ad27fcd5811b313d681f7e55ec02d7"
     "3d4"
     "99c95455b6b5bb503acf574fba8ffe85",
     nullptr},
    // The ISO/IEC 10118-3 test vector.
    {DigestKind::kWhirlpool, "abc",
     "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c7181eebdb6c57e277d0e34957114c"
     "b"
     "d6c797fc9d95d8b582d225292076d4eef5",
     nullptr},
    // Empty input.
    {DigestKind::kCrc16, "", "0000", nullptr},
    {DigestKind::kCrc32, "", "00000000", nullptr},
    {DigestKind::kAdler32, "", "00000001", "AQAAAA=="},
    {DigestKind::kCrc64, "", "0000000000000000", nullptr},
    {DigestKind::kMd4, "", "31d6cfe0d16ae931b73c59d7e0c089c0", nullptr},
    {DigestKind::kEDonkey, "", "31d6cfe0d16ae931b73c59d7e0c089c0", nullptr},
    {DigestKind::kEMule, "", "31d6cfe0d16ae931b73c59d7e0c089c0", nullptr},
};

// Input and hex go into the trace because the rows share one assertion; without it a failure would
// not say which row broke.
TEST(Checksums, PublishedCheckValues) {
    for (const auto& c : kCheckValues) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.hex);
        EXPECT_EQ(StringDigest(c.kind, c.input, 0), QLatin1String(c.hex));
        if (c.base64 != nullptr) {
            // Byte order differs by kind: CRC-32 cbf43926 is encoded from the bytes 26 39 f4 cb,
            // giving Jjn0yw==, and CRC-16 and Adler-32 are reversed likewise, while CRC-24 21cf02
            // and CRC-64 keep the order of their hex digits.
            EXPECT_EQ(StringDigest(c.kind, c.input, 1), QLatin1String(c.base64));
        }
    }
}

// Only 0 selects hex. The negative and the large value guard against a test such as format == 1 or
// a range check taking its place.
TEST(Checksums, EveryNonZeroFormatIsBase64) {
    for (int format : {1, 2, -1, 1000}) {
        EXPECT_EQ(StringDigest(DigestKind::kCrc32, "123456789", format), "Jjn0yw==");
    }
}

// Feeds the same bytes once in pieces and once whole. This catches state lost between updates,
// such as a partly filled block or a chunk counter that assumes aligned input.
TEST(Checksums, PiecewiseUpdatesEqualOneUpdate) {
    // Pieces that straddle an ED2K chunk boundary at odd offsets.
    QByteArray data(kEd2kChunkSize + 70'001, '\0');
    // A fixed seed gives the same bytes on every run, and varied bytes reveal a swapped or skipped
    // piece that constant data would hide.
    QRandomGenerator rng(7);
    for (auto& b : data) {
        b = static_cast<char>(rng.bounded(256));
    }
    // A choice of kinds with different carried state: table-driven CRCs, the two Adler sums, the
    // ED2K chunk list and a block hash.
    for (DigestKind kind : {DigestKind::kCrc16, DigestKind::kCrc64, DigestKind::kAdler32,
                            DigestKind::kEMule, DigestKind::kSha256}) {
        Digester d(kind);
        qsizetype at = 0;
        // The pieces add up to 9,774,096 bytes, which must stay within the data because sliced()
        // requires a valid range. With ED2K chunks of 9,728,000 bytes, the third piece ends at
        // 9,704,096 and the fourth crosses the boundary.
        for (qsizetype piece : {1, 4095, 9'700'000, 70'000}) {
            d.Update(QByteArrayView(data).sliced(at, piece));
            at += piece;
        }
        // The remainder after the listed pieces; leaving it out would digest a shorter input than
        // DigestOf does.
        d.Update(QByteArrayView(data).sliced(at));
        EXPECT_EQ(d.Finish(), DigestOf(kind, data)) << static_cast<int>(kind);
    }
}

// One byte past a chunk leaves a partial last chunk, so neither form has a reason to add an empty
// one. Both hash the 16-byte MD4 of the full chunk followed by the MD4 of the single byte.
TEST(Checksums, Ed2kFormsAgreeOffChunkBoundaries) {
    QByteArray data(kEd2kChunkSize + 1, 'x');
    const QByteArray expected =
        DigestOf(DigestKind::kMd4, DigestOf(DigestKind::kMd4, data.first(kEd2kChunkSize)) +
                                       DigestOf(DigestKind::kMd4, "x"));
    EXPECT_EQ(DigestOf(DigestKind::kEDonkey, data), expected);
    EXPECT_EQ(DigestOf(DigestKind::kEMule, data), expected);
}

// At an exact multiple of the chunk size the forms part: kEDonkey hashes the two chunk digests, 32
// bytes, while kEMule also appends the MD4 of empty input, making 48.
TEST(Checksums, Ed2kFormsOnTwoFullChunks) {
    QByteArray data(2 * kEd2kChunkSize, 'y');
    // Both chunks hold the same bytes, so one digest serves for the two of them.
    const QByteArray chunk = DigestOf(DigestKind::kMd4, data.first(kEd2kChunkSize));
    EXPECT_EQ(DigestOf(DigestKind::kEDonkey, data), DigestOf(DigestKind::kMd4, chunk + chunk));
    EXPECT_EQ(DigestOf(DigestKind::kEMule, data),
              DigestOf(DigestKind::kMd4, chunk + chunk + DigestOf(DigestKind::kMd4, "")));
}

// The directory exists and only the file is absent, so the failure comes from opening the file
// itself.
TEST(Checksums, MissingFileRaisesCannotOpen) {
    QTemporaryDir dir;
    const QString name = dir.filePath("absent.bin");
    try {
        FileDigest(DigestKind::kMd5, name, 0);
        FAIL() << "no error";
    } catch (const rtl::Exception& e) {
        // Only the start is compared, because the text after the quoted name comes from the system
        // and can vary with it.
        EXPECT_THAT(e.message().toStdString(),
                    StartsWith("Cannot open file \"" + name.toStdString() + "\". "));
    }
}

// The command-line tools of the machine, on files written for the test.
class ChecksumToolsTest : public ::testing::Test {
  protected:
    // The local QFile is destroyed on return, which flushes and closes it before the caller hands
    // the path to a tool or to FileDigest.
    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }

    // The same size and seed give the same bytes, so the expected values of a test do not change
    // between runs.
    static QByteArray RandomBytes(qsizetype size, quint32 seed) {
        QByteArray data(size, '\0');
        QRandomGenerator rng(seed);
        for (auto& b : data) {
            b = static_cast<char>(rng.bounded(256));
        }
        return data;
    }

    // First word of the tool's output.
    static QString Tool(const QString& program, QStringList args) {
        // A program that is not installed makes waitForFinished return false just as a timeout
        // does, so these tests need rhash and the coreutils digest tools on the machine.
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(60'000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0)
            << program.toStdString() << ": " << p.readAllStandardError().toStdString();
        // The sum tools print the digest, spaces and the path, so the first field is the digest;
        // rhash output has no space here, and trimming removes its line end.
        return QString::fromLatin1(p.readAllStandardOutput()).section(' ', 0, 0).trimmed();
    }

    // An option of x{md4} becomes --printf=%x{md4}\n. The backslash and n reach rhash as two
    // characters, and rhash turns them into the line break.
    static QString Rhash(const QString& option, const QString& path) {
        return Tool("rhash", {"--printf=%" + option + "\\n", path});
    }

    // Each test gets its own fixture object and thus its own directory, removed with its files
    // when the fixture is destroyed.
    QTemporaryDir dir_;
};

// The file has 3,158,073 bytes, less than one ED2K chunk, so both ED2K kinds can be compared with
// the same rhash option; they differ only at full chunks.
TEST_F(ChecksumToolsTest, FileDigestsMatchTools) {
    // A few megabytes, not a multiple of the read block.
    const QString path = WriteFile("data.bin", RandomBytes(3 * 1024 * 1024 + 12'345, 42));
    struct Row {
        DigestKind kind;
        QString program;
        QStringList args;
    };
    const Row rows[] = {
        {DigestKind::kMd5, "md5sum", {}},
        {DigestKind::kSha1, "sha1sum", {}},
        {DigestKind::kSha224, "sha224sum", {}},
        {DigestKind::kSha256, "sha256sum", {}},
        {DigestKind::kSha384, "sha384sum", {}},
        {DigestKind::kSha512, "sha512sum", {}},
        {DigestKind::kMd4, "rhash", {"--printf=%x{md4}\\n"}},
        {DigestKind::kRipemd160, "rhash", {"--printf=%x{ripemd160}\\n"}},
        {DigestKind::kWhirlpool, "rhash", {"--printf=%x{whirlpool}\\n"}},
        {DigestKind::kCrc32, "rhash", {"--printf=%x{crc32}\\n"}},
        {DigestKind::kEDonkey, "rhash", {"--printf=%x{ed2k}\\n"}},
        {DigestKind::kEMule, "rhash", {"--printf=%x{ed2k}\\n"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.program.toStdString() + " " + row.args.join(' ').toStdString());
        // The path goes last, after any options of the row, since the tools take file names as
        // trailing arguments.
        EXPECT_EQ(FileDigest(row.kind, path, 0), Tool(row.program, row.args + QStringList{path}));
    }
}

// The smallest non-empty input on which the two ED2K forms disagree, which fixes where each
// switches from a plain MD4 to a digest of digests.
TEST_F(ChecksumToolsTest, Ed2kFormsOnExactlyOneChunk) {
    const QByteArray data = RandomBytes(kEd2kChunkSize, 9);
    const QString path = WriteFile("chunk.bin", data);
    const QString md4 = Rhash("x{md4}", path);
    // First form: the single chunk's own digest.
    EXPECT_EQ(FileDigest(DigestKind::kEDonkey, path, 0), md4);
    // Second form: MD4 over the chunk digest followed by the digest of empty input.
    const QString joined =
        WriteFile("joined.bin", QByteArray::fromHex(md4.toLatin1()) +
                                    QByteArray::fromHex("31d6cfe0d16ae931b73c59d7e0c089c0"));
    EXPECT_EQ(FileDigest(DigestKind::kEMule, path, 0), Rhash("x{md4}", joined));
    // rhash writes the second form.
    EXPECT_EQ(FileDigest(DigestKind::kEMule, path, 0), Rhash("x{ed2k}", path));
    // Guards against both kinds being served by one form, which shorter files would not show.
    EXPECT_NE(FileDigest(DigestKind::kEDonkey, path, 0), FileDigest(DigestKind::kEMule, path, 0));
}

// Walks the enumerators by number from 0 to kWhirlpool, so an enumerator placed after kWhirlpool
// would escape this loop.
TEST_F(ChecksumToolsTest, FileAndTextDigestsAgree) {
    const QByteArray data = RandomBytes(200'000, 3);
    const QString path = WriteFile("small.bin", data);
    for (int k = 0; k <= static_cast<int>(DigestKind::kWhirlpool); ++k) {
        const auto kind = static_cast<DigestKind>(k);
        EXPECT_EQ(FileDigest(kind, path, 1), StringDigest(kind, data, 1)) << k;
    }
    // Zero bytes must still produce a digest, the same 00000000 that the table holds for empty
    // text.
    const QString empty = WriteFile("empty.bin", {});
    EXPECT_EQ(FileDigest(DigestKind::kCrc32, empty, 0), "00000000");
}

}  // namespace
}  // namespace kestrava::zub
