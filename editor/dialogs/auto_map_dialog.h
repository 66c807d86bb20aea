// TAutoMapFrm: the "Auto Map" dialog. It proposes a source field for every
// target field of the mapping editor, by position or by comparing
// normalised names, and optionally a date format for date and time fields;
// the user corrects the proposal in the grid before accepting it.
//
// The sixteen settings are kept under "AutoMapFrm\" and restored when the
// dialog opens; they are stored whenever it closes.
//
// Precondition: dmTools exists for the dialog's lifetime (grid styling).
// Threading: main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/field_defs.h"
#include "core/rows.h"
#include "widgets/dialogs/dlg_frm.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace kestrava::shell {
class TDataGrid;
class TMemTable;
class TPickListDelegate;
}  // namespace kestrava::shell

namespace kestrava::editor {

// The date masks the mapping grids offer in their "Date Format" pick lists
// (17 entries, "YYYYMMDD" twice, as they were always offered).
const QStringList& GridDateFormats();

// Name with the case folded, the prefix and suffix cut off and the special
// characters removed, each only as asked for; Prefix and Suffix are folded
// with the name.
QString NormalizeFieldName(QString Name, bool IgnoreCase, bool UsePrefix, QString Prefix,
                           bool UseSuffix, QString Suffix, bool IgnoreSpecial,
                           const QString& Specials);

// The dialog's settings, with their initial values.
struct TAutoMapSettings {
    bool MatchByNames = false;  // else by field position
    bool IgnoreCase = false;
    bool IgnoreSpecial = false;
    QString SpecialCharacters;
    bool UseSourcePrefix = true;
    QString SourcePrefix = QStringLiteral("[");
    bool UseSourceSuffix = true;
    QString SourceSuffix = QStringLiteral("]");
    bool UseTargetPrefix = false;
    QString TargetPrefix;
    bool UseTargetSuffix = false;
    QString TargetSuffix;
    bool DeleteAllObjects = false;
    bool SetDateFormat = false;
    QString DateFormat;  // the mask given to date and time fields
};

// One proposal: the target field number `No` (from 1) with its source field
// and date format (either may be empty).
struct TAutoMapRow {
    int No = 0;
    QString SourceField;
    QString TargetField;
    QString DateFormat;

    friend bool operator==(const TAutoMapRow&, const TAutoMapRow&) = default;
};

// The proposal for every target field, in target order. By names every
// source field is compared, so the last equal one wins.
std::vector<TAutoMapRow> ProposeAutoMap(const TZUBFieldDefs& targets, const TFieldMaps& sources,
                                        const TAutoMapSettings& settings);

class TAutoMapFrm : public shell::TDlgFrm {
    Q_OBJECT
  public:
    explicit TAutoMapFrm(QWidget* parent = nullptr);
    ~TAutoMapFrm() override;

    // Keeps copies of the fields, shows the dialog modally and returns true
    // when "Map Now" was pressed and the dialog was left with OK; the
    // proposal is then in FieldsList, sorted by No.
    bool AutoMap(const TZUBFieldDefs& TargetFields, const TFieldMaps& SourceFields);

    // The settings as the controls show them, and back.
    TAutoMapSettings Settings() const;
    void SetSettings(const TAutoMapSettings& settings);
    // The rows of FieldsList in its current order.
    std::vector<TAutoMapRow> Rows() const;
    bool Result() const { return FResult; }

    // "Map Now".
    void GoButtonClick();
    // Stores the copies of the fields (what AutoMap does before showing).
    void SetFields(const TZUBFieldDefs& TargetFields, const TFieldMaps& SourceFields);

    QGroupBox* gbMapBy;
    QRadioButton* rbNumbers;
    QRadioButton* rbFieldNumbers;
    QCheckBox* cbIngnoreCase;
    QCheckBox* cbIgnoreSpecial;
    QLineEdit* SpecialCharactersEdt;
    QCheckBox* cbUseSourcePrefix;
    QLineEdit* SourcePrefixEdt;
    QCheckBox* cbUseSourceSuffix;
    QLineEdit* SourceSuffixEdt;
    QCheckBox* cbUseTargetPrefix;
    QLineEdit* TargetPrefixEdt;
    QCheckBox* cbUseTargetSuffix;
    QLineEdit* TargetSuffixEdt;
    QCheckBox* cbDeleteAllObjects;
    QCheckBox* cbSetDateFormat;
    QComboBox* cbDateFormats;
    QPushButton* GoButton;
    shell::TMemTable* FieldsList;
    shell::TDataGrid* gFieldsList;

    QSize sizeHint() const override;

    // The fields of FieldsList.
    enum Field { fNo, fSourceField, fTargetField, fDateFormat };

  protected:
    bool OKBtnClick() override;
    void CancelBtnClick() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

  private:
    // Each edit is enabled while its check box is ticked.
    void EnableEdits();
    void RestoreSettings();
    void StoreSettings();
    void TitleClick(int column);

    TZUBFieldDefs FTargetFields;
    TFieldMaps FSourceFields;
    shell::TPickListDelegate* sourcePicks_;
    shell::TPickListDelegate* datePicks_;
    bool FResult = false;
    bool restored_ = false;
};

}  // namespace kestrava::editor
