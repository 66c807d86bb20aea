/*
 * Runs the reading and saving of options.ini against real files. The fixture points the
 * host-folder override at a fresh temporary folder and removes the user's file, so a test starts
 * with nothing to read until it writes or saves a file itself. The tests then compare whole option
 * structs, which catches a key that is lost or stored under the wrong name, and look at the saved
 * text where its form matters. They cover the defaults, a full round trip, the switch to the
 * user's file and hand-written values.
 */
#include "widgets/querybuilder/options/options_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kestrava::shell {
namespace {

// A file that cannot be opened gives the same empty text as an empty one, so a caller that needs
// the file must look for content in it.
QString ReadText(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns void because ASSERT_TRUE may only be used in such a function. A failed assertion leaves
// this helper but not the test that called it.
void WriteText(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Every stored value away from its default.
TQueryBuilderStoredOptions Changed() {
    TQueryBuilderStoredOptions o;
    o.Builder.Behavior = {false, true};
    TVisualOptions& v = o.Builder.Common;
    v.ShowTreePane = true;
    v.ShowMetadataTreePane = false;
    v.ShowColumnsPane = false;
    v.SplitVertical = 5;
    v.SplitHorizontal = 9;
    v.BorderWidth = 1;
    v.BorderStyle = 3;
    v.BkDarkness = 2;
    v.TabStyle = 1;
    v.AddObjectStyle = 2;
    v.LinkPainter = 0;
    o.Builder.TreePane = {false, false, "Fields", "Tables and views", "Union parts", true,
                          true,  false, false};
    o.Builder.MetadataTreePane = {2, false, false, false, false, true, true, true, true};
    o.WordWrap = false;
    o.RightMargin = 120;
    o.ParenthesizeANDGroups = false;
    o.ParenthesizeSingleCriterion = true;
    // The step gives the three layouts different numbers, so sections swapped on saving or reading
    // would show up. The integers come out as 5, 1, 0, 7, 1, 4 for the main query and 7, 3, 2, 9,
    // 3, 6 for the derived queries.
    int step = 0;
    for (TStatementLayout* l : {&o.MainQuery, &o.Subqueries, &o.DerivedQueries}) {
        ++step;
        *l = {false,    false,    4 + step, step, false,    true, false,
              step - 1, 6 + step, true,     step, 3 + step, false};
    }
    return o;
}

// The override and the user's file both outlive a single test, so they are reset on both sides of
// it. A failed assertion in SetUp skips the test body, but TearDown still runs.
class QueryBuilderOptionsStore : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A subfolder rather than the temporary folder itself, so that a test can take its write
        // permission away or name a sibling that does not exist.
        host = dir.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(host));
        SetQueryBuilderOptionsHostFolder(host);
        QFile::remove(UserFile());
    }
    void TearDown() override {
        SetQueryBuilderOptionsHostFolder(QString());
        QFile::remove(UserFile());
    }
    static QString UserFile() {
        // XDG_CONFIG_HOME must be set for the test run, to a folder whose options.ini may be
        // deleted: SetUp and TearDown both remove this file.
        return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/kestrava/options.ini");
    }
    QString HostFile() const { return host + QStringLiteral("/options.ini"); }

    QTemporaryDir dir;
    QString host;
};

TEST_F(QueryBuilderOptionsStore, MissingFileGivesTheDefaults) {
    // Neither the program folder nor the user's folder has a file here, which is the one case
    // where the name is empty.
    EXPECT_TRUE(QueryBuilderOptionsReadFile().isEmpty());
    const TQueryBuilderStoredOptions o = ReadQueryBuilderOptions();
    EXPECT_EQ(o, TQueryBuilderStoredOptions{});
    // The defaults as the file documents them.
    EXPECT_TRUE(o.Builder.Behavior.AllowSleepMode);
    EXPECT_FALSE(o.Builder.Common.ShowTreePane);
    EXPECT_EQ(o.Builder.Common.SplitVertical, 2);
    EXPECT_EQ(o.Builder.Common.SplitHorizontal, 6);
    EXPECT_EQ(o.Builder.Common.BorderWidth, 3);
    EXPECT_EQ(o.Builder.Common.LinkPainter, 1);
    EXPECT_EQ(o.Builder.MetadataTreePane.GroupingType, 6);
    EXPECT_EQ(o.Builder.TreePane.FieldsCaption, QStringLiteral("Expressions"));
    EXPECT_TRUE(o.Builder.TreePane.ExpandSubqueries);
    EXPECT_TRUE(o.WordWrap);
    EXPECT_EQ(o.RightMargin, 80);
    EXPECT_EQ(o.DerivedQueries.WhereNewLine, 3);
    EXPECT_FALSE(o.DerivedQueries.FromObjectNewLine);

    // A new window's builder and generator take them; the Excel quoting
    // of the connection stays.
    TQueryBuilderOptions builder;
    // The values set before the call differ from the stored defaults, so the checks below fail if
    // the call leaves one of them alone.
    builder.Common.ShowTreePane = true;
    TSQLGeneratorOptions generator;
    generator.RightMargin = 0;
    generator.QuoteAllIdentifiers = true;
    generator.MainQuery.WhereNewLine = 0;
    ApplyStoredQueryBuilderOptions(builder, generator);
    EXPECT_EQ(builder, TQueryBuilderOptions{});
    TSQLGeneratorOptions expected;
    // Only the quoting differs from a default generator. The comparison therefore also requires
    // the generator's own defaults to agree with the stored ones, such as the margin of 80.
    expected.QuoteAllIdentifiers = true;
    EXPECT_EQ(generator, expected);
}

TEST_F(QueryBuilderOptionsStore, SavedDefaultsReadBackAndOtherLinesStay) {
    // Section and key are in lower case and the Behavior section is empty, so saving has to match
    // names in any case and fill in a section that already exists.
    WriteText(HostFile(),
              "; written by hand\n[Other]\nKey=kept\n\n[builder]\nrightmargin=50\n\n[Behavior]\n");
    const TQueryBuilderStoredOptions changed = Changed();
    const TOptionsSaveResult saved = SaveQueryBuilderOptions(changed);
    ASSERT_TRUE(saved.Saved) << saved.Error.toStdString();
    EXPECT_EQ(saved.FileName, HostFile());
    EXPECT_FALSE(saved.ForUser);
    EXPECT_TRUE(saved.Message().contains(HostFile()));
    EXPECT_EQ(ReadQueryBuilderOptions(), changed);

    const QString text = ReadText(HostFile());
    EXPECT_TRUE(text.startsWith(QStringLiteral("; written by hand\n[Other]\nKey=kept\n")));
    // The old rightmargin=50 must be replaced, not joined by a second line. The search text leaves
    // out the first letter and ignores case, so either spelling would be counted.
    EXPECT_EQ(text.count(QStringLiteral("ightmargin="), Qt::CaseInsensitive), 1);
    // The section keeps the spelling it had in the file, while the key is written in its own.
    EXPECT_TRUE(text.contains(QStringLiteral("[builder]\nRightMargin=120\nWordWrap=0\n")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("[Behavior]\nAllowSleepMode=0\n"
                                     "ParsingErrorOnUnknownObjects=1\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("[TreePane]\nShowFields=0\n")));
    EXPECT_FALSE(text.contains(QStringLiteral("true"), Qt::CaseInsensitive));
    // This setting is not stored, so the round trip above can only compare equal while Changed()
    // leaves it at its default.
    EXPECT_FALSE(text.contains(QStringLiteral("OrderItemNewLine")));
    for (const char* section :
         {"[Common]", "[MetadataTreePane]", "[MainQuery]", "[Subqueries]", "[DerivedQueries]"})
        EXPECT_EQ(text.count(QLatin1String(section)), 1) << section;
}

TEST_F(QueryBuilderOptionsStore, UnwritableProgramFolderGoesToTheUsersFile) {
    // The installer's file in a folder users cannot write; root writes
    // anywhere, so there the folder is one that does not exist.
    const bool root = geteuid() == 0;
    if (root) {
        // The folder is never created, so writing a file in it fails even for root.
        SetQueryBuilderOptionsHostFolder(dir.filePath(QStringLiteral("missing")));
    } else {
        WriteText(HostFile(), "[Builder]\nRightMargin=100\n");
        QFile::setPermissions(HostFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        // The folder loses its write permission as well as the file, so the file can be neither
        // rewritten nor replaced by a new one.
        QFile::setPermissions(host, QFile::ReadOwner | QFile::ExeOwner);
    }
    // Reading still takes the program folder's file while the user has none: 100 from the file
    // just written, or the default 80 for root, where no file exists.
    EXPECT_EQ(ReadQueryBuilderOptions().RightMargin, root ? 80 : 100);

    const TQueryBuilderStoredOptions changed = Changed();
    const TOptionsSaveResult saved = SaveQueryBuilderOptions(changed);
    ASSERT_TRUE(saved.Saved) << saved.Error.toStdString();
    EXPECT_TRUE(saved.ForUser);
    // Canonical paths are compared because the same file may be spelled differently, for example
    // through a symbolic link.
    EXPECT_EQ(QFileInfo(saved.FileName).canonicalFilePath(),
              QFileInfo(UserFile()).canonicalFilePath());
    EXPECT_TRUE(saved.Message().contains(saved.FileName));
    // From now on the user's file wins over the program folder's, so the next read gives the saved
    // margin of 120 and not 100.
    EXPECT_EQ(QueryBuilderOptionsReadFile(), saved.FileName);
    EXPECT_EQ(ReadQueryBuilderOptions(), changed);
    if (!root) {
        // Gives the folder its write permission back, without which the temporary folder could not
        // delete what is inside it.
        QFile::setPermissions(host, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        EXPECT_TRUE(ReadText(HostFile()).contains(QStringLiteral("RightMargin=100")));
    }
}

TEST_F(QueryBuilderOptionsStore, HandWrittenFileWithOddValues) {
    // Windows line ends and a byte-order mark, names in any case, blanks
    // around values; Booleans true for any non-zero number, the default for
    // words; integers outside their range give the default.
    WriteText(HostFile(),
              "\xEF\xBB\xBF[behavior]\r\n"
              "allowsleepmode = 0\r\n"
              "ParsingErrorOnUnknownObjects=2\r\n"
              "[ Common ]\r\n"
              "ShowTreePane=true\r\n"
              "ShowMetadataTreePane=-1\r\n"
              "ShowColumnsPane=  0  \r\n"
              "BorderStyle=7\r\n"
              "BkDarkness=-1\r\n"
              "LinkPainter=$2\r\n"
              "SplitVertical=abc\r\n"
              "BorderWidth=0x5\r\n"
              "[TreePane]\r\n"
              "ShowFields=no\r\n"
              "ShowObjects=00\r\n"
              "ExpandFields=  5\r\n"
              "ExpandObjects=$10\r\n"
              "ExpandUnions=\r\n"
              "ObjectsCaption=\"Tables and views\"\r\n"
              ";UnionsCaption=commented out\r\n"
              "[MetadataTreePane]\r\n"
              "ShowSystemTables=-1\r\n"
              "ShowUserTables=1.5\r\n"
              "GroupingType=9\r\n"
              "[Builder]\r\n"
              "WordWrap=1\r\n"
              "RightMargin=0\r\n"
              "[MainQuery]\r\n"
              "WhereNewLine=1\r\n"
              "PartIndent=-3\r\n");
    const TQueryBuilderStoredOptions o = ReadQueryBuilderOptions();
    const TQueryBuilderOptions& b = o.Builder;
    struct Case {
        // Shown when a check fails, to tell which line of the file was misread.
        const char* key;
        bool value;
        bool expected;
    };
    // Where the default is the opposite of the expected value, the entry proves that the text was
    // really read: ExpandFields is false by default and true after "  5".
    const Case booleans[] = {
        {"allowsleepmode = 0", b.Behavior.AllowSleepMode, false},
        {"=2", b.Behavior.ParsingErrorOnUnknownObjects, true},
        {"=true is no number: default", b.Common.ShowTreePane, false},
        {"=-1", b.Common.ShowMetadataTreePane, true},
        {"=  0  ", b.Common.ShowColumnsPane, false},
        {"=no is no number: default", b.TreePane.ShowFields, true},
        {"=00", b.TreePane.ShowObjects, false},
        {"=  5", b.TreePane.ExpandFields, true},
        {"=$10", b.TreePane.ExpandObjects, true},
        {"empty: default", b.TreePane.ExpandUnions, true},
        {"ShowSystemTables=-1", b.MetadataTreePane.ShowSystemTables, true},
        {"=1.5 is no integer: default", b.MetadataTreePane.ShowUserTables, true},
    };
    for (const Case& c : booleans)
        EXPECT_EQ(c.value, c.expected) << c.key;
    EXPECT_EQ(b.Common.BorderStyle, 0);
    EXPECT_EQ(b.Common.BkDarkness, 0);
    // Both "$2" here and "0x5" for BorderWidth are read as hexadecimal numbers; the defaults would
    // be 1 and 3.
    EXPECT_EQ(b.Common.LinkPainter, 2);
    EXPECT_EQ(b.Common.SplitVertical, 2);
    EXPECT_EQ(b.Common.BorderWidth, 5);
    EXPECT_EQ(b.MetadataTreePane.GroupingType, 6);
    // The quotes around the value are not part of the caption.
    EXPECT_EQ(b.TreePane.ObjectsCaption, QStringLiteral("Tables and views"));
    EXPECT_EQ(b.TreePane.UnionsCaption, QStringLiteral("Unions"));
    EXPECT_TRUE(o.WordWrap);
    EXPECT_EQ(o.RightMargin, 80);
    EXPECT_EQ(o.MainQuery.WhereNewLine, 1);
    EXPECT_EQ(o.MainQuery.PartIndent, 2);

    TSQLGeneratorOptions generator;
    o.ApplyTo(generator);
    EXPECT_EQ(generator.RightMargin, 80);
    EXPECT_EQ(generator.MainQuery.WhereNewLine, 1);
}

}  // namespace
}  // namespace kestrava::shell
