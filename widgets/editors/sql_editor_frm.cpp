/*
 * Adds a log panel and a script run to the text editor frame. The run walks the editor's lines,
 * collects them until a separator line, and passes each statement to the log panel and to a target
 * module that connects on the first one. It lets events run between lines and before each
 * statement, so the frame may be asked to run again, or be deleted, in the middle; running_ and
 * the guarded pointer cover these cases.
 */
#include "widgets/editors/sql_editor_frm.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSplitter>
#include <QVBoxLayout>
#include <memory>

#include "core/tools/paths.h"
#include "engine/targets/target_modules.h"
#include "widgets/editors/editor_messages.h"
#include "widgets/editors/sql_log_frame.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {

namespace {

const QString kCommonDocumentsMacro = QStringLiteral("<CommonDocumentsDir>");

}  // namespace

TSqlEditorFrm::TSqlEditorFrm(QWidget* parent) : TTextEditorFrame(parent) {
    Splitter = new QSplitter(Qt::Vertical, this);
    Splitter->setObjectName(QStringLiteral("Splitter"));
    // The base class has put the editor into its own layout; it moves into the splitter, which
    // then takes its place there.
    layout_->removeWidget(smEditor);
    Splitter->addWidget(smEditor);
    LogPanel = new TSqlLogFrame(Splitter);
    LogPanel->setObjectName(QStringLiteral("LogPanel"));
    Splitter->addWidget(LogPanel);
    Splitter->setStretchFactor(0, 3);
    Splitter->setStretchFactor(1, 1);
    Splitter->setChildrenCollapsible(false);
    layout_->addWidget(Splitter, 1);
    LogPanel->hide();

    tbRun->setVisible(true);
    tbShowLog->setVisible(true);
    od.filter = sd.filter = QString::fromLatin1(messages::kSqlFilter);
    od.defaultExt = sd.defaultExt = QStringLiteral("sql");
    if (dmTools)
        dmTools->AssignKeywords(scp);

    connect(tbShowLog, &QAction::toggled, this, [this] { ShowLog(); });
    connect(tbRun, &QAction::triggered, this, GuardAction([this] { tbRunClick(); }));
    // Closing the log panel releases "Show Log".
    connect(LogPanel, &TSqlLogFrame::CloseRequested, this,
            [this] { tbShowLog->setChecked(false); });
}

void TSqlEditorFrm::ShowLog() {
    LogPanel->setVisible(tbShowLog->isChecked());
}

void TSqlEditorFrm::tbRunClick() {
    if (running_)
        return;
    // Events handled during the run can deliver another click on "Run Script"; the flag turns it
    // away.
    running_ = true;
    // Becomes null if the frame is deleted while events run. After each processEvents it is
    // checked before a member is used.
    QPointer<TSqlEditorFrm> self(this);
    if (!tbShowLog->isChecked())
        tbShowLog->setChecked(true);

    std::unique_ptr<kestrava::TImporterDM> module =
        TTargetModules::Create(Connection.ConnectionType);
    QString connectError;
    bool connected = false;
    if (!module) {
        connectError = tr(messages::kNoTargetModule);
    } else {
        module->SetConnection(Connection);
    }
    // Connects on the first statement, so an empty script opens nothing.
    auto run = [&](const QString& text) {
        if (text.trimmed().isEmpty())
            return;
        QApplication::processEvents();
        if (!self)
            return;
        LogPanel->SetSQL(text);
        // A failed connect leaves its reason in connectError, which stops further attempts; each
        // later statement logs that same reason.
        if (module && !connected && connectError.isEmpty()) {
            QString error;
            if (module->StartSqlScript(error))
                connected = true;
            else
                connectError = error;
        }
        if (!connected) {
            LogPanel->SetMessage(connectError, TSqlLogFrame::StatusError);
            return;
        }
        QString error;
        if (module->ExecSql(text, error))
            LogPanel->SetMessage(tr(messages::kStatementOK), TSqlLogFrame::StatusOK);
        else
            LogPanel->SetMessage(error, TSqlLogFrame::StatusError);
    };
    auto statement = [](const QStringList& lines) {
        return lines.join(QLatin1Char('\n')).replace(kCommonDocumentsMacro, CommonDocumentsDir());
    };

    const QString separator = Connection.SQL_SEPARATOR.trimmed();
    const QStringList lines = Lines();
    QStringList buffer;
    for (int i = 0; i < lines.size() && self; ++i) {
        smEditor->setCursorPosition(i, 0);
        QApplication::processEvents();
        if (!self)
            break;
        // With an empty separator each blank line ends a statement.
        if (lines.at(i).toUpper().trimmed() == separator) {
            run(statement(buffer));
            buffer.clear();
        } else {
            buffer << lines.at(i);
        }
    }
    if (self && !buffer.isEmpty())
        run(statement(buffer));
    // The module is local, so the connection is ended even when the frame is gone.
    if (connected) {
        QString error;
        module->EndSqlScript(error);
    }
    if (self)
        running_ = false;
}

}  // namespace kestrava::shell
