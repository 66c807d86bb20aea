// What a host reads and sets on the mapping editor frame around its runs: the
// script file by name, and the outcome of each row it hands over, with the
// example job on a real SQLite table.
#include <gtest/gtest.h>

#include <QFile>

#include "editor/mapping/imp_ed_frm.h"
#include "editor/mapping/imp_ed_run.h"
#include "editor/mapping/script_files.h"
#include "editor/mapping/testing/orders_example.h"
#include "platform/rtl/exception.h"
#include "uitesting/recording_prompter.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::OrdersExample;
using testing::PromptKind;
using unitest::Backend;

class ImpEdFrmHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!job_.Available())
            GTEST_SKIP() << "no SQLite target";
        frm_.TargetOptionsPrompt = {};
        frm_.SetParseConnection(true);
    }

    shell::TdmTools tools_;
    testing::RecordingPrompter prompter_;
    OrdersExample job_{Backend::SQLite};
    TImpEdFrm frm_;
};

TEST_F(ImpEdFrmHostTest, TemplateFileNameLoadsTheScriptAndKeepsTheModelWhenItCannot) {
    const QString path = job_.Path("orders job.tjs");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(EncodeScriptFileBytes(job_.Script()));
    file.close();

    // As a host passes a name with blanks: in double quotes.
    const QString quoted = u'"' + path + u'"';
    frm_.SetTemplateFileName(quoted);
    EXPECT_EQ(frm_.TemplateFileName(), quoted);
    ASSERT_EQ(frm_.Model().FieldsList().RecordCount(), 4);
    EXPECT_EQ(frm_.GetWConnection().TargetTable, job_.Table());
    EXPECT_EQ(frm_.Model().FieldsList().Row(1).MappedTo, "[ORDERNO]");

    const QString missing = job_.Path("missing.tjs");
    EXPECT_THROW(frm_.SetTemplateFileName(missing), rtl::Exception);
    EXPECT_EQ(frm_.TemplateFileName(), quoted);
    EXPECT_EQ(frm_.Model().FieldsList().RecordCount(), 4);

    // An empty name only clears the name.
    frm_.SetTemplateFileName(QString());
    EXPECT_TRUE(frm_.TemplateFileName().isEmpty());
    EXPECT_EQ(frm_.Model().FieldsList().RecordCount(), 4);
    EXPECT_TRUE(prompter_.Texts(PromptKind::Error).isEmpty())
        << prompter_.Texts(PromptKind::Error).join("\n").toStdString();
}

TEST_F(ImpEdFrmHostTest, CurrentStatusAndMessageTellTheOutcomeOfTheLastRow) {
    frm_.SetScript(job_.Script(QStringLiteral("APPLICATION")));
    frm_.SetLogFile(job_.Path("job.log"));
    frm_.SetRejectedFile(job_.Path("rejected.txt"));
    ASSERT_TRUE(frm_.StartImport()) << frm_.Runs().LastError().toStdString();

    frm_.SetApplicationSourceDataRow(QStringLiteral("HOST1\t1\t01/02/2020\t1.25"));
    EXPECT_EQ(frm_.CurrentStatus(), "OK") << frm_.CurrentMessage().toStdString();
    EXPECT_TRUE(frm_.CurrentMessage().isEmpty());

    frm_.SetApplicationSourceDataRow(QStringLiteral("HOST2\tnot a number\t02/02/2020\t2.50"));
    EXPECT_EQ(frm_.CurrentStatus(), "Error");
    EXPECT_FALSE(frm_.CurrentMessage().isEmpty());

    // The next good row is OK again.
    frm_.SetApplicationSourceDataRow(QStringLiteral("HOST3\t3\t03/02/2020\t3.75"));
    EXPECT_EQ(frm_.CurrentStatus(), "OK") << frm_.CurrentMessage().toStdString();
    EXPECT_TRUE(frm_.CurrentMessage().isEmpty());
    EXPECT_TRUE(frm_.FinishImport()) << frm_.Runs().LastError().toStdString();
    EXPECT_EQ(job_.Rows(), "HOST1|1|125\nHOST3|3|375");
}

}  // namespace
}  // namespace kestrava::editor
