/*
 * Builds the summary as a list of lines that ReadySummary joins into one text at the end. The
 * configuration and source lines come first, then either the target lines or the export
 * destination, and last the log file and the missing items. SourceLines and TargetLines append to
 * the same list, so the order of the calls is the order of the text. Both pick their wording by
 * connection type and pass server texts through Shown before adding them. An empty string in the
 * list becomes a blank line.
 */
#include "shell/wizard/wizard_summary.h"

#include <QStringList>

#include "core/tools/enum_texts.h"
#include "dbclients/dbaccess/masked_text.h"
#include "editor/connections/writer_prop_layout.h"
#include "shell/wizard/wizard_messages.h"

namespace kestrava::wizard {
namespace {

using K = TDataSourceType;
using T = TDataTargetType;

// A server box may hold a whole connection string.
QString Shown(const QString& text) { return dbaccess::MaskPasswords(text); }

// Goes over the connection type twice: the first switch says where the data comes from, the second
// returns early for kinds that get no table or SQL lines. A new kind needs a case in the first to
// be named at all, and one in the second if it should end there.
void SourceLines(const TSummaryInput& in, QStringList& s) {
    const TReaderConnection& r = in.Source;
    // Adds title, label and path as three entries, because + binds tighter than <<: an indent of
    // two spaces and a SourceFile of a.csv make the single entry "  a.csv". The mask, when in use,
    // shares one entry with its label.
    auto file = [&](const char* title, const char* indent, const char* maskLabel) {
        s << QString::fromLatin1(title) << QStringLiteral(" Source File:")
          << QString::fromLatin1(indent) + r.SourceFile;
        if (r.UseFilesMask)
            s << QString::fromLatin1(maskLabel) + r.FilesMask;
    };
    // Server and database are added even when empty, which leaves a line of three spaces.
    auto host = [&](const char* title, const char* label) {
        s << QString::fromLatin1(title) << QString::fromLatin1(label)
          << QStringLiteral("   ") + Shown(r.Server) << QStringLiteral("   ") + r.DataBase;
    };
    switch (r.ConnectionType) {
        case K::dsText:
            file("Source type is a text file", "  ", " Using Mask:");
            break;
        case K::dsExcel:
            file("Source type is an MS Excel file", "   ", " Using Mask:");
            break;
        case K::dsAccess:
            file("Source type is an MS Access Database", "   ", " Using Mask: ");
            break;
        case K::dsDbf:
            s << QStringLiteral("Source type is an DBF file(s)")
              << QStringLiteral(" Source Directory:") << QStringLiteral("   ") + r.Directory;
            break;
        // The TNS name is read from Server; DataBase is not shown for this kind.
        case K::dsOracle:
            s << QStringLiteral("Source type is Oracle") << QStringLiteral(" Oracle:")
              << QStringLiteral("   Tns Name: ") + Shown(r.Server);
            break;
        case K::dsODBC:
            s << QStringLiteral("Source type is ODBC") << QStringLiteral(" ODBC:")
              << QStringLiteral("   DSN: ") + Shown(r.Server);
            break;
        case K::dsMySql:
            host("Source type is MySql", " Source HOST:");
            break;
        case K::dsPostgreSQL:
            host("Source type is PostgreSql", " Source HOST:");
            break;
        case K::dsSqlServer:
            host("Source type is MS Sql Server", " Source Server:");
            break;
        case K::dsInterbase:
            s << QStringLiteral("Source type is Interbase Database")
              << QStringLiteral(" Source Database Name:") << QStringLiteral("   ") + r.DataBase;
            break;
        case K::dsOleDb:
            s << QStringLiteral("Source type is Ole DB connection")
              << QStringLiteral(" Connection String is:") << QStringLiteral("   ") + Shown(r.Server);
            break;
        // The document is taken from Table, not from SourceFile or Server.
        case K::dsGoogleSpreadsheet:
            s << QStringLiteral("Source type is Google Spreadsheet")
              << QStringLiteral(" Document is:") << QStringLiteral("   ") + r.Table;
            break;
        case K::dsQVX:
            file("Source type is a QVX file", "  ", " Using Mask:");
            break;
        case K::dsQVD:
            file("Source type is a QVD file", "  ", " Using Mask:");
            break;
        case K::dsJDBC:
            s << QStringLiteral("Source type is JDBC connection")
              << QStringLiteral(" Connection String is:") << QStringLiteral("   ") + Shown(r.Server);
            break;
        case K::dsEventLog:
            s << QStringLiteral("Source type is Event Log connection")
              << QStringLiteral(" Connection String is:") << QStringLiteral("   ") + Shown(r.Server);
            break;
        case K::dsSalesForce:
            s << QStringLiteral("Source type is Sales Force connection")
              << QStringLiteral("   ") + Shown(r.Server);
            break;
        case K::dsBrightPearl:
            s << QStringLiteral("Source type is dsBrightPearl connection")
              << QStringLiteral("   ") + Shown(r.Server);
            break;
        // The feed is held in SourceFile, but the file helper is not used, so neither a label nor
        // a files mask is printed.
        case K::dsRSS:
            s << QStringLiteral("Source type is RSS Feed") << QStringLiteral("   ") + r.SourceFile;
            break;
        // Other kinds add no type line here, yet still go on to the table or SQL lines below.
        default:
            break;
    }
    // These kinds are complete after the first switch. Excel, Access and DBF are not among them,
    // so those file sources also list their tables or SQL.
    switch (r.ConnectionType) {
        case K::dsText:
        case K::dsQVD:
        case K::dsQVX:
        case K::dsRSS:
        case K::dsEventLog:
        case K::dsGoogleSpreadsheet:
            return;
        default:
            break;
    }
    // SourceTables is text supplied by the caller, while the tables mask and the statement come
    // from the connection itself.
    if (r.IsTable) {
        s << QStringLiteral(" Source table(s): ") << QStringLiteral("  ") + in.SourceTables;
        if (r.UseTablesMask)
            s << QStringLiteral(" Using Mask: ") + r.TablesMask;
    } else {
        s << QStringLiteral(" Source SQL:") << QStringLiteral("   ") + r.SelectStatement;
    }
}

void TargetLines(const TSummaryInput& in, QStringList& s) {
    const TWriterConnection& w = in.Target;
    // Both texts are prepared once because the cases use them in different combinations; masking
    // here means that no case has to remember it.
    const QString server = QStringLiteral(" ") + Shown(w.ServerName);
    const QString database = QStringLiteral(" ") + w.Database;
    s << QString() << QStringLiteral("Data Target: ");
    switch (w.ConnectionType) {
        case T::dtOracle:
            s << QStringLiteral("Target type is an Oracle Database") << server;
            break;
        case T::dtSqlServer:
            s << QStringLiteral("Target type is an MS Sql Server Database") << server << database;
            break;
        case T::dtODBC:
            s << QStringLiteral("Target type is an ODBC Connection") << server;
            break;
        case T::dtMySql:
            s << QStringLiteral("Target type is an MySql Server Database") << server << database;
            break;
        case T::dtPostgreSQL:
            s << QStringLiteral("Target type is an PostgreSql Server Database") << server
              << database;
            break;
        case T::dtInterbase:
            s << QStringLiteral("Target type is an Interbase Server Database") << database;
            break;
        case T::dtOleDb:
            s << QStringLiteral("Target type is Ole DB connection") << server;
            break;
        case T::dtSqLite:
            // The database is a file; a server name it may carry says less.
            s << QStringLiteral("Target type is SqLite connection")
              << (w.Database.isEmpty() ? server : database);
            break;
        case T::dtSqlServerCE:
            s << QStringLiteral("Target type is Sql Server CE connection") << server;
            break;
        // A kind without a case gets no type line, but the layout flags below still decide on its
        // user, file and table lines.
        default:
            break;
    }
    // The layout is looked up by table type as well as connection kind, so the lines below cannot
    // be predicted from the switch above alone.
    const editor::TWriterPropLayout layout = editor::WriterPropLayout(w.ConnectionType, w.TableType);
    // A file target has no user and maybe no table; its file is what it
    // writes.
    if (layout.PasswordPanel && layout.UserVisible)
        s << QStringLiteral(" User:") + w.UserName;
    // With DatabaseFromFile set this line is left out even when TargetFile has a value.
    if (!layout.DatabaseFromFile && !w.TargetFile.isEmpty())
        s << QStringLiteral(" Target File:") + w.TargetFile;
    if (layout.TablePanel)
        s << QStringLiteral(" Target Table:") + w.TargetTable;
    s << QString()
      << QStringLiteral("Trasnformation Type:")
      << QStringLiteral("  ") + TransformationTypeToStr(w.TransformationType) << QString();
    // A filter of nothing but whitespace counts as none. Otherwise the outer whitespace goes
    // before the indent is added, so " A > 1 " is shown as "  A > 1".
    if (!in.Filter.trimmed().isEmpty())
        s << QStringLiteral("Filter:") << QStringLiteral("  ") + in.Filter.trimmed() << QString();
    if (!in.Mappings.isEmpty()) {
        s << QStringLiteral("Mapped Fields:");
        for (const QString& m : in.Mappings)
            s << QStringLiteral("  ") + m;
        s << QString();
    }
}

}  // namespace

QString ReadySummary(const TSummaryInput& in) {
    QStringList s;
    // Without a configuration file the list starts with the empty entry added next, so the text
    // begins with a line break.
    if (!in.ConfigurationFile.isEmpty())
        s << QStringLiteral("Configuration File:") << QStringLiteral("  ") + in.ConfigurationFile;
    s << QString() << QStringLiteral("Data Source:");
    SourceLines(in, s);
    // Every operation other than otExport is described by its Target.
    const bool exporting = in.Operation == TOperationType::otExport;
    if (!exporting)
        TargetLines(in, s);
    // The rejected file hangs on the else branch, so WriteRejected has no effect on an export.
    if (exporting) {
        if (in.ExportToFile)
            s << QStringLiteral("Target file: ") << QStringLiteral("  ") + in.ExportFile;
        else
            s << QStringLiteral("Export Directory:") << QStringLiteral("  ") + in.ExportDirectory;
    } else if (in.WriteRejected) {
        s << QStringLiteral("Rejected File:") << QStringLiteral("  ") + in.RejectedFile;
    }
    if (in.CreateLog)
        s << QStringLiteral("Log File:") << QStringLiteral("  ") + in.LogFile;
    // This does not depend on the operation: an export whose Missing has entries lists them too.
    if (!in.Missing.isEmpty()) {
        s << QString() << QString::fromLatin1(messages::kCannotRunYet);
        for (const QString& m : in.Missing)
            s << QStringLiteral("  ") + m;
    }
    // Breaks go only between entries, so an empty last entry leaves one at the end: "a" and ""
    // give "a\n". An import without rejected file, log or missing items ends that way, as
    // TargetLines closes with an empty entry.
    return s.join(u'\n');
}

}  // namespace kestrava::wizard
