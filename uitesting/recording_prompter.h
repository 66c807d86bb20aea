// A prompter for tests: installs itself for its lifetime, records every box
// and dialog asked for, and answers from queues the test fills. An unqueued
// confirmation is answered Cancel (No for Yes/No), an unqueued input, file
// or folder request is cancelled, and the printer dialogs are confirmed only
// when a PDF file is set for them.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "widgets/support/prompter.h"

namespace kestrava::testing {

enum class PromptKind {
    Information,
    Warning,
    Error,
    Confirm,
    Input,
    OpenFile,
    SaveFile,
    Folder,
    Print,
    PrinterSetup
};

struct PromptRecord {
    PromptKind kind;
    QString caption;
    QString text;  // message, question, prompt; file dialogs: proposed name
    shell::FileRequest request;
    shell::ConfirmButtons buttons = shell::ConfirmButtons::YesNo;
};

class RecordingPrompter final : public shell::Prompter {
  public:
    RecordingPrompter();
    ~RecordingPrompter() override;
    RecordingPrompter(const RecordingPrompter&) = delete;
    RecordingPrompter& operator=(const RecordingPrompter&) = delete;

    std::vector<PromptRecord> prompts;
    std::deque<shell::ConfirmAnswer> confirmAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    // Answers of OpenFile, SaveFile and ChooseFolder (the file name).
    std::deque<std::optional<shell::FileChoice>> fileAnswers;
    // When set, both printer dialogs point the printer at this PDF file and
    // confirm; when empty they are cancelled.
    QString pdfFile;

    // The texts of the recorded prompts of `kind`, in order.
    QStringList Texts(PromptKind kind) const;

    void ShowMessage(shell::MessageKind kind, const QString& caption,
                     const QString& text) override;
    shell::ConfirmAnswer Confirm(const QString& caption, const QString& text,
                                 shell::ConfirmButtons buttons) override;
    std::optional<QString> InputQuery(const QString& caption, const QString& prompt,
                                      const QString& value) override;
    std::optional<shell::FileChoice> OpenFile(const shell::FileRequest& request) override;
    std::optional<shell::FileChoice> SaveFile(const shell::FileRequest& request) override;
    std::optional<QString> ChooseFolder(const QString& caption, const QString& folder) override;
    bool PrintDialog(QPrinter& printer) override;
    bool PrinterSetupDialog(QPrinter& printer) override;

  private:
    std::optional<shell::FileChoice> NextFile();
    bool AnswerPrinter(QPrinter& printer);
};

}  // namespace kestrava::testing
