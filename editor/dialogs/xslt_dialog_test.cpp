/*
 * Drives the XSLT dialog through its public widgets and checks what the user would see: the page,
 * the texts and the error prompts. The transformation tests put a stylesheet in se and XML in
 * seTestFrm, start the run from RunBtn, then read seResultFrm, the page index and the errors the
 * prompter recorded. The last test goes through EditXMLTransformation instead, with a callback
 * registered beforehand that acts on the modal dialog. Tools and prompter live in the fixture, so
 * they exist before a test builds its dialog and outlast it.
 */
#include "editor/dialogs/xslt_dialog.h"

#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include "core/tools/paths.h"
#include "uitesting/modal_dialog.h"
#include "uitesting/recording_prompter.h"
#include "uitesting/screenshot.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {
namespace {

using testing::AnswerNextModal;
using testing::PromptKind;
using testing::RecordingPrompter;
using testing::Screenshot;

// The trailing slash is part of the value, since the tests append bare file names. The macro must
// expand to a string literal, because it is joined to the rest at compile time.
const QString kFixtures = QStringLiteral(KESTRAVA_TESTDATA_DIR "/editor/xslt/");

// EXPECT rather than ASSERT, as gtest's ASSERT macros need a function that returns void. If the
// file does not open, the failure is recorded and the test goes on with an empty text.
QString ReadText(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

class XSLTDialog : public ::testing::Test {
  protected:
    shell::TdmTools tools;
    RecordingPrompter prompter;
};

TEST_F(XSLTDialog, PagesByIndexAndTheTransformButtonsPanel) {
    TXSLTTransDlgFrm dialog;
    ASSERT_EQ(dialog.PageControl1->count(), 5);
    const QStringList captions{"Properties", "Parameters", "XSLT", "XML", "Result"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dialog.PageControl1->tabText(i), captions[i]);
        // The two pages kept for their index still count in count() and tabText(), so the loop
        // covers all five and expects a visible tab from index 2 on.
        EXPECT_EQ(dialog.PageControl1->isTabVisible(i), i >= 2);
    }
    EXPECT_EQ(dialog.PageControl1->currentIndex(), 2);
    EXPECT_EQ(dialog.RunBtn->text(), "Transform XML");
    EXPECT_EQ(dialog.ResultEdt->toolTip(), "Result");
    EXPECT_TRUE(dialog.ResultEdt->isReadOnly());
    EXPECT_EQ(dialog.se->od.filter,
              "All files (*.*)|*.*|Text files (*.txt)|*.txt|Pas files (*.pas)|*.pas|SQL files "
              "(*.sql)|*.sql");
    // A child widget reports isVisible() as false until its window is shown, so the panel can be
    // checked only from here on.
    dialog.show();
    EXPECT_TRUE(dialog.p->isVisible());
    dialog.PageControl1->setCurrentIndex(3);
    EXPECT_FALSE(dialog.p->isVisible());
    dialog.PageControl1->setCurrentIndex(2);
    EXPECT_TRUE(dialog.p->isVisible());
    EXPECT_EQ(dialog.fs().Path(), "XMLFrm\\");

    // Enter in the stylesheet is a line break, not OK.
    dialog.se->smEditor->setFocus();
    QTest::keyClicks(dialog.se->smEditor, "<a/>");
    QTest::keyClick(dialog.se->smEditor, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    // The editor now holds "<a/>" and a line break, which counts as two lines, the second one
    // empty.
    EXPECT_EQ(dialog.se->smEditor->lines(), 2);
}

TEST_F(XSLTDialog, BlankTextsAreRefusedWithoutAPageChange) {
    TXSLTTransDlgFrm dialog;
    dialog.show();
    // The XML is in place before the first click, so the blank stylesheet is the only reason to
    // refuse. The second click turns this round: a usable stylesheet, and XML that is just a line
    // break.
    dialog.seTestFrm->LoadFromFile(kFixtures + "orders.xml");
    dialog.se->smEditor->setText("  \n ");
    dialog.RunBtn->click();
    dialog.se->smEditor->setText(ReadText(kFixtures + "identity.xsl"));
    dialog.seTestFrm->smEditor->setText("\n");
    dialog.RunBtn->click();
    // The whole list is compared, so it also proves that each click gave exactly one error, in the
    // order of the clicks.
    EXPECT_EQ(prompter.Texts(PromptKind::Error),
              (QStringList{"No XSLT was provided", "No XML was provided"}));
    EXPECT_EQ(dialog.PageControl1->currentIndex(), 2);
    EXPECT_TRUE(dialog.seResultFrm->smEditor->text().isEmpty());
}

TEST_F(XSLTDialog, IdentityResultEqualsXsltprocAndShowsTheResultPage) {
    TXSLTTransDlgFrm dialog;
    dialog.show();
    dialog.se->smEditor->setText(ReadText(kFixtures + "identity.xsl"));
    dialog.seTestFrm->LoadFromFile(kFixtures + "orders.xml");
    Screenshot(&dialog, "xslt_dialog");
    dialog.RunBtn->click();
    EXPECT_TRUE(prompter.prompts.empty());
    EXPECT_EQ(dialog.PageControl1->currentIndex(), 4);

    // The xsltproc program is the reference for the expected text and must be found on the path.
    // If it cannot start or takes over ten seconds, waitForFinished returns false and the test
    // ends there.
    QProcess xsltproc;
    xsltproc.start("xsltproc", {kFixtures + "identity.xsl", kFixtures + "orders.xml"});
    ASSERT_TRUE(xsltproc.waitForFinished(10000));
    ASSERT_EQ(xsltproc.exitCode(), 0);
    EXPECT_EQ(dialog.seResultFrm->smEditor->text(),
              QString::fromUtf8(xsltproc.readAllStandardOutput()));
    Screenshot(&dialog, "xslt_dialog_result");

    // Keyboard focus on the button runs it as well.
    dialog.seResultFrm->smEditor->clear();
    // The result was cleared and the page goes back to 2, so index 4 and a non-empty result can
    // come only from the second run. The button also needs its panel shown to take the focus.
    dialog.PageControl1->setCurrentIndex(2);
    dialog.RunBtn->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dialog.PageControl1->currentIndex(), 4);
    EXPECT_FALSE(dialog.seResultFrm->smEditor->text().isEmpty());
}

TEST_F(XSLTDialog, WritingStylesheetAndBrokenXmlShowTheParserTextAndKeepTheTexts) {
    QTemporaryDir dir;
    const QString target = dir.filePath("written.xml");
    // A well-formed stylesheet whose exsl:document element asks for a file in the temporary
    // folder. That folder can be written to, so a missing file at the end shows that the
    // transformation refused the write, not that the path was bad.
    const QString writer =
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
        "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
        "<xsl:template match=\"/\"><exsl:document href=\"" +
        target + "\"><x/></exsl:document><done/></xsl:template></xsl:stylesheet>";
    struct Case {
        QString xslt, xml;
        const char* messageStart;
    };
    const QString orders = ReadText(kFixtures + "orders.xml");
    const QString identity = ReadText(kFixtures + "identity.xsl");
    // The cases fail at different stages: the writer parses but fails while it runs, the unclosed
    // Order element fails in the XML, and the cut-off tag fails in the stylesheet. The message
    // start tells the last two apart by "XML" and "XMLTransformation".
    const Case cases[] = {
        {writer, orders, "XSLT transformation failed: "},
        {identity, "<Orders><Order></Orders>", "XML error in XML at line 1: "},
        {"<xsl:stylesheet", orders, "XML error in XMLTransformation at line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.messageStart);
        TXSLTTransDlgFrm dialog;
        dialog.show();
        dialog.se->smEditor->setText(c.xslt);
        dialog.seTestFrm->smEditor->setText(c.xml);
        // A marker text: a failed run that cleared or overwrote the old result would be noticed
        // below.
        dialog.seResultFrm->smEditor->setText("before");
        // The prompter is shared by the whole loop, so it is emptied to make the count of one
        // belong to this case.
        prompter.prompts.clear();
        dialog.RunBtn->click();
        const QStringList errors = prompter.Texts(PromptKind::Error);
        // ASSERT, because errors[0] below must not be read from an empty list.
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors[0].startsWith(c.messageStart)) << errors[0].toStdString();
        EXPECT_EQ(dialog.se->smEditor->text(), c.xslt);
        EXPECT_EQ(dialog.seTestFrm->smEditor->text(), c.xml);
        EXPECT_EQ(dialog.seResultFrm->smEditor->text(), "before");
        EXPECT_EQ(dialog.PageControl1->currentIndex(), 2);
    }
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(XSLTDialog, XmlEditorTakesTheTrimmedStylesheetOnOKOnly) {
    QString transformation = "\n  <old/>  \n";
    // Registered before the call, because EditXMLTransformation does not return until its dialog
    // is closed.
    AnswerNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<TXSLTTransDlgFrm*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Xml Editor");
        EXPECT_EQ(dialog->se->smEditor->text(), "<old/>");
        // The umlauts show that the file was decoded correctly, and "&amp;" that the editor holds
        // the raw text and not parsed content.
        EXPECT_TRUE(dialog->seTestFrm->smEditor->text().contains("Müller &amp; Söhne"));
        EXPECT_TRUE(dialog->RunBtn->isVisible());
        dialog->se->smEditor->setText("  <new/>\n");
        dialog->OKBtn->click();
    });
    // The quoted name with the path macro, as stored sources write it.
    const QString dir = QDir(kFixtures).absolutePath();
    // absolutePath drops the trailing slash of kFixtures, so the macro followed by "/orders.xml"
    // gives a single separator.
    SetCommonDocumentsDir(dir);
    EXPECT_TRUE(EditXMLTransformation(transformation, "\"<CommonDocumentsDir>/orders.xml\""));
    SetCommonDocumentsDir({});
    EXPECT_EQ(transformation, "<new/>");
    EXPECT_TRUE(prompter.prompts.empty());

    // A file that cannot be loaded is reported and the editor opens anyway.
    AnswerNextModal([&](QWidget* modal) {
        static_cast<TXSLTTransDlgFrm*>(modal)->se->smEditor->setText("<changed/>");
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_FALSE(EditXMLTransformation(transformation, dir + "/missing.xml"));
    // The text typed before Escape is dropped, so the value from the first OK is still there.
    EXPECT_EQ(transformation, "<new/>");
    EXPECT_EQ(prompter.Texts(PromptKind::Error).size(), 1);
}

}  // namespace
}  // namespace kestrava::editor
