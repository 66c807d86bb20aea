// Script files: UTF-8 with a mark that reads back, the five recent files,
// errors that change nothing, and the repository event.
#include "editor/mapping/script_files.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include "editor/mapping/mapping_model.h"
#include "uitesting/recording_prompter.h"

namespace kestrava::editor {
namespace {

using testing::PromptKind;
using testing::RecordingPrompter;

// Two source fields and one target field, Name, mapped to NAME. The text ends in a line feed, so
// the split gives an empty last line.
QStringList Script(const QString& filter = QStringLiteral("[ID] > 1")) {
    return QStringLiteral("Datasource\n\nDataSourceType=APPLICATION\nFilter=%1\n\nSourceFields\n\n"
                          ":[NAME]=[1,10]\n:[ID]=[11,12]\n\nDataTarget\n\n"
                          "DataTargetType=APPLICATION\nTargetTable=host\n\n"
                          "Field=Name\nMapping=Mapped To\nMappedTo=[NAME]\n")
        .arg(filter)
        .split(u'\n');
}

class ScriptFilesTest : public ::testing::Test {
  protected:
    // The recent list outlives the objects that store it, so names left by an earlier test would
    // otherwise fill the items.
    void SetUp() override {
        // Each test starts with an empty recent list.
        TMappingModel m;
        TScriptFiles files(m, menu_);
        for (QAction* item : files.f)
            item->setText(QString());
        files.StoreRecentFiles();
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    // Queues the answer for one dialog, so it has to come before the Open, Save or SaveAs call
    // that asks.
    void Answer(const QString& file) { prompter_.fileAnswers.push_back(shell::FileChoice{file, 1}); }
    // A model holding `script` with the host's field "Name".
    static void Load(TMappingModel& m, const QStringList& script) {
        // The script goes in first; the target fields the host names are then applied to the model
        // that holds it.
        m.SetScript(script);
        m.SetApplicationTargetFields(QStringLiteral("Name"));
    }

    QTemporaryDir dir_;
    RecordingPrompter prompter_;
    QMenu menu_;
};

// The filter holds a letter outside ASCII, so a wrong encoding on either way would show: ë must be
// the bytes C3 AB in the file and the same letter after Open.
TEST_F(ScriptFilesTest, SaveWritesUtf8WithAMarkThatOpenReadsBack) {
    TMappingModel m;
    Load(m, Script(QStringLiteral("[NAME] = 'Zoë'")));
    m.State().RejectedDelimeter = QStringLiteral(",");
    TScriptFiles files(m, menu_);
    int before = 0;
    files.BeforeEncode = [&] { ++before; };
    Answer(Path("job"));
    files.Save();  // no name yet: as Save As
    // One prompt in all: the new name is loaded back after the write without a second dialog or an
    // error box.
    ASSERT_EQ(prompter_.prompts.size(), 1u);
    EXPECT_EQ(prompter_.prompts[0].kind, PromptKind::SaveFile);
    EXPECT_EQ(prompter_.prompts[0].request.filter,
              "Tarl Scripts  [*.tjs]|*.tjs|All Files [*.*]|*.*");
    EXPECT_EQ(prompter_.prompts[0].request.defaultExt, "tjs");
    EXPECT_EQ(files.TemplateFileName(), Path("job"));
    EXPECT_EQ(files.RecentFiles()[0], Path("job"));
    // Save passes on to SaveAs before it encodes, so the hook runs once and not twice.
    EXPECT_EQ(before, 1);

    QFile f(Path("job"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.contains("Zo\xC3\xAB"));
    EXPECT_EQ(bytes, EncodeScriptFileBytes(m.GetScript()));
    // Each line is followed by its own CR LF, the last one included, so the pairs equal the lines
    // in number.
    EXPECT_EQ(bytes.count("\r\n"), m.GetScript().size());

    TMappingModel back;
    TScriptFiles other(back, menu_);
    Answer(Path("job"));
    other.Open();
    EXPECT_EQ(prompter_.prompts.back().request.filter,
              "All Files [*.*]|*.*|Tarl Scripts  [*.tjs]|*.tjs");
    EXPECT_EQ(back.State().Filter, "[NAME] = 'Zoë'");
    back.SetApplicationTargetFields(QStringLiteral("Name"));  // the host names them again
    // Joined into standard strings, so that a failure prints both scripts as readable text.
    EXPECT_EQ(back.GetScript().join(u'\n').toStdString(), m.GetScript().join(u'\n').toStdString());
    EXPECT_EQ(other.TemplateFileName(), Path("job"));
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());

    // Save again writes the model as it is now, to the same file.
    m.State().Filter = QStringLiteral("[ID] = 2");
    files.Save();
    // The two prompts are the first save and the Open; this save already had a name.
    EXPECT_EQ(prompter_.prompts.size(), 2u) << "no dialog";
    TMappingModel again;
    TScriptFiles third(again, menu_);
    // The quotes must be dropped before the file is opened, or no such file would be found.
    third.SetTemplateFileName('"' + Path("job") + '"');
    EXPECT_EQ(again.State().Filter, "[ID] = 2");
}

// Follows the list through filling, a repeated name and overflow, then through a second object
// that reads it from the storage.
TEST_F(ScriptFilesTest, ASixthFileDropsTheFifthAndTheListIsKept) {
    TMappingModel m;
    TScriptFiles files(m, menu_);
    QStringList names;
    for (int i = 1; i <= 6; ++i) {
        names << Path(QStringLiteral("job%1.tjs").arg(i));
        QFile f(names.back());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Script().join("\r\n").toUtf8());
    }
    for (int i = 0; i < 5; ++i) {
        Answer(names[i]);
        files.Open();
    }
    // While items are free the names stand in the order they were opened, because each takes the
    // first empty item.
    EXPECT_EQ(files.RecentFiles(), names.mid(0, 5));
    Answer(names[2]);  // a name in the list changes nothing
    files.Open();
    EXPECT_EQ(files.RecentFiles(), names.mid(0, 5));
    Answer(names[5]);
    files.Open();
    // The list was full, so job6 takes f1, job1 to job4 each move down one item and job5 drops
    // out.
    const QStringList expected = {names[5], names[0], names[1], names[2], names[3]};
    EXPECT_EQ(files.RecentFiles(), expected);
    EXPECT_EQ(files.TemplateFileName(), names[5]);

    TMappingModel other;
    TScriptFiles restored(other, menu_);
    EXPECT_EQ(restored.RecentFiles(), expected) << "kept in the editor's storage";
    EXPECT_TRUE(restored.f[4]->isVisible());
    // The third item holds job2 after the shift, which is names[1].
    restored.f[2]->trigger();
    EXPECT_EQ(restored.TemplateFileName(), names[1]);
    EXPECT_EQ(other.State().WConnection.TargetTable, "host");
    // job1 now stands in the second item. With its file gone the load throws, the action swallows
    // the exception, and the name loaded before stays.
    QFile::remove(names[0]);
    restored.f[1]->trigger();  // gone: ignored
    EXPECT_EQ(restored.TemplateFileName(), names[1]);
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty());
}

// Three failures in turn: a file that does not open, a script that does not decode and a folder
// that does not exist. The error count is cumulative, so it rises by exactly one at each step.
TEST_F(ScriptFilesTest, AFileThatCannotBeReadOrWrittenChangesNothing) {
    TMappingModel m;
    Load(m, Script());
    const QStringList script = m.GetScript();
    TScriptFiles files(m, menu_);

    Answer(Path("missing.tjs"));
    files.Open();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 1);

    QFile bad(Path("bad.tjs"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file itself reads well; the word "two" where a number belongs makes the decoding fail,
    // which puts the snapshot's Restore to the test.
    bad.write("Datasource\r\n\r\nDataSourceType=TEXT\r\nHeaderLines=two\r\n");
    bad.close();
    Answer(bad.fileName());
    files.Open();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 2);
    EXPECT_EQ(m.GetScript(), script);
    // Checks the restored rows apart from the script text: the one record is the host's field
    // Name.
    EXPECT_EQ(m.FieldsList().RecordCount(), 1);
    EXPECT_TRUE(files.TemplateFileName().isEmpty());

    Answer(Path("no/such/folder/job.tjs"));
    files.SaveAs();
    EXPECT_EQ(prompter_.Texts(PromptKind::Error).size(), 3);
    // The write failed, so SaveAs returned before it took over the name.
    EXPECT_TRUE(files.TemplateFileName().isEmpty());
}

TEST_F(ScriptFilesTest, SaveToTheRepositoryHandsTheScriptToTheHost) {
    TMappingModel m;
    Load(m, Script());
    TScriptFiles files(m, menu_);
    files.SaveToRepository();  // no event: nothing happens
    QStringList saved;
    files.onSaveToDb = [&](const QStringList& lines) { saved = lines; };
    // Changed after the script was loaded, so the handed lines can hold this filter only if the
    // model is encoded again at the save.
    m.State().Filter = QStringLiteral("[ID] = 7");
    files.SaveToRepository();
    EXPECT_EQ(saved, m.Template());
    EXPECT_TRUE(saved.contains("Filter=[ID] = 7"));

    // Set on the item directly, past the code that stores a new name, so it reaches the next
    // object only if SaveToDb stores the list itself.
    files.f[0]->setText(Path("kept.tjs"));
    files.SaveToDb();
    TMappingModel other;
    EXPECT_EQ(TScriptFiles(other, menu_).RecentFiles()[0], Path("kept.tjs"));
}

}  // namespace
}  // namespace kestrava::editor
