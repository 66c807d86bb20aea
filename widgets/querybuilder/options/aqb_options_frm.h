// TfmAQBOptions ("Query Builder Options"): the options of the query builder
// and its SQL generator on five pages, with OK, Cancel and "Save defaults".
//
// Creating the dialog reads "options.ini" into the controls. Bound to a
// builder's options and a generator's options, each show loads the controls
// from those instead (their current settings); OK writes the controls back
// into both (SaveSettingsToObject), Cancel leaves them as they were. "Save
// defaults" writes the controls into "options.ini" and says where.
//
// Word wrap: the generator wraps at the right margin, and a margin of 0 is
// no wrap; so the dialog shows word wrap on for a margin other than 0, and
// with word wrap off the margin box keeps the stored margin for the next
// time it is switched on.
//
// Threading: main thread only.
#pragma once

#include <array>

#include "widgets/dialogs/dlg_frm.h"
#include "widgets/querybuilder/options/options_store.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace kestrava::shell {

class TfmAQBOptions : public TDlgFrm {
    Q_OBJECT
  public:
    explicit TfmAQBOptions(QWidget* parent = nullptr);

    // The options the dialog shows and sets; both must outlive the dialog
    // (or a later Bind).
    void Bind(TQueryBuilderOptions* builder, TSQLGeneratorOptions* generator);
    // The controls into the bound options. Precondition: Bind.
    void SaveSettingsToObject();
    // The controls into "options.ini"; the result's message was shown.
    TOptionsSaveResult SaveDefaults();

    // Opens the dialog modally on `builder` and `generator`; true when OK
    // changed them.
    static bool Execute(TQueryBuilderOptions& builder, TSQLGeneratorOptions& generator,
                        QWidget* parent = nullptr);

    // The controls as the file holds them, and the reverse.
    TQueryBuilderStoredOptions ControlsOptions() const;
    void LoadControls(const TQueryBuilderStoredOptions& options);

    QTabWidget* PageControl;
    QPushButton* btnSaveDefaults;
    // Behavior Options
    QCheckBox* cbAllowSleepMode;
    QCheckBox* cbParsingErrorOnUnknownObjects;
    // Visual Options
    QCheckBox* cbShowTreePane;
    QCheckBox* cbShowMetadataTreePane;
    QCheckBox* cbShowColumnsPane;
    QSpinBox* seSplitVertical;
    QSpinBox* seSplitHorizontal;
    QSpinBox* seBorderWidth;
    QComboBox* cmbBorderStyle;
    QComboBox* cmbBkDarkness;
    QComboBox* cmbTabStyle;
    QComboBox* cmbAddObjectStyle;
    QComboBox* cmbLinkPainter;
    // Metadata Tree Options
    QComboBox* cmbGroupingType;
    QCheckBox* cbShowUserTables;
    QCheckBox* cbShowUserViews;
    QCheckBox* cbShowUserProcedures;
    QCheckBox* cbShowUserSynonyms;
    QCheckBox* cbShowSystemTables;
    QCheckBox* cbShowSystemViews;
    QCheckBox* cbShowSystemProcedures;
    QCheckBox* cbShowSystemSynonyms;
    // Query Tree Options
    QCheckBox* cbShowFields;
    QCheckBox* cbShowObjects;
    QLineEdit* edFieldsCaption;
    QLineEdit* edObjectsCaption;
    QLineEdit* edUnionsCaption;
    QCheckBox* cbExpandFields;
    QCheckBox* cbExpandObjects;
    QCheckBox* cbExpandSubqueries;
    QCheckBox* cbExpandUnions;
    // SQL Builder Options
    QCheckBox* cbWordWrap;
    QSpinBox* seRightMargin;
    QCheckBox* cbParenthesizeANDGroups;
    QCheckBox* cbParenthesizeSingleCriterion;
    // One row per layout: main query, expression subqueries, derived
    // subqueries.
    enum TLayoutRow { lrMain, lrExpression, lrDerived };
    std::array<QPushButton*, 3> btnLayoutOptions{};
    std::array<QPushButton*, 3> btnCopyLayout{};
    std::array<QPushButton*, 3> btnPasteLayout{};

  protected:
    bool OKBtnClick() override;
    void showEvent(QShowEvent* event) override;

  private:
    void LoadFromObject();
    TStatementLayout& Layout(TLayoutRow row);
    void CopyLayout(TLayoutRow row);
    void PasteLayout(TLayoutRow row);
    void EditLayout(TLayoutRow row);

    TQueryBuilderOptions* builder_ = nullptr;
    TSQLGeneratorOptions* generator_ = nullptr;
    // The clipboard, then the main, expression and derived layouts.
    std::array<TStatementLayout, 4> layouts_{};
    bool buttonsOrdered_ = false;
};

}  // namespace kestrava::shell
