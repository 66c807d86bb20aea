/*
 * Validates a target connection by evaluating 17 conditions into an array of booleans and scanning
 * it for the first true one. The index found selects the message from a parallel array, gives the
 * check number once one is added, and decides the page. The whole array is computed before the
 * scan, so the order of entries decides which failure is reported, not which conditions are
 * evaluated.
 */
#include "editor/connections/writer_prop_checks.h"

#include <algorithm>
#include <initializer_list>

#include "editor/connections/connection_messages.h"
#include "editor/connections/kind_lists.h"

namespace kestrava::editor {

namespace {

using enum TDataTargetType;

}  // namespace

std::optional<TWriterPropCheckFailure> CheckWriterConnection(const TWriterConnection& c,
                                                             bool descriptionIsMandatory) {
    const TDataTargetType k = c.ConnectionType;
    // A position here fixes both the check number and the message, so a new condition has to go in
    // at the same place in kMessages. A dtODBC connection with no table and no server sets entries
    // 1 and 2 and is reported as check 2. Apart from the description, values are not trimmed, so a
    // table name of one space passes.
    const bool failing[] = {
        descriptionIsMandatory && c.Description.trimmed().isEmpty(),
        In(k, {dtODBC, dtDbf, dtAccess, dtExcel, dtSqlServer, dtOracle, dtMySql, dtPostgreSQL,
               dtInterbase, dtOleDb, dtInsert, dtSqLite, dtSqlServerCE, dtQVX, dtQVD}) &&
            c.TargetTable.isEmpty(),
        In(k, {dtODBC, dtSqlServer, dtMySql, dtPostgreSQL, dtEmail}) && c.ServerName.isEmpty(),
        k == dtOleDb && c.ServerName.isEmpty(),
        In(k, {dtSqlServer, dtMySql, dtPostgreSQL, dtInterbase, dtSqLite, dtSqlServerCE}) &&
            c.Database.isEmpty(),
        k == dtOracle && c.ServerName.isEmpty(),
        k == dtSMS && c.Environment.isEmpty(),
        In(k, {dtDbf, dtFileSystem}) && c.TargetDirectory.isEmpty(),
        k == dtExcel && c.TargetFile.isEmpty(),
        k == dtText && c.TargetFile.isEmpty(),
        k == dtQVX && c.TargetFile.isEmpty(),
        k == dtQVD && c.TargetFile.isEmpty(),
        k == dtXML && c.TargetFile.isEmpty(),
        k == dtTDE && c.TargetFile.isEmpty(),
        k == dtXML && c.XMLTableTag.isEmpty(),
        k == dtXML && c.XMLRecordTag.isEmpty(),
        k == dtAccess && c.TargetFile.isEmpty(),
    };
    static constexpr const char* kMessages[] = {
        connmsg::kNoDescription,         connmsg::kProvideTable,
        connmsg::kProvideServer,         connmsg::kProvideConnectionString,
        connmsg::kProvideDatabase,       connmsg::kNoTnsName,
        connmsg::kProvideSmsServer,      connmsg::kProvideTargetDirectory,
        connmsg::kProvideExcelFile,      connmsg::kProvideTextFile,
        connmsg::kProvideQvxFile,        connmsg::kProvideQvdFile,
        connmsg::kProvideXmlFile,        connmsg::kProvideTableauFile,
        connmsg::kProvideXmlTableTag,    connmsg::kProvideXmlRecordTag,
        connmsg::kProvideAccessDatabase,
    };
    static_assert(std::size(kMessages) == 17 && sizeof(failing) == 17 * sizeof(bool));
    for (int i = 0; i < 17; ++i) {
        if (failing[i])
            return TWriterPropCheckFailure{i + 1, QString::fromLatin1(kMessages[i]),
                                           i == 0 ? 0 : 1};
    }
    return std::nullopt;
}

}  // namespace kestrava::editor
