/*
 * Runs the importer on a worker thread and shows the rows it reports in a grid on the main thread.
 * RunPreview resets the model, the grid and the run's state before it starts the thread.
 * ZUBImpPreview then turns each reported row into a value and emits it, and ShowHeader, ShowRow
 * and EndRun take these signals in the order they were sent, with the run's end last. StopWorker
 * ends a run early and blocks until the thread is gone.
 */
#include "editor/dialogs/data_preview.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <exception>

#include "editor/dialogs/preview_messages.h"
#include "engine/driver/zub_importer.h"
#include "platform/rtl/exception.h"
#include "widgets/grid/string_grid.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {

namespace {
const QColor kCurrentRowColor(10, 203, 240);
// How long StopWorker waits for the thread to end before it asks the importer to stop again.
constexpr unsigned long kStopRetryMs = 20;
}

TDataPreviewFrm::TDataPreviewFrm(QWidget* parent)
    : TDlgFrm(parent, QString::fromUtf8(previewmsg::kStorage)) {
    fs().SetPlacement(shell::StoredPlacement::PositionAndSize);
    setWindowTitle(QString::fromUtf8(previewmsg::kCaption));
    CancelBtn->hide();

    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(QString::fromUtf8(previewmsg::kRecordsToShow), Panel2);
    rseRecords = new QSpinBox(Panel2);
    rseRecords->setObjectName(QStringLiteral("rseRecords"));
    rseRecords->setRange(1, 100000000);
    rseRecords->setValue(100);
    label->setBuddy(rseRecords);
    // Enter there shows that many rows again and goes no further: not to the
    // default button of the dialog or the wizard page around it.
    rseRecords->installEventFilter(this);
    if (QLineEdit* edit = rseRecords->findChild<QLineEdit*>())
        edit->installEventFilter(this);
    top->addWidget(label);
    top->addWidget(rseRecords);
    top->addStretch(1);
    layout->addLayout(top);
    sg = new shell::TStringGrid(Panel2);
    sg->setObjectName(QStringLiteral("sg"));
    sg->SetDefaultColWidth(100);
    // The model sizes the fixed columns of an empty grid.
    sg->SetColCount(0);
    sg->SetOnDrawCell([this](QPainter& painter, int col, int row, const QRect& rect,
                             const shell::TGridCellState&) {
        return DrawCell(painter, col, row, rect);
    });
    model_.Fill(*sg);
    sg->setMinimumSize(360, 240);
    layout->addWidget(sg, 1);
    lblStopped = new QLabel(Panel2);
    lblStopped->setObjectName(QStringLiteral("lblStopped"));
    lblStopped->setWordWrap(true);
    lblStopped->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblStopped->hide();
    layout->addWidget(lblStopped);

    // DrawCell colours the whole current row, so a new selection repaints every visible cell, in
    // the row that lost the colour too.
    connect(sg, &shell::TStringGrid::CellSelected, sg, [this] { sg->viewport()->update(); });
    // These signals are emitted on the worker thread while the dialog lives on the main one, so Qt
    // queues them and the slots may touch the widgets.
    connect(this, &TDataPreviewFrm::HeaderReported, this, &TDataPreviewFrm::ShowHeader);
    connect(this, &TDataPreviewFrm::RowReported, this, &TDataPreviewFrm::ShowRow);
    connect(this, &TDataPreviewFrm::RunEnded, this, &TDataPreviewFrm::EndRun);

    ZUBImp_ = std::make_unique<tZUBImporter>();
    ZUBImp_->SetonPreview([this](const TZUBFieldDefs& Data, bool& StopLoad, bool Rejected,
                                 std::int64_t RecNo, std::int32_t Step) {
        ZUBImpPreview(Data, StopLoad, Rejected, RecNo, Step);
    });
}

// The thread uses the importer and this object's fields, so it has to end before they are
// destroyed.
TDataPreviewFrm::~TDataPreviewFrm() { StopWorker(); }

QSize TDataPreviewFrm::sizeHint() const {
    // Room for the header rows and several fields before any row is in.
    return QSize(860, 520).expandedTo(minimumSizeHint());
}

void TDataPreviewFrm::StopWorker() {
    if (!worker_)
        return;
    // Set before the first request: the row callback then ends the load, and the run's early end
    // is not recorded as a failure.
    stop_ = true;
    // The driver drops a request made before its job starts, and a run whose
    // rows are all filtered never reaches the preview's own check: ask again
    // until the run has seen it.
    do
        ZUBImp_->RequestStop();
    while (!worker_->wait(kStopRetryMs));
    delete worker_;
    worker_ = nullptr;
}

bool TDataPreviewFrm::eventFilter(QObject* watched, QEvent* event) {
    // The key may arrive at the spin box or at the line edit inside it; both count.
    if (event->type() == QEvent::KeyPress &&
        (watched == rseRecords || watched->parent() == rseRecords)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Takes the typed text into value(), which RunPreview reads as the limit.
            rseRecords->interpretText();
            RunPreview();
            return true;
        }
    }
    return TDlgFrm::eventFilter(watched, event);
}

void TDataPreviewFrm::showEvent(QShowEvent* event) {
    TDlgFrm::showEvent(event);
    // A dialog can be hidden and shown again; just the first show starts a run by itself.
    if (!shownOnce_) {
        shownOnce_ = true;
        RunPreview();
    }
}

void TDataPreviewFrm::done(int result) {
    StopWorker();
    TDlgFrm::done(result);
}

// The worker reads previewed_ and limit_ without a lock, so everything it uses is set before
// start() and left alone by the main thread until the run is over.
void TDataPreviewFrm::RunPreview() {
    if (Running())
        return;
    model_.Clear();
    sg->ClearCells();
    sg->SetColCount(TPreviewGridModel::kFixedCols);
    model_.Fill(*sg);
    previewed_ = 0;
    limit_ = rseRecords->value();
    stop_ = false;
    runError_.clear();
    lblStopped->clear();
    lblStopped->hide();
    worker_ = QThread::create([this] {
        QString error;
        bool ok = false;
        try {
            // A stop at the limit may come back as not ok, so the row count decides. Failing after
            // 7 of 205 rows gives 7 < 205 and an error is kept; ending at 5 of 5 leaves runError_
            // empty.
            ok = ZUBImp_->ImportData(error);
        } catch (const std::exception& e) {
            error = rtl::ExceptionMessage(e);
        }
        // A run that ended before its limit and without a stop failed.
        if (!ok && !stop_ && previewed_ < limit_)
            runError_ = error.isEmpty() ? QString::fromUtf8(previewmsg::kRunFailed) : error;
        // Sent after runError_ is written, as the last act of the run.
        emit RunEnded();
    });
    worker_->start();
}

void TDataPreviewFrm::ZUBImpPreview(const TZUBFieldDefs& Data, bool& StopLoad, bool Rejected,
                                    std::int64_t RecNo, std::int32_t Step) {
    // The header goes out with the first row, so a run without rows reports none.
    if (previewed_ == 0)
        emit HeaderReported(TPreviewField::Of(Data));
    emit RowReported(TPreviewRow::Of(Data, Rejected, RecNo, Step));
    // Counted before the comparison: with a limit of 10, the tenth row is still sent, previewed_
    // becomes 10 and the load stops there.
    ++previewed_;
    if (previewed_ >= limit_ || stop_)
        StopLoad = true;
}

void TDataPreviewFrm::ShowHeader(const std::vector<TPreviewField>& fields) {
    model_.SetFields(fields);
}

void TDataPreviewFrm::ShowRow(const TPreviewRow& row) {
    model_.AddRow(row);
    // Passes the grid row of the row just added: with 9 fixed rows, the third data row is 9 + 3 -
    // 1 = 11.
    model_.Fill(*sg, TPreviewGridModel::kFixedRows + model_.RowCount() - 1);
}

void TDataPreviewFrm::EndRun() {
    // RunEnded is sent from inside the thread, which may still be finishing, so it is waited for
    // before the delete. After StopWorker the queued signal can still arrive, and worker_ is then
    // already null.
    if (worker_) {
        worker_->wait();
        delete worker_;
        worker_ = nullptr;
    }
    // A limit of 100 over 30 rows becomes 30. With no rows the spin box's minimum makes it 1.
    rseRecords->setValue(model_.RowCount());
    if (!runError_.isEmpty()) {
        // The error text goes in last, so a percent sign and digit inside it are not taken for a
        // place to fill.
        lblStopped->setText(QString::fromUtf8(previewmsg::kStoppedAfter)
                                .arg(model_.RowCount())
                                .arg(runError_));
        lblStopped->show();
    }
    emit Finished();
}

bool TDataPreviewFrm::DrawCell(QPainter& painter, int col, int row, const QRect& rect) {
    if (col < TPreviewGridModel::kFixedCols || row < TPreviewGridModel::kFixedRows)
        return false;
    if (row == sg->Row()) {
        painter.fillRect(rect, kCurrentRowColor);
    } else {
        // Without the shared tools the palette's window colour stands in for the style's panel
        // colour.
        const QColor theme = shell::dmTools
                                 ? shell::StyleColors(shell::dmTools->aas).panel
                                 : palette().color(QPalette::Window);
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, theme.lighter(110));
        painter.fillRect(rect, gradient);
    }
    painter.setPen(palette().color(QPalette::Text));
    shell::TStringGrid::DrawCellText(painter, rect, sg->Cell(col, row), Qt::AlignLeft);
    return true;
}

}  // namespace kestrava::editor
