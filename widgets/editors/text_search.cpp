/*
 * Asks for search and replace settings and carries them out on a Scintilla editor. One shared
 * state holds the texts, histories and options; ShowTextSearchDialog fills a dialog from it,
 * writes the accepted values back and starts the first run. RunTextSearch takes its texts and
 * options from that state, so a search can be repeated without a dialog. The state also records
 * whether the next run continues from the caret, and this must be set before a run starts.
 */
#include "widgets/editors/text_search.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "widgets/editors/editor_messages.h"

namespace kestrava::shell {

// The static object is created on first use and returned by reference, so changes last until the
// program ends. Editors share it: a text searched in one can be repeated in another.
TTextSearchState& TextSearchState() {
    static TTextSearchState state;
    return state;
}

namespace {

// Creates an editable box, so a new text can be typed as well as picked from earlier ones.
QComboBox* HistoryBox(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // The history changes only on OK, never as the user presses Enter.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumWidth(260);
    box->setMaxVisibleItems(kSearchHistorySize);
    return box;
}

// Here the history gets its limit: entries beyond kSearchHistorySize are left out, and since new
// texts are inserted at the top, the oldest ones go.
QString JoinedHistory(const QComboBox& box) {
    QStringList lines;
    for (int i = 0; i < box.count() && i < kSearchHistorySize; ++i)
        lines << box.itemText(i);
    return lines.join(QStringLiteral("\r\n"));
}

// Replaces the list but keeps the typed text. clear() empties the edit field and adding items
// selects the first one, so the text is saved before and put back after.
void SetHistory(QComboBox& box, const QString& history) {
    const QString text = box.currentText();
    box.clear();
    // Splitting an empty string would give one empty entry, so an empty history adds nothing.
    if (!history.isEmpty())
        box.addItems(history.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))));
    box.setCurrentText(text);
}

// Turns the dialog's joined text back into the list kept in the state. An empty text gives an
// empty list, not a list with one empty line.
QStringList HistoryLines(const QString& history) {
    return history.isEmpty() ? QStringList()
                             : history.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

}  // namespace

// Moves a known text to the top instead of adding it twice: "b" added to a, b, c gives b, a, c.
// The comparison is case-sensitive, so "Foo" and "foo" are separate entries. An empty text is not
// recorded.
void AddToHistory(QComboBox& box, const QString& text) {
    if (text.isEmpty())
        return;
    const int existing = box.findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing >= 0)
        box.removeItem(existing);
    box.insertItem(0, text);
    // Removing the old entry can change what the edit field shows; selecting the new first entry
    // brings the text back.
    box.setCurrentIndex(0);
}

TTextSearchDialog::TTextSearchDialog(QWidget* parent)
    : BaseDialog(parent, QString(), StoredPlacement::None) {
    setWindowTitle(tr(messages::kSearchCaption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);

    // The search field takes row 0 of a member grid so that the replace dialog can put its own
    // field into row 1.
    fields_ = new QGridLayout();
    cbSearchText = HistoryBox(content, QStringLiteral("cbSearchText"));
    auto* searchLabel = new QLabel(tr(messages::kSearchFor), content);
    searchLabel->setBuddy(cbSearchText);
    fields_->addWidget(searchLabel, 0, 0);
    fields_->addWidget(cbSearchText, 0, 1);
    fields_->setColumnStretch(1, 1);
    contentLayout->addLayout(fields_);

    auto* row = new QHBoxLayout();
    auto* options = new QGroupBox(tr(messages::kOptions), content);
    auto* optionsLayout = new QVBoxLayout(options);
    cbSearchCaseSensitive = new QCheckBox(tr(messages::kCaseSensitive), options);
    cbSearchCaseSensitive->setObjectName(QStringLiteral("cbSearchCaseSensitive"));
    cbSearchWholeWords = new QCheckBox(tr(messages::kWholeWords), options);
    cbSearchWholeWords->setObjectName(QStringLiteral("cbSearchWholeWords"));
    cbSearchFromCursor = new QCheckBox(tr(messages::kFromCaret), options);
    cbSearchFromCursor->setObjectName(QStringLiteral("cbSearchFromCursor"));
    cbSearchSelectedOnly = new QCheckBox(tr(messages::kSelectedOnly), options);
    cbSearchSelectedOnly->setObjectName(QStringLiteral("cbSearchSelectedOnly"));
    for (QCheckBox* box :
         {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor, cbSearchSelectedOnly})
        optionsLayout->addWidget(box);
    row->addWidget(options, 1);

    // Radio buttons with the same parent exclude each other, so the group box makes forward and
    // backward a pair.
    auto* direction = new QGroupBox(tr(messages::kDirection), content);
    direction->setObjectName(QStringLiteral("rgSearchDirection"));
    auto* directionLayout = new QVBoxLayout(direction);
    rbForward = new QRadioButton(tr(messages::kForward), direction);
    rbBackward = new QRadioButton(tr(messages::kBackward), direction);
    rbForward->setChecked(true);
    directionLayout->addWidget(rbForward);
    directionLayout->addWidget(rbBackward);
    directionLayout->addStretch(1);
    row->addWidget(direction);
    contentLayout->addLayout(row);
    layout->addWidget(content, 1);

    const ButtonPanel bp = AddButtonPanel(layout, ButtonOrder::OKFirst);
    SetButtons(bp.ok, bp.cancel, content);
    cbSearchText->setFocus();
}

QString TTextSearchDialog::SearchText() const {
    return cbSearchText->currentText();
}
void TTextSearchDialog::SetSearchText(const QString& text) {
    cbSearchText->setCurrentText(text);
}
QString TTextSearchDialog::SearchTextHistory() const {
    return JoinedHistory(*cbSearchText);
}
void TTextSearchDialog::SetSearchTextHistory(const QString& history) {
    SetHistory(*cbSearchText, history);
}
bool TTextSearchDialog::SearchBackwards() const {
    return rbBackward->isChecked();
}
// Checks the button that is wanted; unchecking the other would not work, because one of an
// exclusive pair stays checked.
void TTextSearchDialog::SetSearchBackwards(bool value) {
    (value ? rbBackward : rbForward)->setChecked(true);
}
bool TTextSearchDialog::SearchCaseSensitive() const {
    return cbSearchCaseSensitive->isChecked();
}
void TTextSearchDialog::SetSearchCaseSensitive(bool value) {
    cbSearchCaseSensitive->setChecked(value);
}
bool TTextSearchDialog::SearchFromCursor() const {
    return cbSearchFromCursor->isChecked();
}
void TTextSearchDialog::SetSearchFromCursor(bool value) {
    cbSearchFromCursor->setChecked(value);
}
bool TTextSearchDialog::SearchInSelectionOnly() const {
    return cbSearchSelectedOnly->isChecked();
}
void TTextSearchDialog::SetSearchInSelectionOnly(bool value) {
    cbSearchSelectedOnly->setChecked(value);
}
bool TTextSearchDialog::SearchWholeWords() const {
    return cbSearchWholeWords->isChecked();
}
void TTextSearchDialog::SetSearchWholeWords(bool value) {
    cbSearchWholeWords->setChecked(value);
}

// Records the text on OK, so the history that ShowTextSearchDialog reads afterwards has it first.
bool TTextSearchDialog::OKBtnClick() {
    AddToHistory(*cbSearchText, cbSearchText->currentText());
    return true;
}

// Extends the finished search dialog: the parent of its search box is the widget that holds the
// fields, and the new row goes there.
TTextReplaceDialog::TTextReplaceDialog(QWidget* parent) : TTextSearchDialog(parent) {
    setWindowTitle(tr(messages::kReplaceCaption));
    QWidget* content = cbSearchText->parentWidget();
    cbReplaceText = HistoryBox(content, QStringLiteral("cbReplaceText"));
    auto* label = new QLabel(tr(messages::kReplaceWith), content);
    label->setBuddy(cbReplaceText);
    fields_->addWidget(label, 1, 0);
    fields_->addWidget(cbReplaceText, 1, 1);
    // Tab order follows creation, which would put this box behind the options and buttons. The two
    // calls place it between the search text and the first option.
    setTabOrder(cbSearchText, cbReplaceText);
    setTabOrder(cbReplaceText, cbSearchCaseSensitive);
}

QString TTextReplaceDialog::ReplaceText() const {
    return cbReplaceText->currentText();
}
void TTextReplaceDialog::SetReplaceText(const QString& text) {
    cbReplaceText->setCurrentText(text);
}
QString TTextReplaceDialog::ReplaceTextHistory() const {
    return JoinedHistory(*cbReplaceText);
}
void TTextReplaceDialog::SetReplaceTextHistory(const QString& history) {
    SetHistory(*cbReplaceText, history);
}

bool TTextReplaceDialog::OKBtnClick() {
    // The base call records the search text; without it only the replacement would enter a
    // history.
    TTextSearchDialog::OKBtnClick();
    AddToHistory(*cbReplaceText, cbReplaceText->currentText());
    return true;
}

// key() leaves out the modifiers, so Shift+F3 is matched as well as F3.
bool IsSearchKeyOverride(const QEvent* event) {
    return event->type() == QEvent::ShortcutOverride &&
           static_cast<const QKeyEvent*>(event)->key() == Qt::Key_F3;
}

void ShowTextSearchDialog(bool Replace, QsciScintilla* editor) {
    TTextSearchState& s = TextSearchState();
    std::unique_ptr<TTextSearchDialog> dlg;
    // Points to the same dialog as `dlg` without owning it, and stays null for a plain search. The
    // checks below use it to reach the replace fields.
    TTextReplaceDialog* replace = nullptr;
    if (Replace) {
        auto r = std::make_unique<TTextReplaceDialog>(editor->window());
        replace = r.get();
        dlg = std::move(r);
    } else {
        dlg = std::make_unique<TTextSearchDialog>(editor->window());
    }
    dlg->SetSearchTextHistory(s.SearchTextHistory.join(QStringLiteral("\r\n")));
    dlg->SetSearchText(s.SearchText);
    if (replace) {
        replace->SetReplaceTextHistory(s.ReplaceTextHistory.join(QStringLiteral("\r\n")));
        replace->SetReplaceText(s.ReplaceText);
    }
    dlg->SetSearchBackwards(s.SearchBackwards);
    dlg->SetSearchCaseSensitive(s.SearchCaseSensitive);
    dlg->SetSearchFromCursor(s.SearchFromCaret);
    dlg->SetSearchInSelectionOnly(s.SearchSelectionOnly);
    dlg->SetSearchWholeWords(s.SearchWholeWords);
    // Cancel returns before anything is written, so the state keeps the earlier texts and options.
    if (dlg->exec() != QDialog::Accepted)
        return;

    s.SearchText = dlg->SearchText();
    s.SearchTextHistory = HistoryLines(dlg->SearchTextHistory());
    // A plain search leaves the last replacement and its history as they were.
    if (replace) {
        s.ReplaceText = replace->ReplaceText();
        s.ReplaceTextHistory = HistoryLines(replace->ReplaceTextHistory());
    }
    s.SearchBackwards = dlg->SearchBackwards();
    s.SearchCaseSensitive = dlg->SearchCaseSensitive();
    s.SearchFromCaret = dlg->SearchFromCursor();
    s.SearchSelectionOnly = dlg->SearchInSelectionOnly();
    s.SearchWholeWords = dlg->SearchWholeWords();
    // The dialog is destroyed before the editor is searched, so every value must have been copied
    // out by now.
    dlg.reset();

    // The first run starts at the caret only if the option asks for it, otherwise at the edge of
    // the scope. Afterwards the flag is true, so a repeat goes on from the found text instead of
    // finding the first one again.
    s.SearchContinueFromCaret = s.SearchFromCaret;
    if (!s.SearchText.isEmpty()) {
        RunTextSearch(Replace, s.SearchBackwards, editor);
        s.SearchContinueFromCaret = true;
    }
}

// Finds one occurrence, or replaces every one from the starting point to the end of the scope in
// the given direction. Returns the number found or replaced. It does not wrap around.
int RunTextSearch(bool Replace, bool Backwards, QsciScintilla* editor) {
    const TTextSearchState& s = TextSearchState();
    QsciScintilla& e = *editor;
    // Scintilla counts positions and lengths in bytes, so both texts are converted first; "é"
    // counts as 2 in UTF-8.
    const QByteArray what = s.SearchText.toUtf8();
    const QByteArray with = s.ReplaceText.toUtf8();
    const long length = e.SendScintilla(QsciScintilla::SCI_GETLENGTH);
    const long selStart = e.SendScintilla(QsciScintilla::SCI_GETSELECTIONSTART);
    const long selEnd = e.SendScintilla(QsciScintilla::SCI_GETSELECTIONEND);

    // The scope: the selection (selected text only), else the whole text.
    long scopeStart = 0;
    long scopeEnd = length;
    // With nothing selected the option has no effect and the whole text is searched.
    if (s.SearchSelectionOnly && selStart != selEnd) {
        scopeStart = selStart;
        scopeEnd = selEnd;
    }
    long from = Backwards ? scopeEnd : scopeStart;
    if (s.SearchContinueFromCaret) {
        // A forward search continues behind a found text, a backward one
        // before it.
        const long caret = Backwards ? selStart : selEnd;
        // With a match selected at 4 to 7 in the whole text, a forward search goes on at 7 and a
        // backward one at 4.
        from = std::clamp(caret, scopeStart, scopeEnd);
    }

    int flags = 0;
    if (s.SearchCaseSensitive)
        flags |= QsciScintilla::SCFIND_MATCHCASE;
    if (s.SearchWholeWords)
        flags |= QsciScintilla::SCFIND_WHOLEWORD;
    // The editor keeps its search flags between calls, so they are set even when 0 to clear those
    // of an earlier search.
    e.SendScintilla(QsciScintilla::SCI_SETSEARCHFLAGS, flags);

    // Finds the next occurrence in [lo, hi) in the direction; -1 when none.
    auto find = [&](long lo, long hi) -> long {
        // A range with lo above hi would make Scintilla search the other way, so it counts as no
        // match.
        if (what.isEmpty() || lo > hi)
            return -1;
        if (Backwards) {
            // Scintilla searches backwards when the target's start lies behind its end.
            e.SendScintilla(QsciScintilla::SCI_SETTARGETSTART, hi);
            e.SendScintilla(QsciScintilla::SCI_SETTARGETEND, lo);
        } else {
            e.SendScintilla(QsciScintilla::SCI_SETTARGETSTART, lo);
            e.SendScintilla(QsciScintilla::SCI_SETTARGETEND, hi);
        }
        // A hit also moves the target onto the found text; the callers read its end, and the
        // replacement acts on it.
        return e.SendScintilla(QsciScintilla::SCI_SEARCHINTARGET, what.size(), what.constData());
    };

    int count = 0;
    long lastStart = -1;
    long lastEnd = -1;
    if (!Replace) {
        const long at = Backwards ? find(scopeStart, from) : find(from, scopeEnd);
        if (at >= 0) {
            count = 1;
            lastStart = at;
            lastEnd = e.SendScintilla(QsciScintilla::SCI_GETTARGETEND);
        }
    } else {
        // Groups the replacements so that a single undo takes them all back.
        e.beginUndoAction();
        long lo = Backwards ? scopeStart : from;
        long hi = Backwards ? from : scopeEnd;
        for (;;) {
            const long at = find(lo, hi);
            if (at < 0)
                break;
            // Must be read before the replacement, which changes the target's end.
            const long foundLength = e.SendScintilla(QsciScintilla::SCI_GETTARGETEND) - at;
            const long replaced =
                e.SendScintilla(QsciScintilla::SCI_REPLACETARGET, with.size(), with.constData());
            ++count;
            const long delta = replaced - foundLength;
            if (Backwards) {
                // Text before the match has not moved, so the lower bound stays valid and the new
                // upper bound is the match's start.
                hi = at;
                lastStart = at;
                lastEnd = at + replaced;
                if (lo == hi)
                    break;
            } else {
                // Continuing behind the inserted text keeps a replacement that contains the search
                // text from being replaced again. The end moves with the change in length:
                // replacing "ab" at 2 by "abcd" in the range 0 to 10 gives lo 6 and hi 12.
                lo = at + replaced;
                hi += delta;
                lastStart = at;
                lastEnd = at + replaced;
            }
        }
        e.endUndoAction();
    }

    if (count == 0) {
        QApplication::beep();
        // Nothing was found: the selection collapses to its end in the search direction, and the
        // text stays unchanged.
        const long keep = Backwards ? selStart : selEnd;
        e.SendScintilla(QsciScintilla::SCI_SETSEL, keep, keep);
        return 0;
    }
    // The second position becomes the caret, so it ends up on the side towards which the search
    // moves. After replacing, the last replacement is selected.
    if (Backwards)
        e.SendScintilla(QsciScintilla::SCI_SETSEL, lastEnd, lastStart);
    else
        e.SendScintilla(QsciScintilla::SCI_SETSEL, lastStart, lastEnd);
    return count;
}

}  // namespace kestrava::shell
