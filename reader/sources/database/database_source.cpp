#include "reader/sources/database/database_source.h"

#include "core/tools/text_tools.h"
#include "reader/data_reader.h"
#include "reader/sources/database/database_messages.h"

namespace kestrava {

using K = TDataSourceType;

QString CountStatement(const TReaderConnection& c, const QString& table) {
    return c.IsTable ? "select count(*) as rec_count from " + table
                     : "select count(*) as rec_count from  (" + c.SelectStatement + ") a";
}

QString SelectStatement(const TReaderConnection& c, const QString& table) {
    return c.IsTable ? "select * from " + table : c.SelectStatement;
}

QString SourceLabel(const TReaderConnection& c) {
    QString location;
    switch (c.ConnectionType) {
        case K::dsODBC:
        case K::dsSqlServer:
        case K::dsOracle:
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsOleDb:
        case K::dsJDBC:
            location = c.Server;
            break;
        case K::dsDbf:
            location = c.Directory;
            break;
        default:
            location = c.SourceFile;
            break;
    }
    return location + ":" + (c.IsTable ? c.Table : c.SelectStatement);
}

void LogSourceStatement(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    reader.WriteToLog(
        QStringLiteral("Information"),
        c.IsTable ? dbsrcmsg::kSourceTable + c.Table : dbsrcmsg::kSourceSelect + c.SelectStatement);
}

void NameSourceColumn(TDataReader& reader, int i, const QString& name) {
    TFieldMaps& fields = reader.SourceFields();
    const QString named =
        reader.KeepFieldNames ? name : GetUniqueFieldName(fields, i, AddBrackets(name.toUpper()));
    reader.Row()[i].FieldID = std::int32_t(i);
    reader.Row()[i].FieldName = named;
    fields[i].FieldName = named;
}

}  // namespace kestrava
