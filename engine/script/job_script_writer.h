// Writing of the import job script: the lines of every section in their
// fixed order, the secret values (also the passwords inside the
// "OdbcDsnName=" connection string) in their protected form (script_secrets.h).
// The mapping editor writes its jobs with it; the engine's tests write the
// scripts they run with it.
//
// Threading: a plain function over values.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "core/reader_connection.h"
#include "core/rows.h"
#include "core/writer_connection.h"

namespace kestrava {

// One field block as the mapping grid holds it: the policy and mapping texts
// are written unchanged.
struct TScriptFieldBlock {
    QString Field;
    QString Mapping;
    QString MappedTo;
    QString Expression;  // written escaped as "Calculated="
    QString Format;
    QString Default;
    QString IfNull;
    QString IfError;
    bool Key = false;
    QString Notes;  // written escaped
};

// What the writer writes. "Description=" is the target's Description; the
// source fields' names and positions are written for every source kind.
struct TJobScriptContent {
    TReaderConnection RConnection;
    TWriterConnection WConnection;
    TFieldMaps SourceFields;
    QString Filter;
    bool AbortOnError = false;
    bool WriteRejected = false;
    QString RejectedDelimiter;
    QString RejectedQuote;
    std::vector<TScriptFieldBlock> Fields;
    // The SQL texts' lines; blank ones are not written.
    QStringList SqlBefore;
    QStringList SqlAfter;
};

// The script of `content`. Throws EngineError when a secret value is to be
// written and the user's key cannot be made or read.
QStringList EncodeJobScript(const TJobScriptContent& content);

}  // namespace kestrava
