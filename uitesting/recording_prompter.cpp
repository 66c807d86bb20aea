/*
 * Stands in for the user's answers: each call first appends a record of what was asked, then takes
 * its reply from the front of the matching queue or from the PDF path. Open, save and folder
 * requests share one queue, so a test must fill it in the order the code will ask. Answers are
 * used up, while records stay for the test to inspect.
 */
#include "uitesting/recording_prompter.h"

#include <QPrinter>

namespace kestrava::testing {

using shell::ConfirmAnswer;
using shell::ConfirmButtons;

RecordingPrompter::RecordingPrompter() {
    shell::SetPrompter(this);
}

// Installs no prompter instead of bringing back an earlier one, so the lifetimes of two of these
// objects should not overlap.
RecordingPrompter::~RecordingPrompter() {
    shell::SetPrompter(nullptr);
}

QStringList RecordingPrompter::Texts(PromptKind kind) const {
    QStringList out;
    for (const PromptRecord& p : prompts) {
        if (p.kind == kind)
            out << p.text;
    }
    return out;
}

void RecordingPrompter::ShowMessage(shell::MessageKind kind, const QString& caption,
                                    const QString& text) {
    // A kind other than Error or Warning is recorded as Information.
    const PromptKind k = kind == shell::MessageKind::Error     ? PromptKind::Error
                         : kind == shell::MessageKind::Warning ? PromptKind::Warning
                                                               : PromptKind::Information;
    prompts.push_back({k, caption, text, {}, {}});
}

ConfirmAnswer RecordingPrompter::Confirm(const QString& caption, const QString& text,
                                         ConfirmButtons buttons) {
    prompts.push_back({PromptKind::Confirm, caption, text, {}, buttons});
    if (confirmAnswers.empty())
        return buttons == ConfirmButtons::YesNo ? ConfirmAnswer::No : ConfirmAnswer::Cancel;
    const ConfirmAnswer a = confirmAnswers.front();
    confirmAnswers.pop_front();
    return a;
}

std::optional<QString> RecordingPrompter::InputQuery(const QString& caption,
                                                     const QString& prompt,
                                                     const QString& value) {
    // The record's text holds the prompt, so the proposed value is kept in the request's file
    // name, where a test can read it.
    shell::FileRequest r;
    r.fileName = value;
    prompts.push_back({PromptKind::Input, caption, prompt, r, {}});
    if (inputAnswers.empty())
        return std::nullopt;
    // A queued nullopt is a deliberate cancel and is used up like an answer; an empty queue
    // cancels too but leaves nothing to remove. The text is copied before pop_front destroys the
    // element it came from.
    const bool given = inputAnswers.front().has_value();
    const QString text = given ? *inputAnswers.front() : QString();
    inputAnswers.pop_front();
    if (!given)
        return std::nullopt;
    return text;
}

// Shared by the three file and folder requests. With {nullopt, choice} queued, the first request
// is cancelled and the second gets the choice.
std::optional<shell::FileChoice> RecordingPrompter::NextFile() {
    if (fileAnswers.empty())
        return std::nullopt;
    const bool given = fileAnswers.front().has_value();
    const shell::FileChoice choice = given ? *fileAnswers.front() : shell::FileChoice();
    fileAnswers.pop_front();
    if (!given)
        return std::nullopt;
    return choice;
}

std::optional<shell::FileChoice> RecordingPrompter::OpenFile(const shell::FileRequest& request) {
    prompts.push_back({PromptKind::OpenFile, request.caption, request.fileName, request, {}});
    return NextFile();
}

std::optional<shell::FileChoice> RecordingPrompter::SaveFile(const shell::FileRequest& request) {
    prompts.push_back({PromptKind::SaveFile, request.caption, request.fileName, request, {}});
    return NextFile();
}

std::optional<QString> RecordingPrompter::ChooseFolder(const QString& caption,
                                                       const QString& folder) {
    prompts.push_back({PromptKind::Folder, caption, folder, {}, {}});
    const std::optional<shell::FileChoice> a = NextFile();
    if (!a)
        return std::nullopt;
    return a->fileName;
}

// The return value is the dialog's result: false leaves the printer untouched, true means it now
// writes to the PDF file.
bool RecordingPrompter::AnswerPrinter(QPrinter& printer) {
    if (pdfFile.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdfFile);
    return true;
}

bool RecordingPrompter::PrintDialog(QPrinter& printer) {
    prompts.push_back({PromptKind::Print, {}, pdfFile, {}, {}});
    return AnswerPrinter(printer);
}

bool RecordingPrompter::PrinterSetupDialog(QPrinter& printer) {
    prompts.push_back({PromptKind::PrinterSetup, {}, pdfFile, {}, {}});
    return AnswerPrinter(printer);
}

}  // namespace kestrava::testing
