/*
 * Edits the current row of a TFieldsList in a side panel of widgets. ShowCurrentRow loads the row
 * into the editors whenever the list reports a new current row, a reset or a change to that row.
 * In the other direction the editors' signals, and an event filter for the memos, go through
 * Store, which posts a changed copy of the row back to the list. The flag showing_ separates the
 * two directions: while it is set, Store ignores whatever the editors report. PostPendingEdits
 * collects text that is still being typed, and has to run before anything else reads the row.
 */
#include "editor/mapping/frame/mapping_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/date_formats.h"
#include "editor/mapping/frame/imp_ed_messages.h"
#include "editor/mapping/mapping_messages.h"
#include "widgets/support/prompter.h"

namespace kestrava::editor {

namespace {

// The entry of `box` for the stored `text`, compared without case ("Sql
// Function" is "SQL Function", the stored "Script" is "SQL Script").
int ItemFor(const QComboBox* box, const QString& text) {
    // The first match wins. With no match the result is -1, which leaves the box without a
    // selection when passed to setCurrentIndex.
    for (int i = 0; i < box->count(); ++i) {
        const QString item = box->itemText(i);
        // The second comparison handles shown names that differ from the stored ones: "Script"
        // does not equal the item "SQL Script", but it equals that item's stored form. The policy
        // lists pass through the same test.
        if (item.compare(text, Qt::CaseInsensitive) == 0 ||
            StoredMappingType(item).compare(text, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

// The box is not editable, so the user can pick from `items` but not type. The hint doubles as
// accessible name because a box may stand without a label.
QComboBox* ChoiceBox(QWidget* parent, const char* name, const QString& hint,
                     const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setToolTip(hint);
    box->setAccessibleName(hint);
    box->addItems(items);
    return box;
}

// A ChoiceBox that also takes free text, for values that need not be in the list.
QComboBox* TextBox(QWidget* parent, const char* name, const QString& hint,
                   const QStringList& items) {
    QComboBox* box = ChoiceBox(parent, name, hint, items);
    box->setEditable(true);
    // Without this, pressing Enter would append the typed text to the list as a new item.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->lineEdit()->setPlaceholderText(hint);
    return box;
}

}  // namespace

// The widgets are built first, then the tab order, then the connections, and the first
// ShowCurrentRow comes last because it touches every editor. The list is held by reference and
// must outlive the panel.
TMappingPanel::TMappingPanel(TFieldsList& list, QWidget* parent)
    : QWidget(parent), list_(list) {
    setObjectName(QStringLiteral("pMapping"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);

    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    btClose = new QToolButton(this);
    btClose->setObjectName(QStringLiteral("btClose"));
    btClose->setText(QStringLiteral("x"));
    btClose->setToolTip(msg::kCloseMapping);
    btClose->setAutoRaise(true);
    closeRow->addWidget(btClose);
    layout->addLayout(closeRow);

    gbMapping = new QGroupBox(msg::kMappingGroup, this);
    auto* mapping = new QVBoxLayout(gbMapping);
    cbMappingType = ChoiceBox(gbMapping, "cbMappingType", msg::kMappingTypeHint,
                              msg::kPanelMappingTypes);
    cbVariables = TextBox(gbMapping, "cbVariables", msg::kSourceFieldHint, {});
    // The line edit and its button sit in a widget of their own so that ApplyVisibility can hide
    // both at once through parentWidget().
    auto* expressionRow = new QWidget(gbMapping);
    auto* expressionLayout = new QHBoxLayout(expressionRow);
    expressionLayout->setContentsMargins(0, 0, 0, 0);
    expressionLayout->setSpacing(0);
    dceExpression = new QLineEdit(expressionRow);
    dceExpression->setObjectName(QStringLiteral("dceExpression"));
    dceExpression->setToolTip(msg::kCalculationHint);
    dceExpression->setPlaceholderText(msg::kCalculationHint);
    dceExpressionButton = new QToolButton(expressionRow);
    dceExpressionButton->setText(QStringLiteral("..."));
    dceExpressionButton->setToolTip(msg::kCalculationHint);
    expressionLayout->addWidget(dceExpression, 1);
    expressionLayout->addWidget(dceExpressionButton);
    cbDateFormat = TextBox(gbMapping, "cbDateFormat", msg::kDateFormatHint,
                           DateFormatList().split(u','));
    // Edits the same row field as dceExpression, Expression, but with room for several lines. Code
    // that reads one of the two editors has to consider the other.
    MemoSQLFunction = new QPlainTextEdit(gbMapping);
    MemoSQLFunction->setObjectName(QStringLiteral("MemoSQLFunction"));
    // Tab moves on to the next editor instead of typing a tab character, and leaving the memo is
    // what stores its text.
    MemoSQLFunction->setTabChangesFocus(true);
    MemoSQLFunction->setToolTip(msg::kSqlFunction);
    mapping->addWidget(cbMappingType);
    mapping->addWidget(cbVariables);
    mapping->addWidget(expressionRow);
    mapping->addWidget(cbDateFormat);
    mapping->addWidget(MemoSQLFunction, 1);
    layout->addWidget(gbMapping, 1);

    // Each policy's caption stands above its own list; the box only frames
    // the three.
    gbIfError = new QGroupBox(this);
    gbIfError->setObjectName(QStringLiteral("gbIfError"));
    auto* errors = new QVBoxLayout(gbIfError);
    auto* ifNullLabel = new QLabel(msg::kIfNullLabel, gbIfError);
    cbIfNull = ChoiceBox(gbIfError, "cbIfNull", msg::kIfNullLabel, msg::kIfNullItems);
    ifNullLabel->setBuddy(cbIfNull);
    dbeDefault = new QLineEdit(gbIfError);
    dbeDefault->setObjectName(QStringLiteral("dbeDefault"));
    dbeDefault->setToolTip(msg::kDefaultHint);
    dbeDefault->setPlaceholderText(msg::kDefaultHint);
    auto* ifErrorLabel = new QLabel(msg::kIfErrorGroup, gbIfError);
    cbIfError = ChoiceBox(gbIfError, "cbIfError", msg::kIfErrorGroup, msg::kIfErrorItems);
    ifErrorLabel->setBuddy(cbIfError);
    errors->addWidget(ifNullLabel);
    errors->addWidget(cbIfNull);
    errors->addWidget(dbeDefault);
    errors->addWidget(ifErrorLabel);
    errors->addWidget(cbIfError);
    layout->addWidget(gbIfError);

    cbKey = new QCheckBox(msg::kUpdateKey, this);
    cbKey->setObjectName(QStringLiteral("cbKey"));
    layout->addWidget(cbKey);

    gbNotes = new QGroupBox(msg::kNotesGroup, this);
    auto* notes = new QVBoxLayout(gbNotes);
    mNotes = new QPlainTextEdit(gbNotes);
    mNotes->setObjectName(QStringLiteral("mNotes"));
    mNotes->setTabChangesFocus(true);
    notes->addWidget(mNotes);
    layout->addWidget(gbNotes, 1);

    // Each call places its second widget right after its first, so the calls must stay in sequence
    // from top to bottom; a new editor has to be linked in between its neighbours.
    setTabOrder(cbMappingType, cbVariables);
    setTabOrder(cbVariables, dceExpression);
    setTabOrder(dceExpression, dceExpressionButton);
    setTabOrder(dceExpressionButton, cbDateFormat);
    setTabOrder(cbDateFormat, MemoSQLFunction);
    setTabOrder(MemoSQLFunction, cbIfNull);
    setTabOrder(cbIfNull, dbeDefault);
    setTabOrder(dbeDefault, cbIfError);
    setTabOrder(cbIfError, cbKey);
    setTabOrder(cbKey, mNotes);

    // activated fires only for a choice by the user, not for setCurrentIndex, so loading a row
    // does not store it again. The row receives the stored name, not the shown one: "SQL Script"
    // is saved as "Script".
    connect(cbMappingType, &QComboBox::activated, this, [this](int i) {
        const QString text = StoredMappingType(cbMappingType->itemText(i));
        Store([&](TFieldRow& row) { row.MappingType = text; });
    });
    // A picked field is stored at once; typed text waits for editingFinished below, on Enter or
    // when the focus leaves. If both arrive for the same text, Store finds the row unchanged the
    // second time.
    connect(cbVariables, &QComboBox::activated, this, [this](int i) {
        const QString text = cbVariables->itemText(i);
        Store([&](TFieldRow& row) { row.MappedTo = text; });
    });
    connect(cbVariables->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString text = cbVariables->currentText();
        Store([&](TFieldRow& row) { row.MappedTo = text; });
    });
    connect(dceExpression, &QLineEdit::editingFinished, this, [this] {
        const QString text = dceExpression->text();
        Store([&](TFieldRow& row) { row.Expression = text; });
    });
    // A tool button does not take the focus when clicked, so the line edit may not have finished
    // its edit yet. Posting first lets the receiver of the signal find the typed expression in the
    // row.
    connect(dceExpressionButton, &QToolButton::clicked, this, [this] {
        PostPendingEdits();
        emit ExpressionEditRequested();
    });
    connect(cbDateFormat, &QComboBox::activated, this, [this](int i) {
        const QString text = cbDateFormat->itemText(i);
        Store([&](TFieldRow& row) { row.DateFormat = text; });
    });
    connect(cbDateFormat->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString text = cbDateFormat->currentText();
        Store([&](TFieldRow& row) { row.DateFormat = text; });
    });
    connect(cbIfNull, &QComboBox::activated, this, [this](int i) {
        const QString text = cbIfNull->itemText(i);
        Store([&](TFieldRow& row) { row.IfNull = text; });
    });
    connect(dbeDefault, &QLineEdit::editingFinished, this, [this] {
        const QString text = dbeDefault->text();
        Store([&](TFieldRow& row) { row.Default = text; });
    });
    connect(cbIfError, &QComboBox::activated, this, [this](int i) {
        const QString text = cbIfError->itemText(i);
        Store([&](TFieldRow& row) { row.IfError = text; });
    });
    // clicked, unlike toggled, is not emitted by the setChecked call in ShowCurrentRow.
    connect(cbKey, &QCheckBox::clicked, this, [this](bool on) {
        Store([&](TFieldRow& row) { row.Key = on; });
    });
    connect(btClose, &QToolButton::clicked, this, [this] {
        hide();
        emit Closed();
    });
    // QPlainTextEdit has no editingFinished signal, so the two memos are stored from their
    // focus-out events. The mapping type box is watched for the check in OnMappingTypeLeft.
    MemoSQLFunction->installEventFilter(this);
    mNotes->installEventFilter(this);
    cbMappingType->installEventFilter(this);

    connect(&list_, &TFieldsList::CurrentChanged, this, [this] { ShowCurrentRow(); });
    connect(&list_, &QAbstractItemModel::modelReset, this, [this] { ShowCurrentRow(); });
    connect(&list_, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                // Only a change that covers the current row reloads the panel: with row 2 current,
                // a change of rows 3 to 5 is ignored, so text being typed survives it.
                const int current = list_.Current();
                if (current >= from.row() && current <= to.row()) {
                    ShowCurrentRow();
                }
            });
    ShowCurrentRow();
}

// Replaces the pick list but keeps the text in the field, even when the new names do not contain
// it.
void TMappingPanel::SetSourceFields(const QStringList& names) {
    showing_ = true;
    // Read before clear(), which empties the edit field along with the list.
    const QString text = cbVariables->currentText();
    cbVariables->clear();
    cbVariables->addItems(names);
    cbVariables->setCurrentIndex(cbVariables->findText(text));
    // Must follow setCurrentIndex, which overwrites the edit text. If "[ID]" is not among the
    // names, the index becomes -1 and the field goes blank until this line puts "[ID]" back.
    cbVariables->setEditText(text);
    showing_ = false;
}

void TMappingPanel::ShowCurrentRow() {
    const int current = list_.Current();
    const bool hasRow = current >= 0 && current < list_.RecordCount();
    // Without a current row the editors are filled from a default-constructed row, so nothing of
    // the previous row stays on screen.
    const TFieldRow row = hasRow ? list_.Row(current) : TFieldRow{};
    // Hiding or disabling the focused editor further down can make it report a finished edit; the
    // flag keeps that from being posted while the panel is half loaded.
    showing_ = true;
    cbMappingType->setCurrentIndex(ItemFor(cbMappingType, row.MappingType));
    cbVariables->setCurrentIndex(cbVariables->findText(row.MappedTo));
    cbVariables->setEditText(row.MappedTo);
    dceExpression->setText(row.Expression);
    cbDateFormat->setCurrentIndex(cbDateFormat->findText(row.DateFormat));
    cbDateFormat->setEditText(row.DateFormat);
    // setPlainText resets the cursor and the undo history, so a memo that already shows the text
    // is left alone, for instance when its own edit comes back from the list.
    if (MemoSQLFunction->toPlainText() != row.Expression) {
        MemoSQLFunction->setPlainText(row.Expression);
    }
    cbIfNull->setCurrentIndex(ItemFor(cbIfNull, row.IfNull));
    dbeDefault->setText(row.Default);
    cbIfError->setCurrentIndex(ItemFor(cbIfError, row.IfError));
    cbKey->setChecked(row.Key);
    if (mNotes->toPlainText() != row.Notes) {
        mNotes->setPlainText(row.Notes);
    }
    for (QWidget* w : {static_cast<QWidget*>(gbIfError), static_cast<QWidget*>(cbKey),
                       static_cast<QWidget*>(gbNotes)}) {
        w->setEnabled(hasRow);
    }
    ApplyVisibility(row);
    showing_ = false;
}

// Shows only the editors that PanelVisibility grants for this row. Hidden editors keep their
// contents, which is why PostPendingEdits can still read them.
void TMappingPanel::ApplyVisibility(const TFieldRow& row) {
    const TPanelVisibility v = PanelVisibility(row);
    gbMapping->setVisible(v.MappingGroup);
    cbVariables->setVisible(v.SourceField);
    dceExpression->parentWidget()->setVisible(v.Expression);
    cbDateFormat->setVisible(v.DateFormat);
    MemoSQLFunction->setVisible(v.SqlFunctionMemo);
    gbIfError->setVisible(v.ErrorGroup);
}

// For callers that act while an editor still has the focus, when no focus-out has stored its text.
// The combo box choices and the key are left out because they are stored the moment the user makes
// them.
void TMappingPanel::PostPendingEdits() {
    const int current = list_.Current();
    if (current < 0 || current >= list_.RecordCount()) {
        return;
    }
    const TFieldRow& row = list_.Row(current);
    QString expression = row.Expression;
    // Two editors share Expression, so the one that differs from the row is taken as the edited
    // one. With "A" in the row and the line edit and "B" in the memo, "B" is stored; if both
    // differ, the line edit wins.
    if (dceExpression->text() != row.Expression) {
        expression = dceExpression->text();
    } else if (MemoSQLFunction->toPlainText() != row.Expression) {
        expression = MemoSQLFunction->toPlainText();
    }
    const QString mappedTo = cbVariables->currentText();
    const QString format = cbDateFormat->currentText();
    const QString defaultValue = dbeDefault->text();
    const QString notes = mNotes->toPlainText();
    // All fields go into one post. Posting them singly could reload the panel after the first one
    // and overwrite text not yet collected from the others.
    Store([&](TFieldRow& r) {
        r.Expression = expression;
        r.MappedTo = mappedTo;
        r.DateFormat = format;
        r.Default = defaultValue;
        r.Notes = notes;
    });
}

// The single way from the editors to the list. `change` runs before this returns, so callers may
// capture their locals by reference.
void TMappingPanel::Store(const std::function<void(TFieldRow&)>& change) {
    const int current = list_.Current();
    if (showing_ || current < 0 || current >= list_.RecordCount()) {
        return;
    }
    TFieldRow row = list_.Row(current);
    change(row);
    // Merely passing through an editor posts nothing, so the list sees only real changes.
    if (row == list_.Row(current)) {
        return;
    }
    list_.PostRow(current, row);
    // The edit may call for other editors, as a new mapping type does, so the visibility is worked
    // out again from the posted row.
    ApplyVisibility(row);
}

bool TMappingPanel::eventFilter(QObject* watched, QEvent* event) {
    // A popup, such as a memo's context menu, takes the focus only for a moment; that does not
    // count as leaving the editor.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        if (watched == MemoSQLFunction) {
            const QString text = MemoSQLFunction->toPlainText();
            Store([&](TFieldRow& row) { row.Expression = text; });
        } else if (watched == mNotes) {
            const QString text = mNotes->toPlainText();
            Store([&](TFieldRow& row) { row.Notes = text; });
        } else if (watched == cbMappingType && OnMappingTypeLeft) {
            // The callback is optional and gets the text as shown, not the stored name. It returns
            // a message to display, or nothing when there is no complaint.
            if (const auto message = OnMappingTypeLeft(cbMappingType->currentText())) {
                shell::ShowError(*message);
            }
        }
    }
    // The event is passed on in every case, so the watched widgets still handle their own loss of
    // focus.
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrava::editor
