// A job script opened in the wizard as a user opens it, walked through
// every page with Next, run, and saved without a change: the saved script
// decodes to the same job as the one opened, and both load the same rows
// as the wizard's own run did. Cases: every example script, the README's
// short script and the scripts these tests write. Screenshots go to
// build/screenshots/wizard.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/tools/paths.h"
#include "editor/connections/reader_prop_frm.h"
#include "editor/connections/writer_prop_frm.h"
#include "editor/dialogs/data_preview.h"
#include "engine/driver/zub_importer.h"
#include "engine/script/job_script.h"
#include "engine/targets/unidac/testing/uni_test_targets.h"
#include "platform/db/session.h"
#include "shell/wizard/wizard_frm.h"
#include "testing/file_bytes.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/wizard/route_map_wizard.h"

namespace kestrava::wizard {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

// The README's short job script, as it stands there.
constexpr char kReadmeScript[] = R"(Datasource

DataSourceType=TEXT
Delimited=True
Delimiter=,
Quote="
HeaderLines=1
FileEncoding=2
LineTerminator={CR}+{LF},{LF}
SourceFile=Orders.csv
WriteRejected=True

SourceFields

:CUSTOMERID=[1,10]
:AMOUNT=[11,20]

DataTarget

DataTargetType=SQLITE
Database=orders.db
TargetTable=Orders
TransformationType=ADD
CommitData=False

Field=CUSTOMERID
Mapping=Mapped To
MappedTo=CUSTOMERID
Calculated=
Format=
Default=
IfNull=Reject
IfError=Reject
Key=False
Notes=

Field=AMOUNT
Mapping=Mapped To
MappedTo=AMOUNT
Calculated=
Format=
Default=0
IfNull=Set To Default
IfError=Reject
Key=False
Notes=

SqlBefore

SqlAfter
)";

// A script of these tests: bracketed names, a calculated field, a filter,
// SQL before and after, a batch size and a delimiter of its own.
constexpr char kTestScript[] = R"(Datasource

DataSourceType=TEXT
Delimited=True
Delimiter=;
Quote="
HeaderLines=1
FileEncoding=2
LineTerminator={LF}
SourceFile=people.txt
Filter=[AGE] > 17
WriteRejected=False
AbortOnError=False

SourceFields

:[NAME]=[1,20]
:[AGE]=[21,24]

DataTarget

DataTargetType=SQLITE
Database=people.db
TargetTable=People
TransformationType=ADD
CommitData=True
BatchSize=2
SQL_SEPARATOR=GO

Field=NAME
Mapping=Mapped To
MappedTo=[NAME]
Calculated=
Format=
Default=
IfNull=Ignore
IfError=Reject
Key=False
Notes=

Field=AGE2
Mapping=Calculated
MappedTo=
Calculated=[AGE] * 2
Format=
Default=
IfNull=Ignore
IfError=Reject
Key=False
Notes=

SqlBefore

DELETE FROM People WHERE NAME = 'nobody'
GO

SqlAfter

UPDATE People SET NOTE = 'done'
GO
)";

// A case uses either scriptFile or the trio scriptText, dataName and data; the test picks by
// whether scriptFile is empty. Cases() fills the fields by position, so a field added or moved
// here means changing each entry there.
struct Case {
    const char* name;
    // The script's file (its folder's files are copied with it), or the
    // text of a script with `data` as its source file.
    QString scriptFile;
    QByteArray scriptText;
    QString dataName;
    QByteArray data;
    // File name only, and the same one as in the script's Database line. The test creates and
    // reads this file, so with another name it would look at a database the job never loaded.
    QString database;
    QString create;
    // Needs an ORDER BY, since the rows of separate runs are compared as one text. EmptyTable also
    // takes the table name from it, so " FROM " must be in capitals and be followed by a plain
    // table name and a space.
    QString select;
};

// Called by the suite's instantiation and again by the coverage test, so it must give the same
// list each time. The name of a case becomes part of a test name: letters, digits and underscores
// only, and no two alike.
std::vector<Case> Cases() {
    const QString examples = QStringLiteral(KESTRAVA_SOURCE_DIR "/examples");
    std::vector<Case> cases;
    cases.push_back({"example_orders", examples + "/orders/orders-to-sqlite.tjs", {}, {}, {},
                     "orders.db",
                     "CREATE TABLE Orders (CUSTOMERID VARCHAR(10), ORDERNO INTEGER, "
                     "ORDERDATE TIMESTAMP, AMOUNT DECIMAL(10,2))",
                     "SELECT CUSTOMERID, ORDERNO, ORDERDATE, AMOUNT FROM Orders ORDER BY ORDERNO"});
    // The data puts the delimiter and doubled quotes inside quoted values, and its fourth line has
    // an empty AMOUNT, for which the script asks Set To Default with a default of 0.
    cases.push_back({"readme", {}, kReadmeScript, "Orders.csv",
                     "CUSTOMERID,AMOUNT\r\n\"ALF, KI\",12.50\r\n\xc3\x84rger,3\r\n"
                     "\xe6\x9d\xb1\xe4\xba\xac,\r\n\"say \"\"hi\"\"\",7.25\r\n",
                     "orders.db", "CREATE TABLE Orders (CUSTOMERID VARCHAR(10), AMOUNT DECIMAL(10,2))",
                     "SELECT CUSTOMERID, AMOUNT FROM Orders ORDER BY CUSTOMERID"});
    // By the script's filter, [AGE] > 17, Ben with 12 is left out; Anna's AGE2 is 34 * 2 = 68.
    // NOTE is not mapped and gets its value from the SQL after the load. The last name holds the
    // delimiter within quotes.
    cases.push_back({"test_people", {}, kTestScript, "people.txt",
                     "NAME;AGE\nAnna;34\nBen;12\n\"Chloé; Jr\";40\n", "people.db",
                     "CREATE TABLE People (NAME VARCHAR(30), AGE2 INTEGER, NOTE VARCHAR(10))",
                     "SELECT NAME, AGE2, NOTE FROM People ORDER BY NAME"});
    return cases;
}

// The job's relative names are taken from the current folder, as the demo
// runs in its example's folder; put back afterwards.
class CurrentDir {
  public:
    // The old folder is stored in the initializer list, before the body changes it.
    explicit CurrentDir(const QString& dir) : before_(QDir::currentPath()) {
        QDir::setCurrent(dir);
    }
    // The current folder belongs to the whole process. Restoring it in the destructor also covers
    // a test that a failed ASSERT leaves early.
    ~CurrentDir() { QDir::setCurrent(before_); }

  private:
    QString before_;
};

// The job of `file` as the engine reads it, with the connections.
TJobScript Decoded(const QString& file) {
    // The connections have to be decoded too, because Meaning compares fields of RConnection and
    // WConnection.
    TJobScript job;
    DecodeJobScript(LoadScriptFile(file).Lines, true, job);
    return job;
}

// What the job does, as text: a difference shows as the line that differs.
QStringList Meaning(const TJobScript& j) {
    const TReaderConnection& r = j.RConnection;
    const TWriterConnection& w = j.WConnection;
    auto b = [](bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); };
    // File names are made absolute, so "Orders.csv" in one script equals its full path in the
    // other. Relative names resolve against the current folder, so call this while the CurrentDir
    // of the test is alive.
    QStringList out{
        "source kind " + QString::number(int(r.ConnectionType)),
        "source file " + QFileInfo(r.SourceFile).absoluteFilePath(),
        "delimited " + b(r.Delimited) + " delimiter [" + r.Delimiter.trimmed() + "] quote [" +
            r.Quote.trimmed() + "]",
        "header lines " + QString::number(r.HeaderLines) + " footer lines " +
            QString::number(r.FooterLines),
        "encoding " + QString::number(int(r.FileEncoding)),
        // None is CR LF.
        "line terminator " + (r.LineTerminator.isEmpty() ? QStringLiteral("{CR}+{LF}") : r.LineTerminator),
        "read all data " + b(r.ReadAllData) + " read all tables " + b(r.ReadAllTables),
        "filter " + j.Filter,
        "write rejected " + b(j.WriteRejected) + " abort on error " + b(j.AbortOnError),
        "target kind " + QString::number(int(w.ConnectionType)),
        "database " + QFileInfo(w.Database).absoluteFilePath(),
        "server " + w.ServerName,
        "table " + w.TargetTable,
        "transformation " + QString::number(int(w.TransformationType)),
        "commit " + b(w.CommitData) + " batch " + QString::number(w.BatchSize) + " separator " +
            w.SQL_SEPARATOR,
        "sql before " + j.SqlBefore.join(u'|').trimmed(),
        "sql after " + j.SqlAfter.join(u'|').trimmed(),
    };
    // Source fields count by name and order; their positions, such as [1,10], do not enter the
    // comparison.
    for (const TFieldMap& f : j.SourceFields)
        out << "source field " + f.FieldName;
    for (const TFieldBlock& f : j.FieldBlocks) {
        // A block that maps nothing means what no block means.
        if (f.MappingType.value_or(TFieldMapingType::fmtNotMapped) == TFieldMapingType::fmtNotMapped)
            continue;
        // Each arg call fills the lowest-numbered markers still left, so the calls must stay in
        // marker order: name, mapping, four texts at once for %3 to %6, then the two rules and the
        // key. A setting that is absent reads as its fallback here, so leaving out IfNull equals
        // writing Ignore. Names are put in capitals, so a change of case is no difference.
        out << QStringLiteral("field %1: %2 [%3] [%4] [%5] [%6] %7 %8 %9")
                   .arg(f.FieldName.toUpper())
                   .arg(int(f.MappingType.value_or(TFieldMapingType::fmtNotMapped)))
                   .arg(f.MappedTo.value_or(QString()), f.Expression.value_or(QString()),
                        f.Format.value_or(QString()), f.Default.value_or(QString()))
                   .arg(int(f.IfNull.value_or(TIfNull::inIgnore)))
                   .arg(int(f.IfError.value_or(TOnErrorType::oeSetToNull)))
                   .arg(b(f.Key.value_or(false)));
    }
    return out;
}

class WizardRoundTripTest : public ::testing::TestWithParam<Case> {
  protected:
    WizardRoundTripTest() {
        // Runs after all members are built, wizard_ included. Files placed below the common
        // documents folder then go to this test's temporary folder and not to the machine's real
        // one.
        SetCommonDocumentsDir(dir_.path());
        source_.Panel->DescriptionIsMandatory = false;
        target_.Panel->DescriptionIsMandatory = false;
        wizard_.HostArgument.clear();
        wizard_.resize(1100, 760);
        // As the demo's OpenScript: the script's connections win.
        wizard_.ParseConnection = true;
    }
    // The setting is taken back while dir_ still exists, as members are destroyed only after this
    // body, so it does not outlive the folder it names.
    ~WizardRoundTripTest() override { SetCommonDocumentsDir(QString()); }

    QString Path(const QString& name) const { return dir_.filePath(name); }
    shell::TWizard& W() { return *wizard_.JvWizard1; }
    void Shot(const QString& name) {
        // Screenshot gets a name that leads to a sibling of the usual folder, so that sibling is
        // created first; mkpath also succeeds when it exists. The readme case's mapping page
        // becomes round_trip_readme_mapping.
        QDir(testing::ScreenshotDir()).mkpath(QStringLiteral("../wizard"));
        testing::Screenshot(&wizard_, QStringLiteral("../wizard/round_trip_") +
                                          QString::fromLatin1(GetParam().name) + u'_' + name);
    }
    // Clicks the real button, so the page's own checks apply: a refused Next leaves ActivePage
    // unchanged, which the test looks for.
    void ClickNext() { QTest::mouseClick(W().NextButton, Qt::LeftButton); }

    unitest::Target Database() const {
        unitest::Target t;
        t.settings.providerName = QStringLiteral("SQLITE");
        t.settings.database = Path(GetParam().database);
        return t;
    }
    std::string Rows() { return unitest::ReadRows(Database(), GetParam().select); }
    void EmptyTable() {
        // Takes the text after " FROM " and then its first word: "SELECT NAME, AGE2, NOTE FROM
        // People ORDER BY NAME" gives "People".
        const QString table = GetParam().select.section(QStringLiteral(" FROM "), 1).section(u' ', 0, 0);
        db::Session::open(Database().settings)->execute("DELETE FROM " + table);
    }
    // Runs the script file as run_job does; the rows it loaded.
    std::string RunByEngine(const QString& file) {
        // The table still holds the rows of the run before. Without emptying it, a job that adds
        // rows would leave them twice and the comparison would fail.
        EmptyTable();
        tZUBImporter d;
        // Set before DecodeScript, so that the script's own connections are taken when it is
        // decoded.
        d.SetParseConnection(true);
        d.SetWriteLog(true);
        d.SetLogFile(Path("engine.log"));
        d.SetRejectedFile(Path("engine.rejected"));
        d.DecodeScript(LoadScriptFile(file).Lines);
        // Has to follow DecodeScript, as it is the decoded connections that are handed back
        // through the setters.
        d.SetRConnection(d.RConnection());
        d.SetWConnection(d.WConnection());
        QString error;
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        // After a failure the rows are still read, so the caller's comparison shows what was
        // loaded.
        EXPECT_TRUE(d.ImportData(error)) << file.toStdString() << ": " << error.toStdString();
        return Rows();
    }

    // Members are destroyed in reverse order: declared first, the folder is removed last, after
    // the wizard and the frames are gone.
    QTemporaryDir dir_;
    shell::TdmTools tools_;
    RecordingPrompter prompter_;
    // Both frames must be declared before wizard_, which is given their addresses and so has to be
    // built after them and destroyed before them.
    editor::TReaderPropFrm source_;
    editor::TWriterPropFrm target_;
    TWizardFrm wizard_{&source_, &target_};
};

// The wizard runs the job first and its rows are kept as the reference; then the engine runs the
// opened and the saved script against the same table. ASSERT guards steps the rest depends on,
// EXPECT lets the test go on to report more.
TEST_P(WizardRoundTripTest, OpenedWalkedRunAndSavedItLoadsTheSameRows) {
    const Case& c = GetParam();
    QString script;
    if (!c.scriptFile.isEmpty()) {
        const QFileInfo from(c.scriptFile);
        // Not a database an earlier demo run left there: the test makes its own.
        for (const QFileInfo& f : QDir(from.absolutePath()).entryInfoList(QDir::Files)) {
            if (f.fileName() != c.database) {
                ASSERT_TRUE(QFile::copy(f.absoluteFilePath(), Path(f.fileName())));
            }
        }
        script = Path(from.fileName());
    } else {
        script = Path(QStringLiteral("job.tjs"));
        testing::WriteFileBytes(script, c.scriptText);
        testing::WriteFileBytes(Path(c.dataName), c.data);
    }
    // Creating a missing database is allowed on this copy of the settings only. The table must
    // exist before the wizard opens the script.
    db::ConnectionSettings create = Database().settings;
    create.specificOptions.set("SQLite.CreateIfMissing", "True");
    db::Session::open(create)->execute(c.create);
    // Stays in force to the end of the test, since the wizard's run, Meaning and both engine runs
    // resolve the script's relative names.
    const CurrentDir here(dir_.path());

    wizard_.show();
    ClickNext();
    ASSERT_EQ(W().ActivePage(), wizard_.OpenP);
    // Clicks near the left edge, on the radio button's mark. The default is the widget's centre,
    // which on a wide button can lie outside the area that reacts.
    QTest::mouseClick(wizard_.rbOpenConfig, Qt::LeftButton, {},
                      QPoint(6, wizard_.rbOpenConfig->height() / 2));
    // The answer must be waiting before the click, because the file prompt is raised while the
    // click is handled.
    prompter_.fileAnswers = {shell::FileChoice{script, 1}};
    QTest::mouseClick(wizard_.feOpen->parentWidget()->findChild<QPushButton*>(), Qt::LeftButton);
    ASSERT_EQ(wizard_.feOpen->text(), script);
    // Next through every page to the run, changing nothing.
    QSignalSpy previewed(wizard_.DataPreview, &editor::TDataPreviewFrm::Finished);
    // The limit of 30 steps ends the loop if the pages never lead to Ready; the ASSERT after it
    // then fails instead of the test hanging.
    for (int i = 0; i < 30 && W().ActivePage() != wizard_.ReadyP; ++i) {
        shell::TWizardPage* before = W().ActivePage();
        // Taken before Next leaves the page.
        if (before == wizard_.MappingP)
            Shot(QStringLiteral("mapping"));
        ClickNext();
        ASSERT_NE(W().ActivePage(), before)
            << "Next refused on " << before->Title.toStdString() << ": "
            << prompter_.Texts(PromptKind::Error).join('|').toStdString();
        if (W().ActivePage() == wizard_.DataPreviewP) {
            // The spy was set up before the first Next, so a preview that finished during the
            // click is already counted. Waiting only when the count is 0 avoids a timeout on a
            // signal that has already passed.
            ASSERT_TRUE(previewed.count() > 0 || previewed.wait(60000));
            Shot(QStringLiteral("preview"));
            EXPECT_GT(wizard_.DataPreview->Model().RowCount(), 0);
        }
    }
    ASSERT_EQ(W().ActivePage(), wizard_.ReadyP);
    // Catches error prompts that did not keep Next from moving on.
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join('|').toStdString();
    ClickNext();
    ASSERT_EQ(W().ActivePage(), wizard_.ProgressP);
    // The run counts as over once Timer1 has stopped and then Running() is false; each wait has 60
    // seconds. Reading the rows any earlier could catch a half-loaded table.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !wizard_.Timer1->isActive(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !wizard_.Running(); }, 60000));
    Shot(QStringLiteral("progress"));
    EXPECT_TRUE(wizard_.Succeeded()) << wizard_.MStatus->toPlainText().toStdString() << "\n"
                                     << unitest::ReadFile(wizard_.feLog->text()).toStdString();
    // Read now, because RunByEngine empties the table later.
    const std::string byWizard = Rows();
    // Without this check, three runs that loaded nothing would compare as equal.
    EXPECT_FALSE(byWizard.empty());

    // On to Save, and save under a new name.
    for (int i = 0; i < 5 && W().ActivePage() != wizard_.SaveP; ++i)
        ClickNext();
    ASSERT_EQ(W().ActivePage(), wizard_.SaveP);
    const QString saved = Path(QStringLiteral("saved.tjs"));
    // The field may already hold a name; typing without clearing it would mix the two. The opened
    // script must stay unchanged, as it is decoded and run again below.
    wizard_.feSave->clear();
    QTest::keyClicks(wizard_.feSave, saved);
    QTest::mouseClick(W().FinishButton, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(saved));

    // Compares what the scripts mean, so a different layout or order of settings in the saved text
    // is no failure. The saved script is printed when they differ.
    EXPECT_EQ(Meaning(Decoded(saved)), Meaning(Decoded(script)))
        << QString::fromUtf8(testing::ReadFileBytes(saved)).toStdString();
    // The opened script goes first: if only the next comparison fails, the difference came in with
    // saving.
    EXPECT_EQ(RunByEngine(script), byWizard);
    EXPECT_EQ(RunByEngine(saved), byWizard);
}

INSTANTIATE_TEST_SUITE_P(Scripts, WizardRoundTripTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Names each test after its case, so a failure ends in /readme and
                             // not in an index.
                             return std::string(info.param.name);
                         });

// Every example script is one of the cases.
TEST(WizardRoundTripCases, CoverEveryExampleScript) {
    // Canonical paths have links and ".." resolved, so both sides can be compared as plain text.
    QStringList covered;
    for (const Case& c : Cases())
        if (!c.scriptFile.isEmpty())
            covered << QFileInfo(c.scriptFile).canonicalFilePath();
    QDirIterator it(QStringLiteral(KESTRAVA_SOURCE_DIR "/examples"), {QStringLiteral("*.tjs")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QFileInfo(it.next()).canonicalFilePath();
        // EXPECT keeps the loop going, so one run lists each script that lacks a case.
        EXPECT_TRUE(covered.contains(file)) << file.toStdString() << " has no round-trip case";
    }
}

}  // namespace
}  // namespace kestrava::wizard
