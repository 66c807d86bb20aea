/*
 * Turns each question a window asks into a modal Qt dialog and its answer into the plain types of
 * the header. The free functions go through CurrentPrompter(), which picks the object set by
 * SetPrompter() or else a built-in one backed by Qt's dialogs. Open and save share one routine
 * that translates the "|"-joined filter into Qt's spelling and the selected filter back into a
 * 1-based index.
 */
#include "widgets/support/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace kestrava::shell {

// Reads the parts in pairs, so a last part without a partner is skipped: "A|*.a|B" gives the
// single entry A. An empty filter splits into one empty part and gives no entries.
std::vector<FileFilterEntry> ParseFileFilter(const QString& filter) {
    std::vector<FileFilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilterEntry entry;
        entry.description = parts[i].trimmed();
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            entry.patterns << p.trimmed();
        // Filter indexes in RunFileDialog() count the entries kept here, not the pairs in the
        // text.
        if (!entry.patterns.isEmpty())
            entries.push_back(entry);
    }
    return entries;
}

namespace {

// The active modal widget comes first, so that a box asked for from inside a dialog stacks on that
// dialog. With no active window the result is null and the box has no parent.
QWidget* DialogParent() {
    QWidget* w = QApplication::activeModalWidget();
    return w ? w : QApplication::activeWindow();
}

// Qt's filter spelling: "Description (*.a *.b)" joined by ";;".
QStringList QtFilters(const QString& filter) {
    QStringList out;
    for (const FileFilterEntry& e : ParseFileFilter(filter)) {
        const QString patterns = e.patterns.join(QLatin1Char(' '));
        // Qt reads the patterns out of the parentheses, so a description that already has them is
        // passed on as it is. "Html (*.html)" stays, while "Excel Files" with "*.xls;*.xlsx"
        // becomes "Excel Files (*.xls *.xlsx)".
        out << (e.description.contains(QLatin1Char('('))
                    ? e.description
                    : e.description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out;
}

std::optional<FileChoice> RunFileDialog(const FileRequest& r, QFileDialog::AcceptMode mode) {
    QFileDialog dialog(DialogParent(), r.caption, r.fileName);
    dialog.setAcceptMode(mode);
    // Saving must accept a name that does not exist yet; opening insists on an existing file.
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile
                                                       : QFileDialog::ExistingFile);
    const QStringList filters = QtFilters(r.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Index 2 picks filters[1]; an index outside the list, such as 0, falls back to the first
        // filter.
        dialog.selectNameFilter(filters.value(r.filterIndex - 1, filters.first()));
    }
    if (!r.defaultExt.isEmpty())
        dialog.setDefaultSuffix(r.defaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    FileChoice choice;
    choice.fileName = dialog.selectedFiles().first();
    // The second filter is found at 1 and reported as 2. A text that is not in the list gives -1 +
    // 1 = 0, which is raised to 1, so the result stays 1-based even without filters.
    choice.filterIndex = std::max<int>(1, filters.indexOf(dialog.selectedNameFilter()) + 1);
    return choice;
}

// Has no fields: the parent is looked up again for each dialog, so one instance serves all
// windows.
class QtPrompter final : public Prompter {
  public:
    void ShowMessage(MessageKind kind, const QString& caption, const QString& text) override {
        const QString title = caption.isEmpty() ? QApplication::applicationDisplayName() : caption;
        switch (kind) {
            case MessageKind::Information:
                QMessageBox::information(DialogParent(), title, text);
                break;
            case MessageKind::Warning:
                QMessageBox::warning(DialogParent(), title, text);
                break;
            case MessageKind::Error:
                QMessageBox::critical(DialogParent(), title, text);
                break;
        }
    }

    ConfirmAnswer Confirm(const QString& caption, const QString& text,
                          ConfirmButtons buttons) override {
        // YesNo needs no branch of its own; OkCancel replaces this set and YesNoCancel extends it.
        QMessageBox::StandardButtons b = QMessageBox::Yes | QMessageBox::No;
        if (buttons == ConfirmButtons::OkCancel)
            b = QMessageBox::Ok | QMessageBox::Cancel;
        else if (buttons == ConfirmButtons::YesNoCancel)
            b |= QMessageBox::Cancel;
        const QString title =
            caption.isEmpty() ? QApplication::translate("Prompter", "Confirm") : caption;
        switch (QMessageBox::question(DialogParent(), title, text, b)) {
            case QMessageBox::Yes:
                return ConfirmAnswer::Yes;
            case QMessageBox::No:
                return ConfirmAnswer::No;
            case QMessageBox::Ok:
                return ConfirmAnswer::Ok;
            // Takes the Cancel button, and also the closing of a box that offers Cancel, which Qt
            // reports as that button.
            default:
                return ConfirmAnswer::Cancel;
        }
    }

    std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                      const QString& value) override {
        bool ok = false;
        const QString text =
            QInputDialog::getText(DialogParent(), caption, prompt, QLineEdit::Normal, value, &ok);
        // Only `ok` tells a cancelled box from an empty text that was confirmed; the returned
        // string is empty in both cases.
        if (!ok)
            return std::nullopt;
        return text;
    }

    std::optional<FileChoice> OpenFile(const FileRequest& request) override {
        return RunFileDialog(request, QFileDialog::AcceptOpen);
    }
    std::optional<FileChoice> SaveFile(const FileRequest& request) override {
        return RunFileDialog(request, QFileDialog::AcceptSave);
    }
    std::optional<QString> ChooseFolder(const QString& caption, const QString& folder) override {
        const QString chosen = QFileDialog::getExistingDirectory(DialogParent(), caption, folder);
        // Qt reports a cancelled folder choice as an empty string.
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen;
    }
    bool PrintDialog(QPrinter& printer) override {
        QPrintDialog dialog(&printer, DialogParent());
        return dialog.exec() == QDialog::Accepted;
    }
    bool PrinterSetupDialog(QPrinter& printer) override {
        QPageSetupDialog dialog(&printer, DialogParent());
        return dialog.exec() == QDialog::Accepted;
    }
};

// Not owned: nothing here deletes it. Null selects the Qt prompter.
Prompter* installed = nullptr;

}  // namespace

Prompter& CurrentPrompter() {
    static QtPrompter qtPrompter;
    return installed ? *installed : qtPrompter;
}

// Takes effect at the next CurrentPrompter() call; a reference fetched earlier still names the
// previous object.
void SetPrompter(Prompter* prompter) {
    installed = prompter;
}

// The empty caption leaves the title to the prompter; the Qt one shows the application's display
// name.
void ShowError(const QString& text) {
    CurrentPrompter().ShowMessage(MessageKind::Error, QString(), text);
}

void ShowInformation(const QString& text) {
    CurrentPrompter().ShowMessage(MessageKind::Information, QString(), text);
}

ConfirmAnswer Confirm(const QString& text, ConfirmButtons buttons) {
    return CurrentPrompter().Confirm(QString(), text, buttons);
}

}  // namespace kestrava::shell
