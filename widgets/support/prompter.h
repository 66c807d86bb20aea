// The one seam through which the windows of the library ask the user
// something: message, confirmation and input boxes, file and folder choices
// and the printer dialogs. Windows never open these boxes themselves, so a
// test installs a prompter of its own and nothing ever blocks.
//
// Threading: main thread only. The current prompter is process-wide; the
// installed object must outlive its installation.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QPrinter;
class QWidget;

namespace kestrava::shell {

enum class MessageKind { Information, Warning, Error };

// Which buttons a confirmation offers.
enum class ConfirmButtons { YesNo, OkCancel, YesNoCancel };
enum class ConfirmAnswer { Yes, No, Ok, Cancel };

// A file filter in the form the windows give it: pairs of description and
// patterns joined by "|" ("Comma delimited (*.csv)|*.csv|Html (*.html)|*.html";
// several patterns of one entry are separated by ";").
struct FileFilterEntry {
    QString description;
    QStringList patterns;  // "*.csv", "*.xls"
};
// Splits a "|"-joined filter; an entry without patterns is dropped.
std::vector<FileFilterEntry> ParseFileFilter(const QString& filter);

struct FileChoice {
    QString fileName;
    int filterIndex = 1;  // 1-based entry of the filter that was chosen
};

struct FileRequest {
    QString caption;
    QString fileName;     // proposed name (or folder)
    QString filter;       // "|"-joined, see FileFilterEntry
    int filterIndex = 1;  // 1-based entry chosen at start
    QString defaultExt;   // without the dot; added when the name has none
};

class Prompter {
  public:
    virtual ~Prompter() = default;
    virtual void ShowMessage(MessageKind kind, const QString& caption, const QString& text) = 0;
    virtual ConfirmAnswer Confirm(const QString& caption, const QString& text,
                                  ConfirmButtons buttons) = 0;
    // The entered text; nothing when cancelled.
    virtual std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                              const QString& value) = 0;
    virtual std::optional<FileChoice> OpenFile(const FileRequest& request) = 0;
    virtual std::optional<FileChoice> SaveFile(const FileRequest& request) = 0;
    virtual std::optional<QString> ChooseFolder(const QString& caption, const QString& folder) = 0;
    // The print dialog (printer, pages, copies) and the printer set-up dialog
    // (printer, paper, orientation); both change `printer` when confirmed.
    virtual bool PrintDialog(QPrinter& printer) = 0;
    virtual bool PrinterSetupDialog(QPrinter& printer) = 0;
};

// The prompter in use: the installed one, else the one of Qt's standard
// dialogs (parented to the active window).
Prompter& CurrentPrompter();
// Installs `prompter`; nullptr goes back to Qt's dialogs.
void SetPrompter(Prompter* prompter);

// Shortcuts of the common boxes, all through CurrentPrompter().
void ShowError(const QString& text);
void ShowInformation(const QString& text);
ConfirmAnswer Confirm(const QString& text, ConfirmButtons buttons);

}  // namespace kestrava::shell
