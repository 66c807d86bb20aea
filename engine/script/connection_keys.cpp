/*
 * Gives every connection key of a job script its written form and the way back into a connection
 * record. The KEY_ macros turn a key name, script bits, a condition and a field into one table row
 * holding a write and a read function side by side, so the two directions of a form change
 * together. SourceKeys and TargetKeys build the rows once; WriteConnectionKeys and
 * AddConnectionKeyRules walk them, and KeyApplies tells a reader whether a row's condition holds.
 * Row order is the order of the written lines, so moving a row changes the scripts.
 */
#include "engine/script/connection_keys.h"

#include "core/tools/text_tools.h"
#include "engine/script/script_secrets.h"

namespace kestrava::script {

namespace {

// Short names keep a table row on one line. They are bits: a row is used when it shares a bit with
// the script, so an import row gives 1 & 2 = 0 for an export script and is skipped.
constexpr unsigned I = kImportScript;
// With both bits set, 3 & 1 and 3 & 2 are both nonzero, so the row is used for either script.
constexpr unsigned B = kBothScripts;
using W = KeyWhen;

// The candidates the TransformationType reader tries. A type with a keyword in
// TransformationKeyword but no entry here would be written and then not recognised when read back,
// so the two have to be extended together.
constexpr TTransformationType kTransformationTypes[] = {
    TTransformationType::ttADD, TTransformationType::ttADDONLY, TTransformationType::ttADDUPDATE,
    TTransformationType::ttUPDATE, TTransformationType::ttDELETE};

// One spelling for both directions: the writer puts the word out and the reader compares against
// it. The literals last as long as the program, so the pointer needs no owner.
const char16_t* TransformationKeyword(TTransformationType type) {
    switch (type) {
        case TTransformationType::ttADD:
            return u"ADD";
        case TTransformationType::ttADDONLY:
            return u"ADDONLY";
        case TTransformationType::ttADDUPDATE:
            return u"ADDUPDATE";
        case TTransformationType::ttUPDATE:
            return u"UPDATE";
        case TTransformationType::ttDELETE:
            return u"DELETE";
    }
    // Reached for a value with no case above. The writer tests for this null and leaves the line
    // out, since there is no word a reader could turn back into the type.
    return nullptr;
}

// The value forms, for the record type Rec: written as the field's type
// writes, read as its form.
#define KEY_WRITE(f) [](const Rec& r, ScriptLines& o, const char16_t* key) { o.Add(key, r.f); }
// The lambdas of a row capture nothing, which lets them convert to the plain function pointers of
// ConnectionKey. Rec is resolved where the macro is used, so each table function has to declare
// its own Rec before its rows.
#define KEY_TEXT(k, s, w, f) \
    {k, s, w, KEY_WRITE(f), [](const ScriptLine& l, Rec& r) { r.f = l.Text(); }}
// Blanks are cut on reading, while writing passes the field on as it is. A value with blanks at
// its ends comes back shorter, and one made of blanks alone comes back empty.
#define KEY_TRIMMED(k, s, w, f) \
    {k, s, w, KEY_WRITE(f), [](const ScriptLine& l, Rec& r) { r.f = l.Text().trimmed(); }}
// SetInteger gets the field itself, so one form serves plain numbers such as Port and enum fields
// such as ExcelVersion.
#define KEY_INT(k, s, w, f) \
    {k, s, w, KEY_WRITE(f), [](const ScriptLine& l, Rec& r) { SetInteger(l, r.f); }}
#define KEY_PAIR(k, s, w, f) \
    {k, s, w, KEY_WRITE(f), [](const ScriptLine& l, Rec& r) { SetPair(l, r.f); }}
// Writing goes through Secret instead of Add, so the value does not stand in the script as plain
// text, and reading has to undo exactly that. The protected text differs from one writing to the
// next, so two scripts of the same record cannot be compared on these lines.
#define KEY_SECRET(k, s, w, f)                                                                \
    {k, s, w, [](const Rec& r, ScriptLines& o, const char16_t* key) { o.Secret(key, r.f); }, \
     [](const ScriptLine& l, Rec& r) { r.f = UnprotectScriptSecret(l.Text(), l.KeyAsWritten()); }}
// A connection string: its password entries protected.
#define KEY_CONNECTION_STRING(k, s, w, f)                                                     \
    {k, s, w,                                                                                 \
     [](const Rec& r, ScriptLines& o, const char16_t* key) {                                  \
         o.Add(key, ProtectConnectionStringSecrets(r.f));                                     \
     },                                                                                       \
     [](const ScriptLine& l, Rec& r) {                                                        \
         r.f = UnprotectConnectionStringSecrets(l.Text(), l.KeyAsWritten());                  \
     }}
// A parameter list: its password entries protected.
#define KEY_PARAMETER_LIST(k, s, w, f)                                                        \
    {k, s, w,                                                                                 \
     [](const Rec& r, ScriptLines& o, const char16_t* key) {                                  \
         o.Add(key, ProtectParameterListSecrets(r.f));                                        \
     },                                                                                       \
     [](const ScriptLine& l, Rec& r) {                                                        \
         r.f = UnprotectParameterListSecrets(l.Text(), l.KeyAsWritten());                     \
     }}
// A script is read line by line, so a value with line breaks has to be escaped to fit behind its
// key. The two functions have to stay a matching pair, or the breaks do not come back.
#define KEY_ESCAPED(k, s, w, f)                                                              \
    {k, s, w,                                                                                \
     [](const Rec& r, ScriptLines& o, const char16_t* key) { o.Add(key, EscapeString(r.f)); }, \
     [](const ScriptLine& l, Rec& r) { r.f = UnEscapeString(l.Text()); }}
// "USESSL": True for TLS 1.
#define KEY_TLS(k, s, w)                                                                     \
    {k, s, w, [](const Rec& r, ScriptLines& o, const char16_t* key) { o.Add(key, r.TLS == 1); }, \
     [](const ScriptLine& l, Rec& r) {                                                       \
         if (const auto v = PairValue(l)) {                                                  \
             r.TLS = *v ? 1 : 0;                                                             \
         }                                                                                   \
     }}
// "SSLVerify": written only when the check is off, so that scripts of
// connections that check stay as they were.
#define KEY_SSL_VERIFY(k, s, w)                                              \
    {k, s, w,                                                                \
     [](const Rec& r, ScriptLines& o, const char16_t* key) {                 \
         if (!r.SSLVerify) {                                                 \
             o.Add(key, false);                                              \
         }                                                                   \
     },                                                                      \
     [](const ScriptLine& l, Rec& r) { SetPair(l, r.SSLVerify); }}
// A number written only when set (not 0), so that scripts without it stay
// as they were.
#define KEY_INT_IF_SET(k, s, w, f)                                          \
    {k, s, w,                                                               \
     [](const Rec& r, ScriptLines& o, const char16_t* key) {                \
         if (r.f != 0) {                                                    \
             o.Add(key, r.f);                                               \
         }                                                                  \
     },                                                                     \
     [](const ScriptLine& l, Rec& r) { SetInteger(l, r.f); }}
// Keeps the key's place in the order without tying it to a field. WriteConnectionKeys calls the
// script's own writer for such a row, and AddConnectionKeyRules adds no rule for it, so the reader
// has to supply one.
#define KEY_OWN(k, s, w) {k, s, w, nullptr, nullptr}

}  // namespace

// Each condition after kParse takes in the one before it and adds a source kind. With
// parseConnection false, an event log source passes kConnection and kDatabase but not kParse, a
// Brightpearl source passes kDatabase alone of the three, and a text source passes none of them.
// With parseConnection true the kind has no effect.
bool KeyApplies(KeyWhen when, bool parseConnection, TDataSourceType kind) {
    switch (when) {
        case KeyWhen::kAlways:
            return true;
        case KeyWhen::kParse:
            return parseConnection;
        case KeyWhen::kConnection:
            return parseConnection || kind == TDataSourceType::dsEventLog;
        case KeyWhen::kDatabase:
            return parseConnection || kind == TDataSourceType::dsEventLog ||
                   kind == TDataSourceType::dsBrightPearl;
    }
    // Reached for a value outside the enum. The switch has no default, so a compiler that checks
    // switches can point out a condition added without a case.
    return false;
}

const std::vector<SourceKey>& SourceKeys() {
    using Rec = TReaderConnection;
    // Built on the first call and kept until the program ends; the language guards this
    // initialisation when several threads arrive at once. The rows keep bare pointers to their key
    // names, so a name has to be a literal or something that lives as long.
    static const std::vector<SourceKey> keys = {
        KEY_OWN(u"DataSourceType", B, W::kAlways),
        KEY_INT(u"SourceConnectionID", B, W::kAlways, ConnectionID),
        KEY_CONNECTION_STRING(u"OdbcDsnName", B, W::kConnection, Server),
        KEY_TEXT(u"Database", B, W::kDatabase, DataBase),
        KEY_TEXT(u"QueueName", I, W::kConnection, QueueName),
        KEY_TEXT(u"UserName", B, W::kConnection, UserName),
        KEY_SECRET(u"Password", B, W::kConnection, Password),
        KEY_INT(u"Port", B, W::kConnection, Port),
        KEY_INT(u"Timeout", I, W::kAlways, TimeOut),
        KEY_TEXT(u"Email", B, W::kConnection, Email),
        KEY_TEXT(u"BDEDriver", I, W::kConnection, BDEDriver),
        KEY_PARAMETER_LIST(u"BDEParameters", I, W::kConnection, BDEParameters),
        KEY_TEXT(u"Client_id", B, W::kConnection, Client_id),
        KEY_SECRET(u"Client_Secret", B, W::kConnection, Client_Secret),
        KEY_SECRET(u"Security_Token", B, W::kConnection, Security_Token),
        KEY_TEXT(u"Environment", I, W::kConnection, Environment),
        KEY_TEXT(u"SearchString", B, W::kAlways, SearchString),
        KEY_PAIR(u"SourceIsTable", B, W::kAlways, IsTable),
        KEY_TEXT(u"SourceTable", B, W::kAlways, Table),
        KEY_TEXT(u"SourceTables", B, W::kAlways, Tables),
        KEY_PAIR(u"OdbcUseMask", B, W::kAlways, UseTablesMask),
        KEY_TEXT(u"OdbcMask", B, W::kAlways, TablesMask),
        KEY_PAIR(u"ShowSystemTables", B, W::kAlways, ShowSystemTables),
        KEY_PAIR(u"DisableBulkFetch", B, W::kAlways, DisableBulkFetch),
        KEY_INT(u"ExcelVersion", B, W::kAlways, ExcelVersion),
        KEY_INT(u"AccessVersion", B, W::kAlways, AccessVersion),
        KEY_OWN(u"SelectStatement", B, W::kAlways),
        KEY_PAIR(u"Delimited", B, W::kAlways, Delimited),
        KEY_TRIMMED(u"Delimiter", B, W::kAlways, Delimiter),
        KEY_TRIMMED(u"Quote", B, W::kAlways, Quote),
        KEY_PAIR(u"CrossTable", B, W::kAlways, CrossTable),
        KEY_PAIR(u"UseQueryAll", I, W::kAlways, UseQueryAll),
        KEY_INT(u"FirstField", B, W::kAlways, FirstField),
        KEY_INT(u"Blocks", B, W::kAlways, Blocks),
        KEY_INT(u"BlockLength", B, W::kAlways, BlockLength),
        KEY_INT(u"FileEncoding", B, W::kAlways, FileEncoding),
        KEY_INT(u"HeaderLines", B, W::kAlways, HeaderLines),
        KEY_INT(u"FooterLines", B, W::kAlways, FooterLines),
        KEY_INT_IF_SET(u"MaxValueSize", B, W::kAlways, MaxValueSize),
        KEY_TEXT(u"SourceFile", B, W::kAlways, SourceFile),
        KEY_TEXT(u"Directory", B, W::kAlways, Directory),
        KEY_OWN(u"Filter", I, W::kAlways),
        KEY_PAIR(u"FileUseMask", B, W::kAlways, UseFilesMask),
        KEY_PAIR(u"SEARCHINSUBDIRECTORIES", B, W::kAlways, SearchInSubdirectories),
        KEY_OWN(u"AbortOnError", I, W::kAlways),
        KEY_OWN(u"WriteRejected", I, W::kAlways),
        KEY_TEXT(u"FileMask", B, W::kAlways, FilesMask),
        KEY_TEXT(u"LineTerminator", B, W::kAlways, LineTerminator),
        KEY_PAIR(u"ReadAllData", B, W::kAlways, ReadAllData),
        KEY_PAIR(u"ReadAllTables", B, W::kAlways, ReadAllTables),
        KEY_INT(u"NoOfTablesToRead", B, W::kAlways, NoOfTablesToRead),
        KEY_INT(u"NoOfRecordsToRead", B, W::kAlways, NoOfRecordsToRead),
        KEY_TEXT(u"XMLTableTag", B, W::kAlways, XMLTableTag),
        KEY_TEXT(u"XMLRecordTag", B, W::kAlways, XMLRecordTag),
        KEY_INT(u"XMLTransformationType", B, W::kAlways, XMLTransformationType),
        KEY_ESCAPED(u"XMLTransformation", B, W::kAlways, XMLTransformation),
        KEY_PAIR(u"XMLIgnoreTags", I, W::kAlways, XMLIgnoreTags),
        KEY_PAIR(u"Compress", B, W::kConnection, Compress),
        KEY_PAIR(u"UseUnicode", B, W::kConnection, UseUnicode),
        KEY_TLS(u"USESSL", B, W::kConnection),
        KEY_TEXT(u"SSLCACert", B, W::kConnection, SSLCACert),
        KEY_SSL_VERIFY(u"SSLVerify", B, W::kConnection),
        KEY_TEXT(u"SSLCert", B, W::kConnection, SSLCert),
        KEY_TEXT(u"SSLKey", B, W::kConnection, SSLKey),
        KEY_INT(u"ADSource", B, W::kAlways, ADSource),
        KEY_PAIR(u"ADUseMask", B, W::kAlways, ADUseMask),
        KEY_TEXT(u"ADMask", B, W::kAlways, ADMask),
    };
    return keys;
}

// The rows here carry the import bit alone, so an export script gets no target lines. Their
// conditions are kAlways or kParse, so the kind of the source has no say in which target keys are
// read. A key name may stand in both tables, as Password and Port do, because each table fills its
// own record type.
const std::vector<TargetKey>& TargetKeys() {
    using Rec = TWriterConnection;
    static const std::vector<TargetKey> keys = {
        KEY_OWN(u"DataTargetType", I, W::kAlways),
        KEY_INT(u"TargetConnectionID", I, W::kAlways, ConnectionID),
        KEY_CONNECTION_STRING(u"Server", I, W::kParse, ServerName),
        // A file database names its file here too.
        {u"Database", I, W::kParse, KEY_WRITE(Database),
         [](const ScriptLine& l, Rec& r) {
             // One line feeds two fields, while the writer puts out Database alone. A record whose
             // TargetFile differs from its Database therefore comes back with both equal to
             // Database.
             r.Database = l.Text();
             r.TargetFile = l.Text();
         }},
        KEY_SECRET(u"Password", I, W::kParse, Password),
        KEY_TEXT(u"UserName", I, W::kParse, UserName),
        KEY_INT(u"Port", I, W::kParse, Port),
        KEY_TEXT(u"TargetTable", I, W::kAlways, TargetTable),
        KEY_TEXT(u"Client_id", I, W::kParse, Client_id),
        KEY_SECRET(u"Client_Secret", I, W::kParse, Client_Secret),
        KEY_SECRET(u"Security_Token", I, W::kParse, Security_Token),
        KEY_TEXT(u"Environment", I, W::kParse, Environment),
        // Not written for a type without a keyword; an unknown word leaves it.
        {u"TransformationType", I, W::kAlways,
         [](const Rec& r, ScriptLines& o, const char16_t* key) {
             if (const char16_t* word = TransformationKeyword(r.TransformationType)) {
                 o.Add(key, QString::fromUtf16(word));
             }
         },
         [](const ScriptLine& l, Rec& r) {
             // Case and outer blanks do not count: " addOnly " becomes "ADDONLY". This needs the
             // keywords themselves to be in upper case.
             const QString word = l.Text().trimmed().toUpper();
             for (const TTransformationType type : kTransformationTypes) {
                 // The whole word has to match, so ADDONLY is not taken for ADD although it begins
                 // with it. The keywords differ from one another, so at most one type fits and the
                 // loop needs no early exit.
                 if (word == QString::fromUtf16(TransformationKeyword(type))) {
                     r.TransformationType = type;
                 }
             }
         }},
        KEY_OWN(u"RejectedDelimiter", I, W::kAlways),
        KEY_OWN(u"RejectedQuote", I, W::kAlways),
        KEY_PAIR(u"UseOracleDirectPath", I, W::kAlways, USEDpl),
        KEY_PAIR(u"CommitData", I, W::kAlways, CommitData),
        KEY_PAIR(u"FireTriggers", I, W::kAlways, FireTriggers),
        KEY_PAIR(u"KeepIdentity", I, W::kAlways, KeepIdentity),
        KEY_PAIR(u"KeepNulls", I, W::kAlways, KeepNulls),
        KEY_PAIR(u"CheckConstraints", I, W::kAlways, CheckConstraints),
        KEY_INT(u"BatchSize", I, W::kAlways, BatchSize),
        {u"SQL_SEPARATOR", I, W::kAlways, KEY_WRITE(SQL_SEPARATOR),
         [](const ScriptLine& l, Rec& r) { r.SQL_SEPARATOR = l.TrimmedText().trimmed().toUpper(); }},
        KEY_PAIR(u"Compress", I, W::kParse, Compress),
        KEY_PAIR(u"UseUnicode", I, W::kParse, UseUnicode),
        KEY_PAIR(u"TextMode", I, W::kParse, TextMode),
        KEY_TLS(u"USESSL", I, W::kParse),
        KEY_TEXT(u"SSLCACert", I, W::kParse, SSLCACert),
        KEY_SSL_VERIFY(u"SSLVerify", I, W::kParse),
        KEY_TEXT(u"SSLCert", I, W::kParse, SSLCert),
        KEY_TEXT(u"SSLKey", I, W::kParse, SSLKey),
        KEY_TEXT(u"BDEDriver", I, W::kParse, BDEDriver),
        KEY_PARAMETER_LIST(u"BDEParameters", I, W::kParse, BDEParameters),
        KEY_PAIR(u"UseUserDefinedSQL", I, W::kAlways, UseUserDefinedSQL),
        KEY_ESCAPED(u"SqlInsert", I, W::kAlways, SqlInsert),
        KEY_ESCAPED(u"SqlUpdate", I, W::kAlways, SqlUpdate),
        KEY_ESCAPED(u"SqlDelete", I, W::kAlways, SqlDelete),
        KEY_ESCAPED(u"SqlCount", I, W::kAlways, SqlCount),
        {u"TargetObjectType", I, W::kAlways,
         [](const Rec& r, ScriptLines& o, const char16_t* key) {
             // Anything but a stored procedure is written as Table, so a further table type would
             // come back as ttTable until it gets a word here and in the reader.
             o.Add(key, r.TableType == TTargetTableType::ttStoredProcedure
                            ? QStringLiteral("Procedure")
                            : QStringLiteral("Table"));
         },
         [](const ScriptLine& l, Rec& r) {
             const QString v = l.Text().trimmed().toUpper();
             if (v == u"TABLE") {
                 r.TableType = TTargetTableType::ttTable;
             } else if (v == u"PROCEDURE") {
                 // There is no final else: another word leaves the record's type as it was.
                 // DecodeJobScript refuses the script for such a line instead.
                 r.TableType = TTargetTableType::ttStoredProcedure;
             }
         }},
    };
    return keys;
}

#undef KEY_WRITE
#undef KEY_TEXT
#undef KEY_TRIMMED
#undef KEY_INT
#undef KEY_PAIR
#undef KEY_SECRET
#undef KEY_CONNECTION_STRING
#undef KEY_PARAMETER_LIST
#undef KEY_ESCAPED
#undef KEY_TLS
#undef KEY_OWN

}  // namespace kestrava::script
