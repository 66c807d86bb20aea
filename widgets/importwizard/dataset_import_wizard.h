// TDatasetImportWizardFrm: the "Data Import Wizard" that loads the rows of
// one sheet of a workbook (.xlsx, .xlsm or .xls, read by the workbook
// reader) into an open in-memory table, one record per sheet row: sheet
// column k feeds the k-th visible field, for the value and for the emptiness
// test alike (an empty cell gives null, any other text is converted by the
// field). Pages: welcome, source file, source sheet, and the ready page with
// the preview grid, "Process Now" and the progress bar.
//
// A workbook that will not open keeps the wizard on the file page with the
// reason; a sheet that is not found keeps it on the sheet page with "Wrong
// selection: " and the name. A row that fails is cancelled and marked
// "Failed-" + the reason in its status cell, and the run goes on; rows
// already posted stay.
//
// Threading: main thread only; "Process Now" handles waiting events between
// rows.
#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace kestrava::workbook {
class Workbook;
}

namespace kestrava::shell {

class TMemTable;
class TStringGrid;
class TWizard;
class TWizardPage;

class TDatasetImportWizardFrm : public QDialog {
    Q_OBJECT
  public:
    explicit TDatasetImportWizardFrm(QWidget* parent = nullptr);
    ~TDatasetImportWizardFrm() override;

    // The target table, set by the caller; it must be open.
    TMemTable* ds = nullptr;
    std::unique_ptr<workbook::Workbook> Xls;
    QString SheetName;
    int SheetID = 0;
    int RowCount = 0;
    int ColCount = 0;

    TWizard* Wizard;
    TWizardPage* WelcomeP;
    TWizardPage* UseMaskP;
    TWizardPage* SourceIsTableOrSqlP;
    TWizardPage* ReadyP;
    QLineEdit* fe;
    QToolButton* feButton;
    QComboBox* cbSheet;
    TStringGrid* gData;
    QProgressBar* pb;
    QPushButton* StartBtn;
    QLabel* ReadyLbl;

    // File page, Next: opens the file and lists its sheets. False (after an
    // error box) when it cannot be opened.
    bool UseMaskPNextButtonClick();
    // Sheet page, Next: fills the grid from the chosen sheet. False (after
    // an information box) when the sheet is not found or cannot be read.
    bool SourceIsTableOrSqlPNextButtonClick();
    // "Process Now". Precondition: ds is open.
    void StartBtnClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ChooseFile();
    bool shown_ = false;
};

// Shows the wizard modally for `DataSet` (open) and frees it afterwards.
void ImportIntoDataset(TMemTable& DataSet);

}  // namespace kestrava::shell
