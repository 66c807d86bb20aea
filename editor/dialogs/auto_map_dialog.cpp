/*
 * Pairs target fields with source fields, adds a date mask where one is wanted, and lets the user
 * correct the result in a grid. The matching is done by free functions that touch no widget: the
 * form gathers its controls into a TAutoMapSettings, hands that to ProposeAutoMap with its copies
 * of the fields, and writes the returned rows into FieldsList. The fields must therefore be set
 * before "Map Now" is pressed. Settings come from storage at the first show and go back in done(),
 * while FResult, set by mapping and cleared by Cancel, carries the outcome to the caller.
 */
#include "editor/dialogs/auto_map_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/date_formats.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/mem_table.h"
#include "widgets/grid/pick_list_delegate.h"
#include "widgets/grid/table_sort.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"

namespace kestrava::editor {

namespace {

// The hint is given twice because the placeholder disappears once text is entered, while the
// tooltip can still be read.
QLineEdit* HintedEdit(const QString& name, const QString& hint, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setToolTip(hint);
    edit->setPlaceholderText(hint);
    return edit;
}

QCheckBox* Check(const QString& name, const QString& caption, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

}  // namespace

const QStringList& GridDateFormats() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const QStringList masks = {"DDMMYY",
                                      "DDMMYYYY",
                                      "DDMMYYYY HHNNSS",
                                      "DD/MM/YY",
                                      "D/M/YY",
                                      "DD/MM/YYYY",
                                      "YYMMDD",
                                      "YYYYMMDD",
                                      "YYYYMMDD",
                                      "DD-MMM-YYYY",
                                      "DD-MMM-YY",
                                      "DD-MM-YY",
                                      "D-M-YY",
                                      "MM/DD/YY",
                                      "MM/DD/YYYY",
                                      "MM/DD/YYYY HH:NN:SS",
                                      "MM/DD/YYYY HH:NN:SS TT"};
    return masks;
}

// The four steps run in a fixed order: fold, cut the prefix, cut the suffix, remove the specials.
// With all of them on, brackets as prefix and suffix and "_" as special, "[First_Name]" becomes
// "[FIRST_NAME]", "FIRST_NAME]", "FIRST_NAME" and finally "FIRSTNAME".
QString NormalizeFieldName(QString Name, bool IgnoreCase, bool UsePrefix, QString Prefix,
                           bool UseSuffix, QString Suffix, bool IgnoreSpecial,
                           const QString& Specials) {
    // Folding has to precede the cuts, whose comparisons are case-sensitive: prefix "src_" is
    // found in "SRC_ID" only after both are in upper case.
    if (IgnoreCase) {
        Name = Name.toUpper();
        Prefix = Prefix.toUpper();
        Suffix = Suffix.toUpper();
    }
    // Cuts one occurrence at most, so "[[A" keeps its second bracket. An empty prefix matches each
    // name and removes nothing.
    if (UsePrefix && Name.startsWith(Prefix))
        Name.remove(0, Prefix.size());
    // Tests what the prefix cut has left, so the two cuts cannot overlap: "abc" with prefix "ab"
    // and suffix "bc" gives "c".
    if (UseSuffix && Name.endsWith(Suffix))
        Name.chop(Suffix.size());
    // Comes last so that a prefix or suffix containing a special character can still be found.
    // With prefix "s_" and special "_", "s_ID" gives "ID"; removing "_" first would leave "sID".
    if (IgnoreSpecial) {
        for (const QChar c : Specials)
            Name.remove(c);
    }
    return Name;
}

// Returns one row per target even if nothing matches. Sources are not used up by a match, so two
// targets may be given the same one. The rows carry the field names as they came in; normalised
// names serve for comparison only.
std::vector<TAutoMapRow> ProposeAutoMap(const TZUBFieldDefs& targets, const TFieldMaps& sources,
                                        const TAutoMapSettings& s) {
    std::vector<TAutoMapRow> rows;
    rows.reserve(targets.size());
    for (std::size_t j = 0; j < targets.size(); ++j) {
        const TZUBFieldDef& target = targets[j];
        TAutoMapRow row;
        // Counts from 1 and records the target order, which OKBtnClick later restores by sorting
        // on this number.
        row.No = static_cast<int>(j) + 1;
        row.TargetField = target.FieldName;
        if (!s.MatchByNames) {
            // With more targets than sources, the surplus rows keep an empty source; surplus
            // sources are left out.
            if (j < sources.size())
                row.SourceField = sources[j].FieldName;
        } else {
            // Computed once per target, outside the inner loop. Targets have their own prefix and
            // suffix, but case and special characters are treated alike on both sides, or equal
            // names would not meet.
            const QString wanted = NormalizeFieldName(
                target.FieldName, s.IgnoreCase, s.UseTargetPrefix, s.TargetPrefix,
                s.UseTargetSuffix, s.TargetSuffix, s.IgnoreSpecial, s.SpecialCharacters);
            // Stopping at the first match would change the result: if "_" and blanks are ignored,
            // "[FIRST_NAME]" and "[FIRST NAME]" are equal after the brackets are cut, and the
            // later one is to be kept.
            for (const TFieldMap& source : sources) {
                if (NormalizeFieldName(source.FieldName, s.IgnoreCase, s.UseSourcePrefix,
                                       s.SourcePrefix, s.UseSourceSuffix, s.SourceSuffix,
                                       s.IgnoreSpecial, s.SpecialCharacters) == wanted)
                    row.SourceField = source.FieldName;
            }
        }
        // Folded because type names may arrive in lower case, such as "datetime". The test looks
        // for a part of the name, so "TIMESTAMP" counts as a time type. It does not depend on
        // whether a source was found.
        const QString type = target.DataType.toUpper();
        if (s.SetDateFormat &&
            (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME"))))
            row.DateFormat = s.DateFormat;
        rows.push_back(row);
    }
    return rows;
}

// Creates the controls inside Panel2, then the table, then the grid that shows it. The signals are
// connected before the initial settings are loaded, so every control that SetSettings and
// EnableEdits touch must exist by the end.
TAutoMapFrm::TAutoMapFrm(QWidget* parent) : shell::TDlgFrm(parent, QStringLiteral("AutoMapFrm\\")) {
    setObjectName(QStringLiteral("AutoMapFrm"));
    setWindowTitle(tr("Auto Map"));
    fs().SetPlacement(shell::StoredPlacement::PositionAndSize);

    auto* layout = new QVBoxLayout(Panel2);
    layout->setContentsMargins(0, 0, 0, 0);
    gbMapBy = new QGroupBox(tr("Auto Map Fields using:"), Panel2);
    gbMapBy->setObjectName(QStringLiteral("gbMapBy"));
    auto* grid = new QGridLayout(gbMapBy);
    rbNumbers = new QRadioButton(tr("Match By Field Position"), gbMapBy);
    rbNumbers->setObjectName(QStringLiteral("rbNumbers"));
    rbFieldNumbers = new QRadioButton(tr("Match by Field Names"), gbMapBy);
    rbFieldNumbers->setObjectName(QStringLiteral("rbFieldNumbers"));
    cbIngnoreCase = Check(QStringLiteral("cbIngnoreCase"), tr("Ignore Case Differences"), gbMapBy);
    cbIgnoreSpecial =
        Check(QStringLiteral("cbIgnoreSpecial"), tr("Ignore Special Characters"), gbMapBy);
    SpecialCharactersEdt =
        HintedEdit(QStringLiteral("SpecialCharactersEdt"), tr("Special Characters"), gbMapBy);
    cbUseSourcePrefix =
        Check(QStringLiteral("cbUseSourcePrefix"), tr("Use Source Field Prefix"), gbMapBy);
    SourcePrefixEdt =
        HintedEdit(QStringLiteral("SourcePrefixEdt"), tr("Source Field Prefix"), gbMapBy);
    cbUseSourceSuffix =
        Check(QStringLiteral("cbUseSourceSuffix"), tr("Use Source Field Suffix"), gbMapBy);
    SourceSuffixEdt =
        HintedEdit(QStringLiteral("SourceSuffixEdt"), tr("Source Field Suffix"), gbMapBy);
    cbUseTargetPrefix =
        Check(QStringLiteral("cbUseTargetPrefix"), tr("Use Target Field Prefix"), gbMapBy);
    TargetPrefixEdt =
        HintedEdit(QStringLiteral("TargetPrefixEdt"), tr("Target Field Prefix"), gbMapBy);
    cbUseTargetSuffix =
        Check(QStringLiteral("cbUseTargetSuffix"), tr("Use Target Field Suffix"), gbMapBy);
    TargetSuffixEdt =
        HintedEdit(QStringLiteral("TargetSuffixEdt"), tr("Target Field Suffix"), gbMapBy);
    cbDeleteAllObjects =
        Check(QStringLiteral("cbDeleteAllObjects"), tr("Delete All Objects First"), gbMapBy);
    cbSetDateFormat = Check(QStringLiteral("cbSetDateFormat"), tr("Set Date Format to"), gbMapBy);
    cbDateFormats = new QComboBox(gbMapBy);
    cbDateFormats->setObjectName(QStringLiteral("cbDateFormats"));
    // Editable, so that a mask outside the list can be entered; NoInsert keeps such a mask from
    // being added to the list.
    cbDateFormats->setEditable(true);
    cbDateFormats->setInsertPolicy(QComboBox::NoInsert);
    cbDateFormats->setToolTip(tr("Format for date fields"));
    // This list comes from DateFormatList and is not the one the grid column offers, which is
    // GridDateFormats.
    cbDateFormats->addItems(DateFormatList().split(QLatin1Char(',')));

    auto* mapBy = new QHBoxLayout;
    mapBy->addWidget(rbNumbers);
    mapBy->addWidget(rbFieldNumbers);
    mapBy->addStretch(1);
    // Spans both columns; below it, each option has its check box in column 0 and its input, if it
    // has one, in column 1.
    grid->addLayout(mapBy, 0, 0, 1, 2);
    grid->addWidget(cbIngnoreCase, 1, 0);
    grid->addWidget(cbIgnoreSpecial, 2, 0);
    grid->addWidget(SpecialCharactersEdt, 2, 1);
    grid->addWidget(cbUseSourcePrefix, 3, 0);
    grid->addWidget(SourcePrefixEdt, 3, 1);
    grid->addWidget(cbUseSourceSuffix, 4, 0);
    grid->addWidget(SourceSuffixEdt, 4, 1);
    grid->addWidget(cbUseTargetPrefix, 5, 0);
    grid->addWidget(TargetPrefixEdt, 5, 1);
    grid->addWidget(cbUseTargetSuffix, 6, 0);
    grid->addWidget(TargetSuffixEdt, 6, 1);
    grid->addWidget(cbSetDateFormat, 7, 0);
    grid->addWidget(cbDateFormats, 7, 1);
    grid->addWidget(cbDeleteAllObjects, 8, 0);
    grid->setColumnStretch(1, 1);
    layout->addWidget(gbMapBy);

    GoButton = new QPushButton(tr("Map Now"), Panel2);
    GoButton->setObjectName(QStringLiteral("GoButton"));
    // Push buttons in a dialog are auto-default unless told otherwise. Without this, Return could
    // trigger "Map Now" and replace rows the user had already corrected.
    GoButton->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(GoButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    FieldsList = new shell::TMemTable(this);
    FieldsList->setObjectName(QStringLiteral("FieldsList"));
    shell::TFieldDef no(QStringLiteral("No"), TFieldType::ftInteger);
    shell::TFieldDef source(QStringLiteral("SourceField"), TFieldType::ftWideString, 255);
    source.DisplayLabel = tr("Source Field");
    shell::TFieldDef target(QStringLiteral("TargetField"), TFieldType::ftWideString, 255);
    target.DisplayLabel = tr("Target Fields");
    shell::TFieldDef date(QStringLiteral("DateFormat"), TFieldType::ftWideString, 40);
    date.DisplayLabel = tr("Date Format");
    // The order must be that of enum Field: its values serve as grid columns and as positions in
    // the records that GoButtonClick appends and Rows reads. All fields are added before the table
    // is opened.
    for (const shell::TFieldDef& f : {no, source, target, date})
        FieldsList->AddField(f);
    FieldsList->Open();

    gFieldsList = new shell::TDataGrid(Panel2);
    gFieldsList->setObjectName(QStringLiteral("gFieldsList"));
    gFieldsList->SetDataSet(FieldsList);
    gFieldsList->setSelectionMode(QAbstractItemView::SingleSelection);
    // A single click only selects; editing begins with a double click or the platform's edit key.
    gFieldsList->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed);
    // No must not be edited, since it is the key that brings the rows back into target order.
    gFieldsList->setItemDelegateForColumn(fNo, new shell::TReadOnlyDelegate(gFieldsList));
    // Left without entries here, because the source names are known only once SetFields has run;
    // GoButtonClick fills it.
    sourcePicks_ = new shell::TPickListDelegate(gFieldsList);
    gFieldsList->setItemDelegateForColumn(fSourceField, sourcePicks_);
    datePicks_ = new shell::TPickListDelegate(gFieldsList);
    datePicks_->SetPickList(GridDateFormats());
    gFieldsList->setItemDelegateForColumn(fDateFormat, datePicks_);
    QHeaderView* titles = gFieldsList->horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // Section -1 means that no title shows an indicator, which fits rows still in No order. It is
    // set before the connection below, so it does not reach TitleClick.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setStretchLastSection(true);
    gFieldsList->setColumnWidth(fNo, 40);
    gFieldsList->setColumnWidth(fSourceField, 150);
    gFieldsList->setColumnWidth(fTargetField, 150);
    gFieldsList->setColumnWidth(fDateFormat, 150);
    // The order argument is dropped because TitleClick reads it from the header.
    connect(titles, &QHeaderView::sortIndicatorChanged, this,
            shell::GuardSlot([this](int column, Qt::SortOrder) { TitleClick(column); }));
    layout->addWidget(gFieldsList, 1);
    // Without dmTools the titles simply keep the colours the grid has by itself.
    if (shell::dmTools)
        gFieldsList->SetTitleColor(shell::dmTools->APS.Colors().panel,
                                   shell::dmTools->APS.Colors().text);

    connect(GoButton, &QPushButton::clicked, this, shell::GuardAction([this] { GoButtonClick(); }));
    // Only the boxes that govern an input are connected. The toggled signal also fires when code
    // changes a box, so SetSettings is covered as well as the user's clicks.
    for (QCheckBox* check : {cbIgnoreSpecial, cbUseSourcePrefix, cbUseSourceSuffix,
                             cbUseTargetPrefix, cbUseTargetSuffix, cbSetDateFormat})
        connect(check, &QCheckBox::toggled, this, &TAutoMapFrm::EnableEdits);
    // These values are also the fallback for RestoreSettings, which starts from what the controls
    // show.
    SetSettings(TAutoMapSettings());
}

TAutoMapFrm::~TAutoMapFrm() = default;

// Takes the larger value in each direction: a base hint of 700 by 500 would give 700 by 620.
QSize TAutoMapFrm::sizeHint() const {
    return shell::TDlgFrm::sizeHint().expandedTo(QSize(640, 620));
}

// Texts are read even if their box is not ticked, so a disabled prefix or mask is still stored and
// comes back at the next opening.
TAutoMapSettings TAutoMapFrm::Settings() const {
    TAutoMapSettings s;
    s.MatchByNames = rbFieldNumbers->isChecked();
    s.IgnoreCase = cbIngnoreCase->isChecked();
    s.IgnoreSpecial = cbIgnoreSpecial->isChecked();
    s.SpecialCharacters = SpecialCharactersEdt->text();
    s.UseSourcePrefix = cbUseSourcePrefix->isChecked();
    s.SourcePrefix = SourcePrefixEdt->text();
    s.UseSourceSuffix = cbUseSourceSuffix->isChecked();
    s.SourceSuffix = SourceSuffixEdt->text();
    s.UseTargetPrefix = cbUseTargetPrefix->isChecked();
    s.TargetPrefix = TargetPrefixEdt->text();
    s.UseTargetSuffix = cbUseTargetSuffix->isChecked();
    s.TargetSuffix = TargetSuffixEdt->text();
    s.DeleteAllObjects = cbDeleteAllObjects->isChecked();
    s.SetDateFormat = cbSetDateFormat->isChecked();
    s.DateFormat = cbDateFormats->currentText();
    return s;
}

// The counterpart of Settings(): a new setting has to be added to both, and to the stored tables
// below if it is to be kept. Checking one radio button is enough, since the two share a parent and
// exclude each other.
void TAutoMapFrm::SetSettings(const TAutoMapSettings& s) {
    (s.MatchByNames ? rbFieldNumbers : rbNumbers)->setChecked(true);
    cbIngnoreCase->setChecked(s.IgnoreCase);
    cbIgnoreSpecial->setChecked(s.IgnoreSpecial);
    SpecialCharactersEdt->setText(s.SpecialCharacters);
    cbUseSourcePrefix->setChecked(s.UseSourcePrefix);
    SourcePrefixEdt->setText(s.SourcePrefix);
    cbUseSourceSuffix->setChecked(s.UseSourceSuffix);
    SourceSuffixEdt->setText(s.SourceSuffix);
    cbUseTargetPrefix->setChecked(s.UseTargetPrefix);
    TargetPrefixEdt->setText(s.TargetPrefix);
    cbUseTargetSuffix->setChecked(s.UseTargetSuffix);
    TargetSuffixEdt->setText(s.TargetSuffix);
    cbDeleteAllObjects->setChecked(s.DeleteAllObjects);
    cbSetDateFormat->setChecked(s.SetDateFormat);
    // Sets the text instead of choosing an entry, so a mask that is not in the list is shown too.
    cbDateFormats->setEditText(s.DateFormat);
    // Called explicitly because toggled is not emitted for a box that already had the wanted
    // state.
    EnableEdits();
}

// Works out all inputs afresh instead of only the one whose box changed, so a single slot serves
// each box and can also be called directly.
void TAutoMapFrm::EnableEdits() {
    for (auto [check, edit] : {std::pair{cbIgnoreSpecial, SpecialCharactersEdt},
                               std::pair{cbUseSourcePrefix, SourcePrefixEdt},
                               std::pair{cbUseSourceSuffix, SourceSuffixEdt},
                               std::pair{cbUseTargetPrefix, TargetPrefixEdt},
                               std::pair{cbUseTargetSuffix, TargetSuffixEdt}})
        edit->setEnabled(check->isChecked());
    // Kept out of the loop because it is a combo box, and the pairs in the list must all have the
    // same type.
    cbDateFormats->setEnabled(cbSetDateFormat->isChecked());
}

namespace {

// The stored values besides the two radio buttons, by registry name.
struct StoredFlag {
    const char* name;
    // A pointer to member, so that one loop can read or write each setting through s.*f.value.
    bool TAutoMapSettings::*value;
};
// The names are the keys of values already stored, so their spelling has to stay, "cbIngnoreCase"
// included; a changed name would no longer find the user's value.
constexpr StoredFlag kStoredFlags[] = {
    {"cbIngnoreCase.Checked", &TAutoMapSettings::IgnoreCase},
    {"cbIgnoreSpecial.Checked", &TAutoMapSettings::IgnoreSpecial},
    {"cbUseSourcePrefix.Checked", &TAutoMapSettings::UseSourcePrefix},
    {"cbUseSourceSuffix.Checked", &TAutoMapSettings::UseSourceSuffix},
    {"cbUseTargetPrefix.Checked", &TAutoMapSettings::UseTargetPrefix},
    {"cbUseTargetSuffix.Checked", &TAutoMapSettings::UseTargetSuffix},
    {"cbDeleteAllObjects.Checked", &TAutoMapSettings::DeleteAllObjects},
    {"cbSetDateFormat.Checked", &TAutoMapSettings::SetDateFormat},
};
struct StoredText {
    const char* name;
    QString TAutoMapSettings::*value;
};
constexpr StoredText kStoredTexts[] = {
    {"cbDateFormats.Text", &TAutoMapSettings::DateFormat},
    {"SpecialCharactersEdt.Text", &TAutoMapSettings::SpecialCharacters},
    {"SourcePrefixEdt.Text", &TAutoMapSettings::SourcePrefix},
    {"SourceSuffixEdt.Text", &TAutoMapSettings::SourceSuffix},
    {"TargetPrefixEdt.Text", &TAutoMapSettings::TargetPrefix},
    {"TargetSuffixEdt.Text", &TAutoMapSettings::TargetSuffix},
};
// One setting is kept as two flags, one per radio button; RestoreSettings decides what holds if
// they disagree.
constexpr char kByPosition[] = "rbNumbers.Checked";
constexpr char kByNames[] = "rbFieldNumbers.Checked";

}  // namespace

// Starts from the current controls and replaces only what storage holds, so a missing value leaves
// its control as it was.
void TAutoMapFrm::RestoreSettings() {
    TAutoMapSettings s = Settings();
    const shell::FormStorage& store = fs();
    if (const std::optional<bool> byNames = store.ReadBool(QString::fromLatin1(kByNames)))
        s.MatchByNames = *byNames;
    // Read second, so matching by position wins if both flags are stored as true. A false or
    // missing flag leaves the result of the first read alone.
    if (store.ReadBool(QString::fromLatin1(kByPosition)).value_or(false))
        s.MatchByNames = false;
    for (const StoredFlag& f : kStoredFlags) {
        // Tests whether a value exists, not whether it is true: a stored false must be able to
        // switch off UseSourcePrefix, which starts as true.
        if (const std::optional<bool> v = store.ReadBool(QString::fromLatin1(f.name)))
            s.*f.value = *v;
    }
    for (const StoredText& t : kStoredTexts) {
        if (const std::optional<QString> v = store.ReadString(QString::fromLatin1(t.name)))
            s.*t.value = *v;
    }
    // Applied in one go at the end, which also brings the enabled state of the inputs up to date.
    SetSettings(s);
}

void TAutoMapFrm::StoreSettings() {
    const TAutoMapSettings s = Settings();
    const shell::FormStorage& store = fs();
    // Both flags are written at each store and are opposites, so an old value of one cannot
    // contradict the other.
    store.WriteBool(QString::fromLatin1(kByPosition), !s.MatchByNames);
    store.WriteBool(QString::fromLatin1(kByNames), s.MatchByNames);
    for (const StoredFlag& f : kStoredFlags)
        store.WriteBool(QString::fromLatin1(f.name), s.*f.value);
    for (const StoredText& t : kStoredTexts)
        store.WriteString(QString::fromLatin1(t.name), s.*t.value);
}

// Leaves FieldsList alone: the grid shows the new fields only after the next "Map Now".
void TAutoMapFrm::SetFields(const TZUBFieldDefs& TargetFields, const TFieldMaps& SourceFields) {
    FTargetFields = TargetFields;
    FSourceFields = SourceFields;
}

// The return value of exec() is not used. "Map Now" sets FResult, Cancel clears it and OK leaves
// it as it is, so on a fresh form OK without mapping gives false.
bool TAutoMapFrm::AutoMap(const TZUBFieldDefs& TargetFields, const TFieldMaps& SourceFields) {
    SetFields(TargetFields, SourceFields);
    exec();
    return FResult;
}

void TAutoMapFrm::GoButtonClick() {
    // Emptying first makes a second press replace the proposal instead of adding to it;
    // corrections made by hand are lost.
    FieldsList->EmptyTable();
    QStringList names;
    for (const TFieldMap& f : FSourceFields)
        names << f.FieldName;
    // Takes the names unnormalised, just as ProposeAutoMap puts them into the rows, so a proposed
    // source is found among the entries.
    sourcePicks_->SetPickList(names);
    for (const TAutoMapRow& row : ProposeAutoMap(FTargetFields, FSourceFields, Settings())) {
        // The values are given in the order of enum Field.
        FieldsList->AppendRecord(
            {QVariant(qint64(row.No)), row.SourceField, row.TargetField, row.DateFormat});
    }
    FieldsList->First();
    // Set even if the proposal has no rows, as it records that mapping took place.
    FResult = true;
}

// After a click on a title the rows come in that sorted order; after OK they are in No order
// again.
std::vector<TAutoMapRow> TAutoMapFrm::Rows() const {
    std::vector<TAutoMapRow> rows;
    for (int r = 0; r < FieldsList->RecordCount(); ++r) {
        const shell::TRecordValues v = FieldsList->Values(r);
        rows.push_back({static_cast<int>(v.at(fNo).toLongLong()), v.at(fSourceField).toString(),
                        v.at(fTargetField).toString(), v.at(fDateFormat).toString()});
    }
    return rows;
}

void TAutoMapFrm::TitleClick(int column) {
    // The header reports -1 if its indicator is taken away, and there is no such column to sort
    // by.
    if (column < 0)
        return;
    // The header has already taken over the new order when it sends its signal, so this reads the
    // current one. The last argument asks for descending order.
    SortTable(*FieldsList, column,
              gFieldsList->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder);
}

bool TAutoMapFrm::OKBtnClick() {
    // A cell still being edited belongs to the proposal: taking the focus
    // from its editor commits it.
    gFieldsList->setFocus(Qt::OtherFocusReason);
    // Runs after the edit is committed, because sorting moves records to other rows. It undoes any
    // sorting by title, so the caller gets the rows in target order.
    SortTable(*FieldsList, fNo, false);
    return true;
}

// Needed for "Map Now" followed by Cancel, which must give false. The rows themselves stay in
// FieldsList.
void TAutoMapFrm::CancelBtnClick() {
    FResult = false;
}

void TAutoMapFrm::showEvent(QShowEvent* event) {
    // Only the first show restores; hiding and showing the form again keeps what the user has set
    // since. Values passed to SetSettings before that first show give way to stored ones.
    if (!restored_) {
        restored_ = true;
        RestoreSettings();
    }
    shell::TDlgFrm::showEvent(event);
}

// QDialog leads both accept() and reject() through done(), so the settings are stored after Cancel
// as well as after OK.
void TAutoMapFrm::done(int result) {
    StoreSettings();
    shell::TDlgFrm::done(result);
}

}  // namespace kestrava::editor
