/*
 * Shows the first records of the configured source in a grid and lets the user change its file,
 * table, columns and field names. LoadBuf is the centre: the reader passes rows to BufferRecord,
 * which fills buffer_, and the load then settles columns, names and header bands; DrawCell paints
 * record cells straight from buffer_. The model's stored widths carry the column count from one
 * load to the next, so a new count must be stored before loading. paintFromBuffer_ is off during a
 * load, and showingSource_ is on while the controls are filled, so that their signals start no
 * further load.
 */
#include "editor/mapping/source_preview/source_preview.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "editor/mapping/imp_ed_script.h"
#include "editor/mapping/mapping_model.h"
#include "editor/mapping/source_preview/fixed_columns.h"
#include "editor/mapping/source_preview/header_bands.h"
#include "editor/mapping/source_preview/source_kinds.h"
#include "editor/mapping/source_preview/source_preview_messages.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "widgets/dialogs/wrapping_tool_bar.h"
#include "widgets/support/prompter.h"
#include "widgets/support/shell_opener.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/ruler.h"
#include "widgets/tools/themes.h"

namespace kestrava::editor {

namespace {

using K = TDataSourceType;

// The band rows of the ruler: number, length and start follow band 1.
constexpr int kRulerRow = 1;
constexpr int kStartBand = 4;

const QColor kCurrentSourceRowColor(142, 206, 240);
const QColor kMoneyGreen(192, 220, 192);
const QColor kSkyBlue(166, 202, 240);
const QColor kCream(255, 251, 240);

// Restores painting from the buffer however a load ends.
class PaintingOff {
  public:
    explicit PaintingOff(bool& flag) : flag_(flag) { flag_ = false; }
    // Sets true rather than the earlier value, so these guards must not be nested: the inner one
    // would turn painting on while the outer load still runs.
    ~PaintingOff() { flag_ = true; }
    PaintingOff(const PaintingOff&) = delete;
    PaintingOff& operator=(const PaintingOff&) = delete;

  private:
    bool& flag_;
};

// A fixed-pitch font of at most 7 pixels a character, so that a column of
// 7 L + 6 pixels shows its L characters and fixed-width data lines up.
QFont RulerFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Tries sizes from 13 pixels down and stops at the first whose M is at most 7 wide. If none
    // fits, the font stays at 8 pixels, the last size tried.
    for (int px = 13; px >= 8; --px) {
        font.setPixelSize(px);
        if (QFontMetricsF(font).horizontalAdvance(QLatin1Char('M')) <= 7.0) {
            break;
        }
    }
    return font;
}

// The text of a preview cell: the margin of a column holds 6 pixels, so the
// text starts one pixel in.
void DrawPreviewText(QPainter& painter, const QRect& rect, const QString& text,
                     Qt::Alignment alignment) {
    // One pixel goes on each side: a rectangle 76 wide leaves 74 for the text, enough for 10
    // characters of 7 pixels. Longer text ends in an ellipsis.
    const QRect inner = rect.adjusted(1, 0, -1, 0);
    painter.drawText(inner, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
}

}  // namespace

TSourcePreview::TSourcePreview(TMappingModel& model, QWidget* parent)
    : QWidget(parent), model_(model), DR(std::make_unique<TDataReader>()) {
    BuildActions();
    BuildControls();

    // LoadBuf counts and shows buffer_ as soon as ReadData returns, so it relies on the rows
    // arriving through this callback before then.
    DR->onSetData = [this](const TTrValues& row) { BufferRecord(row); };
    DR->SetonWriteToLog([](const TLogMessage& m) {
        if (m.Status == ReaderMessages::kError) {
            shell::ShowError(m.MessageText);
        }
    });
    DR->WriteRejected = false;
    DR->CountNumberOfRecords = false;
    DR->KeepConnectionOpen = false;
    // The preview shows the source's own fields, which the script then lists.
    DR->BindListedFields = false;
    DR->Previewing = true;

    // Band 0 is derived from the target definitions, so a stored row, a replaced set of rows and a
    // model reset each have to rebuild the header.
    connect(&model_.FieldsList(), &TFieldsList::RowStored, this,
            [this] { RefreshSourceHeader(); });
    connect(&model_.FieldsList(), &TFieldsList::RowsReplaced, this,
            [this] { RefreshSourceHeader(); });
    connect(&model_.FieldsList(), &QAbstractItemModel::modelReset, this,
            [this] { RefreshSourceHeader(); });

    // The stored widths come first because they set the number of columns that the ruler is
    // written over. No data is read here; rows appear with the first LoadBuf.
    ApplyStoredWidths();
    WriteRuler();
    ShowSource();
}

// The children go after this object is no longer a TSourcePreview; an editor
// that loses the focus then must not reach its handler.
TSourcePreview::~TSourcePreview() {
    disconnect(fe, nullptr, this, nullptr);
    disconnect(rseRecords, nullptr, this, nullptr);
}

// --- Building -------------------------------------------------------------

void TSourcePreview::BuildActions() {
    auto make = [this](const QString& text) {
        auto* a = new QAction(text, this);
        a->setToolTip(text);
        return a;
    };
    actDataSourceOptions = make(msg::kDataSourceOptions);
    actAddNewColumn = make(msg::kAddNewColumn);
    actDeleteLastColumn = make(msg::kDeleteLastColumn);
    actAutoMapData = make(msg::kAutoMapData);
    actFilter = make(msg::kFilter);
    actRefresh = make(msg::kRefresh);
    actOpenFileDirectory = make(msg::kOpenFileDirectory);
    actClearColumn = make(msg::kClearColumn);
    actClearAllMappings = make(msg::kClearAllMappings);
    actSetFirstLine = make(msg::kSetFirstLineAsNames);
    actUseFieldNumbers = make(msg::kUseFieldNumbers);
    actAutoFormatGrid = make(msg::kAutoFormatGrid);
    actRefreshData = make(msg::kRefreshData);
    actSetNumberOfFields = make(msg::kSetNumberOfFields);

    connect(actAddNewColumn, &QAction::triggered, this, [this] { Guarded([this] { AddNewColumn(); }); });
    connect(actDeleteLastColumn, &QAction::triggered, this,
            [this] { Guarded([this] { DeleteLastColumn(); }); });
    connect(actRefresh, &QAction::triggered, this, [this] { Guarded([this] { LoadBuf(); }); });
    connect(actRefreshData, &QAction::triggered, this, [this] { Guarded([this] { LoadBuf(); }); });
    connect(actOpenFileDirectory, &QAction::triggered, this, [this] { OpenFileDirectory(); });
    connect(actSetFirstLine, &QAction::triggered, this, [this] { Guarded([this] { AskFirstLine(); }); });
    connect(actUseFieldNumbers, &QAction::triggered, this,
            [this] { Guarded([this] { UseFieldNumbers(); }); });
    connect(actAutoFormatGrid, &QAction::triggered, this,
            [this] { Guarded([this] { AutoFormatGrid(); }); });
    connect(actSetNumberOfFields, &QAction::triggered, this,
            [this] { Guarded([this] { AskNumberOfFields(); }); });
}

void TSourcePreview::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    tbSource = new shell::TWrappingToolBar(this);
    tbSource->setObjectName(QStringLiteral("tbSource"));
    tbSource->addAction(actDataSourceOptions);
    tbSource->addAction(actAddNewColumn);
    tbSource->addAction(actDeleteLastColumn);
    tbSource->addAction(actAutoMapData);
    tbSource->addAction(actFilter);
    tbSource->addAction(actRefresh);
    tbSource->addAction(actOpenFileDirectory);
    layout->addWidget(tbSource);

    sp = new QWidget(this);
    sp->setObjectName(QStringLiteral("sp"));
    spLayout_ = new QHBoxLayout(sp);
    spLayout_->setContentsMargins(4, 2, 4, 2);

    feBox_ = new QWidget(sp);
    auto* feLayout = new QHBoxLayout(feBox_);
    feLayout->setContentsMargins(0, 0, 0, 0);
    feLayout->setSpacing(0);
    fe = new QLineEdit(feBox_);
    fe->setObjectName(QStringLiteral("fe"));
    fe->setToolTip(msg::kSourceFileHint);
    fe->setPlaceholderText(msg::kSourceFileHint);
    feBrowse = new QToolButton(feBox_);
    feBrowse->setText(QStringLiteral("..."));
    feBrowse->setToolTip(msg::kSourceFileHint);
    feLayout->addWidget(fe, 1);
    feLayout->addWidget(feBrowse);

    cbTables = new QComboBox(sp);
    cbTables->setObjectName(QStringLiteral("cbTables"));
    cbTables->setToolTip(msg::kSourceTableHint);
    cbTables->setEditable(false);
    cbTables->setMinimumContentsLength(20);
    cbTables->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

    deBox_ = new QWidget(sp);
    auto* deLayout = new QHBoxLayout(deBox_);
    deLayout->setContentsMargins(0, 0, 0, 0);
    deLayout->setSpacing(0);
    de = new QLineEdit(deBox_);
    de->setObjectName(QStringLiteral("de"));
    de->setToolTip(msg::kSourceDirectoryHint);
    de->setPlaceholderText(msg::kSourceDirectoryHint);
    deBrowse = new QToolButton(deBox_);
    deBrowse->setText(QStringLiteral("..."));
    deBrowse->setToolTip(msg::kSourceDirectoryHint);
    deLayout->addWidget(de, 1);
    deLayout->addWidget(deBrowse);

    rseRecords = new QSpinBox(sp);
    rseRecords->setObjectName(QStringLiteral("rseRecords"));
    rseRecords->setToolTip(msg::kRecordsToShowHint);
    // The box is both the limit that BufferRecord reads and the place where LoadBuf reports how
    // many rows came. Zero must therefore be a valid value, for a source without records.
    rseRecords->setRange(0, INT_MAX);
    rseRecords->setValue(kInitialRecordsToShow);

    spLayout_->addWidget(feBox_, 2);
    spLayout_->addWidget(cbTables, 1);
    spLayout_->addWidget(deBox_, 2);
    spLayout_->addWidget(rseRecords);
    // Takes the room when no box of the kind is shown.
    spLayout_->addStretch();
    layout->addWidget(sp);

    gData = new TSourceGrid(this);
    gData->setObjectName(QStringLiteral("gData"));
    // Column 0 holds the band captions and record numbers, so two grid columns mean one data
    // column; likewise there is one record row below the fixed bands.
    gData->SetColCount(2);
    gData->SetRowCount(kFixedRows + 1);
    gData->SetFixedCols(1);
    gData->SetFixedRows(kFixedRows);
    gData->SetFixedCentered(true);
    gData->setFont(RulerFont());
    // The style colours are used only when dmTools exists; otherwise the window colour of the
    // palette stands in. DrawCell uses the same colour for the header bands and the row gradient.
    fixedColor_ = shell::dmTools ? shell::StyleColors(shell::dmTools->aas).panel
                                 : palette().color(QPalette::Window);
    gData->SetFixedColor(fixedColor_);
    gData->SetOnDrawCell([this](QPainter& painter, int col, int row, const QRect& rect,
                                const shell::TGridCellState& state) {
        return DrawCell(painter, col, row, rect, state.currentRow);
    });
    gData->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(gData, 1);

    pmData = new QMenu(this);
    pmData->addAction(actDataSourceOptions);
    pmData->addAction(actAddNewColumn);
    pmData->addAction(actDeleteLastColumn);
    pmData->addAction(actClearColumn);
    pmData->addAction(actClearAllMappings);
    pmData->addSeparator();
    pmData->addAction(actSetFirstLine);
    pmData->addAction(actUseFieldNumbers);
    pmData->addAction(actAutoFormatGrid);
    pmData->addAction(actAutoMapData);
    pmData->addAction(actRefreshData);
    pmData->addAction(actSetNumberOfFields);

    connect(gData, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmData->popup(gData->mapToGlobal(pos)); });
    connect(gData, &shell::TStringGrid::CellSelected, this,
            [this] { gData->viewport()->update(); });
    connect(gData, &shell::TStringGrid::ColumnResized, this,
            [this](int col) { Guarded([this, col] { ColumnResized(col); }); });
    connect(gData, &TSourceGrid::TargetFieldDropped, this,
            [this](int col, const QString& target) {
                const TFieldMaps& f = model_.State().SourceFields;
                // Grid columns count from 1 and fields from 0. The name is copied before the
                // signal goes out, so a receiver that changes the field list does not alter it; a
                // column without a field passes an empty name.
                const QString source = col - 1 < static_cast<int>(f.size())
                                           ? f[col - 1].FieldName
                                           : QString();
                emit TargetFieldDropped(col, source, target);
                // The receiver may have changed the mapping, so band 0 is rebuilt after the
                // signal.
                RefreshSourceHeader();
            });
    connect(gData, &TSourceGrid::TitleClicked, this, [this](int col) {
        const TFieldMaps& f = model_.State().SourceFields;
        if (col - 1 < static_cast<int>(f.size())) {
            emit SourceColumnClicked(col, f[col - 1].FieldName);
        }
    });

    connect(feBrowse, &QToolButton::clicked, this, [this] { ChooseFile(); });
    connect(fe, &QLineEdit::editingFinished, this, [this] { FileEdited(); });
    connect(deBrowse, &QToolButton::clicked, this, [this] { ChooseFolder(); });
    connect(cbTables, &QComboBox::activated, this, [this](int index) { TableChosen(index); });
    // Enter there loads that many records and goes no further: not on to
    // the default button of the dialog around the page.
    rseRecords->installEventFilter(this);
    // The spin box contains a line edit of its own. Filtering both catches Enter whichever of the
    // two receives the key.
    if (QLineEdit* edit = rseRecords->findChild<QLineEdit*>())
        edit->installEventFilter(this);
    connect(rseRecords, &QSpinBox::editingFinished, this, [this] {
        // ShowSource hides and moves controls, which can cost this box the focus and so emit
        // editingFinished; the flag keeps that from starting another load.
        if (!showingSource_) {
            Guarded([this] { LoadBuf(); });
        }
    });
}

bool TSourcePreview::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == rseRecords || watched->parent() == rseRecords)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Turns the typed text into the box's value before the signal, since the load started
            // by it reads value() as the record limit.
            rseRecords->interpretText();
            emit rseRecords->editingFinished();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Wraps commands started from Qt signals: an exception must not travel through Qt's event
// handling, so it ends here as an error message. What the action changed before the throw is not
// undone. Only exceptions derived from std::exception are caught.
void TSourcePreview::Guarded(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        shell::ShowError(rtl::ExceptionMessage(e));
    }
}

// --- Columns and the model --------------------------------------------------

int TSourcePreview::DataColumns() const {
    return gData->ColCount() - 1;
}

void TSourcePreview::SetDataColumns(int count) {
    // A count of 0 or less still leaves one data column: max(0, 1) + 1 gives 2 grid columns, the
    // first being the number column.
    gData->SetColCount(std::max(count, 1) + 1);
    gData->SetFixedCols(1);
    // LoadBuf takes the column count from the stored widths, so without this a load after the
    // change would bring the old count back.
    StoreWidths();
}

void TSourcePreview::StoreWidths() {
    std::vector<int>& widths = model_.State().ColumnWidths;
    widths.clear();
    for (int c = 1; c < gData->ColCount(); ++c) {
        widths.push_back(gData->ColWidth(c));
    }
}

void TSourcePreview::ApplyStoredWidths() {
    // An empty list means that no widths have been stored yet, and the grid's present ones are
    // taken. Otherwise the list sets the column count too: 3 widths give 4 grid columns, with
    // widths[0] for column 1.
    const std::vector<int>& widths = model_.State().ColumnWidths;
    if (widths.empty()) {
        StoreWidths();
        return;
    }
    gData->SetColCount(static_cast<int>(widths.size()) + 1);
    gData->SetFixedCols(1);
    for (int c = 1; c < gData->ColCount(); ++c) {
        gData->SetColWidth(c, widths[c - 1]);
    }
}

void TSourcePreview::ResizeSourceFields() {
    // Shrinking drops the fields of the removed columns together with their names; growing adds
    // entries that have default values.
    model_.State().SourceFields.resize(DataColumns());
    RefreshSourceHeader();
}

void TSourcePreview::UpdateSourcePositions() {
    // The positions are computed from the model's state and not from the grid, so the grid's
    // widths must be stored first. The result replaces the whole field list.
    StoreWidths();
    model_.State().SourceFields = SourcePositions(model_.State());
}

void TSourcePreview::WriteRuler() {
    if (gData->RowCount() < kFixedRows) {
        gData->SetRowCount(kFixedRows);
    }
    shell::UpdateFixedWidthRuler(*gData, kRulerRow);
    NumberRecords();
}

void TSourcePreview::NumberRecords() {
    // Header lines are no records: they say so, and records count after them.
    const TReaderConnection& r = model_.State().RConnection;
    // With 2 header lines, the first two record rows carry the caption and the third is numbered
    // 1. Kinds that do not paint header lines are numbered from their first row.
    const int header = PaintsHeaderLines(r.ConnectionType) ? static_cast<int>(r.HeaderLines) : 0;
    for (int row = kFixedRows; row < gData->RowCount(); ++row) {
        const int record = row - kFixedRows;
        gData->SetCell(
            0, row,
            record < header ? msg::kHeaderLineCaption : QString::number(record - header + 1));
    }
}

// The header cells hold copies of names and mappings, so this has to run after a change to either.
// Columns beyond the end of the field list get empty cells, which also clears texts left from a
// longer list.
void TSourcePreview::RefreshSourceHeader() {
    static_assert(std::size(msg::kBandCaptions) == kFixedRows);
    for (int r = 0; r < kFixedRows; ++r)
        gData->SetCell(0, r, msg::kBandCaptions[r]);
    NumberRecords();
    const TFieldMaps& fields = model_.State().SourceFields;
    for (int c = 1; c < gData->ColCount(); ++c) {
        const bool named = !fields.empty() && c - 1 < static_cast<int>(fields.size());
        gData->SetCell(c, 0, named ? GetMappedTargets(c - 1) : QString());
        gData->SetCell(c, 1, named ? fields[c - 1].FieldName : QString());
    }
}

QString TSourcePreview::GetMappedTargets(int index) const {
    return editor::GetMappedTargets(model_.FieldsList().FieldDefs(), model_.State().SourceFields,
                                    index);
}

void TSourcePreview::RefreshSourceFieldList() {
    TFieldMaps& fields = model_.State().SourceFields;
    // An empty list is filled with one unnamed field per column, so that receivers of the signal
    // get an entry for each column shown.
    if (fields.empty()) {
        fields.resize(DataColumns());
    }
    QStringList names;
    for (int c = 1; c <= DataColumns() && c - 1 < static_cast<int>(fields.size()); ++c) {
        names << fields[c - 1].FieldName;
    }
    emit SourceFieldsChanged(names);
}

QString TSourcePreview::ApplicationSourceFields() const {
    QStringList names;
    for (const TFieldMap& f : model_.State().SourceFields) {
        names << f.FieldName;
    }
    return names.join(u'\t');
}

void TSourcePreview::SetApplicationSourceFields(const QString& value) {
    const QStringList parts = SplitQuotedString(value, QStringLiteral("\t"), QStringLiteral("\""));
    TFieldMaps fields;
    for (const QString& part : parts) {
        TFieldMap f;
        f.FieldName = part;
        fields.push_back(std::move(f));
    }
    // The named fields go in before the count is set, so that the resizing which follows finds the
    // new list and not the old one.
    model_.State().SourceFields = std::move(fields);
    SetSourceFieldsCount(static_cast<int>(parts.size()));
}

// --- Reading ------------------------------------------------------------------

TReaderConnection TSourcePreview::ReaderConnection(const TReaderConnection& source) const {
    // The changes are made on a copy: the model keeps the file name as it was written, quoted or
    // relative, and only the reader sees the resolved one.
    TReaderConnection r = source;
    r.SourceFile = UnquoteFileName(source.SourceFile);
    // A script's relative name is taken from the current folder, as the
    // run takes it; the reader wants the folder spelt out.
    if (!r.SourceFile.isEmpty() && QFileInfo(r.SourceFile).isRelative())
        r.SourceFile = QFileInfo(r.SourceFile).absoluteFilePath();
    if (ReadsDirectory(source.ConnectionType)) {
        r.Directory = UnquoteFileName(source.Directory);
    } else {
        r.Directory = r.SourceFile.isEmpty() ? QString() : QFileInfo(r.SourceFile).path();
    }
    r.UseTablesMask = false;
    r.UseFilesMask = false;
    r.ReadAllTables = true;
    r.ReadAllData = true;
    // Header lines are read as ordinary rows, so they reach buffer_ and can be shown, captioned by
    // NumberRecords and picked as the line with the field names.
    r.HeaderLines = 0;
    // Narrows the reading to the chosen table, although the model's own Tables may list several.
    r.Tables = source.Table;
    r.ReadFileContent = false;
    return r;
}

// Reloads the preview from the model's connection. It can throw when the source file is missing,
// so callers go through Guarded or catch it themselves; errors raised while reading are shown here
// and the load still finishes. It returns early, without the Loaded signal, when there is no
// source kind or no file name.
void TSourcePreview::LoadBuf() {
    ++loadCount_;
    model_.SetRConnection(TReaderConnection(model_.State().RConnection));
    ShowSource();
    TReaderConnection& source = model_.State().RConnection;
    const K kind = source.ConnectionType;
    if (kind == K::dsNone) {
        return;
    }
    // Comes before the file check, which looks at SourceFile: for dsSqLite and dsSqlServerCE it is
    // the database name that must exist as a file.
    if (IsDatabaseFile(kind)) {
        source.SourceFile = source.DataBase;
    }
    if (NeedsSourceFile(kind)) {
        if (source.SourceFile.isEmpty()) {
            // No file, no rows: nothing of a file shown before stays.
            PaintingOff off(paintFromBuffer_);
            buffer_.clear();
            gData->ClearCells();
            ApplyStoredWidths();
            UpdateSourcePositions();
            return;
        }
        const QString file = UnquoteFileName(source.SourceFile);
        if (!QFileInfo(file).isFile()) {
            // Thrown before buffer_ is cleared, so the rows of the earlier load stay in the
            // preview.
            throw rtl::Exception(msg::SourceFileNotFound(file));
        }
    }

    {
        PaintingOff off(paintFromBuffer_);
        // The box holds the count of the last load. After a source of 3 records it says 3, and
        // without this step the next source would be cut off at 3 as well.
        if (rseRecords->value() < kInitialRecordsToShow) {
            rseRecords->setValue(kInitialRecordsToShow);
        }
        buffer_.clear();
        gData->ClearCells();
        // Clearing is followed by the stored layout: the widths set the columns, and the field
        // positions computed from them are what the reader is given below.
        ApplyStoredWidths();
        UpdateSourcePositions();

        // The reader works on a copy shared with it. For a kind other than text, what the copy
        // holds after reading becomes the stored field list; for text it is dropped.
        auto fields = std::make_shared<TFieldMaps>(model_.State().SourceFields);
        DR->SetConnection(ReaderConnection(source));
        DR->SetSourceFields(fields);
        DR->ReadFiles = false;
        DR->ApplicationSourceData = kind == K::dsApplication ? applicationSourceData_ : QString();
        // BufferRecord leaves this set when a load reaches its limit, so it must be cleared or the
        // request to stop would carry over into this load.
        DR->AbortExecution = false;
        try {
            DR->ReadData();
        } catch (const std::exception& e) {
            // What was read stays on show.
            shell::ShowError(rtl::ExceptionMessage(e));
        }
        fieldDescs_ = DR->FieldDescs;
        // The box now shows the number of rows really read, which is also the number of record
        // rows the grid gets below its fixed bands.
        rseRecords->setValue(static_cast<int>(buffer_.size()));
        gData->SetRowCount(static_cast<int>(buffer_.size()) + kFixedRows);

        TFieldMaps& stored = model_.State().SourceFields;
        if (kind == K::dsText) {
            // The columns and their names are the user's (or the script's):
            // "CUSTID" must stay what "MappedTo=CUSTID" names.
            stored.resize(DataColumns());
            NameUnnamedFields(stored);
        } else {
            stored = *fields;
            // The reader decides the columns here, unlike for text. If it reports no fields, one
            // empty data column remains.
            SetDataColumns(static_cast<int>(stored.size()));
            UpdateSourcePositions();
            // Comes last because UpdateSourcePositions assigns a new field list; the reference
            // still holds, as the assignment is made in place.
            BracketFieldNames(stored);
        }

        RefreshSourceFieldList();
        if (gData->ColCount() < 2) {
            SetDataColumns(1);
        }
        if (gData->RowCount() < kFixedRows) {
            gData->SetRowCount(kFixedRows);
        }
        gData->SetFixedCols(1);
        gData->SetFixedRows(kFixedRows);
        WriteRuler();
        RefreshSourceHeader();
    }
    // Asked for after the block has ended, when painting from the buffer is on again; until then
    // DrawCell declines every cell.
    gData->viewport()->update();
    emit Loaded();
}

void TSourcePreview::BufferRecord(const TTrValues& row) {
    buffer_.push_back(row);
    // The row is stored before the test, so with a limit of 100 the request to stop is made once
    // the 100th record is in the buffer.
    if (static_cast<int>(buffer_.size()) >= rseRecords->value()) {
        DR->AbortExecution = true;
    }
}

QString TSourcePreview::Value(int col, int row) const {
    // Takes grid coordinates: row kFixedRows and column 1 read the first value of the first
    // record. Records may be shorter than the grid is wide, so a value that is absent gives an
    // empty text, as a null one does.
    const int r = row - kFixedRows;
    if (col < 1 || r < 0 || r >= static_cast<int>(buffer_.size())) {
        return {};
    }
    const TTrValues& record = buffer_[r];
    if (col - 1 >= static_cast<int>(record.size()) || record[col - 1].ValueIsNull) {
        return {};
    }
    return record[col - 1].StrValue;
}

int TSourcePreview::EstimateColumnCount() {
    // This is the reader that LoadBuf uses. It is given the model's current connection again,
    // since the last one it received may be out of date.
    DR->SetConnection(ReaderConnection(model_.State().RConnection));
    return DR->EstimateNumberOfDelimiters();
}

// --- Column and naming commands ---------------------------------------------

void TSourcePreview::AddNewColumn() {
    // Stores the widths with the new column included, which is how a reload below comes to keep
    // it.
    SetDataColumns(DataColumns() + 1);
    if (ReloadsOnNewColumn(model_.State().RConnection.ConnectionType)) {
        LoadBuf();
    } else {
        ResizeSourceFields();
        UpdateSourcePositions();
        WriteRuler();
    }
    // LoadBuf announces the names itself, but not when it returns early, for instance for a text
    // source without a file name; this call covers that case.
    RefreshSourceFieldList();
}

void TSourcePreview::DeleteLastColumn() {
    // Two grid columns are the number column and a single data column, which has to stay.
    if (gData->ColCount() <= 2) {
        return;
    }
    SetDataColumns(DataColumns() - 1);
    // The field list is still one entry too long here, but the names are collected only up to the
    // number of columns, so the deleted one is already left out.
    RefreshSourceFieldList();
    ResizeSourceFields();
}

void TSourcePreview::SetSourceFieldsCount(int value) {
    // A missing source file ends in the catch below without a message, unlike in the commands that
    // go through Guarded.
    try {
        SetDataColumns(value);
        if (ReloadsOnFieldCount(model_.State().RConnection.ConnectionType)) {
            LoadBuf();
        } else {
            ResizeSourceFields();
            UpdateSourcePositions();
            WriteRuler();
        }
        RefreshSourceFieldList();
    } catch (const std::exception&) {
        // The count is set; the preview stays as it could be read.
    }
}

void TSourcePreview::AskNumberOfFields() {
    const auto answer = shell::CurrentPrompter().InputQuery(
        msg::kSetNumberOfFields, msg::kNumberOfFieldsPrompt, QString::number(DataColumns()));
    if (!answer) {
        return;
    }
    bool ok = false;
    const int n = answer->trimmed().toInt(&ok);
    // Text that is not a whole number is ignored and the columns stay as they are.
    if (ok) {
        SetSourceFieldsCount(n);
    }
}

void TSourcePreview::UseFieldNumbers() {
    if (buffer_.empty()) {
        return;
    }
    // The list is brought to the number of columns first, so that each column shown gets a number.
    model_.State().SourceFields.resize(DataColumns());
    NumberFieldNames(model_.State().SourceFields);
    RefreshSourceFieldList();
    RefreshSourceHeader();
}

void TSourcePreview::AskFirstLine() {
    if (buffer_.empty()) {
        return;
    }
    const auto answer = shell::CurrentPrompter().InputQuery(
        msg::kLineWithNamesTitle, msg::kLineWithNamesPrompt,
        QString::number(model_.State().RConnection.HeaderLines));
    if (!answer) {
        return;
    }
    bool ok = false;
    const int line = answer->trimmed().toInt(&ok);
    if (ok) {
        // The user counts lines from 1 and the buffer from 0, so 1 names the fields from the first
        // record. An answer of 0 becomes -1, which NameFieldsFromRecord turns down.
        SetFirstLineAsFiedsNames(line - 1);
    }
}

void TSourcePreview::SetFirstLineAsFiedsNames(int line) {
    model_.State().SourceFields.resize(DataColumns());
    // The signal and the header are refreshed only when the line exists in the buffer; otherwise
    // the names have not changed.
    if (NameFieldsFromRecord(model_.State().SourceFields, buffer_, line)) {
        RefreshSourceFieldList();
        RefreshSourceHeader();
    }
}

void TSourcePreview::AutoFormatGrid() {
    const TReaderConnection& r = model_.State().RConnection;
    // In fixed-width text the column widths decide where each line is cut, so fitting them to the
    // texts would change the fields themselves. Without a first record there is nothing to
    // measure.
    if (IsFixedWidthText(r) || buffer_.empty() || buffer_.front().empty()) {
        return;
    }
    if (EstimatesColumns(r.ConnectionType)) {
        // The estimated count must be set before the load, which lays out the grid by the stored
        // widths. Other kinds take their count from the first record and keep the buffered rows.
        SetDataColumns(EstimateColumnCount());
        LoadBuf();
    } else {
        SetDataColumns(static_cast<int>(buffer_.front().size()));
        ResizeSourceFields();
    }
    QStringList names;
    QStringList band0;
    const TFieldMaps& fields = model_.State().SourceFields;
    for (int c = 1; c <= DataColumns(); ++c) {
        names << (c - 1 < static_cast<int>(fields.size()) ? fields[c - 1].FieldName : QString());
        // Band 0 is read back from the grid, where RefreshSourceHeader has put the mapped targets,
        // so a long list of targets widens its column too.
        band0 << gData->Cell(c, 0);
    }
    const std::vector<int> widths = AutoFormatWidths(buffer_, names, band0, DataColumns());
    for (int c = 1; c <= DataColumns(); ++c) {
        gData->SetColWidth(c, widths[c - 1]);
    }
    // The new widths are only in the grid so far; this stores them and derives the positions
    // before the ruler is written.
    UpdateSourcePositions();
    WriteRuler();
}

void TSourcePreview::ColumnResized(int) {
    // During a load LoadBuf sets widths and positions itself, and a resize reported then must not
    // start a second load inside the first.
    if (!paintFromBuffer_) {
        return;
    }
    UpdateSourcePositions();
    WriteRuler();
    // Here the widths define the fields, so the lines have to be cut again. For other kinds a
    // resize changes only the look, and the buffered rows still hold.
    if (IsFixedWidthText(model_.State().RConnection)) {
        LoadBuf();
    }
}

// --- Source controls ----------------------------------------------------------

void TSourcePreview::ShowSource() {
    // Filling the controls below can set off their signals; while this is true, FileEdited,
    // TableChosen and the record box ignore them.
    showingSource_ = true;
    const TReaderConnection& r = model_.State().RConnection;
    fe->setText(r.SourceFile);
    de->setText(r.Directory);
    const TSourceControls c = SourceControlsFor(r.ConnectionType);
    feBox_->setVisible(FileBoxAllowed && c.FileBox);
    deBox_->setVisible(c.DirectoryBox);
    cbTables->setVisible(c.TableList);
    actOpenFileDirectory->setVisible(c.OpenButton);
    for (QAction* a : {actAddNewColumn, actDeleteLastColumn, actSetNumberOfFields,
                       actSetFirstLine, actUseFieldNumbers}) {
        a->setVisible(c.ColumnCommands);
    }
    // The table list is hidden for text sources, so its contents are left alone.
    if (r.ConnectionType != K::dsText) {
        cbTables->clear();
        if (r.IsTable) {
            for (const QString& t : r.Tables.split(u';', Qt::SkipEmptyParts)) {
                cbTables->addItem(t);
            }
            // A chosen table missing from the list is added, so it can be selected: Tables "A;B"
            // with Table "C" gives A, B and C, with C current.
            if (!r.Table.isEmpty() && cbTables->findText(r.Table) < 0) {
                cbTables->addItem(r.Table);
            }
            cbTables->setCurrentIndex(cbTables->findText(r.Table));
        } else {
            // Without a table the box shows the select statement, one entry per line and the first
            // one current. TableChosen ignores choices among these entries.
            const QStringList lines = r.SelectStatement.split(u'\n');
            for (const QString& line : lines) {
                cbTables->addItem(line.trimmed());
            }
            cbTables->setCurrentIndex(r.SelectStatement.trimmed().isEmpty() ? -1 : 0);
        }
    }
    LayoutSourcePanel();
    showingSource_ = false;
}

void TSourcePreview::LayoutSourcePanel() {
    // Taken out first, so that the index of the file box is counted without it. Database kinds get
    // the list at the left edge; for the others it goes right behind the file box, at index 1 if
    // that box is first.
    spLayout_->removeWidget(cbTables);
    const bool left = IsDatabaseKind(model_.State().RConnection.ConnectionType);
    spLayout_->insertWidget(left ? 0 : spLayout_->indexOf(feBox_) + 1, cbTables, 1);
}

void TSourcePreview::ChooseFile() {
    const TReaderConnection& r = model_.State().RConnection;
    shell::FileRequest request;
    request.caption = msg::kSourceFileHint;
    request.fileName = r.SourceFile.isEmpty() ? UnquoteFileName(r.Directory)
                                              : UnquoteFileName(r.SourceFile);
    request.filter = SourceFileFilter(r.ConnectionType);
    const auto choice = shell::CurrentPrompter().OpenFile(request);
    if (choice) {
        fe->setText(choice->fileName);
        SourceFileChosen(choice->fileName);
    }
}

void TSourcePreview::FileEdited() {
    // editingFinished also comes when the box merely loses the focus, so an unchanged name must
    // not reload. This also covers a file picked by ChooseFile, whose name is in both places by
    // then.
    if (!showingSource_ && fe->text() != model_.State().RConnection.SourceFile) {
        SourceFileChosen(fe->text());
    }
}

void TSourcePreview::SourceFileChosen(const QString& name) {
    TReaderConnection& r = model_.State().RConnection;
    if (IsDatabaseFile(r.ConnectionType)) {
        // LoadBuf copies DataBase over SourceFile for these kinds, so setting only SourceFile
        // would bring the former file back.
        r.DataBase = name;
    }
    r.SourceFile = name;
    Guarded([this] { LoadBuf(); });
}

void TSourcePreview::ChooseFolder() {
    const auto folder = shell::CurrentPrompter().ChooseFolder(
        msg::kSourceDirectoryHint, UnquoteFileName(model_.State().RConnection.Directory));
    if (folder) {
        model_.State().RConnection.Directory = *folder;
        de->setText(*folder);
        Guarded([this] { LoadBuf(); });
    }
}

void TSourcePreview::TableChosen(int index) {
    TReaderConnection& r = model_.State().RConnection;
    if (showingSource_ || index < 0 || !r.IsTable) {
        return;
    }
    r.Table = cbTables->itemText(index);
    Guarded([this] { LoadBuf(); });
    // The load has rebuilt the list through ShowSource, so the old index may no longer fit; the
    // entry is looked up by the stored table name, and none is selected if it is absent.
    cbTables->setCurrentIndex(cbTables->findText(model_.State().RConnection.Table));
}

void TSourcePreview::OpenFileDirectory() {
    // With a file box the target is the file itself, otherwise the directory. The text of the
    // control is used, whether or not it has been taken into the model.
    const bool file = SourceControlsFor(model_.State().RConnection.ConnectionType).FileBox;
    const QString target = file ? fe->text() : de->text();
    shell::ShellOpen(UnquoteFileName(target));
}

// --- Painting -------------------------------------------------------------------

bool TSourcePreview::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                              bool currentRow) {
    // Returns false without painting for the number column and during a load, when buffer_ and the
    // grid may not match.
    if (!paintFromBuffer_ || col < 1) {
        return false;
    }
    if (row < kFixedRows) {
        painter.fillRect(rect, fixedColor_);
        painter.setPen(palette().color(QPalette::ButtonText));
        DrawPreviewText(painter, rect, gData->Cell(col, row),
                        row == kStartBand ? Qt::AlignLeft : Qt::AlignHCenter);
        return true;
    }
    const TReaderConnection& r = model_.State().RConnection;
    const int record = row - kFixedRows;
    // At least 1, because the block length is the divisor of the remainder that picks the colour
    // below.
    const int blockLength = std::max<int>(static_cast<int>(r.BlockLength), 1);
    const int firstField = static_cast<int>(r.FirstField);
    // The last column of the repeated blocks: FirstField 3, 2 blocks and a length of 2 give 3 + 2
    // * 2 - 1 = 6. Columns 3 and 5 then start a block and are painted blue, 4 and 6 cream.
    const int blocksEnd = firstField + static_cast<int>(r.Blocks) * blockLength - 1;
    // The order sets the precedence: the current row hides the header line colour, and a header
    // line hides the block colours.
    if (currentRow) {
        painter.fillRect(rect, kCurrentSourceRowColor);
    } else if (r.HeaderLines > 0 && PaintsHeaderLines(r.ConnectionType) &&
               record < static_cast<int>(r.HeaderLines)) {
        painter.fillRect(rect, kMoneyGreen);
    } else if (r.CrossTable && r.ConnectionType == K::dsText && col >= firstField &&
               col <= blocksEnd) {
        painter.fillRect(rect, (col - firstField) % blockLength == 0 ? kSkyBlue : kCream);
    } else {
        QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
        gradient.setColorAt(0, Qt::white);
        gradient.setColorAt(1, fixedColor_.lighter(110));
        painter.fillRect(rect, gradient);
    }
    painter.setPen(palette().color(QPalette::Text));
    DrawPreviewText(painter, rect, Value(col, row), Qt::AlignLeft);
    return true;
}

}  // namespace kestrava::editor
