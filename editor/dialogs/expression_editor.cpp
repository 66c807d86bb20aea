/*
 * Lets the user compose an expression from lists of functions, fields and operators. Choosing a
 * category loads its names into lb; the search text filters them into lbFormulas, whose current
 * row fills the description and example. A double click or Enter passes through InsertText into
 * the editor, as do the operator buttons. Categories are recognised by their translated caption,
 * so the table, the list and the comparisons must all use the same strings.
 */
#include "editor/dialogs/expression_editor.h"

#include <Qsci/qsciscintilla.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "core/catalogue/function_catalogue.h"
#include "widgets/dialogs/tool_bars.h"
#include "widgets/editors/text_editor_frame.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {

namespace {

using enum TZubFunctionType;

// Used both in the category table and in lbFormulasDblClick, which picks the way to insert by
// comparing captions.
constexpr char kProcedures[] = "Procedures";
constexpr char kTemplates[] = "Templates";
constexpr char kVariables[] = "Variables";

constexpr const char* kOperators[] = {"-",   "+", "*", "/", "**", "%",  "Not", "Or", "And",
                                      "Xor", "<", ">", "=", "<=", ">=", "(",   ")"};

// Builds a "contains" pattern in upper case, so names must be upper-cased before matching. The
// search a?c* becomes ^.*A.C.*.*$, in which ? stands for one character and * for any number. Other
// characters are escaped and match themselves, and an empty search matches every name.
QRegularExpression WildcardPattern(const QString& search) {
    QString re = QStringLiteral("^.*");
    for (const QChar c : search.toUpper()) {
        if (c == QLatin1Char('*'))
            re += QStringLiteral(".*");
        else if (c == QLatin1Char('?'))
            re += QLatin1Char('.');
        else
            re += QRegularExpression::escape(QString(c));
    }
    re += QStringLiteral(".*$");
    return QRegularExpression(re, QRegularExpression::DotMatchesEverythingOption);
}

// The buddy gives the caption's & shortcut a widget to move the focus to.
QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

}  // namespace

// The order here is the order in the list. Captions are stored untranslated and go through tr()
// where they are used; they must stay distinct after translation, because lbTypesClick takes the
// first one that matches.
const std::array<TFunctionCategory, 11>& FunctionCategories() {
    static const std::array<TFunctionCategory, 11> categories = {{
        {zuftAll, "All Functions"},
        {zuftString, "String Functions"},
        {zuftConversion, "Conversion Functions"},
        {zuftFileSystem, "FileSystem"},
        {zuftNumber, "Numeric Functions"},
        {zuftDatetime, "Date Functions"},
        {zuftMisc, "Miscellaneous Functions"},
        {zuftMath, "Math Functions"},
        {zuftVariables, kVariables},
        {zuftTemplates, kTemplates},
        {zuftProcedures, kProcedures},
    }};
    return categories;
}

// Upper case serves the comparison alone: the names come back as they were given, in their given
// order.
QStringList FilterFunctionNames(const QStringList& names, const QString& search) {
    const QRegularExpression pattern = WildcardPattern(search);
    QStringList result;
    for (const QString& name : names) {
        if (pattern.match(name.toUpper()).hasMatch())
            result << name;
    }
    return result;
}

TExpressionFrm::TExpressionFrm(QWidget* parent) : shell::TDlgFrm(parent, QStringLiteral("ee\\")) {
    setObjectName(QStringLiteral("ExpressionFrm"));
    setWindowTitle(tr("Expression Editor"));
    fs().SetPlacement(shell::StoredPlacement::PositionAndSize);

    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* lists = new QHBoxLayout;
    layout->addLayout(lists, 3);

    auto* left = new QVBoxLayout;
    lbTypes = new QListWidget(Panel2);
    lbTypes->setObjectName(QStringLiteral("lbTypes"));
    lbVariables = new QListWidget(Panel2);
    lbVariables->setObjectName(QStringLiteral("lbVariables"));
    left->addWidget(Caption(tr("&Categories:"), lbTypes, Panel2));
    left->addWidget(lbTypes, 1);
    left->addWidget(Caption(tr("F&ields:"), lbVariables, Panel2));
    left->addWidget(lbVariables, 1);
    lists->addLayout(left, 2);

    auto* middle = new QVBoxLayout;
    JvIncSearch = new QLineEdit(Panel2);
    JvIncSearch->setObjectName(QStringLiteral("JvIncSearch"));
    JvIncSearch->setPlaceholderText(tr("Incremental Search"));
    JvIncSearch->setToolTip(tr("Incremental Search"));
    JvIncSearch->setClearButtonEnabled(true);
    lbFormulas = new QListWidget(Panel2);
    lbFormulas->setObjectName(QStringLiteral("lbFormulas"));
    lbl = Caption(tr("&Functions:"), lbFormulas, Panel2);
    lbl->setObjectName(QStringLiteral("lbl"));
    // A box of fixed height, not a wrapping label: an example of any length
    // must not move the lists or the editor under the user's mouse.
    Label2 = new QPlainTextEdit(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setReadOnly(true);
    Label2->setFrameShape(QFrame::NoFrame);
    Label2->setTabChangesFocus(true);
    // The example can be clicked and its text selected, but Tab passes it by.
    Label2->setFocusPolicy(Qt::ClickFocus);
    Label2->setBackgroundRole(QPalette::Window);
    Label2->viewport()->setAutoFillBackground(false);
    Label2->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Room for two lines, the document margin above and below, and 2 pixels more: a line spacing
    // of 16 and a margin of 4 give 32 + 8 + 2 = 42. Longer examples scroll.
    Label2->setFixedHeight(2 * Label2->fontMetrics().lineSpacing() +
                           2 * int(Label2->document()->documentMargin()) + 2);
    middle->addWidget(lbl);
    middle->addWidget(JvIncSearch);
    middle->addWidget(lbFormulas, 1);
    middle->addWidget(Label2);
    lists->addLayout(middle, 3);

    auto* right = new QVBoxLayout;
    MDescr = new QPlainTextEdit(Panel2);
    MDescr->setObjectName(QStringLiteral("MDescr"));
    MDescr->setReadOnly(true);
    MDescr->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    MDescr->setTabChangesFocus(true);
    right->addWidget(Caption(tr("&Description:"), MDescr, Panel2));
    right->addWidget(MDescr, 1);
    lists->addLayout(right, 3);

    ExEdtFrame = new shell::TTextEditorFrame(Panel2);
    ExEdtFrame->setObjectName(QStringLiteral("ExEdtFrame"));
    ExEdtFrame->adp->hide();
    ExEdt = ExEdtFrame->smEditor;
    ExEdt->setObjectName(QStringLiteral("ExEdt"));
    ExEdt->setMarginWidth(0, 0);
    // Without the shared tools the editor still works, but gets no keywords or highlighting here.
    if (shell::dmTools) {
        shell::dmTools->AssignPascalKeywords(ExEdtFrame->scp);
        ExEdt->setLexer(shell::dmTools->SynPasSyn1);
    }
    ExEdtFrame->scp.TriggerChars = QStringLiteral(".");
    layout->addWidget(Caption(tr("E&xpression:"), ExEdt, Panel2));
    layout->addWidget(ExEdtFrame, 2);

    auto* operators = new QHBoxLayout;
    operators->setSpacing(2);
    for (const char* op : kOperators) {
        auto* button = new QPushButton(QString::fromLatin1(op), Panel2);
        button->setObjectName(QStringLiteral("btn") + QString::fromLatin1(op));
        // In a dialog push buttons are auto-default, and Enter could then press an operator
        // instead of the dialog's own default button.
        button->setAutoDefault(false);
        // Text 9 pixels wide gives 25, so the button may be 28 to 40 wide. Text 30 wide gives 46,
        // which becomes both minimum and maximum, so a long operator is never cut.
        const int width = button->fontMetrics().horizontalAdvance(button->text()) + 16;
        button->setMinimumWidth(std::max(width, 28));
        button->setMaximumWidth(std::max(width, 40));
        connect(button, &QPushButton::clicked, this,
                shell::GuardAction([this, button] { InsertText(button->text()); }));
        OperatorButtons.push_back(button);
        operators->addWidget(button);
    }
    operators->addStretch(1);
    layout->addLayout(operators);

    // Follows the current row rather than clicks, so moving through the list by keyboard loads the
    // category as well.
    connect(lbTypes, &QListWidget::currentRowChanged, this,
            shell::GuardAction([this] { lbTypesClick(); }));
    connect(JvIncSearch, &QLineEdit::textChanged, this,
            shell::GuardAction([this] { JvIncSearchChange(); }));
    connect(lbFormulas, &QListWidget::currentRowChanged, this,
            shell::GuardAction([this] { lbFormulasClick(); }));
    connect(lbFormulas, &QListWidget::itemDoubleClicked, this,
            shell::GuardAction([this] { lbFormulasDblClick(); }));
    connect(lbVariables, &QListWidget::itemDoubleClicked, this,
            shell::GuardAction([this] { lbVariablesDblClick(); }));
    for (QObject* o : {static_cast<QObject*>(JvIncSearch), static_cast<QObject*>(lbFormulas),
                       static_cast<QObject*>(lbVariables)})
        o->installEventFilter(this);

    // Starts with every category. The list has to be filled before the measuring below, since an
    // empty list has no row height to give.
    SetFunctionTypes(TZubFunctionTypes::All());
    // Every category and its full caption without scrolling.
    int widest = 0;
    for (const TFunctionCategory& c : FunctionCategories())
        widest = std::max(widest, lbTypes->fontMetrics().horizontalAdvance(tr(c.caption)));
    lbTypes->setMinimumWidth(widest + 2 * lbTypes->frameWidth() + 12);
    // Sized for the full table, even if a later SetFunctionTypes call leaves fewer categories.
    lbTypes->setMinimumHeight(lbTypes->sizeHintForRow(0) * int(FunctionCategories().size()) +
                              2 * lbTypes->frameWidth());
}

QSize TExpressionFrm::sizeHint() const {
    return shell::TDlgFrm::sizeHint().expandedTo(QSize(780, 580));
}

// Rebuilds the category list in table order with the signals blocked, so that clearing it does not
// load a category. No row is current afterwards until one is picked or showEvent picks the first.
void TExpressionFrm::SetFunctionTypes(TZubFunctionTypes types) {
    FFunctionTypes = types;
    const QSignalBlocker block(lbTypes);
    lbTypes->clear();
    for (const TFunctionCategory& c : FunctionCategories()) {
        if (types.Contains(c.type))
            lbTypes->addItem(tr(c.caption));
    }
}

// Returns the translated caption, or an empty string when no row is current.
QString TExpressionFrm::CurrentCategory() const {
    const QListWidgetItem* item = lbTypes->currentItem();
    return item ? item->text() : QString();
}

void TExpressionFrm::showEvent(QShowEvent* event) {
    shell::TDlgFrm::showEvent(event);
    if (lbTypes->count() > 0) {
        // Selecting row 0 would signal only if another row was current. Blocking the signal and
        // calling lbTypesClick directly loads the category exactly once in both cases.
        const QSignalBlocker block(lbTypes);
        lbTypes->setCurrentRow(0);
    }
    lbTypesClick();
}

void TExpressionFrm::lbTypesClick() {
    const QString caption = CurrentCategory();
    if (caption.isEmpty())
        return;
    for (const TFunctionCategory& c : FunctionCategories()) {
        if (tr(c.caption) == caption) {
            // lb keeps the category's unfiltered names, so that each change of the search starts
            // from the full set.
            GetFunctionNames(c.type, lb);
            break;
        }
    }
    lbl->setText(caption);
    // The search text outlives a change of category, so the new names are filtered by it at once.
    JvIncSearchChange();
}

void TExpressionFrm::JvIncSearchChange() {
    QStringList names = FilterFunctionNames(lb, JvIncSearch->text());
    // The order ignores case, and names that differ in case alone keep the order they had in lb.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // Refilling the list must not run lbFormulasClick for passing rows. As that also keeps it from
    // clearing the old description and example, they are cleared here.
    const QSignalBlocker block(lbFormulas);
    lbFormulas->clear();
    lbFormulas->addItems(names);
    MDescr->clear();
    Label2->clear();
}

void TExpressionFrm::lbFormulasClick() {
    // Cleared first, so that no selection or an unknown name leaves both boxes empty instead of
    // showing the previous function.
    MDescr->clear();
    Label2->clear();
    const QListWidgetItem* item = lbFormulas->currentItem();
    if (!item)
        return;
    const int index = GetFunctionIndex(item->text());
    if (index < 0)
        return;
    const TZubFunction& f = ZubFunctions().at(static_cast<std::size_t>(index));
    // A template's example is code of several lines, too tall for the two-line box, so it goes
    // below the description and Label2 stays empty.
    if (f.FunctionType == zuftTemplates) {
        QString code = f.Example;
        code.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        MDescr->setPlainText(f.Description + QLatin1Char('\n') + code);
    } else {
        MDescr->setPlainText(f.Description);
        Label2->setPlainText(f.Example);
    }
}

// What is inserted depends on the category: procedures and variables give their bare name,
// templates their example code, and the others their name with parentheses. A template missing
// from the catalogue inserts nothing.
void TExpressionFrm::lbFormulasDblClick() {
    const QListWidgetItem* item = lbFormulas->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    const QString category = CurrentCategory();
    if (category == tr(kProcedures) || category == tr(kVariables)) {
        InsertText(name);
    } else if (category == tr(kTemplates)) {
        const int index = GetFunctionIndex(name);
        if (index >= 0)
            InsertText(ZubFunctions().at(static_cast<std::size_t>(index)).Example);
    } else {
        InsertText(name + QStringLiteral("()"));
        // The caret goes between the parentheses, where the argument goes.
        int line = 0, index = 0;
        // The caret stands behind the inserted text. A name of four letters on an empty line
        // leaves it at column 6, after the closing parenthesis, and index - 1 puts it at 5.
        ExEdt->getCursorPosition(&line, &index);
        ExEdt->setCursorPosition(line, index - 1);
    }
}

void TExpressionFrm::lbVariablesDblClick() {
    if (const QListWidgetItem* item = lbVariables->currentItem())
        InsertText(item->text());
}

// Replaces the selection, or inserts at the caret if nothing is selected, and then gives the
// editor the focus so that typing goes on there.
void TExpressionFrm::InsertText(const QString& text) {
    // The editor keeps its own line ends; templates are stored with CR LF.
    QString inserted = text;
    inserted.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ExEdt->replaceSelectedText(inserted);
    ExEdt->setFocus(Qt::OtherFocusReason);
}

bool TExpressionFrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return shell::TDlgFrm::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Up and Down move through the functions while the focus stays in the search box. With no
    // current row currentRow() is -1, so Down gives 0 and Up gives -2, which is clamped to 0; at
    // the last row Down stays put. The keys are swallowed even when the list is empty.
    if (watched == JvIncSearch && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        const int last = lbFormulas->count() - 1;
        if (last >= 0) {
            const int row = lbFormulas->currentRow() + (key == Qt::Key_Down ? 1 : -1);
            lbFormulas->setCurrentRow(std::clamp(row, 0, last));
        }
        return true;
    }
    if (enter && (watched == JvIncSearch || watched == lbFormulas)) {
        // Filtering leaves no current row, so Enter right after typing a search takes the first
        // match.
        if (!lbFormulas->currentItem() && lbFormulas->count() > 0)
            lbFormulas->setCurrentRow(0);
        // Events do not come through the guarded connections above, so the call is guarded here.
        shell::Guarded([this] { lbFormulasDblClick(); });
        // Swallowed even when nothing was inserted; otherwise Enter would go on to the dialog's
        // default button.
        return true;
    }
    if (enter && watched == lbVariables) {
        shell::Guarded([this] { lbVariablesDblClick(); });
        return true;
    }
    return shell::TDlgFrm::eventFilter(watched, event);
}

}  // namespace kestrava::editor
