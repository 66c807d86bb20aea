/*
 * Learns a source's field names ahead of a job and compares them with the names a script lists.
 * Kinds with a fixed layout run their own define function on a throwaway reader. For the other
 * route a real read is started with StopAtFieldNames set, and the names come back as a
 * TSourceFieldsNamed exception that cuts the read short. Both routes use the job's own code, so
 * the names agree with what the job will bind.
 */
#include "reader/sources/source_field_names.h"

#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/file_system_source.h"
#include "reader/sources/listeners/hl7_source.h"
#include "reader/sources/listeners/http_source.h"
#include "reader/sources/mail/mail_source.h"
#include "reader/sources/system/directory_source.h"
#include "reader/sources/system/event_log_source.h"
#include "reader/sources/system/mq_source.h"
#include "reader/sources/system/rss_source.h"

namespace kestrava {

namespace {

using K = TDataSourceType;
using TDefineFields = void (*)(TDataReader&);

// Null means the kind has no fixed layout, which FixedLayoutFieldNames passes on as nullopt. Both
// mail kinds share one layout.
TDefineFields FixedLayoutOf(K kind) {
    switch (kind) {
        case K::dsEmail:
        case K::dsImap:
            return &TMailRowReader::DefineMailFields;
        case K::dsFileSystem:
            return &SetFileSystemFields;
        case K::dsHL7:
            return &DefineHL7Fields;
        case K::dsHTTP:
            return &DefineHTTPFields;
        case K::dsMQ:
            return &DefineMSMQFields;
        case K::dsEventLog:
            return &DefineEventLogFields;
        case K::dsActiveDirectory:
            return &DefineDirectoryFields;
        case K::dsRSS:
            return &DefineRSSFields;
        default:
            return nullptr;
    }
}

}  // namespace

std::optional<QStringList> FixedLayoutFieldNames(const TReaderConnection& c) {
    const TDefineFields define = FixedLayoutOf(c.ConnectionType);
    if (!define) {
        return std::nullopt;
    }
    // The layout's own definition, as the read lays it out; without a list
    // of source fields nothing is bound.
    TDataReader reader;
    // Must come before the define call: the directory layout picks its fields by the connection's
    // ADSource.
    reader.Connection() = c;
    define(reader);
    QStringList names;
    for (const TTrValue& v : reader.Row()) {
        names << v.FieldName;
    }
    return names;
}

bool OpensToNameFields(TDataSourceType kind) {
    switch (kind) {
        case K::dsODBC:
        case K::dsAccess:
        case K::dsSqlServer:
        case K::dsOracle:
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsInterbase:
        case K::dsSqLite:
        case K::dsOleDb:
        case K::dsBDE:
        case K::dsJDBC:
        case K::dsDbf:
            return true;
        default:
            return false;
    }
}

QStringList OpenSourceFieldNames(const TReaderConnection& c) {
    TDataReader reader;
    reader.SetConnection(c);
    reader.StopAtFieldNames = true;
    // A failed open logs the server's words before it raises its own.
    QStringList errors;
    reader.SetonWriteToLog([&errors](const TLogMessage& m) {
        if (m.Status == ReaderMessages::kError) {
            errors << m.MessageText;
        }
    });
    try {
        // Success leaves through the TSourceFieldsNamed handler; a normal return means that no
        // fields were named.
        reader.ReadData();
    } catch (const TSourceFieldsNamed& named) {
        return named.Names;
    } catch (const std::exception& e) {
        errors << rtl::ExceptionMessage(e);
    }
    if (errors.isEmpty()) {
        errors << ReaderMessages::kSourceNamedNoFields;
    }
    // One text can be both logged and thrown. Dropping repeats keeps the first, so "a", "b", "a"
    // becomes "a; b".
    errors.removeDuplicates();
    throw ReaderError(errors.join(QStringLiteral("; ")));
}

QStringList MissingSourceFields(const QStringList& listed, const QStringList& names) {
    QStringList keys;
    for (const QString& name : names) {
        keys << SourceFieldKey(name);
    }
    QStringList lines;
    // Lines follow the order of the script's list, so the first one is the error the job itself
    // would stop at.
    for (const QString& name : listed) {
        if (!keys.contains(SourceFieldKey(name))) {
            lines << ReaderMessages::NoSuchSourceField(name, names);
        }
    }
    return lines;
}

}  // namespace kestrava
