// The mapping editor's check of a mapping against its target, run before
// every job and preview: every problem found is one line of one error text,
// so the user sees them all at once.
//
// Threading: plain functions; CheckScript shows its boxes through the
// prompter and so runs on the main thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/writer_connection.h"
#include "editor/mapping/fields_list.h"

namespace kestrava::editor {

class TMappingModel;

struct TCheckOutcome {
    // Some row is mapped (its mapping type is not "Not Mapped").
    bool Mapped = false;
    // One line per problem, each ended by CR LF; empty when none was found.
    QString Errors;
};

// Checks `rows` against `target` and the source field names. With
// `showErrors` false the walk ends at the first mapped row, so only Mapped
// is meaningful. A mapping type text the script reader would not know is a
// problem too: the job would silently leave that field unmapped. A
// calculation or a (non-empty) `filter` that does not parse is one, in the
// words the job's start uses.
TCheckOutcome CheckMapping(const std::vector<TFieldRow>& rows, const TWriterConnection& target,
                           const QStringList& sourceFields, bool showErrors,
                           const QString& filter = QString());

// CheckMapping for the model's job; none when the field list is not open.
std::optional<TCheckOutcome> CheckModel(const TMappingModel& model, bool showErrors);

// CheckScript: false without a look when the field list is not open. When
// nothing is mapped it shows the "not mapped anything" error (whatever
// `showErrors` says) and returns false; with `showErrors` and problems it
// shows them in one error box and returns false; else true.
bool CheckScript(const TMappingModel& model, bool showErrors);

}  // namespace kestrava::editor
