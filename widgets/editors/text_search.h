// Find and replace of every editor of the library: one search state for the
// process (so a repeated search in one editor continues the text and options
// last set in any editor), the dialogs "Search Text" and "Replace text", and
// the two procedures the editors' buttons and keys call.
//
// Searches are plain text (no patterns). A replace replaces every occurrence
// in its scope at once, as one undo step.
//
// Threading: main thread only.
#pragma once

#include <QString>
#include <QStringList>

#include "widgets/dialogs/base_dialog.h"

class QCheckBox;
class QEvent;
class QComboBox;
class QGridLayout;
class QRadioButton;
class QsciScintilla;

namespace kestrava::shell {

struct TTextSearchState {
    QString SearchText;
    QStringList SearchTextHistory;
    QString ReplaceText;
    QStringList ReplaceTextHistory;
    bool SearchCaseSensitive = false;
    bool SearchWholeWords = false;
    bool SearchFromCaret = false;
    bool SearchSelectionOnly = false;
    bool SearchBackwards = false;
    // The next repeated search starts at the caret instead of the text's
    // start (or end, backwards).
    bool SearchContinueFromCaret = false;
};

// The process's search state.
TTextSearchState& TextSearchState();

// Histories keep this many entries.
inline constexpr int kSearchHistorySize = 10;

// The search dialog; TTextReplaceDialog adds the replace text.
class TTextSearchDialog : public BaseDialog {
    Q_OBJECT
  public:
    explicit TTextSearchDialog(QWidget* parent = nullptr);

    QString SearchText() const;
    void SetSearchText(const QString& text);
    // At most the first kSearchHistorySize entries, joined by CR LF.
    QString SearchTextHistory() const;
    // Replaces the list with the lines of `history`.
    void SetSearchTextHistory(const QString& history);
    bool SearchBackwards() const;
    void SetSearchBackwards(bool value);
    bool SearchCaseSensitive() const;
    void SetSearchCaseSensitive(bool value);
    bool SearchFromCursor() const;
    void SetSearchFromCursor(bool value);
    bool SearchInSelectionOnly() const;
    void SetSearchInSelectionOnly(bool value);
    bool SearchWholeWords() const;
    void SetSearchWholeWords(bool value);

    QComboBox* cbSearchText;
    QCheckBox* cbSearchCaseSensitive;
    QCheckBox* cbSearchWholeWords;
    QCheckBox* cbSearchFromCursor;
    QCheckBox* cbSearchSelectedOnly;
    QRadioButton* rbForward;
    QRadioButton* rbBackward;

  protected:
    // OK moves the entered texts to the top of their histories.
    bool OKBtnClick() override;
    // The grid of labels and boxes the replace dialog adds a row to.
    QGridLayout* fields_;
};

class TTextReplaceDialog : public TTextSearchDialog {
    Q_OBJECT
  public:
    explicit TTextReplaceDialog(QWidget* parent = nullptr);

    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    QString ReplaceTextHistory() const;
    void SetReplaceTextHistory(const QString& history);

    QComboBox* cbReplaceText;

  protected:
    bool OKBtnClick() override;
};

// Moves `text` to the top of the combo box's list, dropping an equal entry
// further down; an empty text is not added.
void AddToHistory(QComboBox& box, const QString& text);

// Shows the search (or replace) dialog filled from the state, takes its
// values back on OK and, with a search text, runs the search.
// Precondition: `editor` is not null.
void ShowTextSearchDialog(bool Replace, QsciScintilla* editor);

// One search (or replace of every occurrence) in `editor` with the state's
// texts and options; `Backwards` gives the direction. Nothing found: a beep,
// and the selection collapses. Returns the number of occurrences found
// (replaced). Precondition: `editor` is not null.
int RunTextSearch(bool Replace, bool Backwards, QsciScintilla* editor);

// True for the shortcut check of F3 or Shift+F3. The editors claim every
// key without Ctrl or Alt for themselves, F3 too; an editor's event filter
// ignores and eats this check so the key reaches the search actions.
bool IsSearchKeyOverride(const QEvent* event);

}  // namespace kestrava::shell
