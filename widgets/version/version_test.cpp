/*
 * Checks the version reader on real files (this test program and a probe library) and on blocks
 * built in memory, then the about box. The expected values for real files come from build macros,
 * so a new project version needs no change here. The about box test puts its own function in place
 * of the shell opener, so that link clicks are recorded as addresses.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "uitesting/screenshot.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/testing/scoped_shell_opener.h"
#include "widgets/version/about_frm.h"
#include "widgets/version/version_block.h"
#include "widgets/version/version_info.h"

namespace kestrava::shell {
namespace {

const QString kVersion = QStringLiteral(KESTRAVA_PROJECT_VERSION);

// Copies the full array, zero padding behind the root block included, as the reader would get it
// from a section.
QByteArray Bytes(const version::VersionBlock& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

TEST(VersionInfoTest, TheTestProgramAndALibraryReportTheProjectsVersion) {
    EXPECT_EQ(GetFileVersionString(HostProgramPath(), QStringLiteral("FileVersion")), kVersion);
    EXPECT_EQ(GetFileVersionString(HostProgramPath(), QStringLiteral("CompanyName")),
              QStringLiteral(KESTRAVA_COMPANY));
    EXPECT_EQ(GetFileVersionString(HostProgramPath(), QStringLiteral("FileDescription")),
              QStringLiteral(KESTRAVA_PROJECT_DESCRIPTION));
    EXPECT_EQ(GetFileVersionString(HostProgramPath(), QStringLiteral("OriginalFilename")),
              QStringLiteral("widgets_tests"));

    // A library by its path, and by its bare name once it is loaded.
    const QString probe = QStringLiteral(KESTRAVA_VERSION_PROBE);
    EXPECT_EQ(GetFileVersionString(probe, QStringLiteral("FileVersion")), kVersion);
    // Loading comes before the lookup by bare name: only a loaded library is found by
    // LoadedObjectNamed, otherwise the name would be sought in the host program's folder. The
    // handle stays open until that lookup is done.
    void* handle = dlopen(probe.toLocal8Bit().constData(), RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(GetFileVersionString(QFileInfo(probe).fileName(), QStringLiteral("FileVersion")),
              kVersion);
    dlclose(handle);

    // The control library is the image this code runs in: here the test
    // program, which links it statically.
    EXPECT_EQ(ControlLibraryPath(), HostProgramPath());
    // Upper case on purpose: the control library's name has to match in any case.
    EXPECT_EQ(GetFileVersionString(QStringLiteral("TOLLAMAX.OCX"), QStringLiteral("FileVersion")),
              kVersion);
    EXPECT_EQ(GetFileVersionString(HostProgramPath(), QStringLiteral("NoSuchValue")), QString());
}

TEST(VersionInfoTest, FilesWithoutAReadableBlockGiveEmptyTexts) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an ELF file");
    // Closing writes the buffered text out before the reader opens the same path.
    f.close();
    // The head of a real program: its section headers lie beyond the end.
    const QString cut = dir.filePath(QStringLiteral("cut"));
    QFile program(HostProgramPath());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    QFile head(cut);
    ASSERT_TRUE(head.open(QIODevice::WriteOnly));
    head.write(program.read(4096));
    head.close();
    // Each file ends the reader at another step: no ELF mark, section headers out of range, a file
    // that cannot be opened, and a system program without the section.
    for (const QString& file :
         {text, cut, dir.filePath(QStringLiteral("missing")), QStringLiteral("/bin/true")})
        EXPECT_EQ(GetFileVersionString(file, QStringLiteral("FileVersion")), QString())
            << file.toStdString();
}

TEST(VersionInfoTest, TheStringTableOfTheFirstChildDecidesLanguageAndCodePage) {
    version::VersionFields fields{u"7.8.9", u"d", u"c", u"p", u"o",
                                  7,        8,    9,    0,    version::FileKind::Library};
    const QByteArray block = Bytes(version::BuildVersionBlock(fields));
    const TVersionSummary s = ParseVersionInfo(block);
    EXPECT_EQ(s.Language, 0x0409);
    EXPECT_EQ(s.CodePage, 0x04E4);
    EXPECT_EQ(s.FixedInfo[0], 0xFEEF04BDu);
    // Major goes in the high half and minor in the low one: 7 * 65536 + 8 = 458760.
    EXPECT_EQ(s.FixedInfo[2], (7u << 16) | 8u);
    EXPECT_EQ(VersionValue(block, 0x0409, 0x04E4, QStringLiteral("FileVersion")),
              QStringLiteral("7.8.9"));
    // The pair 0 and 0 asks for a table "00000000", which this block does not have.
    EXPECT_EQ(VersionValue(block, 0, 0, QStringLiteral("FileVersion")), QString());

    // A block whose first child is not the string information.
    QByteArray swapped = block;
    // The length 13 is given because the text holds zero bytes, at which a plain C string would
    // end. It matches "StringF" in UTF-16 with the low byte first.
    const qsizetype at = swapped.indexOf(QByteArray("S\0t\0r\0i\0n\0g\0F", 13));
    ASSERT_GT(at, 0);
    // Changes one letter of the key and no length, so the block stays well formed and only the
    // comparison of the key fails.
    swapped[at] = 'X';
    const TVersionSummary none = ParseVersionInfo(swapped);
    EXPECT_EQ(none.Language, 0);
    EXPECT_EQ(none.CodePage, 0);

    // Every cut of the block reads without running past its end.
    for (qsizetype n = 0; n < 400; ++n) {
        const QByteArray part = block.left(n);
        ParseVersionInfo(part);
        const QString v = VersionValue(part, 0x0409, 0x04E4, QStringLiteral("ProductVersion"));
        EXPECT_TRUE(v.isEmpty() || v == QStringLiteral("7.8.9"));
    }
}

TEST(AboutFrmTest, ShowsTheVersionAndOpensTheLinksThroughTheShell) {
    // Declared before the opener, whose function refers to it, and therefore destroyed after it.
    std::vector<QUrl> opened;
    const kestrava::testing::ScopedShellOpener shellOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    TAboutFrm about;
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Box"));
    EXPECT_TRUE(about.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(about.VerLbl->text(), QStringLiteral("Version: ") + kVersion);
    about.ShowControlVersion();
    EXPECT_EQ(about.PrLbl->text(), QStringLiteral("TollamX"));
    EXPECT_EQ(about.VerLbl->text(), QStringLiteral("Version: ") + kVersion);
    testing::Screenshot(&about, QStringLiteral("about-box"));

    // Emitting the signal replaces a click on the link's exact spot. The "#" is not what gets
    // opened: the checks below expect the addresses behind the links.
    emit about.ll->linkActivated(QStringLiteral("#"));
    emit about.Label1->linkActivated(QStringLiteral("#"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].toString(), TAboutFrm::HomePage());
    EXPECT_EQ(opened[1].scheme(), QStringLiteral("mailto"));

    // The box must be visible first, or its being hidden afterwards would prove nothing about the
    // click.
    about.show();
    QTest::mouseClick(about.CloseBtn, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace kestrava::shell
