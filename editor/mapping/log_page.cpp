/*
 * Shows a log file as rows in a list and prints, clears or opens that file. LoadLog opens a reader
 * and starts a zero-interval timer; ReadChunk runs on each tick, splits some lines and appends
 * them to the model until the end of the file or an exception leads to EndReading. A non-null
 * reader_ is the one sign of a running read, so the timer and the reader are stopped together.
 * Finished comes from EndReading, or straight from LoadLog when there is no file, but not from
 * StopReading. Printing does not use the list: it reads the file again into the hidden editor
 * smLog.
 */
#include "editor/mapping/log_page.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "editor/mapping/run_files.h"
#include "editor/mapping/run_messages.h"
#include "engine/engine_messages.h"
#include "reader/textio/zub_file_reader.h"
#include "widgets/dialogs/print_previews.h"
#include "widgets/support/prompter.h"
#include "widgets/support/shell_opener.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {

namespace {

// As the log file has it; a line without a TAB was all message.
QString LineText(const TLogLine& line) {
    // Joining the empty status and date would put two TABs before the message, so a copied
    // continuation line would differ from the file.
    if (line.Status.isEmpty() && line.DateTime.isEmpty())
        return line.Message;
    return line.Status + u'\t' + line.DateTime + u'\t' + line.Message;
}

}  // namespace

void TLogListModel::Append(std::vector<TLogLine> lines) {
    // beginInsertRows takes an inclusive last row, so an empty batch would announce a last row
    // before the first. With 40 rows present, 20 more are announced as 40 to 59.
    if (lines.empty())
        return;
    const int first = static_cast<int>(lines_.size());
    beginInsertRows({}, first, first + static_cast<int>(lines.size()) - 1);
    for (TLogLine& line : lines)
        lines_.push_back(std::move(line));
    endInsertRows();
}

void TLogListModel::Clear() {
    beginResetModel();
    lines_.clear();
    endResetModel();
}

int TLogListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children; another answer would make the tree
    // view look for nested rows.
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

int TLogListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant TLogListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TLogLine& line = lines_[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case cLineNo:
                return line.No;
            case cStatus:
                return line.Status;
            case cDateTime:
                return line.DateTime;
            case cMessage:
                return line.Message;
        }
    }
    // The picture is derived from the status text on request, so the rows hold no icon of their
    // own.
    if (role == Qt::DecorationRole && index.column() == cStatus && shell::dmTools)
        return shell::dmTools->ilLog.Icon(shell::LogStatusImage(line.Status));
    return {};
}

QVariant TLogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case cLineNo:
            return msg::kLogColumnLineNo;
        case cStatus:
            return msg::kLogColumnStatus;
        case cDateTime:
            return msg::kLogColumnDateTime;
        case cMessage:
            return msg::kLogColumnMessage;
    }
    return {};
}

TLogPage::TLogPage(QWidget* parent) : QWidget(parent) {
    feLog = new QLineEdit(this);
    feLog->setObjectName(QStringLiteral("feLog"));
    feLog->setToolTip(msg::kLogFileHint);
    feLog->setPlaceholderText(msg::kLogFileHint);
    QAction* browse = feLog->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                       QLineEdit::TrailingPosition);
    browse->setToolTip(msg::kLogFileHint);

    tb = new QToolBar(this);
    auto add = [this](const QString& name, const QString& hint) {
        QAction* a = tb->addAction(hint);
        a->setObjectName(name);
        a->setToolTip(hint);
        return a;
    };
    tbPrintLog = add(QStringLiteral("tbPrintLog"), msg::kPrintLog);
    tbPrintPreview = add(QStringLiteral("tbPrintPreview"), msg::kPrintPreview);
    tbClearLog = add(QStringLiteral("tbClearLog"), msg::kClearLog);
    tbEditLogFile = add(QStringLiteral("tbEditLogFile"), msg::kEditLogFile);

    lvLog = new QTreeView(this);
    lvLog->setObjectName(QStringLiteral("lvLog"));
    lvLog->setModel(&model_);
    lvLog->setRootIsDecorated(false);
    // Lets the view take one row's height for all rows instead of measuring each, which counts
    // with long logs.
    lvLog->setUniformRowHeights(true);
    lvLog->setAllColumnsShowFocus(true);
    lvLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvLog->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvLog->header()->setStretchLastSection(true);
    lvLog->setColumnWidth(TLogListModel::cLineNo, 60);
    // Wide enough for "Information" beside its picture.
    lvLog->setColumnWidth(TLogListModel::cStatus, 110);
    lvLog->setColumnWidth(TLogListModel::cDateTime, 150);
    lvLog->installEventFilter(this);

    pmLog = new QMenu(this);
    QAction* print = pmLog->addAction(msg::kPrint);
    QAction* preview = pmLog->addAction(msg::kPrintPreview);
    QAction* clear = pmLog->addAction(msg::kClear);
    lvLog->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports this position in its viewport's coordinates; mapping it from lvLog
    // itself would shift the menu by the header's height.
    connect(lvLog, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmLog->popup(lvLog->viewport()->mapToGlobal(at)); });

    // Stays hidden and outside the layout: it only carries the text that the print functions hand
    // over.
    smLog = new QsciScintilla(this);
    smLog->setReadOnly(true);
    smLog->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tb);
    layout->addWidget(feLog);
    layout->addWidget(lvLog, 1);

    // An interval of 0 fires once the pending events are handled, so clicks and repaints get their
    // turn between two chunks.
    readTimer_.setInterval(0);
    connect(&readTimer_, &QTimer::timeout, this, &TLogPage::ReadChunk);
    using shell::GuardAction;
    connect(tbPrintLog, &QAction::triggered, this, GuardAction([this] { PrintLog(); }));
    connect(print, &QAction::triggered, this, GuardAction([this] { PrintLog(); }));
    connect(tbPrintPreview, &QAction::triggered, this, GuardAction([this] { PrintPreview(); }));
    connect(preview, &QAction::triggered, this, GuardAction([this] { PrintPreview(); }));
    connect(tbClearLog, &QAction::triggered, this, GuardAction([this] { ClearLog(); }));
    connect(clear, &QAction::triggered, this, GuardAction([this] { ClearLog(); }));
    connect(tbEditLogFile, &QAction::triggered, this, GuardAction([this] { EditLogFile(); }));
    connect(browse, &QAction::triggered, this, GuardAction([this] { ChooseLogFile(); }));
    // editingFinished also comes when the box merely loses the focus. Only typing sets the
    // modified flag, as setText clears it, so an untouched box causes no reload. On a hidden list
    // the new name just stays in the box until showEvent reads it.
    connect(feLog, &QLineEdit::editingFinished, this, [this] {
        if (feLog->isModified()) {
            feLog->setModified(false);
            if (lvLog->isVisible())
                LoadLog();
        }
    });
}

// The children go after this object is no longer a TLogPage; a line edit that
// loses the focus then must not reach its handler.
TLogPage::~TLogPage() { disconnect(feLog, nullptr, this, nullptr); }

QString TLogPage::LogFile() {
    if (feLog->text().isEmpty())
        feLog->setText(DefaultRunFile(msg::kDefaultLogFile));
    return feLog->text();
}

void TLogPage::SetLogFile(const QString& name) {
    feLog->setText(name);
    // A hidden page needs no reading here, because showEvent starts one.
    if (lvLog->isVisible())
        LoadLog();
}

void TLogPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    LoadLog();
}

void TLogPage::LoadLog() {
    // The old reading must end before the list is emptied, or a later tick would add rows of the
    // former file.
    StopReading();
    model_.Clear();
    lineNo_ = 0;
    const QString path = RunFilePath(LogFile());
    // Finished is emitted here before LoadLog returns, so a listener has to be connected before
    // the call. A folder counts as missing too.
    if (!QFileInfo(path).isFile()) {
        emit Finished();
        return;
    }
    try {
        reader_ = std::make_unique<TzubFileReader>(path);
        // The job writes its log without a byte-order mark.
        reader_->SetEncoding(TZubFileEncoding::ftUTF8);
        reader_->SetLineTerminator(QStringLiteral("{CR}+{LF}"));
        reader_->StartReading();
    } catch (const std::exception&) {
        // A file that fails to open ends like one that was read: the list stays empty, no box
        // appears and Finished is still emitted.
        EndReading();
        return;
    }
    readTimer_.start();
}

void TLogPage::ReadChunk() {
    std::vector<TLogLine> chunk;
    try {
        QString line;
        // A log of 45 lines takes three ticks, of 20, 20 and 5 lines. Eof is asked before each
        // read, so an empty file adds no row.
        while (static_cast<int>(chunk.size()) < kChunkLines && !reader_->Eof()) {
            reader_->ReadLine(line);
            // Counting up before use makes the first line number 1, and the member carries the
            // count from chunk to chunk.
            chunk.push_back(shell::SplitLogLine(++lineNo_, line));
        }
    } catch (const std::exception&) {
        // A log that cannot be read further shows what was read.
        model_.Append(std::move(chunk));
        EndReading();
        return;
    }
    // Asked while the reader still exists, but acted on after the append, so that Finished finds
    // all rows in the model.
    const bool atEnd = reader_->Eof();
    model_.Append(std::move(chunk));
    if (atEnd)
        EndReading();
}

// Emits nothing, so a reading cut short by a reload or a clear does not report itself as finished.
void TLogPage::StopReading() {
    if (reader_) {
        readTimer_.stop();
        reader_.reset();
    }
}

void TLogPage::EndReading() {
    readTimer_.stop();
    reader_.reset();
    // Comes last, so a slot sees Reading() as false and may start a new reading at once.
    emit Finished();
}

void TLogPage::ClearLog() {
    // Stopping first releases the reader before the file is rewritten and keeps later ticks from
    // refilling the list. The list is emptied even when the file then cannot be written.
    StopReading();
    model_.Clear();
    smLog->clear();
    const QString path = RunFilePath(LogFile());
    if (!ClearRunFile(path))
        shell::ShowError(msg::CannotWriteFile(path));
}

// Takes the whole file in one go, so a printout also has the lines that a running chunked reading
// has not reached.
bool TLogPage::LoadPrintText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        shell::ShowError(msg::CannotReadFile(path));
        return false;
    }
    smLog->setText(QString::fromUtf8(file.readAll()));
    return true;
}

void TLogPage::PrintLog() {
    const QString path = RunFilePath(LogFile());
    if (!LoadPrintText(path))
        return;
    shell::dmTools->PrintSynEdit(*smLog, path);
    // Drops the second copy of the log text once it is printed; with the list hidden the text
    // stays until the next print or clear.
    if (lvLog->isVisible())
        smLog->clear();
}

void TLogPage::PrintPreview() {
    const QString path = RunFilePath(LogFile());
    if (!LoadPrintText(path))
        return;
    shell::PreviewSynEdit(*shell::dmTools, *smLog, path);
    if (lvLog->isVisible())
        smLog->clear();
}

void TLogPage::EditLogFile() {
    shell::ShellOpen(RunFilePath(LogFile()));
}

void TLogPage::ChooseLogFile() {
    shell::FileRequest request;
    request.caption = msg::kLogFileHint;
    request.fileName = feLog->text();
    request.filter = QStringLiteral("All Files [*.*]|*.*");
    // A cancelled dialog gives no choice, and the box and the list stay as they are.
    if (const auto choice = shell::CurrentPrompter().OpenFile(request))
        SetLogFile(choice->fileName);
}

QString TLogPage::SelectedText() const {
    QModelIndexList rows = lvLog->selectionModel()->selectedRows();
    // The selection model promises no row order, whereas model indexes compare by row first, so
    // the copy follows the order of the file.
    std::sort(rows.begin(), rows.end());
    QStringList lines;
    for (const QModelIndex& index : rows)
        lines << LineText(model_.Line(index.row()));
    return lines.join(u'\n');
}

bool TLogPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvLog && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The view's own copy key would take only the current cell. Returning true keeps the event
        // from reaching it, so the selected whole lines stay on the clipboard.
        if (key->matches(QKeySequence::Copy)) {
            QApplication::clipboard()->setText(SelectedText());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace kestrava::editor
