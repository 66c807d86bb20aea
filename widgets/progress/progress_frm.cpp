/*
 * Runs one import job and shows its progress in a dialog. The first show starts Timer1, whose tick
 * resets the lists and starts RunJob, on a worker thread if the window is visible and in place if
 * not. The importer's callbacks and the end of the job travel as signals, so the widgets are
 * changed on the window's own thread. EndRun then joins the worker, shows the outcome and emits
 * Finished. A stop goes through a process-wide flag read at each progress callback, while
 * closePending_ holds back the closing until EndRun.
 */
#include "widgets/progress/progress_frm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <limits>

#include "engine/driver/zub_importer.h"
#include "engine/engine_messages.h"
#include "widgets/progress/log_line.h"
#include "widgets/progress/progress_messages.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::shell {

namespace {
// Atomic because the window's thread sets it while the worker reads it.
std::atomic<bool> stopFlag{false};

QString Text(const char* text) {
    return QString::fromUtf8(text);
}

// Keys of the stored options; with another text here, values stored earlier would no longer be
// found.
const QString kClosedValue = QStringLiteral("cbClosed");
const QString kClearValue = QStringLiteral("cbClear");
}  // namespace

bool ProgressStopRequested() {
    return stopFlag.load();
}
void SetProgressStop(bool value) {
    stopFlag.store(value);
}

TProgresFrm::TProgresFrm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      fs_(Text(messages::kProgressStorage)) {
    // Cleared for each window and not for each run, so a stop set after construction still holds
    // when the job starts.
    SetProgressStop(false);
    setWindowTitle(Text(messages::kProgressCaption));
    // A window that gets closed must be on the heap, since closing deletes it. One used for a
    // silent run is not closed and may be a local variable.
    setAttribute(Qt::WA_DeleteOnClose);

    pb = new QProgressBar(this);
    pb->setTextVisible(false);
    Button1 = new QPushButton(Text(messages::kProgressStop), this);
    LB = new QListWidget(this);
    LB->setFocusPolicy(Qt::NoFocus);
    LB->setSelectionMode(QAbstractItemView::NoSelection);
    PList = new QTreeWidget(this);
    PList->setRootIsDecorated(false);
    PList->setUniformRowHeights(true);
    PList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PList->setSelectionBehavior(QAbstractItemView::SelectRows);
    PList->setAllColumnsShowFocus(true);
    PList->setStyleSheet(
        QStringLiteral("QTreeView::item { border: 1px solid #d8d8d8; "
                       "border-left: none; border-top: none; }"));
    PList->setHeaderLabels({Text(messages::kProgressColumnLineNo),
                            Text(messages::kProgressColumnType),
                            Text(messages::kProgressColumnDescription)});
    PList->header()->setStretchLastSection(true);
    PList->setColumnWidth(0, 60);
    // Wide enough for "Information" beside its icon.
    PList->setColumnWidth(1, 110);
    PList->setColumnWidth(2, 505);

    BtnCancel = new QPushButton(Text(messages::kProgressCancel), this);
    cbClosed = new QCheckBox(Text(messages::kProgressCloseOnceFinished), this);
    cbClear = new QCheckBox(Text(messages::kProgressClearLogFirst), this);

    auto* top = new QHBoxLayout;
    top->addWidget(pb, 1);
    top->addWidget(Button1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cbClosed);
    bottom->addWidget(cbClear);
    bottom->addStretch(1);
    bottom->addWidget(BtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(LB, 2);
    layout->addWidget(PList, 3);
    layout->addLayout(bottom);
    // Fifteen status lines without a scroll bar.
    LB->setMinimumHeight(LB->fontMetrics().height() * kStatusLineCount + 8);
    resize(680, 600);

    Timer1 = new QTimer(this);
    // The timer repeats, but Timer1Timer stops it at the first tick, so a show leads to one run.
    Timer1->setInterval(1000);
    Timer1->setSingleShot(false);
    connect(Timer1, &QTimer::timeout, this, &TProgresFrm::Timer1Timer);
    connect(BtnCancel, &QPushButton::clicked, this, &TProgresFrm::BtnCancelClick);
    connect(Button1, &QPushButton::clicked, this, &TProgresFrm::BtnCancelClick);
    connect(cbClosed, &QCheckBox::toggled, this,
            [this](bool on) { fs_.WriteBool(kClosedValue, on); });
    connect(cbClear, &QCheckBox::toggled, this,
            [this](bool on) { fs_.WriteBool(kClearValue, on); });
    // Auto connections: direct during a silent run, queued from the worker.
    connect(this, &TProgresFrm::StatusReported, this, &TProgresFrm::ShowStatus);
    connect(this, &TProgresFrm::LogReported, this, &TProgresFrm::WriteToLog);
    connect(this, &TProgresFrm::RunEnded, this, &TProgresFrm::EndRun);

    ZUBImp_ = std::make_unique<tZUBImporter>();
    // Called on the job's thread, so it touches no widget. The flag is read after the emit, so a
    // stop set by a directly connected slot already counts at this check.
    ZUBImp_->SetonProgress([this](TStatusInfo& value, bool& stopLoad) {
        emit StatusReported(value);
        stopLoad = ProgressStopRequested();
    });
}

TProgresFrm::~TProgresFrm() {
    // Has to come before the members are destroyed, because the worker still uses ZUBImp_ and this
    // window.
    StopWorker();
}

void TProgresFrm::StopWorker() {
    if (!worker_)
        return;
    // Both requests precede the wait; otherwise it would last until the job finished by itself.
    // The worker is deleted here because EndRun can no longer be counted on to do it.
    SetProgressStop(true);
    ZUBImp_->RequestStop();
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
}

void TProgresFrm::RestoreOptions() {
    // Without the blockers, restoring a checked option would emit toggled and write the value
    // straight back to the storage.
    const QSignalBlocker closed(cbClosed);
    const QSignalBlocker clear(cbClear);
    cbClosed->setChecked(fs_.ReadBool(kClosedValue).value_or(false));
    cbClear->setChecked(fs_.ReadBool(kClearValue).value_or(false));
}

void TProgresFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window that is hidden and shown again gets another show event, which must not start the
    // job a second time.
    if (!shownOnce_) {
        shownOnce_ = true;
        Timer1->start();
    }
}

void TProgresFrm::ResetStatusLines() {
    FLogLineNo = 0;
    LB->clear();
    // The rows must exist beforehand, as SetStatusLine changes only existing items. Row 0 stays
    // blank because TStatusLine starts at 1.
    for (int i = 0; i < kStatusLineCount; ++i)
        LB->addItem(QString());
}

void TProgresFrm::Timer1Timer() {
    Timer1->stop();
    if (Running())
        return;
    ResetStatusLines();
    PList->clear();
    Button1->setEnabled(true);
    succeeded_ = false;
    error_.clear();
    // The list keeps the first lines only, so no more than those cross to the
    // UI thread: a job that logs every rejected row would queue them all.
    ZUBImp_->SetonWriteToLog([this, sent = 0](const TLogMessage& entry) mutable {
        if (sent < kMaxLogLines) {
            ++sent;
            emit LogReported(entry);
        }
    });
    if (!isVisible()) {
        RunJob();
        return;
    }
    // RunEnded arrives queued from the worker, so EndRun cannot run before this method has
    // returned and finds worker_ set.
    worker_ = QThread::create([this] { RunJob(); });
    worker_->start();
}

void TProgresFrm::RunJob() {
    bool ok = false;
    QString error;
    // An exception leaving the thread function would end the program. Catching it also ensures
    // that RunEnded is sent, without which Running() would stay true.
    try {
        ok = ZUBImp_->ImportData(error);
    } catch (const std::exception& e) {
        // The driver reports by result; this is a fault below it.
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    emit RunEnded(ok, error);
}

void TProgresFrm::EndRun(bool ok, const QString& error) {
    // The signal is sent from inside the thread function, so the thread may still be finishing and
    // must be joined before it is deleted. A silent run has no worker.
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    succeeded_ = ok;
    error_ = error;
    Button1->setEnabled(false);
    // The job's thread is gone; later entries come from the caller's.
    ZUBImp_->SetonWriteToLog({});
    if (!ok) {
        LB->clear();
        // The error replaces the status lines. cbClosed is not consulted here, so a failed run
        // stays open unless a stop was requested.
        LB->addItem(error);
        BtnCancel->setText(Text(messages::kProgressClose));
    } else if (!ProgressStopRequested()) {
        // Statements that are all blank trim to nothing, and the final status lines then stay in
        // view.
        const QString after = ZUBImp_->SqlAfter().join(u'\n').trimmed();
        if (!after.isEmpty()) {
            LB->clear();
            LB->addItems(after.split(u'\n'));
        }
        BtnCancel->setText(Text(messages::kProgressClose));
        if (cbClosed->isChecked() && isVisible())
            closePending_ = true;
    }
    // A slot on Finished may delete the window.
    const QPointer<TProgresFrm> self(this);
    emit Finished();
    // Calls done() directly, because reject() is overridden to act as a stop button.
    if (self && closePending_ && isVisible())
        done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void TProgresFrm::SetStatusLine(int index, const QString& text) {
    if (QListWidgetItem* item = LB->item(index))
        item->setText(text);
}

void TProgresFrm::ShowStatus(const TStatusInfo& status) {
    // Once an error or a short SQL text has replaced the rows, late reports are dropped. This also
    // guarantees that the slSource item read below exists.
    if (LB->count() < kStatusLineCount)
        return;
    SetStatusLine(slTime, Text(messages::kStatusTime) + status.Time);
    SetStatusLine(slTimeLeft, Text(messages::kStatusTimeLeft) + status.TimeL);
    SetStatusLine(slRecSec, Text(messages::kStatusRecSec) + status.RecSec);
    SetStatusLine(slRecords, Text(messages::kStatusRecords) + status.Records);
    SetStatusLine(slInserted, Text(messages::kStatusInserted) + status.Inserted);
    SetStatusLine(slDeleted, Text(messages::kStatusDeleted) + status.Deleted);
    SetStatusLine(slUpdated, Text(messages::kStatusUpdated) + status.Updated);
    SetStatusLine(slRejected, Text(messages::kStatusRejected) + status.Rejected);
    SetStatusLine(slFiltered, Text(messages::kStatusFiltered) + status.Filtered);
    SetStatusLine(slErrors, Text(messages::kStatusErrors) + status.Errors);
    // These four lines are written once per run; an empty source line marks that this has not
    // happened yet.
    if (LB->item(slSource)->text().isEmpty()) {
        SetStatusLine(slSource, Text(messages::kStatusSource) + status.Source);
        SetStatusLine(slTarget, Text(messages::kStatusTarget) + status.Target);
        SetStatusLine(slOperation, Text(messages::kStatusOperation) + status.OperationType);
        SetStatusLine(slStarted, Text(messages::kStatusStarted) + status.Started);
    }
    // The bar counts in int; a larger range is scaled down.
    std::int64_t max = std::max<std::int64_t>(status.Max, 0);
    // A negative maximum becomes 0 and the position is kept inside the range. A range of 0 to 0
    // makes QProgressBar show a busy indicator.
    std::int64_t position = std::clamp<std::int64_t>(status.Position, 0, max);
    constexpr std::int64_t limit = std::numeric_limits<int>::max();
    if (max > limit) {
        // With a maximum of 4294967294 and a position of 2147483647, the share is 0.5 and the bar
        // gets 1073741823 of 2147483647. Working in double avoids overflowing the 64-bit product.
        position = static_cast<std::int64_t>(static_cast<double>(position) / max * limit);
        max = limit;
    }
    pb->setRange(0, static_cast<int>(max));
    pb->setValue(static_cast<int>(position));
}

void TProgresFrm::WriteToLog(const TLogMessage& entry) {
    if (FLogLineNo >= kMaxLogLines)
        return;
    auto* item = new QTreeWidgetItem(PList);
    // Numbered before the increment, so the rows run from 0 to 100.
    item->setText(0, QString::number(FLogLineNo));
    item->setText(1, entry.Status);
    item->setText(2, entry.MessageText);
    // Without the shared tools the row is still shown, only without its picture.
    if (dmTools)
        item->setIcon(1, dmTools->ilLog.Icon(LogStatusImage(entry.Status)));
    PList->scrollToItem(item);
    ++FLogLineNo;
}

QStringList TProgresFrm::StatusLines() const {
    QStringList lines;
    for (int i = 0; i < LB->count(); ++i)
        lines << LB->item(i)->text();
    return lines;
}

void TProgresFrm::BtnCancelClick() {
    SetProgressStop(true);
    closePending_ = true;
    // During a run only the flag and closePending_ are set, and EndRun closes the window later. A
    // hidden window is left alone.
    if (!Running() && isVisible())
        done(QDialog::Rejected);
}

void TProgresFrm::reject() {
    BtnCancelClick();
}

void TProgresFrm::closeEvent(QCloseEvent* event) {
    if (Running()) {
        // Closes when the run has ended; the job stops at its next check.
        SetProgressStop(true);
        closePending_ = true;
        event->ignore();
        return;
    }
    // Ends in reject(), the stop buttons' handler.
    QDialog::closeEvent(event);
}

}  // namespace kestrava::shell
