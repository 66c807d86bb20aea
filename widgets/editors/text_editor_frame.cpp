/*
 * Builds a text editor widget from a Scintilla control, a tool bar and a context menu, and adds
 * file access, printing, searching and code completion. The tool bar's actions are the centre: the
 * shortcuts and the menu entries trigger the same actions, which call the frame's methods or the
 * editor's own slots. Searching is handed to the text search functions, whose settings are shared
 * and not kept here. Completion starts from a shortcut or from a delayed trigger character, shows
 * the matching words of `scp`, and comes back through a signal that replaces the typed prefix. The
 * map from shown items to inserted words is rebuilt each time a list is prepared and read when an
 * item is chosen.
 */
#include "widgets/editors/text_editor_frame.h"

#include <Qsci/qsciscintilla.h>

#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/rtl/exception.h"
#include "widgets/dialogs/print_previews.h"
#include "widgets/dialogs/tool_bars.h"
#include "widgets/dialogs/wrapping_tool_bar.h"
#include "widgets/editors/editor_messages.h"
#include "widgets/editors/text_search.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/image_lists.h"

namespace kestrava::shell {

namespace {

// Typing one of these while the list is open closes it without inserting anything, because they
// end the word being completed.
constexpr char kEndOfTokenChars[] = "()[]. ";
constexpr int kCompletionDelayMs = 300;
constexpr int kCompletionListId = 1;
constexpr int kRightEdge = 500;

// Matches an image prefix at the start of a completion item: "\image{3}NAME" gives the capture
// "3". The static object is compiled once and reused for each item.
const QRegularExpression& ImageCode() {
    static const QRegularExpression re(QStringLiteral("^\\\\image\\{(\\d+)\\}"));
    return re;
}

}  // namespace

// Order matters here: the actions must exist before the shortcuts, connections and menu entries
// that refer to them.
TTextEditorFrame::TTextEditorFrame(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);

    adp = new QWidget(this);
    adp->setObjectName(QStringLiteral("adp"));
    auto* dock = new QVBoxLayout(adp);
    dock->setContentsMargins(1, 1, 1, 1);
    tb = new TWrappingToolBar(adp);
    tb->setObjectName(QStringLiteral("tb"));
    dock->addWidget(tb);
    layout_->addWidget(adp);

    smEditor = new QsciScintilla(this);
    smEditor->setObjectName(QStringLiteral("smEditor"));
    smEditor->setUtf8(true);
    smEditor->setAutoIndent(true);
    smEditor->setIndentationsUseTabs(false);
    smEditor->setEdgeMode(QsciScintilla::EdgeLine);
    smEditor->setEdgeColumn(kRightEdge);
    smEditor->setMarginLineNumbers(0, true);
    smEditor->setMarginWidth(0, QStringLiteral("00000"));
    // Setting the same lexer again after its keywords change hands the new keyword sets to the
    // editor. The editor is the connection's context, so the connection ends with it even though
    // the lexer lives longer.
    if (dmTools) {
        smEditor->setLexer(dmTools->snSQL);
        connect(dmTools->snSQL, &TSqlLexer::KeywordsChanged, smEditor,
                [this] { smEditor->setLexer(dmTools->snSQL); });
    }
    layout_->addWidget(smEditor, 1);

    // Short captions, the hints as tool tips.
    auto add = [this](const QString& name, const QString& hint, const QString& caption = {}) {
        // Without a caption the hint serves as both button text and tool tip, as for "Cut".
        QAction* a = tb->addAction(caption.isEmpty() ? hint : caption);
        a->setObjectName(name);
        a->setToolTip(hint);
        return a;
    };
    tbOpen = add(QStringLiteral("tbOpen"), tr("Open File"), tr("Open"));
    tbSave = add(QStringLiteral("tbSave"), tr("Save File"), tr("Save"));
    tbPrint = add(QStringLiteral("tbPrint"), tr("Print File"), tr("Print"));
    tbPreview = add(QStringLiteral("tbPreview"), tr("Print Preview"), tr("Preview"));
    tbCut = add(QStringLiteral("tbCut"), tr("Cut"));
    tbCopy = add(QStringLiteral("tbCopy"), tr("Copy"));
    tbPaste = add(QStringLiteral("tbPaste"), tr("Paste"));
    tbUndo = add(QStringLiteral("tbUndo"), tr("Undo"));
    tbRedo = add(QStringLiteral("tbRedo"), tr("Redo"));
    tbSearch = add(QStringLiteral("tbSearch"), tr("Search"), tr("Find"));
    tbRepeatSearch = add(QStringLiteral("tbRepeatSearch"), tr("Repeat Search"), tr("Find Next"));
    tbFindPrevious = add(QStringLiteral("tbFindPrevious"), tr("Find Previous"));
    tbReplace = add(QStringLiteral("tbReplace"), tr("Replace"));
    tbClear = add(QStringLiteral("tbClear"), tr("Clear"));
    tbRun = add(QStringLiteral("tbRun"), tr("Run Script"));
    tbStopOnError = add(QStringLiteral("tbStopOnError"), tr("Stop on Error"));
    tbStopOnError->setCheckable(true);
    tbShowLog = add(QStringLiteral("tbShowLog"), tr("Show Log"));
    tbShowLog->setCheckable(true);
    tbSqlBuilder = add(QStringLiteral("tbSqlBuilder"), tr("SQL Builder"));
    tbEdit = add(QStringLiteral("tbEdit"), tr("Edit"));
    tbEmail = add(QStringLiteral("tbEmail"), tr("Email"));
    tbAutoComplete = add(QStringLiteral("tbAutoComplete"), tr("Enable Auto Complete"));
    // Checked although its button is hidden below, so the trigger characters open the list from
    // the start. CharAdded reads this state.
    tbAutoComplete->setCheckable(true);
    tbAutoComplete->setChecked(true);
    tbCalculator = add(QStringLiteral("tbCalculator"), tr("Calculator"));
    // Hidden actions are still created, so their pointers are valid and a host can show or connect
    // them without creating its own.
    for (QAction* hidden : {tbRun, tbStopOnError, tbShowLog, tbSqlBuilder, tbEdit, tbEmail,
                            tbAutoComplete, tbCalculator})
        hidden->setVisible(false);

    // The keys work wherever the focus is inside the frame.
    auto keys = [this](QAction* a, const QKeySequence& key) {
        // With this context a shortcut works for the widget that holds the action and for its
        // children. Adding the action to the frame as well as to the tool bar is what makes the
        // key work while the editor has the focus.
        a->setShortcut(key);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(a);
    };
    keys(tbSearch, QKeySequence(Qt::CTRL | Qt::Key_F));
    keys(tbRepeatSearch, QKeySequence(Qt::Key_F3));
    keys(tbFindPrevious, QKeySequence(Qt::SHIFT | Qt::Key_F3));
    keys(tbReplace, QKeySequence(Qt::CTRL | Qt::Key_H));
    // Completion has a key but no button, so its action belongs to the frame alone.
    auto* complete = new QAction(this);
    complete->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space));
    complete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(complete);
    connect(complete, &QAction::triggered, this, GuardAction([this] { ShowCompletion(); }));

    connect(tbOpen, &QAction::triggered, this, GuardAction([this] { OpenFileClick(); }));
    connect(tbSave, &QAction::triggered, this, GuardAction([this] { SaveFileClick(); }));
    connect(tbPrint, &QAction::triggered, this,
            GuardAction([this] { dmTools->PrintSynEdit(*smEditor, PrintTitle()); }));
    connect(tbPreview, &QAction::triggered, this,
            GuardAction([this] { PreviewSynEdit(*dmTools, *smEditor, PrintTitle()); }));
    connect(tbCut, &QAction::triggered, smEditor, &QsciScintilla::cut);
    connect(tbCopy, &QAction::triggered, smEditor, &QsciScintilla::copy);
    connect(tbPaste, &QAction::triggered, smEditor, &QsciScintilla::paste);
    connect(tbUndo, &QAction::triggered, smEditor, &QsciScintilla::undo);
    connect(tbRedo, &QAction::triggered, smEditor, &QsciScintilla::redo);
    connect(tbClear, &QAction::triggered, smEditor, &QsciScintilla::clear);
    connect(tbSearch, &QAction::triggered, this,
            GuardAction([this] { ShowTextSearchDialog(false, smEditor); }));
    connect(tbReplace, &QAction::triggered, this,
            GuardAction([this] { ShowTextSearchDialog(true, smEditor); }));
    connect(tbRepeatSearch, &QAction::triggered, this,
            GuardAction([this] { RunTextSearch(false, false, smEditor); }));
    connect(tbFindPrevious, &QAction::triggered, this,
            GuardAction([this] { RunTextSearch(false, true, smEditor); }));

    pmSe = new QMenu(this);
    pmSe->setObjectName(QStringLiteral("pmSe"));
    // The entry triggers the tool bar's action instead of calling a method, so a slot connected to
    // that action also runs from the menu.
    auto item = [this](const QString& caption, QAction* same) {
        QAction* a = pmSe->addAction(caption);
        connect(a, &QAction::triggered, same, &QAction::trigger);
    };
    item(tr("Open"), tbOpen);
    item(tr("Save As"), tbSave);
    pmSe->addSeparator();
    item(tr("Print"), tbPrint);
    item(tr("Print Preview"), tbPreview);
    pmSe->addSeparator();
    item(tr("Cut"), tbCut);
    item(tr("Copy"), tbCopy);
    item(tr("Paste"), tbPaste);
    item(tr("Undo"), tbUndo);
    item(tr("Redo"), tbRedo);
    pmSe->addSeparator();
    item(tr("Search"), tbSearch);
    item(tr("Repeat Search"), tbRepeatSearch);
    item(tr("Replace"), tbReplace);
    // This policy makes the editor emit the signal below instead of showing its built-in menu. The
    // signal's point is relative to the editor, hence the mapping to global coordinates.
    smEditor->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(smEditor, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmSe->popup(smEditor->mapToGlobal(at)); });

    od.filter = sd.filter = QString::fromLatin1(messages::kTextFilter);
    od.defaultExt = sd.defaultExt = QStringLiteral("txt");

    scp.TriggerChars = QString::fromLatin1(kCompletionTriggerChars);
    // Starting a running single-shot timer restarts it: trigger characters at 0 and 200 ms open
    // one list at 500 ms.
    completionTimer_.setSingleShot(true);
    completionTimer_.setInterval(kCompletionDelayMs);
    connect(&completionTimer_, &QTimer::timeout, this, [this] { ShowCompletion(); });
    connect(smEditor, &QsciScintilla::SCN_CHARADDED, this, &TTextEditorFrame::CharAdded);
    connect(smEditor, &QsciScintilla::userListActivated, this, &TTextEditorFrame::CompletionChosen);
    RegisterCompletionImages();
    smEditor->installEventFilter(this);
    AdjustFrameToolBars(this);
}

// Keeps the editor from claiming F3 for itself. Returning true hides the event from the editor,
// and leaving it ignored lets Qt go on to the frame's shortcuts; an accepted override would arrive
// as an ordinary key press instead.
bool TTextEditorFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == smEditor && IsSearchKeyOverride(event)) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Line breaks are unified before the split, so "a  \r\nb\r\n" gives "a" and "b". An empty editor
// gives one empty line, and of several empty lines at the end only the last is dropped.
QStringList TTextEditorFrame::Lines() const {
    QString text = smEditor->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The editor's text ends with a line break; that ends the last line, it
    // does not start an empty one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    // Only blanks and tabs at the end of a line are removed; indentation stays.
    static const QRegularExpression trailing(QStringLiteral("[ \\t]+$"));
    for (QString& l : lines)
        l.remove(trailing);
    return lines;
}

// No break follows the last line: "a" and "b" become "a\nb". The whole text of the editor is
// replaced.
void TTextEditorFrame::SetLines(const QStringList& lines) {
    smEditor->setText(lines.join(QLatin1Char('\n')));
}

// The file is opened before the editor is touched, so a file that cannot be opened leaves the
// current text in place.
void TTextEditorFrame::LoadFromFile(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw rtl::Exception(
            QString::fromLatin1(messages::kCannotOpenFile).arg(file, f.errorString()));
    smEditor->setText(QString::fromUtf8(f.readAll()));
}

// Saves what Lines() returns, so trailing blanks are dropped and CRLF breaks become LF. Lines "a"
// and "b" are written as the four bytes "a\nb\n".
void TTextEditorFrame::SaveToFile(const QString& file) const {
    QFile f(file);
    QByteArray bytes = Lines().join(QLatin1Char('\n')).toUtf8();
    bytes.append('\n');
    // QFile buffers its writes, so a full disk may show up only at the flush; checking the byte
    // count alone would miss it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() ||
        !f.flush())
        throw rtl::Exception(
            QString::fromLatin1(messages::kCannotSaveFile).arg(file, f.errorString()));
}

// Walks up the parents: QTabWidget keeps its pages in an inner QStackedWidget, so the chain is
// frame, page, stack, tabs. The frame must be a direct child of the page; in other nestings the
// title is empty. The ampersand that marks a shortcut letter is removed, so "&Script" prints as
// "Script".
QString TTextEditorFrame::PrintTitle() const {
    QWidget* page = parentWidget();
    if (!page)
        return {};
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    if (!tabs)
        return {};
    const int index = tabs->indexOf(page);
    return index < 0 ? QString() : tabs->tabText(index).remove(QLatin1Char('&'));
}

void TTextEditorFrame::OpenFileClick() {
    const std::optional<FileChoice> choice = CurrentPrompter().OpenFile(od);
    if (!choice)
        return;
    LoadFromFile(choice->fileName);
    // Reached only when loading did not throw. Both requests get the name, so a later save starts
    // from the file that was opened.
    od.fileName = sd.fileName = choice->fileName;
}

void TTextEditorFrame::SaveFileClick() {
    const std::optional<FileChoice> choice = CurrentPrompter().SaveFile(sd);
    if (!choice)
        return;
    SaveToFile(choice->fileName);
    // As with opening, a failed save throws before this line and keeps the earlier name.
    od.fileName = sd.fileName = choice->fileName;
}

// The width decides how many rows the buttons need, so the tool bars are adjusted after each
// resize.
void TTextEditorFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    AdjustFrameToolBars(this);
}

void TTextEditorFrame::RegisterCompletionImages() {
    if (!dmTools)
        return;
    // Each picture is registered under its index in the image list, the same number that
    // ShowCompletion appends to an item. An index without an icon is skipped.
    for (int index : {kImageFunction, kImageKeyword, kImageTableName}) {
        const QIcon icon = dmTools->Images.Icon(index);
        if (!icon.isNull())
            smEditor->registerImage(index, icon.pixmap(dmTools->Images.Size()));
    }
}

// Filters `scp` by the word part before the caret and shows the rest as a Scintilla user list. For
// "select na" with the caret at 9 the word starts at 7 and the prefix is "na". Directly after a
// dot the prefix is empty, and every non-empty word matches.
bool TTextEditorFrame::ShowCompletion() {
    const int position =
        static_cast<int>(smEditor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    const int start = static_cast<int>(
        smEditor->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, position, true));
    const QString prefix = smEditor->text(start, position);
    QStringList shown;
    completionInserts_.clear();
    for (int i = 0; i < scp.InsertList.size(); ++i) {
        const QString& word = scp.InsertList.at(i);
        if (word.isEmpty() || !word.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        // ItemList runs parallel to InsertList; where it is shorter, the inserted word itself is
        // shown.
        QString item = i < scp.ItemList.size() ? scp.ItemList.at(i) : word;
        int image = -1;
        // "\image{3}NAME => text" becomes image 3 and the item "NAME => text". Items without the
        // prefix keep -1 and get no picture.
        const QRegularExpressionMatch m = ImageCode().match(item);
        if (m.hasMatch()) {
            image = m.captured(1).toInt();
            item = item.mid(m.capturedLength());
        }
        // The choice comes back as the shown text, so that text must lead to one word. Of equal
        // items the first wins.
        if (completionInserts_.contains(item))
            continue;
        completionInserts_.insert(item, word);
        // Scintilla reads the number after "?" as the registered picture, as in "NAME?3". The
        // map's key leaves this suffix out.
        shown << (image >= 0 ? item + QLatin1Char('?') + QString::number(image) : item);
    }
    scp.AssignedList = shown;
    if (shown.isEmpty())
        return false;
    // Items may hold blanks (" => " and a description).
    smEditor->SendScintilla(QsciScintilla::SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>('\n'));
    smEditor->SendScintilla(QsciScintilla::SCI_AUTOCSTOPS, 0UL, kEndOfTokenChars);
    const QByteArray list = shown.join(QLatin1Char('\n')).toUtf8();
    // A user list, unlike an autocompletion list, inserts nothing itself but reports the choice
    // with its id. CompletionChosen can therefore insert a word that differs from the shown item.
    smEditor->SendScintilla(QsciScintilla::SCI_USERLISTSHOW,
                            static_cast<unsigned long>(kCompletionListId), list.constData());
    return true;
}

void TTextEditorFrame::CloseCompletion() {
    // Without stopping the timer, a trigger character typed just before would open the list again
    // after the cancel.
    completionTimer_.stop();
    smEditor->SendScintilla(QsciScintilla::SCI_AUTOCCANCEL);
}

void TTextEditorFrame::CompletionChosen(int id, const QString& text) {
    if (id != kCompletionListId)
        return;
    // Falls back to the shown text when the map has no entry for it.
    const QString word = completionInserts_.value(text, text);
    const int position =
        static_cast<int>(smEditor->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    // The word start is computed again because typing may have gone on while the list was open.
    // Selecting from there to the caret makes the chosen word replace the whole typed prefix, not
    // follow it.
    const int start = static_cast<int>(
        smEditor->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, position, true));
    smEditor->SendScintilla(QsciScintilla::SCI_SETSEL, start, position);
    smEditor->replaceSelectedText(word);
    scp.AssignedList.clear();
}

void TTextEditorFrame::CharAdded(int ch) {
    // A QChar holds one UTF-16 unit, so codes above 0xffff cannot be compared with the trigger
    // characters and are ignored.
    if (!tbAutoComplete->isChecked() || ch <= 0 || ch > 0xffff)
        return;
    if (scp.TriggerChars.contains(QChar(ch), Qt::CaseInsensitive))
        completionTimer_.start();
}

}  // namespace kestrava::shell
