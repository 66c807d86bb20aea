// TSourcePreview: the source area of the mapping editor's target page. It
// shows the job's source (file, directory or table, "Records to Show"), its
// tool bar and grid menu, and the grid gData with five header bands over the
// first records of the source, read through the editor's own TDataReader.
// The grid's data columns are the source fields; for a fixed-width text
// source their widths (logical pixels, 7 per character plus a margin of 6)
// give the fields' positions.
//
// The widget works on the editor's model: the source record, the source
// field names and the preview's column widths live in its TImpEdState, the
// target field definitions in its field list; the widget writes the grid's
// widths and the names back after every change. The commands that belong to
// the frame ("Data Source Options", "Auto Map Data", "Filter", "Clear All
// Mappings") are public actions the frame connects.
//
// Drag and drop: a drag of MIME type kTargetFieldMime (the target field's
// name in UTF-8) is accepted on header band 0 of a data column only; a drop
// there emits TargetFieldDropped and the frame maps.
//
// Threading: main thread only. The model must outlive the widget.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "core/odbc_field_desc.h"
#include "core/reader_connection.h"
#include "core/rows.h"
#include "editor/mapping/source_preview/source_grid.h"

class QAction;
class QHBoxLayout;
class QPainter;
class QComboBox;
class QLineEdit;
class QMenu;
class QSpinBox;
class QToolButton;
class QWidget;

namespace kestrava {
class TDataReader;
}

namespace kestrava::shell {
class TWrappingToolBar;
}

namespace kestrava::editor {

class TMappingModel;

class TSourcePreview : public QWidget {
    Q_OBJECT
  public:
    // The header bands: mapped targets, name, number, length, start.
    static constexpr int kFixedRows = 5;
    static constexpr int kInitialRecordsToShow = 100;

    explicit TSourcePreview(TMappingModel& model, QWidget* parent = nullptr);
    ~TSourcePreview() override;

    // Reads the preview from the model's source; the frame calls it after
    // TMappingModel::SetScript and after a change of the source. Throws
    // rtl::Exception "Source File: <name> not found!" for a file kind whose
    // file does not exist; reader errors are shown one box each and what was
    // read stays.
    void LoadBuf();
    // Value data columns (at least one); reloads the kinds whose columns the
    // reader fills, else resizes the field list and rewrites the ruler.
    void SetSourceFieldsCount(int value);
    // Names the source fields from buffered record `line` (from 0); nothing
    // for a line outside the buffer.
    void SetFirstLineAsFiedsNames(int line);
    // "Use Field Numbers": "[F1]", "[F2]", ... (nothing without records).
    void UseFieldNumbers();
    // "Auto Format Grid" (nothing for a fixed-width text source or without
    // records).
    void AutoFormatGrid();
    void AddNewColumn();
    // Nothing with one data column left.
    void DeleteLastColumn();

    // Shows the model's source in the source controls: file and directory
    // boxes, which controls the kind offers, the table list. The frame calls
    // it after every TMappingModel::SetRConnection.
    void ShowSource();
    // Bands 0 and 1 from the model's field definitions and source fields.
    void RefreshSourceHeader();
    // Sizes an empty field list to the data columns and emits
    // SourceFieldsChanged with the names in column order.
    void RefreshSourceFieldList();
    // The upper-cased names of the target fields mapped to source field
    // `index` (from 0), each followed by a blank.
    QString GetMappedTargets(int index) const;

    // The source field names joined by TAB.
    QString ApplicationSourceFields() const;
    // One source field per TAB-separated part (double quotes may enclose a
    // part), then SetSourceFieldsCount of their number.
    void SetApplicationSourceFields(const QString& value);
    // The host's rows of an Application source, handed to the reader.
    const QString& ApplicationSourceData() const { return applicationSourceData_; }
    void SetApplicationSourceData(const QString& value) { applicationSourceData_ = value; }

    // The buffered records, at most "Records to Show".
    const TTrValuesA& Buffer() const { return buffer_; }
    // The field descriptions the reader found at the last load.
    const TODBCFieldDescs& FieldDescs() const { return fieldDescs_; }
    // The text shown in a data cell (empty outside the buffer).
    QString Value(int col, int row) const;
    // How many loads ran since the widget was made (tests, reload counts).
    int LoadCount() const { return loadCount_; }

    // Off for a host that names the source file elsewhere: the file box
    // then stays hidden for every kind.
    bool FileBoxAllowed = true;

    // Controls of the source panel and the grid.
    QLineEdit* fe = nullptr;           // "Source File"
    QToolButton* feBrowse = nullptr;
    QComboBox* cbTables = nullptr;     // "Source Table"
    QSpinBox* rseRecords = nullptr;    // "Records to Show"
    QLineEdit* de = nullptr;           // "Source Directory"
    QToolButton* deBrowse = nullptr;
    // Its buttons wrap onto a second line where the area is narrow.
    shell::TWrappingToolBar* tbSource = nullptr;
    QMenu* pmData = nullptr;           // the grid's menu
    TSourceGrid* gData = nullptr;

    // Tool bar and menu commands. The frame connects the ones it owns.
    QAction* actDataSourceOptions = nullptr;
    QAction* actAddNewColumn = nullptr;
    QAction* actDeleteLastColumn = nullptr;
    QAction* actAutoMapData = nullptr;
    QAction* actFilter = nullptr;
    QAction* actRefresh = nullptr;
    QAction* actOpenFileDirectory = nullptr;
    QAction* actClearColumn = nullptr;
    QAction* actClearAllMappings = nullptr;
    QAction* actSetFirstLine = nullptr;
    QAction* actUseFieldNumbers = nullptr;
    QAction* actAutoFormatGrid = nullptr;
    QAction* actRefreshData = nullptr;
    QAction* actSetNumberOfFields = nullptr;

  signals:
    // A target field was dropped on header band 0 of data column `column`
    // (from 1), whose source field is `sourceField`.
    void TargetFieldDropped(int column, const QString& sourceField, const QString& targetField);
    // The title (band 0 or 1) of data column `column` was clicked (the
    // frame's "Clear Mapping" toggle unmaps it).
    void SourceColumnClicked(int column, const QString& sourceField);
    // The source field names changed (cbVariables and the "Mapped To" pick
    // list follow).
    void SourceFieldsChanged(const QStringList& names);
    // A load read the source (reader errors included) and the grid shows it.
    void Loaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void BuildActions();
    // User actions: errors are shown, never raised.
    void Guarded(const std::function<void()>& action);
    int DataColumns() const;
    void SetDataColumns(int count);
    // Grid widths into the model, and back.
    void StoreWidths();
    void ApplyStoredWidths();
    void ResizeSourceFields();
    void UpdateSourcePositions();
    void WriteRuler();
    void NumberRecords();
    int EstimateColumnCount();
    TReaderConnection ReaderConnection(const TReaderConnection& source) const;
    void BufferRecord(const TTrValues& row);
    void ColumnResized(int col);
    void LayoutSourcePanel();
    bool DrawCell(QPainter& painter, int col, int row, const QRect& rect, bool currentRow);
    void ChooseFile();
    void FileEdited();
    void SourceFileChosen(const QString& name);
    void ChooseFolder();
    void TableChosen(int index);
    void OpenFileDirectory();
    void AskNumberOfFields();
    void AskFirstLine();

    TMappingModel& model_;
    std::unique_ptr<TDataReader> DR;
    TTrValuesA buffer_;
    TODBCFieldDescs fieldDescs_;
    QString applicationSourceData_;
    bool paintFromBuffer_ = true;
    bool showingSource_ = false;
    int loadCount_ = 0;
    QWidget* sp = nullptr;
    QHBoxLayout* spLayout_ = nullptr;
    QWidget* feBox_ = nullptr;
    QWidget* deBox_ = nullptr;
    QColor fixedColor_;
};

}  // namespace kestrava::editor
