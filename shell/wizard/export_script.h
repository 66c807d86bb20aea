// The export job script: EncodeExport writes an export job into the script's
// lines (first line "EXPORT"), DecodeExport reads such lines back into the
// job; and the script files: their bytes, byte-order marks and code pages.
//
// The reader splits lines with the engine's tokenizer, matches keys exactly,
// reads in one pass (the SQL lines are taken once and set no key), compares
// the kind keyword without case (so "cBRIGHTPEARL" is read) and cuts no value.
// Secret values ("Password=", "Client_Secret=", "Security_Token=" and the
// password entries of the connection string in "OdbcDsnName=") are written
// protected and read in the protected and the plain form.
//
// Threading: plain functions over values; the file functions touch only the
// file they are given.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/reader_connection.h"

namespace kestrava::wizard {

// What an export script carries: the source and the wizard's export options.
struct TExportJob {
    TReaderConnection RConnection;
    // Texts of the export delimiter and text qualifier boxes ("TAB" stands
    // for a tab).
    QString Delimiter;
    QString Quote;
    // The export file (one source) and the export directory (tables).
    QString ExportFile;
    QString ExportDirectory;
    QStringList SqlBefore;
    QStringList SqlAfter;

    friend bool operator==(const TExportJob&, const TExportJob&) = default;
};

// The kind keyword of "DataSourceType=": "TEXT" for a kind without one.
QString ExportSourceKindKeyword(TDataSourceType kind);

// The script of `job`. Blank SQL lines are left out. Throws EngineError when
// a secret cannot be protected.
QStringList EncodeExport(const TExportJob& job);

// Reads `lines` into `job`; settings the script does not hold keep their
// values. The SQL lists and the select statement are cleared first. The
// source kind and the connection keys (server, database, logon, TLS, web
// service keys) are read only with `parseConnection`, or for an event-log
// source; a Brightpearl source reads its "Database=" always.
// Throws EngineError naming the line and the key when an integer value is
// not a whole number (of its field's range) or a secret cannot be opened;
// everything before that line has been read into `job`.
void DecodeExport(const QStringList& lines, TExportJob& job, bool parseConnection);

// True when `lines` is an export script: its first line is exactly "EXPORT".
bool IsExportScript(const QStringList& lines);

// How a script file was written, and so how it is saved again.
enum class TScriptFileEncoding {
    kUnknown,  // nothing loaded yet: saved as kUtf8Bom
    kAnsi,     // no mark, not UTF-8: the ANSI code page of platform/rtl
    kUtf8,     // no mark, valid UTF-8
    kUtf8Bom,
    kUtf16LE,  // with its mark
    kUtf16BE,  // with its mark
};

struct TScriptFile {
    QStringList Lines;
    TScriptFileEncoding Encoding = TScriptFileEncoding::kUnknown;
};

// The lines of a script file's bytes: a byte-order mark selects UTF-8,
// UTF-16LE or UTF-16BE; unmarked bytes are UTF-8 when they are valid UTF-8,
// else ANSI. Lines end in CR LF, LF or CR; a last line end adds no line.
TScriptFile DecodeScriptFile(const QByteArray& bytes);

// The bytes of `lines`, each followed by CR LF, in `encoding` with its mark.
// kUnknown, and kAnsi when the code page cannot hold every character, save
// as kUtf8Bom instead; `encoding` becomes the encoding written.
QByteArray EncodeScriptFile(const QStringList& lines, TScriptFileEncoding& encoding);

// The file read and decoded. Throws rtl::Exception naming the file when it
// cannot be read.
TScriptFile LoadScriptFile(const QString& fileName);

// Writes the file whole (a reader never sees half of it). `encoding` as for
// EncodeScriptFile. Throws rtl::Exception naming the file when it cannot be
// written.
void SaveScriptFile(const QString& fileName, const QStringList& lines,
                    TScriptFileEncoding& encoding);

}  // namespace kestrava::wizard
