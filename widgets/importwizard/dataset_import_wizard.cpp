/*
 * Builds a four-page wizard that carries one workbook sheet into an in-memory table. Next on the
 * file page opens the workbook into Xls, Next on the sheet page copies the chosen sheet as
 * formatted texts into gData, and the start button then imports from gData, not from the workbook.
 * The sheet step also sets ColCount, which tells the run where the sheet's columns end and the
 * status column lies. The constructor leaves ds null, so the caller has to set it before the run.
 */
#include "widgets/importwizard/dataset_import_wizard.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "platform/workbook/format/number_format.h"
#include "platform/workbook/workbook.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/string_grid.h"
#include "widgets/importwizard/import_wizard_messages.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"
#include "widgets/version/about_frm.h"
#include "widgets/version/version_info.h"
#include "widgets/wizard/route_map_wizard.h"

namespace kestrava::shell {

namespace {

// Widens the grid's columns to their texts, up to a limit.
void FitColumns(TStringGrid& grid) {
    const QFontMetrics fm(grid.font());
    for (int c = 0; c < grid.ColCount(); ++c) {
        // The default width is the lower bound: with a default of 64, a text 50 pixels wide gives
        // max(64, 62) = 64, while one of 400 gives 412 and is cut to 320.
        int width = grid.DefaultColWidth();
        for (int r = 0; r < grid.RowCount(); ++r)
            width = std::max(width, fm.horizontalAdvance(grid.Cell(c, r)) + 12);
        grid.SetColWidth(c, std::min(width, 320));
    }
}

// Each end is tested by itself, so a name with a quote at one end only loses that one, and a lone
// quote becomes an empty text.
QString Unquoted(QString text) {
    if (text.startsWith(QLatin1Char('"')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('"')))
        text.chop(1);
    return text;
}

}  // namespace

TDatasetImportWizardFrm::TDatasetImportWizardFrm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DatasetImportWizardFrm"));
    setWindowTitle(tr(messages::kImportCaption));
    setSizeGripEnabled(true);
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Wizard = new TWizard(this);
    layout->addWidget(Wizard);
    Wizard->RouteMapSteps->SetPicture(ProductPicture());

    WelcomeP = Wizard->AddPage(tr(messages::kWelcomeTitle), tr(messages::kWelcomeSubtitle));
    WelcomeP->setObjectName(QStringLiteral("WelcomeP"));
    WelcomeP->Buttons = wbNext | wbCancel;
    auto* welcome = new QVBoxLayout(WelcomeP);
    welcome->setContentsMargins(16, 12, 16, 12);
    auto* start = new QLabel(tr(messages::kWelcomeStart), WelcomeP);
    QFont bold = start->font();
    bold.setBold(true);
    start->setFont(bold);
    welcome->addWidget(start);
    welcome->addSpacing(8);
    welcome->addWidget(new QLabel(tr(messages::kWelcomeText), WelcomeP));
    welcome->addStretch(1);

    UseMaskP = Wizard->AddPage(tr(messages::kFileTitle), tr(messages::kFileSubtitle));
    UseMaskP->setObjectName(QStringLiteral("UseMaskP"));
    UseMaskP->Buttons = wbBack | wbNext | wbCancel;
    auto* filePage = new QVBoxLayout(UseMaskP);
    filePage->setContentsMargins(16, 12, 16, 12);
    auto* group = new QGroupBox(tr(messages::kFileGroup), UseMaskP);
    auto* groupLayout = new QHBoxLayout(group);
    fe = new QLineEdit(group);
    fe->setObjectName(QStringLiteral("fe"));
    fe->setToolTip(tr(messages::kFileHint));
    fe->setPlaceholderText(tr(messages::kFileHint));
    feButton = new QToolButton(group);
    feButton->setText(QStringLiteral("..."));
    feButton->setToolTip(tr(messages::kFileHint));
    groupLayout->addWidget(fe, 1);
    groupLayout->addWidget(feButton);
    filePage->addWidget(group);
    filePage->addStretch(1);
    connect(feButton, &QToolButton::clicked, this, GuardAction([this] { ChooseFile(); }));

    SourceIsTableOrSqlP = Wizard->AddPage(tr(messages::kSheetTitle), tr(messages::kSheetSubtitle));
    SourceIsTableOrSqlP->setObjectName(QStringLiteral("SourceIsTableOrSqlP"));
    SourceIsTableOrSqlP->Buttons = wbBack | wbNext | wbCancel;
    auto* sheetPage = new QVBoxLayout(SourceIsTableOrSqlP);
    sheetPage->setContentsMargins(16, 12, 16, 12);
    auto* sheetRow = new QHBoxLayout();
    auto* sheetLabel = new QLabel(tr(messages::kSheetLabel), SourceIsTableOrSqlP);
    cbSheet = new QComboBox(SourceIsTableOrSqlP);
    cbSheet->setObjectName(QStringLiteral("cbSheet"));
    // Editable, so a sheet name can be typed as well as picked; NoInsert keeps a typed name from
    // joining the list when Enter is pressed.
    cbSheet->setEditable(true);
    cbSheet->setInsertPolicy(QComboBox::NoInsert);
    cbSheet->setMinimumWidth(240);
    sheetLabel->setBuddy(cbSheet);
    sheetRow->addWidget(sheetLabel);
    sheetRow->addWidget(cbSheet, 1);
    sheetPage->addLayout(sheetRow);
    sheetPage->addStretch(1);

    ReadyP = Wizard->AddPage(tr(messages::kReadyTitle), tr(messages::kReadySubtitle));
    ReadyP->setObjectName(QStringLiteral("ReadyP"));
    ReadyP->Buttons = wbStart | wbBack | wbFinish;
    auto* readyPage = new QVBoxLayout(ReadyP);
    readyPage->setContentsMargins(8, 8, 8, 8);
    gData = new TStringGrid(ReadyP);
    gData->setObjectName(QStringLiteral("gData"));
    gData->SetFixedCentered(true);
    readyPage->addWidget(gData, 1);
    auto* runRow = new QHBoxLayout();
    StartBtn = new QPushButton(tr(messages::kProcessNow), ReadyP);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    // Push buttons in a dialog are auto-default unless told otherwise; with this off, Enter
    // pressed in another control does not start the import.
    StartBtn->setAutoDefault(false);
    pb = new QProgressBar(ReadyP);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setValue(0);
    ReadyLbl = new QLabel(tr(messages::kReady), ReadyP);
    runRow->addWidget(StartBtn);
    runRow->addWidget(pb, 1);
    runRow->addWidget(ReadyLbl);
    readyPage->addLayout(runRow);
    connect(StartBtn, &QPushButton::clicked, this, GuardAction([this] { StartBtnClick(); }));

    // The pages ask these hooks whether Next may go on; false holds the current page.
    UseMaskP->OnNextButtonClick = [this] { return UseMaskPNextButtonClick(); };
    SourceIsTableOrSqlP->OnNextButtonClick = [this] {
        return SourceIsTableOrSqlPNextButtonClick();
    };
    // Both only close the dialog with a result: accepting does not start an import, and rejecting
    // does not take back records already posted.
    connect(Wizard, &TWizard::FinishButtonClick, this, &QDialog::accept);
    connect(Wizard, &TWizard::CancelButtonClick, this, &QDialog::reject);
}

// Defined here because the header only forward-declares Workbook, and the unique_ptr needs the
// complete type to delete it.
TDatasetImportWizardFrm::~TDatasetImportWizardFrm() = default;

void TDatasetImportWizardFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown again; the subtitle and picture are settled
    // on the first one only.
    if (shown_)
        return;
    shown_ = true;
    const QString subtitle = tr(messages::kWelcomeBy) +
                             GetFileVersionString(HostProgramPath(), QStringLiteral("CompanyName"));
    // The picture belongs to the maker named in the design.
    if (QString::fromLatin1(messages::kWelcomeSubtitle).trimmed() != subtitle)
        Wizard->RouteMapSteps->SetPicture(QPixmap());
    WelcomeP->Subtitle = subtitle;
    // The welcome page can already be active when the dialog appears, so the visible label is set
    // along with the page's own text.
    if (Wizard->ActivePage() == WelcomeP)
        Wizard->SubtitleLbl->setText(subtitle);
}

void TDatasetImportWizardFrm::ChooseFile() {
    FileRequest request;
    request.caption = tr(messages::kFileHint);
    request.fileName = fe->text();
    request.filter = QString::fromLatin1(messages::kFileFilter);
    // A dismissed file dialog gives no choice, and the path already typed stays as it was.
    const std::optional<FileChoice> choice = CurrentPrompter().OpenFile(request);
    if (choice)
        fe->setText(choice->fileName);
}

bool TDatasetImportWizardFrm::UseMaskPNextButtonClick() {
    try {
        // Opened into a local first: if this throws, the earlier workbook in Xls and its sheet
        // list stay as they were.
        auto opened = std::make_unique<workbook::Workbook>(fe->text());
        Xls = std::move(opened);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
    // Coming back to the file page and pressing Next again would otherwise add the new sheets
    // after the old ones.
    cbSheet->clear();
    cbSheet->addItems(Xls->SheetNames());
    if (cbSheet->count() > 0)
        cbSheet->setCurrentIndex(0);
    return true;
}

bool TDatasetImportWizardFrm::SourceIsTableOrSqlPNextButtonClick() {
    // The text as shown, quotes included, is kept for the messages; only SheetName is unquoted,
    // and it changes even if the step then fails.
    const QString shown = cbSheet->currentText();
    SheetName = Unquoted(shown);
    if (!Xls) {
        ShowInformation(tr(messages::kWrongSelection) + shown);
        return false;
    }
    const QStringList& names = Xls->SheetNames();
    // An exact match wins over one that ignores case: with sheets "data" and "Data", typing "Data"
    // takes the second, while "DATA" falls through to the loop and takes the first.
    int index = names.indexOf(SheetName);
    if (index < 0) {
        for (int i = 0; i < names.size() && index < 0; ++i) {
            if (names.at(i).compare(SheetName, Qt::CaseInsensitive) == 0)
                index = i;
        }
    }
    if (index < 0) {
        ShowInformation(tr(messages::kWrongSelection) + shown);
        return false;
    }
    // The size of the sheet is known only after its last cell, so the texts are gathered here,
    // keyed by 1-based row and column, before the grid is sized. Until the read has succeeded, the
    // grid and the counts keep their earlier contents.
    std::map<std::pair<int, int>, QString> cells;
    int rows = 0;
    int cols = 0;
    try {
        Xls->ReadCells(index + 1, [&](const workbook::Cell& c) {
            // Empty cells are skipped before the maxima are taken, so blank cells beyond the data
            // add no rows or columns.
            if (c.value.kind == workbook::CellKind::kEmpty)
                return true;
            const QString text =
                workbook::FormatCellValue(c.value, Xls->NumberFormat(c.formatIndex));
            cells[{c.row, c.col}] = text;
            rows = std::max(rows, c.row);
            cols = std::max(cols, c.col);
            return true;
        });
    } catch (...) {
        ShowInformation(tr(messages::kCannotAccessSheet) + shown);
        return false;
    }
    SheetID = index + 1;
    RowCount = rows;
    ColCount = cols;

    // A progress bar whose minimum and maximum are both 0 shows a busy indicator, so a sheet
    // without rows gets a maximum of 1.
    pb->setMaximum(std::max(RowCount, 1));
    pb->setValue(0);
    // The loops below write no status cells for the data rows, so the results of an earlier run
    // have to be cleared here.
    gData->ClearCells();
    // Column 0 holds the row numbers, 1 to ColCount the sheet's columns, and ColCount + 1 the
    // status; row 0 holds the headings. A sheet of 4 by 4 thus needs 6 columns and 5 rows, with
    // the status in column 5.
    gData->SetColCount(ColCount + 2);
    gData->SetRowCount(RowCount + 1);
    gData->SetFixedRows(1);
    gData->SetFixedCols(1);
    for (int c = 1; c <= ColCount; ++c)
        gData->SetCell(c, 0, QString::number(c));
    gData->SetCell(ColCount + 1, 0, tr(messages::kStatus));
    for (int r = 1; r <= RowCount; ++r) {
        gData->SetCell(0, r, QString::number(r));
        for (int c = 1; c <= ColCount; ++c) {
            const auto it = cells.find({r, c});
            // Positions absent from the map become empty texts, which the run later turns into
            // nulls.
            gData->SetCell(c, r, it == cells.end() ? QString() : it->second);
        }
    }
    FitColumns(*gData);
    return true;
}

void TDatasetImportWizardFrm::StartBtnClick() {
    // The position in this list pairs a field with a grid column: with fields 0, 2 and 3 visible,
    // column 2 feeds visible[1], which is field 2. Calculated fields are left out and take no
    // column.
    std::vector<int> visible;
    for (int f = 0; f < ds->FieldCount(); ++f) {
        if (ds->Field(f).Visible && !ds->Field(f).Calculate)
            visible.push_back(f);
    }
    const int status = ColCount + 1;
    for (int r = 1; r < gData->RowCount(); ++r) {
        // The try block covers a single row, so a failure marks that row and the loop goes on with
        // the next.
        try {
            ds->Append();
            for (int k = 1; k <= static_cast<int>(visible.size()); ++k) {
                // Fields beyond the sheet's last column get null. Without the test, a sheet of 2
                // columns and a table of 3 fields would read column 3, the status column, as data.
                const QString cell = k <= ColCount ? gData->Cell(k, r) : QString();
                const int field = visible[k - 1];
                if (cell.isEmpty())
                    ds->SetFieldNull(field);
                else
                    ds->SetFieldText(field, cell);
            }
            ds->Post();
            // Written only after Post, which can still refuse the record.
            gData->SetCell(status, r, tr(messages::kRowOK));
        } catch (...) {
            const QString reason = CurrentExceptionMessage();
            // A failed conversion or Post can leave the new record pending; it is dropped so that
            // the next Append starts afresh. If Append itself failed, there may be nothing to
            // cancel.
            if (ds->State() == TDataSetState::dsInsert || ds->State() == TDataSetState::dsEdit)
                ds->Cancel();
            gData->SetCell(status, r, tr(messages::kRowFailed) + reason);
        }
        // Lets waiting paint events through, so the status texts can appear while the run is still
        // going.
        QApplication::processEvents();
        pb->setValue(r);
    }
    // The status texts came after the first fit, so the widths are measured again.
    FitColumns(*gData);
}

void ImportIntoDataset(TMemTable& DataSet) {
    auto form = std::make_unique<TDatasetImportWizardFrm>();
    // The wizard only borrows the table, and the pointer must be set before exec, which returns
    // once the dialog is closed.
    form->ds = &DataSet;
    form->exec();
}

}  // namespace kestrava::shell
