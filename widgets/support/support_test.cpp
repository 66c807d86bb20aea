/*
 * Exercises the support helpers without opening a dialog or starting a program: a scoped opener
 * records URLs and a recording prompter collects box texts. The storage test does write to the
 * registry, under a key of its own that it deletes before and after.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <stdexcept>

#include "platform/registry/registry.h"
#include "platform/rtl/exception.h"
#include "uitesting/recording_prompter.h"
#include "widgets/support/form_storage.h"
#include "widgets/support/prompter.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"
#include "widgets/support/testing/scoped_shell_opener.h"

namespace kestrava::shell {
namespace {

TEST(ShellOpenerTest, OpensLocalFilesAndWebAndMailAddressesOnly) {
    QTemporaryDir dir;
    // Only the name is made, not the file: an absolute path is accepted without existing.
    const QString file = dir.filePath(QStringLiteral("export file.csv"));
    struct Case {
        QString target;
        QString url;  // empty: refused
    };
    const Case cases[] = {
        {file, QUrl::fromLocalFile(file).toString()},
        {QStringLiteral("https://example.org/help?q=1"),
         QStringLiteral("https://example.org/help?q=1")},
        {QStringLiteral("http://example.org"), QStringLiteral("http://example.org")},
        {QStringLiteral("mailto:support@example.org"),
         QStringLiteral("mailto:support@example.org")},
        {QStringLiteral("file://") + file, QUrl::fromLocalFile(file).toString()},
        {QStringLiteral("javascript:alert(1)"), QString()},
        {QStringLiteral("ftp://example.org/x"), QString()},
        {QStringLiteral("smb://server/share"), QString()},
        {QStringLiteral("http://"), QString()},
        {QStringLiteral("mailto:"), QString()},
        {QStringLiteral("relative/missing.txt"), QString()},
        {QStringLiteral("  "), QString()},
    };
    QList<QUrl> opened;
    const kestrava::testing::ScopedShellOpener shellOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    for (const Case& c : cases) {
        // Emptied for each case, so a URL from the case before cannot pass for this one's.
        opened.clear();
        const bool ok = ShellOpen(c.target);
        EXPECT_EQ(ok, !c.url.isEmpty()) << c.target.toStdString();
        // For a refused target the list is empty, and value(0) then yields a default QUrl whose
        // text is empty, so both kinds of case share this check.
        EXPECT_EQ(opened.value(0).toString(), c.url) << c.target.toStdString();
    }
}

TEST(FormStorageTest, ValuesLiveUnderTheCurrentUsersVarnholdKey) {
    // A key of the test's own: the windows of other tests keep their state
    // under theirs, "SQL" among them.
    const QString key = QStringLiteral("SOFTWARE\\Varnhold\\KxFormStorageTest");
    // A run that stopped early, for instance at the ASSERT below, leaves its values behind, and
    // they would blur the checks for absent ones.
    registry::Registry(registry::RootKey::CurrentUser).DeleteKey(key);
    FormStorage fs(QStringLiteral("KxFormStorageTest\\"));
    // The path was given with a trailing backslash; the key must come without it.
    EXPECT_EQ(fs.Key(), key);
    EXPECT_TRUE(fs.WriteBool(QStringLiteral("tbReadOnly.Down"), true));
    // The empty middle line shows that joining and splitting keep blank lines.
    EXPECT_TRUE(fs.WriteStrings(QStringLiteral("se.Lines"), {"select 1", "", "from t"}));
    registry::Registry reg(registry::RootKey::CurrentUser);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key));
    EXPECT_EQ(reg.ReadString(QStringLiteral("tbReadOnly.Down")), QStringLiteral("TRUE"));
    EXPECT_EQ(fs.ReadStrings(QStringLiteral("se.Lines")), (QStringList{"select 1", "", "from t"}));
    // Never written, so it must read as absent and not as 0.
    EXPECT_FALSE(fs.ReadInteger(QStringLiteral("seRecords.Value")).has_value());

    const std::pair<const char*, std::optional<bool>> texts[] = {
        {"TRUE", true}, {"yes", true},    {"Y", true},
        {"1", true},    {"FALSE", false}, {"No", false},
        {"n", false},   {"0", false},     {"maybe", std::nullopt},
    };
    // The cases share one value name, each write replacing the last. "maybe" is neither a known
    // word nor a number and must read as nothing.
    for (const auto& [text, value] : texts) {
        fs.WriteString(QStringLiteral("flag"), QString::fromLatin1(text));
        EXPECT_EQ(fs.ReadBool(QStringLiteral("flag")), value) << text;
    }
    reg.DeleteKey(key);
}

// "Dangling" is the fifth part and has no patterns after it, so two entries remain.
TEST(PrompterTest, FileFiltersSplitIntoEntries) {
    const auto entries = ParseFileFilter(
        QStringLiteral("Excel Files|*.xls;*.xlsx;*.xlsm|All files (*.*)|*.*|Dangling"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].description, QStringLiteral("Excel Files"));
    EXPECT_EQ(entries[0].patterns, (QStringList{"*.xls", "*.xlsx", "*.xlsm"}));
    EXPECT_EQ(entries[1].patterns, QStringList{"*.*"});
}

TEST(SlotGuardTest, AnExceptionBecomesOneErrorBox) {
    testing::RecordingPrompter prompter;
    EXPECT_TRUE(Guarded([] {}));
    EXPECT_FALSE(
        Guarded([] { throw rtl::Exception(QStringLiteral("Source File: a.csv not found!")); }));
    EXPECT_FALSE(Guarded([] { throw std::runtime_error("disk full"); }));
    // An int matches neither typed handler and reaches the catch-all, which supplies "Unknown
    // error".
    EXPECT_FALSE(Guarded([] { throw 42; }));
    auto slot = GuardSlot([](int n) {
        if (n > 1)
            throw std::runtime_error("too many");
    });
    // The first call stays within the limit and adds no box; the second throws inside the slot and
    // adds the fourth text.
    slot(1);
    slot(2);
    EXPECT_EQ(
        prompter.Texts(testing::PromptKind::Error),
        (QStringList{"Source File: a.csv not found!", "disk full", "Unknown error", "too many"}));
}

}  // namespace
}  // namespace kestrava::shell
