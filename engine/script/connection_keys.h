// The source connection keys of a job script's "Datasource" section, once
// for the writers and readers of import and export jobs: each key in the
// order the writers write it, the scripts that carry it, when a reader takes
// it and the field of TReaderConnection it holds in its value form.
//
// A key that holds no field of the record, or whose form differs between
// the scripts (the kind, the ODBC data source with its secrets, the select
// lines, the job's own values), is listed without one: each script writes
// and reads it itself, in its place.
//
// Threading: constant tables and pure functions.
#pragma once

#include <vector>

#include "core/kinds.h"
#include "core/reader_connection.h"
#include "engine/script/script_tokens.h"

namespace kestrava::script {

// The scripts a key is written to and read from.
enum ScriptKind : unsigned { kImportScript = 1, kExportScript = 2, kBothScripts = 3 };

// When a reader takes a connection key.
enum class KeyWhen {
    kAlways,
    kParse,       // the script's connection keys are read
    kConnection,  // kParse, or an event log source
    kDatabase,    // kConnection, or a Brightpearl source
};

bool KeyApplies(KeyWhen when, bool parseConnection, TDataSourceType kind);

struct SourceKey {
    const char16_t* key;
    unsigned scripts;  // ScriptKind bits
    KeyWhen when;
    // Both null for a key the script handles itself.
    void (*write)(const TReaderConnection& r, ScriptLines& out, const char16_t* key);
    void (*read)(const ScriptLine& line, TReaderConnection& r);
};

const std::vector<SourceKey>& SourceKeys();

// Writes the source keys of `script` in their order; `own` writes a key
// that has no field in the table.
template <class Own>
void WriteSourceKeys(const TReaderConnection& r, ScriptKind script, ScriptLines& out, Own own) {
    for (const SourceKey& k : SourceKeys()) {
        if (!(k.scripts & script)) {
            continue;
        }
        if (k.write) {
            k.write(r, out, k.key);
        } else {
            own(k.key);
        }
    }
}

// Adds the reading of the source keys of `script` that hold a field;
// `connection(c)` is the record a context reads into.
template <class Ctx>
void AddSourceKeyRules(KeyRules<Ctx, KeyWhen>& rules, ScriptKind script,
                       TReaderConnection& (*connection)(Ctx&)) {
    for (const SourceKey& k : SourceKeys()) {
        if ((k.scripts & script) && k.read) {
            const auto read = k.read;
            rules.Add(k.key, {k.when, [read, connection](const ScriptLine& l, Ctx& c) {
                                  read(l, connection(c));
                              }});
        }
    }
}

}  // namespace kestrava::script
