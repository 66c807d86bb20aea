// The connection keys of a job script, once for its writers and readers:
// the source keys of the "Datasource" section (import and export jobs) and
// the target keys of the "DataTarget" section (import jobs). Each key stands
// in the order the writers write it, with the scripts that carry it, when a
// reader takes it and the field of the connection record it holds in its
// value form.
//
// A key that holds no field of the record, or whose form differs between
// the scripts (the kinds, the select lines, the job's own values, the
// target's table type), is listed without one: each script writes and reads
// it itself, in its place.
//
// Threading: constant tables and pure functions.
#pragma once

#include <vector>

#include "core/kinds.h"
#include "core/reader_connection.h"
#include "core/writer_connection.h"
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

template <class Record>
struct ConnectionKey {
    const char16_t* key;
    unsigned scripts;  // ScriptKind bits
    KeyWhen when;
    // Both null for a key the script handles itself.
    void (*write)(const Record& r, ScriptLines& out, const char16_t* key);
    void (*read)(const ScriptLine& line, Record& r);
};

using SourceKey = ConnectionKey<TReaderConnection>;
using TargetKey = ConnectionKey<TWriterConnection>;

const std::vector<SourceKey>& SourceKeys();
const std::vector<TargetKey>& TargetKeys();

// Writes the keys of `script` in their order; `own(key)` writes a key that
// has no field in the table.
template <class Record, class Own>
void WriteConnectionKeys(const std::vector<ConnectionKey<Record>>& keys, const Record& r,
                         ScriptKind script, ScriptLines& out, Own own) {
    for (const ConnectionKey<Record>& k : keys) {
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

// Adds the reading of the keys of `script` that hold a field; `connection(c)`
// is the record a context reads into.
template <class Ctx, class Record>
void AddConnectionKeyRules(KeyRules<Ctx, KeyWhen>& rules,
                           const std::vector<ConnectionKey<Record>>& keys, ScriptKind script,
                           Record& (*connection)(Ctx&)) {
    for (const ConnectionKey<Record>& k : keys) {
        if ((k.scripts & script) && k.read) {
            const auto read = k.read;
            rules.Add(k.key, {k.when, [read, connection](const ScriptLine& l, Ctx& c) {
                                  read(l, connection(c));
                              }});
        }
    }
}

}  // namespace kestrava::script
