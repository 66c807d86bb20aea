/*
 * Lets the user edit an XSLT stylesheet and try it on a sample XML text. EditXMLTransformation
 * fills the dialog, runs it modally and hands the stylesheet back only on OK. Inside, the run
 * button takes the texts of the stylesheet and XML pages, transforms them and shows the decoded
 * output on the result page. The page constants rely on the order in which the constructor adds
 * the tabs.
 */
#include "editor/dialogs/xslt_dialog.h"

#include <Qsci/qsciscintilla.h>

#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/tools/paths.h"
#include "editor/dialogs/xslt_messages.h"
#include "reader/sources/xml/xml_transform.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {

namespace {

// Tab indexes as the constructor adds them: 0 properties, 1 parameters, 2 XSLT, 3 XML, 4 result. A
// hidden tab keeps its index, so hiding the first two shifts nothing.
constexpr int kXSLTPage = 2;
constexpr int kResultPage = 4;

// The result is written in its xsl:output encoding, which its declaration
// names; UTF-8 when it has none.
QString DecodeResult(const QByteArray& bytes) {
    // Anchored at the start, so text resembling a declaration further down is ignored. Being
    // static, the expression is built only once.
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[^>]*encoding=[\"']([A-Za-z0-9._-]+)[\"']"));
    // Latin-1 maps each byte to one character, so the declaration can be searched before the
    // encoding is known.
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(bytes.left(200)));
    if (m.hasMatch()) {
        // For encoding="ISO-8859-1" the capture is ISO-8859-1. A name Qt has no decoder for makes
        // the decoder invalid, and the bytes are read as UTF-8.
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// Hands the new page back through `page` and the editor frame as the result. Each call appends a
// tab, so the order of calls fixes the page indexes.
shell::TTextEditorFrame* AddEditorPage(QTabWidget* pages, QWidget*& page, const char* caption,
                                       const char* name) {
    page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new shell::TTextEditorFrame(page);
    frame->setObjectName(QLatin1String(name));
    frame->od.filter = frame->sd.filter = QLatin1String(xsltmsg::kEditorFilter);
    // Without the tool module the editor still works, only without XML highlighting.
    if (shell::dmTools)
        frame->smEditor->setLexer(shell::dmTools->snXML);
    layout->addWidget(frame);
    pages->addTab(page, QObject::tr(caption));
    return frame;
}

}  // namespace

TXSLTTransDlgFrm::TXSLTTransDlgFrm(QWidget* parent) : TDlgFrm(parent, QStringLiteral("XMLFrm\\")) {
    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(Panel2);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tsProperties = new QWidget(PageControl1);
    tsParameters = new QWidget(PageControl1);
    PageControl1->addTab(tsProperties, tr(xsltmsg::kProperties));
    PageControl1->addTab(tsParameters, tr(xsltmsg::kParameters));
    se = AddEditorPage(PageControl1, tsXSLT, xsltmsg::kXSLT, "se");
    seTestFrm = AddEditorPage(PageControl1, tsXML, xsltmsg::kXML, "seTestFrm");
    seResultFrm = AddEditorPage(PageControl1, tsResult, xsltmsg::kResult, "seResultFrm");
    if (shell::dmTools)
        shell::dmTools->AssignPascalKeywords(se->scp);
    // Only the XSLT dialog is built on these pages; it never shows the
    // calculation's own two.
    PageControl1->setTabVisible(0, false);
    PageControl1->setTabVisible(1, false);
    PageControl1->setMinimumSize(560, 360);
    layout->addWidget(PageControl1, 1);

    p = new QWidget(Panel2);
    p->setObjectName(QStringLiteral("p"));
    auto* row = new QHBoxLayout(p);
    row->setContentsMargins(0, 4, 0, 0);
    RunBtn = new QPushButton(tr(xsltmsg::kTransformXML), p);
    RunBtn->setObjectName(QStringLiteral("RunBtn"));
    // An auto-default button in a QDialog can take the Enter key, which would start a
    // transformation.
    RunBtn->setAutoDefault(false);
    // The filter is how eventFilter learns that the button has received the focus.
    RunBtn->installEventFilter(this);
    ResultEdt = new QLineEdit(p);
    ResultEdt->setObjectName(QStringLiteral("ResultEdt"));
    ResultEdt->setReadOnly(true);
    ResultEdt->setToolTip(tr(xsltmsg::kResult));
    row->addWidget(RunBtn);
    row->addWidget(ResultEdt, 1);
    layout->addWidget(p);

    PageControl1->setCurrentIndex(kXSLTPage);
    // The button row belongs to the stylesheet page and is hidden on the others. It starts out
    // visible, which fits the page just selected.
    connect(PageControl1, &QTabWidget::currentChanged, p,
            [this](int index) { p->setVisible(index == kXSLTPage); });
    connect(RunBtn, &QPushButton::clicked, this, shell::GuardAction([this] { RunBtnClick(); }));
}

bool TXSLTTransDlgFrm::eventFilter(QObject* watched, QEvent* event) {
    // Reaching the button by the keyboard runs it as a click does; a mouse
    // press gives the focus too, and its click follows.
    if (watched == RunBtn && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            shell::Guarded([this] { RunBtnClick(); });
    }
    // The event is passed on even after a run, so the button's normal focus handling still takes
    // place.
    return TDlgFrm::eventFilter(watched, event);
}

void TXSLTTransDlgFrm::RunBtnClick() {
    const QString xslt = se->smEditor->text();
    // A text of blanks alone counts as missing, but the untrimmed text is what gets transformed.
    if (xslt.trimmed().isEmpty()) {
        shell::ShowError(tr(xsltmsg::kNoXSLT));
        return;
    }
    const QString xml = seTestFrm->smEditor->text();
    if (xml.trimmed().isEmpty()) {
        shell::ShowError(tr(xsltmsg::kNoXML));
        return;
    }
    // The result stays as bytes, since only its own declaration tells how to decode it. If this
    // call throws, the result page keeps its former text.
    const QByteArray result = xml_source::TransformXml(xml.toUtf8(), tr(xsltmsg::kXML), xslt, true);
    seResultFrm->smEditor->setText(DecodeResult(result));
    // The page change also hides the button row; the user returns to the stylesheet page to run
    // again.
    PageControl1->setCurrentIndex(kResultPage);
}

// The file only supplies sample XML for trying the stylesheet. On Cancel `transformation` stays
// untouched.
bool EditXMLTransformation(QString& transformation, const QString& xmlFile) {
    TXSLTTransDlgFrm dialog;
    dialog.PageControl1->setTabVisible(0, false);
    dialog.PageControl1->setTabVisible(1, false);
    dialog.se->smEditor->setText(transformation.trimmed());
    dialog.PageControl1->setCurrentIndex(kXSLTPage);
    dialog.setWindowTitle(QObject::tr(xsltmsg::kXmlEditorCaption));
    try {
        dialog.seTestFrm->LoadFromFile(UnquoteFileName(xmlFile));
    } catch (...) {
        // A file that cannot be loaded is reported, and the dialog opens all the same, so the
        // stylesheet can still be edited.
        shell::ShowCurrentException();
    }
    dialog.RunBtn->setVisible(true);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Trimmed as on the way in; a stylesheet of blanks alone comes back empty.
    transformation = dialog.se->smEditor->text().trimmed();
    return true;
}

}  // namespace kestrava::editor
