#include "editor/connections/writer_prop_layout.h"

#include <algorithm>
#include <initializer_list>

#include "editor/connections/kind_lists.h"

namespace kestrava::editor {

namespace {

using enum TDataTargetType;
using State = TKindButtonState;
using Page = TWriterConnectionPage;
using Options = TWriterOptionsPage;

constexpr char kAllFiles[] = "All files (*.*)|*.*";

}  // namespace

const std::array<TTargetKindButton, 31>& TargetKindButtons() {
    static const std::array<TTargetKindButton, 31> buttons = {{
        {"rbText", "Text File", dtText, State::Enabled},
        {"rbExcel", "Excel File", dtExcel, State::Enabled},
        {"rbOdbc", "ODBC", dtODBC, State::Enabled},
        {"rbAccess", "Access Database", dtAccess, State::Enabled},
        {"rbDBF", "DBF File", dtDbf, State::Enabled},
        {"rbOracle", "Oracle Database", dtOracle, State::Enabled},
        {"rbSqlServer", "MS SQL Server", dtSqlServer, State::Enabled},
        {"rbMySql", "MySql", dtMySql, State::Enabled},
        {"rbPostgreSQL", "PostgreSQL", dtPostgreSQL, State::Enabled},
        {"rbInterbase", "Interbase/Firebird", dtInterbase, State::Enabled},
        {"rbOleDB", "Ole DB", dtOleDb, State::Enabled},
        {"rbInsert", "Insert Script", dtInsert, State::Enabled},
        {"rbFileSystem", "File System", dtFileSystem, State::Enabled},
        {"rbSMTP", "SMTP", dtEmail, State::Enabled},
        {"rbSQLite", "SQLite", dtSqLite, State::Enabled},
        {"rbXML", "XML", dtXML, State::Enabled},
        {"rbSqlServerCE", "MS SQL Server CE", dtSqlServerCE, State::Enabled},
        {"rbQVX", "QlikView QVX File", dtQVX, State::Enabled},
        {"rbTableau", "Tableau File", dtTDE, State::Enabled},
        {"rbGoogleSpreadsheet", "Google Spreadsheet", std::nullopt, State::Disabled},
        {"rbSalesforce", "Salesforce", dtSalesForce, State::Enabled},
        {"rbSMS", "SMS", dtSMS, State::Enabled},
        {"rbMSMQ", "MS MQ", dtMQ, State::Enabled},
        {"rbHL7", "HL7", dtHL7, State::Enabled},
        {"rbBrightPearl", "Brightpearl", std::nullopt, State::Disabled},
        {"rbClarion", "Clarion", std::nullopt, State::Disabled},
        {"rbQVD", "QlikView QVD File", dtQVD, State::Enabled},
        {"rbBDE", "BDE", dtBDE, State::Enabled},
        {"rbApplication", "Application", dtApplication, State::Hidden},
        {"rbHTTP", "HTTP", dtHTTP, State::Disabled},
        {"rbSlemma", "Slemma", dtSlemma, State::Enabled},
    }};
    return buttons;
}

const TTargetKindButton* TargetKindButtonFor(TDataTargetType kind) {
    for (const TTargetKindButton& b : TargetKindButtons()) {
        if (b.kind == kind)
            return &b;
    }
    return nullptr;
}

const std::array<TDataTargetType, 27>& TargetTypeSelectionOrder() {
    static constexpr std::array<TDataTargetType, 27> order = {
        dtOracle,     dtSqlServer, dtSqlServerCE, dtDbf,        dtExcel,     dtAccess,
        dtODBC,       dtOleDb,     dtMySql,       dtPostgreSQL, dtInterbase, dtInsert,
        dtFileSystem, dtEmail,     dtSqLite,      dtXML,        dtQVX,       dtQVD,
        dtHL7,        dtBDE,       dtApplication, dtSalesForce, dtHTTP,      dtSMS,
        dtMQ,         dtTDE,       dtSlemma};
    return order;
}

TWriterPropLayout WriterPropLayout(TDataTargetType kind, TTargetTableType tableType) {
    TWriterPropLayout l;
    if (const TTargetKindButton* b = TargetKindButtonFor(kind))
        l.TabCaption = QString::fromLatin1(b->caption);

    // The kind change.
    if (kind == dtExcel)
        l.Version = TVersionList::Excel;
    else if (kind == dtAccess)
        l.Version = TVersionList::Access;
    l.DelimiterVisible = !In(kind, {dtExcel, dtQVX, dtQVD, dtSalesForce, dtSlemma});
    l.ProcedureEnabled =
        In(kind, {dtOleDb, dtMySql, dtPostgreSQL, dtInterbase, dtOracle, dtODBC, dtSqlServer});
    // A kind without procedures always targets a table.
    const bool aTable = !l.ProcedureEnabled || tableType == TTargetTableType::ttTable;
    if (kind == dtExcel) {
        l.TableTypeButtons = false;
        l.TargetLabel = QStringLiteral("Sheet Name:");
        l.TallOptions = true;
    }
    l.LoginRequired = kind == dtEmail;
    switch (kind) {
        case dtODBC:
            l.ServerListName = QStringLiteral("ODBC");
            break;
        case dtOracle:
            l.ServerListName = QStringLiteral("ORACLE");
            break;
        case dtSqlServer:
            l.ServerListName = QStringLiteral("SQL SERVER");
            break;
        case dtBDE:
            l.ServerListName = QStringLiteral("BDE");
            break;
        case dtSMS:
            l.ServerListName = QStringLiteral("SMS");
            break;
        default:
            break;
    }

    // The connection sub-page.
    if (In(kind, {dtDbf, dtFileSystem}))
        l.ConnectionPage = Page::Directory;
    else if (In(kind, {dtText, dtAccess, dtExcel, dtInterbase, dtInsert, dtSqLite, dtXML,
                       dtSqlServerCE, dtQVX, dtQVD, dtTDE}))
        l.ConnectionPage = Page::File;
    else if (kind == dtOleDb)
        l.ConnectionPage = Page::ConnectionString;
    else if (kind == dtBDE)
        l.ConnectionPage = Page::BDE;
    else if (kind == dtSalesForce)
        l.ConnectionPage = Page::Salesforce;
    else if (kind == dtSMS)
        l.ConnectionPage = Page::SMS;
    else if (kind == dtMQ)
        l.ConnectionPage = Page::Queue;
    else if (kind == dtSlemma)
        l.ConnectionPage = Page::Slemma;
    else
        l.ConnectionPage = Page::Server;

    // Visibility by kind.
    l.FileUnicode = In(kind, {dtInterbase, dtSqLite});
    l.SslUnicode = In(kind, {dtMySql, dtPostgreSQL});
    l.OptionsVisible = In(kind, {dtText, dtODBC, dtExcel, dtSqlServer, dtOracle, dtMySql,
                                 dtPostgreSQL, dtInsert, dtTDE});
    l.FileEncoding = In(kind, {dtText, dtInsert});
    l.DatabaseVisible = In(kind, {dtSqlServer, dtMySql, dtPostgreSQL});
    l.Compression = kind == dtMySql;
    l.TextMode = kind == dtPostgreSQL;
    l.ShowSystemTables = In(kind, {dtODBC, dtOleDb}) && aTable;
    l.BuildConnectionString = In(kind, {dtODBC, dtOleDb});
    l.UpdateTablesList = !In(kind, {dtText, dtInsert, dtFileSystem, dtEmail, dtHL7, dtQVX, dtQVD,
                                    dtHTTP, dtSMS, dtMQ, dtTDE});
    l.BrowseData =
        !In(kind, {dtInsert, dtEmail, dtXML, dtHL7, dtSalesForce, dtHTTP, dtSMS, dtMQ, dtSlemma});
    // Only this kind reads its data sources from the ODBC administrator's file.
    l.OdbcAdministrator = kind == dtODBC;
    l.SendAsHTML = kind == dtEmail;
    l.TablePanel =
        !In(kind, {dtText, dtFileSystem, dtEmail, dtXML, dtHL7, dtHTTP, dtSMS, dtMQ, dtTDE});
    l.PortPanel = In(kind, {dtMySql, dtPostgreSQL, dtEmail, dtHL7, dtHTTP});
    l.PasswordPanel = !In(kind, {dtText, dtDbf, dtExcel, dtOleDb, dtInsert, dtFileSystem, dtSqLite,
                                 dtXML, dtQVX, dtQVD, dtBDE, dtSMS, dtMQ, dtTDE, dtSlemma});
    l.TransformationTab = !In(kind, {dtText, dtExcel, dtInsert, dtEmail, dtXML, dtHL7, dtQVX, dtQVD,
                                     dtApplication, dtHTTP, dtSMS, dtMQ, dtTDE});
    l.TransformationList = aTable;
    l.TextOptions = kind == dtText;
    l.XmlTags = kind == dtXML;
    l.LoadingMethodEnabled = aTable;

    // Labels, filters, option pages and delimiters by kind.
    switch (kind) {
        case dtText:
            l.OptionsPage = Options::Text;
            l.FileFilter = QString::fromLatin1(kAllFiles);
            break;
        case dtODBC:
            l.ServerLabel = QStringLiteral("Data Source:");
            l.OptionsPage = Options::ODBC;
            break;
        case dtAccess:
            l.FileFilter = QStringLiteral("Access Databases|*.mdb;*.accdb|All files (*.*)|*.*");
            break;
        case dtExcel:
            l.OptionsPage = Options::Excel;
            l.FileFilter =
                QStringLiteral("Excel Files|*.xls;*.xlsx;*.xlsm;*.xlsb|All files (*.*)|*.*");
            break;
        case dtSqlServer:
            l.ServerLabel = QStringLiteral("Server Name:");
            l.OptionsPage = aTable ? Options::SqlServer : Options::ODBC;
            l.EmptyDelimiter = QStringLiteral("GO");
            break;
        case dtOracle:
            l.ServerLabel = QStringLiteral("Tns Name:");
            l.OptionsPage = Options::Oracle;
            l.EmptyDelimiter = QStringLiteral("/");
            break;
        case dtMySql:
        case dtPostgreSQL:
            l.ServerLabel = QStringLiteral("Host Name:");
            l.ServerIsPlainEdit = true;
            l.OptionsPage = Options::SSL;
            l.EmptyDelimiter = QStringLiteral("GO");
            break;
        case dtInterbase:
            l.FileFilter = QStringLiteral(
                "Interbase and Firebird Databases|*.gdb;*.ib;*.fdb|All files (*.*)|*.*");
            l.EmptyDelimiter = QStringLiteral("GO");
            break;
        case dtOleDb:
            l.OptionsPage = Options::ODBC;
            break;
        case dtInsert:
            l.OptionsPage = Options::Text;
            l.FileFilter = QString::fromLatin1(kAllFiles);
            break;
        case dtEmail:
            l.ServerLabel = QStringLiteral("Host Name:");
            l.ServerIsPlainEdit = true;
            break;
        case dtSqLite:
            l.FileFilter = QString::fromLatin1(kAllFiles);
            l.EmptyDelimiter = QStringLiteral("GO");
            break;
        case dtXML:
            l.FileFilter = QString::fromLatin1(kAllFiles);
            l.RefreshXmlTags = true;
            break;
        case dtSqlServerCE:
            l.FileFilter = QString::fromLatin1(kAllFiles);
            l.UserVisible = false;
            break;
        case dtHL7:
        case dtHTTP:
            l.ServerLabel = QStringLiteral("Host Name:");
            l.ServerIsPlainEdit = true;
            l.UserVisible = false;
            l.PasswordVisible = false;
            break;
        case dtQVX:
            l.FileFilter = QStringLiteral("QlikView QVX files|*.qvx;*.qvx|All files (*.*)|*.*");
            break;
        case dtQVD:
            l.FileFilter = QStringLiteral("QlikView QVD files|*.qvd;*.qvd|All files (*.*)|*.*");
            break;
        case dtTDE:
            l.OptionsPage = Options::Tableau;
            l.FileFilter = QStringLiteral("Tableau files|*.tde;*.tde");
            break;
        default:
            break;
    }
    l.ConnectionTab = kind != dtApplication;

    // Reading the connection.
    l.ServerFromMemo = kind == dtOleDb;
    l.DatabaseFromFile = In(kind, {dtSqLite, dtSqlServerCE, dtInterbase});
    l.KeepsNoEndOfLine = In(kind, {dtText, dtInsert});
    l.TLSFromUseSSL = In(kind, {dtMySql, dtPostgreSQL});
    switch (kind) {
        case dtSqlServer:
            l.BatchFrom = TWriterBatchFrom::SqlServerBatch;
            break;
        case dtOracle:
            l.BatchFrom = TWriterBatchFrom::OracleArray;
            break;
        case dtTDE:
            l.BatchFrom = TWriterBatchFrom::TableauFlush;
            break;
        default:
            break;
    }
    switch (kind) {
        case dtSalesForce:
            l.CredentialsFrom = TWriterCredentialsFrom::Salesforce;
            break;
        case dtSMS:
            l.CredentialsFrom = TWriterCredentialsFrom::SMS;
            break;
        case dtSlemma:
            l.CredentialsFrom = TWriterCredentialsFrom::Slemma;
            break;
        default:
            break;
    }
    return l;
}

TTransformationType ReadTransformationType(TDataTargetType kind, TTargetTableType tableType,
                                           int listIndex) {
    const bool onlyAdds = In(kind, {dtText, dtExcel, dtEntered, dtInsert, dtEmail, dtXML, dtHL7,
                                    dtQVX, dtHTTP, dtMQ, dtTDE});
    if (onlyAdds || tableType != TTargetTableType::ttTable)
        return TTransformationType::ttADD;
    return EnumFromOrd<TTransformationType>(listIndex).value_or(TTransformationType::ttADD);
}

bool ReadUSEDpl(bool directPath, TTargetTableType tableType, TTransformationType transformation) {
    return directPath && tableType == TTargetTableType::ttTable &&
           transformation != TTransformationType::ttADDONLY &&
           transformation != TTransformationType::ttADDUPDATE;
}

bool ReadCommitData(TDataTargetType kind, TTargetTableType tableType, bool commitEveryArray,
                    bool everyStatement, bool stored) {
    switch (kind) {
        case dtOracle:
            return commitEveryArray;
        case dtODBC:
            return everyStatement;
        case dtSqlServer:
            return tableType == TTargetTableType::ttTable || everyStatement;
        default:
            // No control shows it: a script's "CommitData=False" must survive.
            return stored;
    }
}

int ReadTLS(TDataTargetType kind, int encryptionIndex, bool useSSL) {
    if (In(kind, {dtMySql, dtPostgreSQL}))
        return useSSL ? 1 : 0;
    return encryptionIndex;
}

TTransformationChoices TransformationChoices(TDataTargetType kind, bool listVisible) {
    TTransformationChoices c;
    if (kind == dtFileSystem) {
        c.entries = {QStringLiteral("Overwrite all files"),
                     QStringLiteral("Skip existing add create new ones"),
                     QStringLiteral("Append data to existing files and create new ones"),
                     QStringLiteral("Append data to existing files"),
                     QStringLiteral("Delete Files")};
    } else {
        c.entries = {QStringLiteral("Add All Records"), QStringLiteral("Add New Records"),
                     QStringLiteral("Add New And Update Old Records"),
                     QStringLiteral("Update Records"), QStringLiteral("Delete Records")};
    }
    if (kind == dtSlemma) {
        c.entries[3] = QStringLiteral("Replace Records");
        c.enabled = {true, false, false, true, false};
    }
    c.updateKeyHint = listVisible && kind != dtFileSystem && kind != dtSlemma;
    c.userDefinedSql = !In(kind, {dtFileSystem, dtSalesForce, dtSlemma});
    return c;
}

}  // namespace kestrava::editor
