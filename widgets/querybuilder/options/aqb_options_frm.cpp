/*
 * Moves query builder options between a set of widgets, the options file and two bound option
 * objects. LoadControls and ControlsOptions mirror each other and carry one
 * TQueryBuilderStoredOptions value in and out of the dialog; loading the bound objects, OK and
 * "Save defaults" all go through them. The three statement layouts have no widgets of their own,
 * so they wait in layouts_, where the copy, paste and edit buttons work on them. Bind has to come
 * before the dialog is shown, because showEvent is where the bound options are read. A new option
 * needs a control and a line in both mirror functions.
 */
#include "widgets/querybuilder/options/aqb_options_frm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "widgets/querybuilder/options/options_messages.h"
#include "widgets/querybuilder/options/sql_builder_options_frm.h"
#include "widgets/support/prompter.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::shell {
namespace {

namespace m = options_messages;

QWidget* AddPage(QTabWidget* pages, const QString& caption) {
    auto* page = new QWidget(pages);
    pages->addTab(page, caption);
    return page;
}

// The range also limits what is loaded: setValue moves a number outside it to the nearest bound. A
// stored SplitHorizontal of 0 shows as 1 in its 1 to 10 box, and ControlsOptions then reads back
// 1.
QSpinBox* SpinBox(QWidget* parent, int min, int max) {
    auto* box = new QSpinBox(parent);
    box->setRange(min, max);
    return box;
}

// The options store the item's index, not its text, so the order of items is part of the stored
// meaning. Inserting an item anywhere but at the end would shift the choices already saved.
QComboBox* ChoiceBox(QWidget* parent, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->addItems(items);
    return box;
}

}  // namespace

// Every control is created before LoadControls runs at the end, since that function writes to all
// of them without null checks. The widgets have Qt parents, which delete them, so the class needs
// no cleanup of its own.
TfmAQBOptions::TfmAQBOptions(QWidget* parent) : TDlgFrm(parent, QStringLiteral("AQBOptions\\")) {
    setObjectName(QStringLiteral("fmAQBOptions"));
    setWindowTitle(m::AQBOptionsCaption());
    auto* content = new QVBoxLayout(Panel2);
    content->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(Panel2);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // Every page's tab stays in sight; the dialog is as wide as they are.
    PageControl->setUsesScrollButtons(false);
    PageControl->setElideMode(Qt::ElideNone);
    content->addWidget(PageControl);

    {
        QWidget* page = AddPage(PageControl, m::BehaviorPage());
        auto* rows = new QVBoxLayout(page);
        cbAllowSleepMode = new QCheckBox(m::AllowSleepMode(), page);
        cbParsingErrorOnUnknownObjects = new QCheckBox(m::ParsingErrorOnUnknownObjects(), page);
        rows->addWidget(cbAllowSleepMode);
        rows->addWidget(cbParsingErrorOnUnknownObjects);
        rows->addStretch(1);
    }
    {
        QWidget* page = AddPage(PageControl, m::VisualPage());
        auto* rows = new QFormLayout(page);
        // Keeps the spin boxes and lists at their natural width; some styles would otherwise
        // stretch them across the page.
        rows->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
        cbShowTreePane = new QCheckBox(m::ShowTreePane(), page);
        cbShowMetadataTreePane = new QCheckBox(m::ShowMetadataTreePane(), page);
        cbShowColumnsPane = new QCheckBox(m::ShowColumnsPane(), page);
        seSplitVertical = SpinBox(page, 0, 10);
        seSplitHorizontal = SpinBox(page, 1, 10);
        seBorderWidth = SpinBox(page, 0, 20);
        cmbBorderStyle = ChoiceBox(page, m::BorderStyleItems());
        cmbBkDarkness = ChoiceBox(page, m::BkDarknessItems());
        cmbTabStyle = ChoiceBox(page, m::TabStyleItems());
        cmbAddObjectStyle = ChoiceBox(page, m::AddObjectStyleItems());
        cmbLinkPainter = ChoiceBox(page, m::LinkPainterItems());
        rows->addRow(cbShowTreePane);
        rows->addRow(cbShowMetadataTreePane);
        rows->addRow(cbShowColumnsPane);
        rows->addRow(m::SplitVertical(), seSplitVertical);
        rows->addRow(m::SplitHorizontal(), seSplitHorizontal);
        rows->addRow(m::BorderWidth(), seBorderWidth);
        rows->addRow(m::BorderStyle(), cmbBorderStyle);
        rows->addRow(m::BkDarkness(), cmbBkDarkness);
        rows->addRow(m::TabStyle(), cmbTabStyle);
        rows->addRow(m::AddObjectStyle(), cmbAddObjectStyle);
        rows->addRow(m::LinkPainter(), cmbLinkPainter);
    }
    {
        QWidget* page = AddPage(PageControl, m::MetadataTreePage());
        auto* rows = new QVBoxLayout(page);
        auto* grouping = new QFormLayout;
        cmbGroupingType = ChoiceBox(page, m::GroupingTypeItems());
        grouping->addRow(m::GroupingType(), cmbGroupingType);
        rows->addLayout(grouping);
        // Takes the addresses of four member pointers, so one helper can create the check boxes
        // and store them in the right members. Each list has to follow the order of captions:
        // index 2 is the procedures caption, so the third address must be that of the procedures
        // member.
        auto objectGroup = [page](const QString& title, std::array<QCheckBox**, 4> boxes) {
            auto* group = new QGroupBox(title, page);
            auto* column = new QVBoxLayout(group);
            const QString captions[] = {m::ShowTables(), m::ShowViews(), m::ShowProcedures(),
                                        m::ShowSynonyms()};
            for (int i = 0; i < 4; ++i) {
                *boxes[i] = new QCheckBox(captions[i], group);
                column->addWidget(*boxes[i]);
            }
            return group;
        };
        auto* groups = new QHBoxLayout;
        groups->addWidget(objectGroup(
            m::UserObjects(),
            {&cbShowUserTables, &cbShowUserViews, &cbShowUserProcedures, &cbShowUserSynonyms}));
        groups->addWidget(
            objectGroup(m::SystemObjects(), {&cbShowSystemTables, &cbShowSystemViews,
                                             &cbShowSystemProcedures, &cbShowSystemSynonyms}));
        rows->addLayout(groups);
        rows->addStretch(1);
    }
    {
        QWidget* page = AddPage(PageControl, m::QueryTreePage());
        auto* rows = new QFormLayout(page);
        cbShowFields = new QCheckBox(m::ShowFields(), page);
        cbShowObjects = new QCheckBox(m::ShowObjects(), page);
        edFieldsCaption = new QLineEdit(page);
        edObjectsCaption = new QLineEdit(page);
        edUnionsCaption = new QLineEdit(page);
        cbExpandFields = new QCheckBox(m::ExpandFields(), page);
        cbExpandObjects = new QCheckBox(m::ExpandObjects(), page);
        cbExpandSubqueries = new QCheckBox(m::ExpandSubqueries(), page);
        cbExpandUnions = new QCheckBox(m::ExpandUnions(), page);
        rows->addRow(cbShowFields);
        rows->addRow(cbShowObjects);
        rows->addRow(m::FieldsCaption(), edFieldsCaption);
        rows->addRow(m::ObjectsCaption(), edObjectsCaption);
        rows->addRow(m::UnionsCaption(), edUnionsCaption);
        rows->addRow(cbExpandFields);
        rows->addRow(cbExpandObjects);
        rows->addRow(cbExpandSubqueries);
        rows->addRow(cbExpandUnions);
    }
    {
        QWidget* page = AddPage(PageControl, m::SQLBuilderPage());
        auto* rows = new QVBoxLayout(page);
        auto* wrap = new QHBoxLayout;
        cbWordWrap = new QCheckBox(m::EnableWordWrap(), page);
        // The box starts at 1 because a margin of 0 means no wrapping to the generator; the check
        // box alone expresses that state.
        seRightMargin = SpinBox(page, 1, 1000);
        wrap->addWidget(cbWordWrap);
        wrap->addSpacing(12);
        wrap->addWidget(new QLabel(m::RightMargin(), page));
        wrap->addWidget(seRightMargin);
        wrap->addStretch(1);
        rows->addLayout(wrap);
        cbParenthesizeANDGroups = new QCheckBox(m::ParenthesizeANDGroups(), page);
        cbParenthesizeSingleCriterion = new QCheckBox(m::ParenthesizeSingleCriterion(), page);
        rows->addWidget(cbParenthesizeANDGroups);
        rows->addWidget(cbParenthesizeSingleCriterion);

        auto* group = new QGroupBox(m::LayoutsGroup(), page);
        auto* grid = new QGridLayout(group);
        const QString captions[] = {m::MainLayoutOptions(), m::ExpressionLayoutOptions(),
                                    m::DerivedLayoutOptions()};
        for (int row = 0; row < 3; ++row) {
            // The loop index doubles as the TLayoutRow value, so the captions must stay in the
            // order of that enum. The handlers below capture r by value, which keeps each button
            // tied to its own row after the loop has moved on.
            const auto r = static_cast<TLayoutRow>(row);
            btnLayoutOptions[row] = new QPushButton(captions[row], group);
            btnCopyLayout[row] = new QPushButton(m::CopyLayout(), group);
            btnPasteLayout[row] = new QPushButton(m::PasteLayout(), group);
            // Buttons in a dialog are auto-default unless told otherwise, and Enter presses the
            // focused one. Switching this off keeps Enter from opening, copying or pasting a
            // layout.
            for (QPushButton* b : {btnLayoutOptions[row], btnCopyLayout[row], btnPasteLayout[row]})
                b->setAutoDefault(false);
            grid->addWidget(btnLayoutOptions[row], row, 0);
            grid->addWidget(btnCopyLayout[row], row, 1);
            grid->addWidget(btnPasteLayout[row], row, 2);
            connect(btnLayoutOptions[row], &QPushButton::clicked, this,
                    GuardAction([this, r] { EditLayout(r); }));
            connect(btnCopyLayout[row], &QPushButton::clicked, this,
                    GuardAction([this, r] { CopyLayout(r); }));
            connect(btnPasteLayout[row], &QPushButton::clicked, this,
                    GuardAction([this, r] { PasteLayout(r); }));
        }
        grid->setColumnStretch(0, 1);
        rows->addWidget(group);
        rows->addStretch(1);
    }
    connect(cbWordWrap, &QCheckBox::toggled, seRightMargin, &QSpinBox::setEnabled);

    btnSaveDefaults = new QPushButton(m::SaveDefaults(), Panel1);
    btnSaveDefaults->setObjectName(QStringLiteral("btnSaveDefaults"));
    btnSaveDefaults->setAutoDefault(false);
    // The cast is unchecked and relies on Panel1 having a horizontal box layout. Index 0 puts the
    // button ahead of whatever the panel already holds.
    static_cast<QHBoxLayout*>(Panel1->layout())->insertWidget(0, btnSaveDefaults);
    connect(btnSaveDefaults, &QPushButton::clicked, this, GuardAction([this] { SaveDefaults(); }));

    // This fills the controls even when nothing is bound later. It also gives the margin box a
    // number that LoadFromObject can keep when the generator has no margin to offer.
    LoadControls(ReadQueryBuilderOptions());
    PageControl->setCurrentIndex(0);
}

// Only stores the pointers; the controls change at the next show. Both must be non-null to take
// effect: with either one null, showing the dialog loads nothing from them and OK writes nothing
// to them.
void TfmAQBOptions::Bind(TQueryBuilderOptions* builder, TSQLGeneratorOptions* generator) {
    builder_ = builder;
    generator_ = generator;
}

// The bound objects belong to the caller and outlive this local dialog. OKBtnClick writes them
// while exec is still running, so nothing is left to copy back afterwards.
bool TfmAQBOptions::Execute(TQueryBuilderOptions& builder, TSQLGeneratorOptions& generator,
                            QWidget* parent) {
    TfmAQBOptions dialog(parent);
    dialog.Bind(&builder, &generator);
    return dialog.exec() == QDialog::Accepted;
}

void TfmAQBOptions::LoadControls(const TQueryBuilderStoredOptions& o) {
    const TQueryBuilderOptions& b = o.Builder;
    cbAllowSleepMode->setChecked(b.Behavior.AllowSleepMode);
    cbParsingErrorOnUnknownObjects->setChecked(b.Behavior.ParsingErrorOnUnknownObjects);

    cbShowTreePane->setChecked(b.Common.ShowTreePane);
    cbShowMetadataTreePane->setChecked(b.Common.ShowMetadataTreePane);
    cbShowColumnsPane->setChecked(b.Common.ShowColumnsPane);
    seSplitVertical->setValue(b.Common.SplitVertical);
    seSplitHorizontal->setValue(b.Common.SplitHorizontal);
    seBorderWidth->setValue(b.Common.BorderWidth);
    cmbBorderStyle->setCurrentIndex(b.Common.BorderStyle);
    cmbBkDarkness->setCurrentIndex(b.Common.BkDarkness);
    cmbTabStyle->setCurrentIndex(b.Common.TabStyle);
    cmbAddObjectStyle->setCurrentIndex(b.Common.AddObjectStyle);
    cmbLinkPainter->setCurrentIndex(b.Common.LinkPainter);

    const TMetadataTreeOptions& mt = b.MetadataTreePane;
    cmbGroupingType->setCurrentIndex(mt.GroupingType);
    cbShowUserTables->setChecked(mt.ShowUserTables);
    cbShowUserViews->setChecked(mt.ShowUserViews);
    cbShowUserProcedures->setChecked(mt.ShowUserProcedures);
    cbShowUserSynonyms->setChecked(mt.ShowUserSynonyms);
    cbShowSystemTables->setChecked(mt.ShowSystemTables);
    cbShowSystemViews->setChecked(mt.ShowSystemViews);
    cbShowSystemProcedures->setChecked(mt.ShowSystemProcedures);
    cbShowSystemSynonyms->setChecked(mt.ShowSystemSynonyms);

    const TQueryTreeOptions& t = b.TreePane;
    cbShowFields->setChecked(t.ShowFields);
    cbShowObjects->setChecked(t.ShowObjects);
    edFieldsCaption->setText(t.FieldsCaption);
    edObjectsCaption->setText(t.ObjectsCaption);
    edUnionsCaption->setText(t.UnionsCaption);
    cbExpandFields->setChecked(t.ExpandFields);
    cbExpandObjects->setChecked(t.ExpandObjects);
    cbExpandSubqueries->setChecked(t.ExpandSubqueries);
    cbExpandUnions->setChecked(t.ExpandUnions);

    cbWordWrap->setChecked(o.WordWrap);
    seRightMargin->setValue(o.RightMargin);
    // Set here as well as by the toggled connection, because toggled fires only on a change. A new
    // check box is unchecked, so loading WordWrap as false sends no signal and the margin box
    // would stay enabled.
    seRightMargin->setEnabled(o.WordWrap);
    cbParenthesizeANDGroups->setChecked(o.ParenthesizeANDGroups);
    cbParenthesizeSingleCriterion->setChecked(o.ParenthesizeSingleCriterion);
    // Slot 0 is the clipboard, so the rows are shifted by one: lrMain is 0 and lands in slot 1,
    // lrDerived is 2 and lands in slot 3. Loading leaves the clipboard slot untouched.
    layouts_[1 + lrMain] = o.MainQuery;
    layouts_[1 + lrExpression] = o.Subqueries;
    layouts_[1 + lrDerived] = o.DerivedQueries;
}

// Builds a fresh value and fills it field by field. A field that is not set here goes out with its
// default, and because SaveSettingsToObject replaces the builder's options as a whole, OK would
// reset that field in the bound object too.
TQueryBuilderStoredOptions TfmAQBOptions::ControlsOptions() const {
    TQueryBuilderStoredOptions o;
    TQueryBuilderOptions& b = o.Builder;
    b.Behavior.AllowSleepMode = cbAllowSleepMode->isChecked();
    b.Behavior.ParsingErrorOnUnknownObjects = cbParsingErrorOnUnknownObjects->isChecked();

    b.Common.ShowTreePane = cbShowTreePane->isChecked();
    b.Common.ShowMetadataTreePane = cbShowMetadataTreePane->isChecked();
    b.Common.ShowColumnsPane = cbShowColumnsPane->isChecked();
    b.Common.SplitVertical = seSplitVertical->value();
    b.Common.SplitHorizontal = seSplitHorizontal->value();
    b.Common.BorderWidth = seBorderWidth->value();
    b.Common.BorderStyle = cmbBorderStyle->currentIndex();
    b.Common.BkDarkness = cmbBkDarkness->currentIndex();
    b.Common.TabStyle = cmbTabStyle->currentIndex();
    b.Common.AddObjectStyle = cmbAddObjectStyle->currentIndex();
    b.Common.LinkPainter = cmbLinkPainter->currentIndex();

    TMetadataTreeOptions& mt = b.MetadataTreePane;
    mt.GroupingType = cmbGroupingType->currentIndex();
    mt.ShowUserTables = cbShowUserTables->isChecked();
    mt.ShowUserViews = cbShowUserViews->isChecked();
    mt.ShowUserProcedures = cbShowUserProcedures->isChecked();
    mt.ShowUserSynonyms = cbShowUserSynonyms->isChecked();
    mt.ShowSystemTables = cbShowSystemTables->isChecked();
    mt.ShowSystemViews = cbShowSystemViews->isChecked();
    mt.ShowSystemProcedures = cbShowSystemProcedures->isChecked();
    mt.ShowSystemSynonyms = cbShowSystemSynonyms->isChecked();

    TQueryTreeOptions& t = b.TreePane;
    t.ShowFields = cbShowFields->isChecked();
    t.ShowObjects = cbShowObjects->isChecked();
    t.FieldsCaption = edFieldsCaption->text();
    t.ObjectsCaption = edObjectsCaption->text();
    t.UnionsCaption = edUnionsCaption->text();
    t.ExpandFields = cbExpandFields->isChecked();
    t.ExpandObjects = cbExpandObjects->isChecked();
    t.ExpandSubqueries = cbExpandSubqueries->isChecked();
    t.ExpandUnions = cbExpandUnions->isChecked();

    o.WordWrap = cbWordWrap->isChecked();
    // A disabled spin box still reports its value, so a margin of 80 is kept here while WordWrap
    // is false.
    o.RightMargin = seRightMargin->value();
    o.ParenthesizeANDGroups = cbParenthesizeANDGroups->isChecked();
    o.ParenthesizeSingleCriterion = cbParenthesizeSingleCriterion->isChecked();
    o.MainQuery = layouts_[1 + lrMain];
    o.Subqueries = layouts_[1 + lrExpression];
    o.DerivedQueries = layouts_[1 + lrDerived];
    return o;
}

// Merges the bound objects over the current controls and loads the result. Both pointers are used
// without a check, which showEvent makes beforehand.
void TfmAQBOptions::LoadFromObject() {
    // Starting from the controls instead of an empty value preserves the margin number when the
    // generator does not wrap.
    TQueryBuilderStoredOptions o = ControlsOptions();
    o.Builder = *builder_;
    o.MainQuery = generator_->MainQuery;
    o.Subqueries = generator_->Subqueries;
    o.DerivedQueries = generator_->DerivedQueries;
    // Splits the generator's single number into a flag and a margin. With 80 in the box, a
    // generator margin of 0 gives WordWrap false and leaves 80; a margin of 100 gives true and
    // 100.
    o.WordWrap = generator_->RightMargin != 0;
    if (o.WordWrap)
        o.RightMargin = generator_->RightMargin;
    o.ParenthesizeANDGroups = generator_->ParenthesizeANDGroups;
    o.ParenthesizeSingleCriterion = generator_->ParenthesizeSingleCriterion;
    LoadControls(o);
}

// Both pointers are used unchecked; OKBtnClick tests them first, and a direct caller must have
// bound both.
void TfmAQBOptions::SaveSettingsToObject() {
    // The controls are read once, so the builder and the generator receive values from the same
    // moment.
    const TQueryBuilderStoredOptions o = ControlsOptions();
    *builder_ = o.Builder;
    o.ApplyTo(*generator_);
}

// Works on the controls alone and needs no Bind. The bound objects are not touched, so a Cancel
// afterwards leaves them as they were while the file keeps the new defaults. The message is shown
// before the result is returned; the button's handler ignores that result.
TOptionsSaveResult TfmAQBOptions::SaveDefaults() {
    const TOptionsSaveResult result = SaveQueryBuilderOptions(ControlsOptions());
    if (result.Saved)
        ShowInformation(result.Message());
    else
        ShowError(result.Message());
    return result;
}

// Returns a reference into layouts_, so callers can assign through it. The shift by one skips the
// clipboard: lrExpression is 1 and gives slot 2.
TStatementLayout& TfmAQBOptions::Layout(TLayoutRow row) {
    return layouts_[1 + row];
}

// Replaces whatever was copied before and enables all three paste buttons, the source row's own
// included.
void TfmAQBOptions::CopyLayout(TLayoutRow row) {
    layouts_[0] = Layout(row);
    for (QPushButton* paste : btnPasteLayout)
        paste->setEnabled(true);
}

// Slot 0 holds a default layout until the first copy, which is why the paste buttons start out
// disabled. Pasting leaves the clipboard filled, so one copy can go to several rows.
void TfmAQBOptions::PasteLayout(TLayoutRow row) {
    Layout(row) = layouts_[0];
}

// The sub-dialog is given the entry in layouts_ and not the generator's own layout. Changes made
// there reach the generator only through OK in this dialog.
void TfmAQBOptions::EditLayout(TLayoutRow row) {
    TfmSQLBuilderOptions::Execute(Layout(row), this);
}

// Without bound options there is nothing to write, and the answer is still true.
bool TfmAQBOptions::OKBtnClick() {
    if (builder_ && generator_)
        SaveSettingsToObject();
    return true;
}

// Loads before the base class handles the event. An unbound dialog skips the load and keeps what
// its controls already hold.
void TfmAQBOptions::showEvent(QShowEvent* event) {
    if (builder_ && generator_)
        LoadFromObject();
    // A layout copied during an earlier show is still in slot 0, but it cannot be pasted until
    // something is copied again.
    for (QPushButton* paste : btnPasteLayout)
        paste->setEnabled(false);
    TDlgFrm::showEvent(event);
    if (!buttonsOrdered_) {
        // "Save defaults" sits left of OK, so Tab reaches it first.
        buttonsOrdered_ = true;
        // Read before the chain is changed, since inserting the new button alters what precedes
        // OK. Each setTabOrder call puts its second widget right after its first, so a chain of X,
        // OK becomes X, "Save defaults", OK. The flag limits this to the first show.
        QWidget* beforeOK = OKBtn->previousInFocusChain();
        QWidget::setTabOrder(beforeOK, btnSaveDefaults);
        QWidget::setTabOrder(btnSaveDefaults, OKBtn);
    }
}

}  // namespace kestrava::shell
