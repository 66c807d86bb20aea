// TTextEditorFrame: the text editor that the library's dialogs and pages
// embed, with its tool bar, context menu, file dialogs, find and replace
// (text_search.h) and code completion.
//
// Keys: Ctrl+F Search, F3 Repeat Search, Shift+F3 Find Previous, Ctrl+H
// Replace, Ctrl+Space completion from `scp` (the word before the caret
// filters the list); while "Enable Auto Complete" is down, typing one of
// the trigger characters opens the list by itself after 300 ms.
//
// The buttons "Stop on Error", "SQL Builder", "Edit", "Email" and the
// calculator are hidden and do nothing here; a host that shows one connects
// its action. "Run Script" and "Show Log" belong to TSqlEditorFrm.
//
// Precondition: dmTools exists for the frame's lifetime (highlighter,
// images, printing). Threading: main thread only.
#pragma once

#include <QHash>
#include <QTimer>
#include <QWidget>

#include "widgets/support/prompter.h"
#include "widgets/tools/completion_proposal.h"

class QAction;
class QMenu;
class QVBoxLayout;
class QsciScintilla;

namespace kestrava::shell {

class TWrappingToolBar;

class TTextEditorFrame : public QWidget {
    Q_OBJECT
  public:
    explicit TTextEditorFrame(QWidget* parent = nullptr);

    QsciScintilla* smEditor;
    // The tool bar's holder; its buttons wrap onto a further row where the
    // frame is too narrow for one.
    QWidget* adp;
    TWrappingToolBar* tb;
    QMenu* pmSe;
    FileRequest od;
    FileRequest sd;
    TCompletionProposal scp;

    // Tool-bar actions, by hint.
    QAction* tbOpen;
    QAction* tbSave;
    QAction* tbPrint;
    QAction* tbPreview;
    QAction* tbCut;
    QAction* tbCopy;
    QAction* tbPaste;
    QAction* tbUndo;
    QAction* tbRedo;
    QAction* tbSearch;
    QAction* tbRepeatSearch;
    QAction* tbFindPrevious;
    QAction* tbReplace;
    QAction* tbClear;
    QAction* tbRun;
    QAction* tbStopOnError;
    QAction* tbShowLog;
    QAction* tbSqlBuilder;
    QAction* tbEdit;
    QAction* tbEmail;
    QAction* tbAutoComplete;
    QAction* tbCalculator;

    // The editor's text as lines, trailing blanks trimmed.
    QStringList Lines() const;
    void SetLines(const QStringList& lines);

    // Loads `file` (UTF-8) into the editor; throws rtl::Exception with the
    // reason when it cannot be read.
    void LoadFromFile(const QString& file);
    // Writes the lines (UTF-8); throws rtl::Exception when it cannot.
    void SaveToFile(const QString& file) const;

    // The title of prints: the caption of the tab page that holds the frame,
    // else empty.
    QString PrintTitle() const;

    // Opens the completion list for the word before the caret; false when
    // nothing matches.
    bool ShowCompletion();
    // Closes the completion list and drops a pending one, as a command that
    // acts on the text does.
    void CloseCompletion();

    void OpenFileClick();
    void SaveFileClick();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The frame's vertical layout: tool bar dock, editor, and what derived
    // frames add below.
    QVBoxLayout* layout_;

  private:
    void CompletionChosen(int id, const QString& text);
    void CharAdded(int ch);
    void RegisterCompletionImages();

    QTimer completionTimer_;
    QHash<QString, QString> completionInserts_;  // shown item -> inserted word
};

}  // namespace kestrava::shell
