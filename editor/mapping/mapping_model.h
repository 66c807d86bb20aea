// TMappingModel: the mapping editor's model of one import job without its
// widgets: the state the job script carries (TImpEdState), the target field
// list with its field definitions (TFieldsList), the Template text (the
// editor's own copy of the script, from which the field blocks are read),
// and every operation that changes the mapping.
//
// What the frame shows is asked through seams: OnError shows a message box,
// OnTargetOptions opens the "Data target options" dialog while a script is
// read (unset: declined), OnGetRConnection / OnGetWConnection let a host
// amend a connection each time the editor takes one.
//
// Threading: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/reader_connection.h"
#include "core/writer_connection.h"
#include "editor/dialogs/auto_map_dialog.h"
#include "editor/mapping/fields_list.h"
#include "editor/mapping/imp_ed_script.h"

namespace kestrava::editor {

// `text` with the quotes around source field names dropped, "==" made "="
// and every other double quote made a single one.
QString CorrectExpression(const QString& text, const QStringList& sourceFields);

class TMappingModel : public QObject {
    Q_OBJECT
  public:
    explicit TMappingModel(QObject* parent = nullptr);

    TImpEdState& State() { return state_; }
    const TImpEdState& State() const { return state_; }
    TFieldsList& FieldsList() { return fields_; }
    const TFieldsList& FieldsList() const { return fields_; }

    // The Template text.
    const QStringList& Template() const { return template_; }
    void SetTemplate(const QStringList& lines) { template_ = lines; }

    // The source record, its defaults filled in (and kept).
    TReaderConnection GetRConnection();
    // Stores a copy; OnGetRConnection may amend it (not for RSS and
    // event-log sources).
    void SetRConnection(const TReaderConnection& value);
    const TWriterConnection& GetWConnection() const { return state_.WConnection; }
    // Stores a copy that OnGetWConnection may amend; the target page's
    // caption names the table as given; a SQL Server table named with full
    // stops gets the connection's database as its catalog.
    void SetWConnection(const TWriterConnection& value);
    // "Target Table: " or "Target Procedure: " and the name.
    const QString& TargetCaption() const { return caption_; }
    // The SQL page is offered for every kind but Salesforce and Slemma.
    bool SqlPageVisible() const;

    // TAB-separated names of an Application target's fields.
    const QString& ApplicationTargetFields() const { return applicationTargetFields_; }
    // An empty text becomes the source field names; an Application target
    // refreshes its field list.
    void SetApplicationTargetFields(const QString& value);
    QStringList SourceFieldNames() const;

    // The Template text becomes `lines`, then it is decoded. Raises the
    // reader's exception (bad integer, malformed source field line).
    void SetScript(const QStringList& lines);
    // Writes the model into the Template text and returns it.
    QStringList GetScript();
    // Reads the Template text into the model (a copy: the text is not
    // changed), then the target: with a target table its field list
    // (errors through OnError), without one but with a target kind the
    // target options (OnTargetOptions). Raises as SetScript.
    void DecodeTemplate();
    void EncodeTemplate() { template_ = EncodeScript(state_, fields_.Rows()); }

    // Reads the target's fields through a job driver's target module, each
    // with its mapping from the Template text. Nothing for a target of no
    // kind. The module's exception passes to the caller, the list then
    // stays open and empty.
    void UpdateFieldsList();
    // "Refresh Fields List": a field the grid already held keeps the mapping
    // the grid gives it (the others take theirs from the Template text), so
    // no change of the grid is lost; an error leaves the list and the target
    // as they were and is returned.
    std::optional<QString> RefreshFieldsList();

    // The commands on all rows; each stores every row once and keeps the
    // current row. Nothing happens while the list is closed.
    void ClearAllMappings();
    void SetIfErrorForAll(const QString& policy);
    // `caption` may carry an accelerator mark ("&").
    void SetIfNullForAll(const QString& caption);
    void SetDefaultToDBDefault();
    // CorrectExpression on every expression, then on the filter.
    void CorrectCalculations();
    // "Clear Mapping" on the source column of `sourceField`: every row
    // mapped to exactly that name becomes "Not Mapped".
    void ClearMappingOf(const QString& sourceField);
    // A drop on a source column's first header row: the current row is
    // mapped to `sourceField`. False when there is no current row.
    bool MapCurrentRowTo(const QString& sourceField);

    // Maps without a dialog: refreshes the target fields (errors through
    // OnError), sorts the list by No and maps each field to the source field
    // of its position or of its name; the frame reloads the preview first.
    void SimpleAutoMap(const QString& dateFormat, bool position, bool setUpdateKey);

    // Takes the proposal of the auto-map dialog (its rows, "Set Date Format
    // to" ticked or not): the list is sorted by No and walked side by side
    // with the proposal in No order; each row maps to the proposed source
    // field ("Not Mapped" for none). The model is then written into the
    // Template text.
    void ApplyAutoMap(std::vector<TAutoMapRow> proposal, bool setDateFormat);

    // The message to show when the mapping type `text` is left for a target
    // that cannot run it; none when there is nothing to say.
    std::optional<QString> MappingTypeLeft(const QString& text) const;

    std::function<void(const QString&)> OnError;
    std::function<void()> OnTargetOptions;
    std::function<void(TReaderConnection&)> OnGetRConnection;
    std::function<void(TWriterConnection&)> OnGetWConnection;

  private:
    void ShowError(const QString& text) const;
    // Applies `change` to every row as one bulk change.
    void ForAllRows(const std::function<void(TFieldRow&)>& change);

    TImpEdState state_;
    TFieldsList fields_;
    QStringList template_;
    QString caption_;
    QString applicationTargetFields_;
};

}  // namespace kestrava::editor
