/*
 * Keeps a file-name box and a text editor in step. A name typed, browsed for or set by code
 * reloads the editor at once while the page is visible; otherwise the load waits for the next show
 * event. Loading and clearing both take the name through RejectedFile and RunFilePath, so an empty
 * box gets its default name before a path is used.
 */
#include "editor/mapping/rejected_page.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QStringDecoder>
#include <QStyle>
#include <QVBoxLayout>

#include "editor/mapping/run_files.h"
#include "editor/mapping/run_messages.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

TRejectedPage::TRejectedPage(QWidget* parent) : QWidget(parent) {
    feRejected = new QLineEdit(this);
    feRejected->setObjectName(QStringLiteral("feRejected"));
    feRejected->setToolTip(msg::kRejectedFileHint);
    feRejected->setPlaceholderText(msg::kRejectedFileHint);
    QAction* browse = feRejected->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                            QLineEdit::TrailingPosition);
    browse->setToolTip(msg::kRejectedFileHint);
    seRejected = new shell::TTextEditorFrame(this);
    seRejected->setObjectName(QStringLiteral("seRejected"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(feRejected);
    layout->addWidget(seRejected, 1);

    connect(seRejected->tbClear, &QAction::triggered, this,
            shell::GuardAction([this] { ClearRejected(); }));
    connect(browse, &QAction::triggered, this,
            shell::GuardAction([this] { ChooseRejectedFile(); }));
    // editingFinished also comes when the focus leaves an untouched box, so the modified flag
    // picks out real typing. setText resets that flag, so a name set by code is not loaded a
    // second time from here.
    connect(feRejected, &QLineEdit::editingFinished, this, [this] {
        if (feRejected->isModified()) {
            feRejected->setModified(false);
            if (isVisible())
                LoadRejected();
        }
    });
}

QString TRejectedPage::RejectedFile() {
    // The default goes into the box itself, so the user sees which file is meant and later calls
    // return the same name.
    if (feRejected->text().isEmpty())
        feRejected->setText(DefaultRunFile(msg::kDefaultRejectedFile));
    return feRejected->text();
}

void TRejectedPage::SetRejectedFile(const QString& name) {
    feRejected->setText(name);
    if (isVisible())
        LoadRejected();
}

void TRejectedPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LoadRejected();
}

void TRejectedPage::LoadRejected() {
    // Emptied before the open, so that a failed open does not leave the previous file's text under
    // the new name.
    seRejected->smEditor->clear();
    QFile file(RunFilePath(RejectedFile()));
    if (!file.open(QIODevice::ReadOnly))
        return;
    // The decoder drops a byte-order mark that a clear left.
    QStringDecoder utf8(QStringDecoder::Utf8);
    seRejected->smEditor->setText(utf8(file.readAll()));
}

void TRejectedPage::ClearRejected() {
    seRejected->smEditor->clear();
    const QString path = RunFilePath(RejectedFile());
    if (!ClearRunFile(path))
        shell::ShowError(msg::CannotWriteFile(path));
}

void TRejectedPage::ChooseRejectedFile() {
    shell::FileRequest request;
    request.caption = msg::kRejectedFileHint;
    request.fileName = feRejected->text();
    request.filter = QStringLiteral("All Files [*.*]|*.*");
    // Without a choice the box and the editor stay as they are.
    if (const auto choice = shell::CurrentPrompter().OpenFile(request))
        SetRejectedFile(choice->fileName);
}

}  // namespace kestrava::editor
