// The mapping editor's page "Transformation Log": the log file's name in the
// box feLog, its lines in the list lvLog (number, status with its picture,
// date-time, message) and the tools "Print Log", "Print Preview", "Clear
// Log" and "Edit Log File", also in the list's context menu.
//
// Showing the page reads the log anew. The file is opened read-only and
// read in chunks by a zero-delay timer, so the user can switch pages or
// clear the log while a long one loads; the timer and the reader belong to
// the page, so a page or editor that goes away ends the reading with it.
//
// Threading: main thread only. Precondition: dmTools exists for the page's
// lifetime (pictures, printing).
#pragma once

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "widgets/progress/log_line.h"

class QAction;
class QLineEdit;
class QMenu;
class QToolBar;
class QTreeView;
class QsciScintilla;

namespace kestrava {
class TzubFileReader;
}

namespace kestrava::editor {

using shell::TLogLine;

// The log list's rows. Threading: main thread only.
class TLogListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column { cLineNo, cStatus, cDateTime, cMessage, kColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void Append(std::vector<TLogLine> lines);
    void Clear();
    // Precondition: 0 <= row < rowCount().
    const TLogLine& Line(int row) const { return lines_.at(row); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<TLogLine> lines_;
};

class TLogPage : public QWidget {
    Q_OBJECT
  public:
    // Lines read per timer tick.
    static constexpr int kChunkLines = 20;

    explicit TLogPage(QWidget* parent = nullptr);
    ~TLogPage() override;

    // An empty box is first filled with the default log file.
    QString LogFile();
    // Shows the name; a showing list reads the new file.
    void SetLogFile(const QString& name);

    // Starts reading the log anew (the list empties first); a missing file
    // leaves it empty. Finished() tells when the reading has ended.
    void LoadLog();
    // Ends a reading at once; the list keeps what was read.
    void StopReading();
    bool Reading() const { return reader_ != nullptr; }

    // "Clear Log": empties the list and the log file (only the byte-order
    // mark is left); a file that cannot be written shows one error box.
    void ClearLog();
    // "Print Log" / "Print Preview": the log file's text through the tools
    // module, titled with the file name.
    void PrintLog();
    void PrintPreview();
    // "Edit Log File": the file in the desktop's program for it.
    void EditLogFile();

    // The selected lines, as the log file has them, one per line.
    QString SelectedText() const;

    const TLogListModel& Model() const { return model_; }

    QLineEdit* feLog;
    QToolBar* tb;
    QAction* tbPrintLog;
    QAction* tbPrintPreview;
    QAction* tbClearLog;
    QAction* tbEditLogFile;
    QTreeView* lvLog;
    QsciScintilla* smLog;
    QMenu* pmLog;

  signals:
    void Finished();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void ReadChunk();
    void EndReading();
    void ChooseLogFile();
    // Loads the file into smLog; false (and one error box) when it cannot.
    bool LoadPrintText(const QString& path);

    TLogListModel model_;
    QTimer readTimer_;
    std::unique_ptr<TzubFileReader> reader_;
    int lineNo_ = 0;
};

}  // namespace kestrava::editor
