// TDataPreviewFrm ("Data Preview"): shows what a job would write. It runs
// its importer in check mode, in which every source row is filtered, mapped
// and validated but nothing reaches the target (no SQL before or after, no
// rows, no commit), and lists the first "Records to Show" mapped rows with
// the target fields as columns and the rejected rows marked (see
// TPreviewGridModel). Window state, size and place are kept under "DTPRV\";
// there is no Cancel, OK closes.
//
// Usage: create, set up ZUBImp() (script decoded, source with ReadAllData,
// target, log file, CheckData true), then exec(); the run starts when the
// dialog is first shown. A run that fails before "Records to Show" rows
// says why below the grid (lblStopped).
//
// Threading: the dialog lives on the main thread; the run happens on a
// worker thread that owns ZUBImp() until Running() is false, and hands the
// rows over through queued signals. Closing the dialog during a run stops
// the run after its current row and waits for it.
#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "editor/dialogs/preview_grid_model.h"
#include "widgets/dialogs/dlg_frm.h"

class QLabel;
class QSpinBox;
class QThread;

namespace kestrava {
class tZUBImporter;
}

namespace kestrava::shell {
class TStringGrid;
}

namespace kestrava::editor {

class TDataPreviewFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TDataPreviewFrm(QWidget* parent = nullptr);
    ~TDataPreviewFrm() override;

    // Not to be touched while Running().
    tZUBImporter& ZUBImp() { return *ZUBImp_; }
    bool Running() const { return worker_ != nullptr; }
    const TPreviewGridModel& Model() const { return model_; }

    // Runs the preview: clears the grid, runs the importer, and then sets
    // "Records to Show" to the number of rows shown. Starts the worker and
    // returns; Finished() tells when the rows are in. Does nothing while a
    // run is going.
    void RunPreview();

    QSpinBox* rseRecords;
    shell::TStringGrid* sg;
    QLabel* lblStopped;  // why the run ended early; hidden otherwise

    QSize sizeHint() const override;

  signals:
    void Finished();
    // From the run's thread to the dialog.
    void HeaderReported(const std::vector<kestrava::editor::TPreviewField>& fields);
    void RowReported(const kestrava::editor::TPreviewRow& row);
    void RunEnded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    void ZUBImpPreview(const TZUBFieldDefs& Data, bool& StopLoad, bool Rejected,
                       std::int64_t RecNo, std::int32_t Step);
    void ShowHeader(const std::vector<TPreviewField>& fields);
    void ShowRow(const TPreviewRow& row);
    void EndRun();
    void StopWorker();
    bool DrawCell(QPainter& painter, int col, int row, const QRect& rect);

    std::unique_ptr<tZUBImporter> ZUBImp_;
    TPreviewGridModel model_;
    QThread* worker_ = nullptr;
    // Of the run, on its thread: rows previewed, the limit, a stop request.
    int previewed_ = 0;
    int limit_ = 0;
    std::atomic<bool> stop_{false};
    QString runError_;  // written by the run, read after it ended
    bool shownOnce_ = false;
};

}  // namespace kestrava::editor
