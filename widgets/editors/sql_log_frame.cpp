/*
 * Shows an execution log twice: as rows of a memory table in a grid, and as running text in an SQL
 * editor. SetSQL begins a row and SetMessage completes the last one, so the caller pairs them in
 * that order; both also add their text to the editor. The two views are filled together but not
 * tied to each other: cutting or clearing text in the editor leaves the rows alone, while Clear on
 * the grid's menu empties both.
 */
#include "widgets/editors/sql_log_frame.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "widgets/dialogs/print_previews.h"
#include "widgets/editors/editor_messages.h"
#include "widgets/editors/text_search.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/grid_settings.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/table_search.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {

namespace {

// Draws a status value as the log image list's picture.
class StatusIconDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Lets the style draw the cell without its text, so that selection and background stay, and
    // then paints the status picture over it. The status value is the index into the image list.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        o.text.clear();
        o.widget->style()->drawControl(QStyle::CE_ItemViewItem, &o, painter, o.widget);
        const QIcon icon = dmTools->ilLog.Icon(index.data(Qt::EditRole).toInt());
        const QSize size = dmTools->ilLog.Size();
        // Centres the picture: for a 16 by 16 icon and a cell centre at (50, 10) the top left
        // corner is (42, 2).
        const QRect r(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
        icon.paint(painter, r);
    }
};

// "nn" stands for minutes, as in Delphi format strings, where "mm" is the month.
constexpr char kTimeFormat[] = "hh:nn:ss";

}  // namespace

TSqlLogFrame::TSqlLogFrame(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* caption = new QWidget(this);
    auto* captionLayout = new QHBoxLayout(caption);
    captionLayout->setContentsMargins(4, 1, 1, 1);
    captionLayout->addWidget(new QLabel(tr(messages::kExecutionLog), caption), 1);
    CloseBtn = new QToolButton(caption);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setText(QStringLiteral("x"));
    CloseBtn->setToolTip(tr("Close"));
    CloseBtn->setAutoRaise(true);
    captionLayout->addWidget(CloseBtn);
    layout->addWidget(caption);
    connect(CloseBtn, &QToolButton::clicked, this, &TSqlLogFrame::CloseRequested);

    // The fields must be added in the order of the constants fN, fStatus and so on, because
    // records, columns and the calculation below are addressed by these numbers.
    md = new TMemTable(this);
    md->AddField(TFieldDef(QStringLiteral("N:"), TFieldType::ftAutoInc));
    md->AddField(TFieldDef(QStringLiteral("Status"), TFieldType::ftInteger));
    TFieldDef time(QStringLiteral("Time"), TFieldType::ftTime);
    time.DisplayFormat = QString::fromLatin1(kTimeFormat);
    md->AddField(time);
    md->AddField(TFieldDef(QStringLiteral("SQL"), TFieldType::ftMemo));
    md->AddField(TFieldDef(QStringLiteral("Message"), TFieldType::ftMemo));
    TFieldDef timeEnd(QStringLiteral("TimeEnd"), TFieldType::ftTime);
    timeEnd.DisplayFormat = time.DisplayFormat;
    timeEnd.Visible = false;
    md->AddField(timeEnd);
    TFieldDef taken(QStringLiteral("TimeTaken"), TFieldType::ftTime);
    taken.DisplayFormat = time.DisplayFormat;
    // Not stored but worked out from the two times of the record; it stays empty until both are
    // set.
    taken.Calculate = [](const TRecordValues& v) -> QVariant {
        if (!v[fTime].isValid() || !v[fTimeEnd].isValid())
            return {};
        return v[fTimeEnd].toDouble() - v[fTime].toDouble();
    };
    md->AddField(taken);
    md->Open();

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    gLog = new TDataGrid(pc);
    gLog->setObjectName(QStringLiteral("gLog"));
    gLog->SetDataSet(md);
    gLog->SetReadOnly(true);
    ApplyGridSettings(*gLog);
    // Keeps grid rows in record order, which FindInGrid relies on when it turns a found row into a
    // grid index.
    gLog->setSortingEnabled(false);
    gLog->setItemDelegateForColumn(fStatus, new StatusIconDelegate(gLog));
    if (dmTools)
        gLog->SetTitleColor(dmTools->APS.Colors().panel, dmTools->APS.Colors().text);
    gLog->setColumnWidth(fN, 40);
    gLog->setColumnWidth(fStatus, 50);
    gLog->setColumnWidth(fTime, 70);
    gLog->setColumnWidth(fSQL, 240);
    gLog->setColumnWidth(fMessage, 200);
    gLog->setColumnWidth(fTimeTaken, 80);
    pc->addTab(gLog, tr("Table"));

    seLog = new QsciScintilla(pc);
    seLog->setObjectName(QStringLiteral("seLog"));
    seLog->setUtf8(true);
    if (dmTools)
        seLog->setLexer(dmTools->snSQL);
    pc->addTab(seLog, tr("SQL"));
    layout->addWidget(pc, 1);

    pmLog = new QMenu(this);
    pmLog->addAction(tr("Cut"), seLog, &QsciScintilla::cut);
    pmLog->addAction(tr("Copy"), seLog, &QsciScintilla::copy);
    pmLog->addAction(tr("Paste"), seLog, &QsciScintilla::paste);
    pmLog->addSeparator();
    pmLog->addAction(tr("Search"), this,
                     GuardAction([this] { ShowTextSearchDialog(false, seLog); }));
    pmLog->addAction(tr("Repeat Search"), this,
                     GuardAction([this] { RunTextSearch(false, false, seLog); }));
    pmLog->addAction(tr("Replace"), this,
                     GuardAction([this] { ShowTextSearchDialog(true, seLog); }));
    pmLog->addSeparator();
    pmLog->addAction(tr("Print"), this, GuardAction([this] {
                         PreviewSynEdit(*dmTools, *seLog, tr(messages::kLogPrintTitle));
                     }));
    pmLog->addAction(tr("Print Preview"), this, GuardAction([this] {
                         PreviewSynEdit(*dmTools, *seLog, tr(messages::kExecutionLog));
                     }));
    pmLog->addSeparator();
    pmLog->addAction(tr("Clear"), seLog, &QsciScintilla::clear);
    pmLog->addAction(tr("Save Log"), this, GuardAction([this] { SaveLog(); }));
    // The log editor has the search keys of every editor.
    const struct {
        QKeySequence key;
        std::function<void()> run;
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ShowTextSearchDialog(false, seLog); }},
        {QKeySequence(Qt::Key_F3), [this] { RunTextSearch(false, false, seLog); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { RunTextSearch(false, true, seLog); }},
        {QKeySequence(Qt::CTRL | Qt::Key_H), [this] { ShowTextSearchDialog(true, seLog); }},
    };
    for (const auto& k : keys) {
        auto* a = new QAction(seLog);
        a->setShortcut(k.key);
        // The shortcut works only while the log editor itself has the focus, so the same keys in
        // another editor do not clash with it.
        a->setShortcutContext(Qt::WidgetShortcut);
        seLog->addAction(a);
        connect(a, &QAction::triggered, this, GuardAction(k.run));
    }
    seLog->installEventFilter(this);
    seLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(seLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmLog->popup(seLog->mapToGlobal(at)); });

    pmGrid = new QMenu(this);
    pmGrid->addAction(tr("Find"), this, GuardAction([this] { FindInGrid(); }));
    pmGrid->addAction(tr("Print"), this, GuardAction([this] {
                          dmTools->PrintGrid(*gLog, tr(messages::kExecutionLog));
                      }));
    pmGrid->addAction(tr("Print Preview"), this, GuardAction([this] {
                          PrintPreviewGrid(*dmTools, *gLog, tr(messages::kExecutionLog));
                      }));
    pmGrid->addSeparator();
    pmGrid->addAction(tr("Clear"), this, [this] { Clear(); });
    gLog->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(gLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmGrid->popup(gLog->viewport()->mapToGlobal(at)); });
}

bool TSqlLogFrame::eventFilter(QObject* watched, QEvent* event) {
    // A focused editor can claim a key for itself by accepting the shortcut override that Qt sends
    // first. Returning true keeps the event from the editor and ignore leaves it unclaimed, so Qt
    // goes on to the actions set up in the constructor.
    if (watched == seLog && IsSearchKeyOverride(event)) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Start and end get the same time and the status starts as OK, so until SetMessage comes the row
// reads as a success that took no time. The grid keeps the text as given; only the editor's copy
// is trimmed.
void TSqlLogFrame::SetSQL(const QString& Sql) {
    const rtl::TDateTime now = rtl::Time();
    md->Append();
    md->SetFieldValue(fStatus, static_cast<qint64>(StatusOK));
    md->SetFieldValue(fTime, now);
    md->SetFieldValue(fSQL, Sql);
    md->SetFieldValue(fTimeEnd, now);
    md->Post();
    AddLogLine(Sql.trimmed());
}

void TSqlLogFrame::SetMessage(const QString& TextMessage, int Status) {
    // The user may have moved to another record since SetSQL, so the last one is made current
    // before editing.
    md->Last();
    md->Edit();
    md->SetFieldValue(fMessage, TextMessage);
    md->SetFieldValue(fStatus, static_cast<qint64>(Status));
    md->SetFieldValue(fTimeEnd, rtl::Time());
    md->Post();
    AddLogLine(TextMessage.trimmed());
}

void TSqlLogFrame::Clear() {
    seLog->clear();
    md->EmptyTable();
}

void TSqlLogFrame::AddLogLine(const QString& text) {
    // The line break goes before the new text, not after it, so the log has no empty first line
    // and no break at its end: "SELECT 1" and then "OK" give "SELECT 1\nOK".
    seLog->append(seLog->text().isEmpty() ? text : QStringLiteral("\n") + text);
}

void TSqlLogFrame::FindInGrid() {
    const std::optional<QString> text =
        CurrentPrompter().InputQuery(tr("Find"), tr("Text to find:"), lastFind_);
    if (!text || text->isEmpty())
        return;
    // Offered as the default next time; a cancelled or empty query keeps the earlier text.
    lastFind_ = *text;
    // From the record after the current one, round to it again.
    int field = fSQL;
    // RecNo counts from 1 and rows from 0, so the record number doubles as the row after the
    // current one. At record 1 the search starts at row 1; a hit there becomes record 2. `field`
    // receives the column of the hit.
    const int row = FindRecord(*md, *text, md->RecNo(), {fSQL, fMessage}, &field);
    if (row >= 0) {
        md->SetRecNo(row + 1);
        gLog->setCurrentIndex(md->index(row, field));
        return;
    }
    // Reached when no record matches; the current record stays where it is.
    QApplication::beep();
}

void TSqlLogFrame::SaveLog() {
    // Works on a copy, so the log's filter does not stay behind in the shared save dialog
    // settings.
    FileRequest request = dmTools->SD;
    request.filter = QString::fromLatin1(messages::kLogFilter);
    request.filterIndex = 1;
    const std::optional<FileChoice> choice = CurrentPrompter().SaveFile(request);
    if (!choice)
        return;
    QFile f(choice->fileName);
    QByteArray bytes = seLog->text().toUtf8();
    // An existing file is overwritten. The byte count is compared as well, so a write that stops
    // short is reported like a file that cannot be opened; the exception leaves through the menu
    // action's GuardAction.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw rtl::Exception(
            QString::fromLatin1(messages::kCannotSaveFile).arg(choice->fileName, f.errorString()));
}

}  // namespace kestrava::shell
