/*
 * Answers, by fixed lists of kinds, how the preview handles a data source. The lists overlap on
 * purpose of use, not by hierarchy: one kind may need a file, show a table list and paint header
 * lines at once. A kind that is in none of a function's lists gets false, no controls or the
 * general file filter, so a new kind has to be entered in each list that should cover it.
 */
#include "editor/mapping/source_preview/source_kinds.h"

#include <QString>
#include <initializer_list>

namespace kestrava::editor {

namespace {

using K = TDataSourceType;

bool OneOf(K kind, std::initializer_list<K> kinds) {
    for (const K k : kinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsFixedWidthText(const TReaderConnection& r) {
    return r.ConnectionType == K::dsText && !r.Delimited;
}

bool IsDatabaseFile(TDataSourceType kind) {
    // LoadBuf copies DataBase over SourceFile for these kinds. dsInterbase is here but not in
    // NeedsSourceFile, so its name is not checked for an existing file.
    return OneOf(kind, {K::dsInterbase, K::dsSqLite, K::dsSqlServerCE});
}

bool NeedsSourceFile(TDataSourceType kind) {
    return OneOf(kind, {K::dsText, K::dsAccess, K::dsExcel, K::dsSqLite, K::dsXML,
                        K::dsSqlServerCE});
}

bool ReadsDirectory(TDataSourceType kind) {
    return OneOf(kind, {K::dsDbf, K::dsFileSystem, K::dsClarion});
}

bool IsDatabaseKind(TDataSourceType kind) {
    return OneOf(kind, {K::dsODBC, K::dsSqlServer, K::dsOracle, K::dsMySql, K::dsPostgreSQL,
                        K::dsInterbase, K::dsOleDb, K::dsSqLite, K::dsSqlServerCE, K::dsJDBC,
                        K::dsClarion, K::dsBDE});
}

bool ReloadsOnNewColumn(TDataSourceType kind) {
    // Adds dsApplication to the kinds that reload on a changed field count; a kind added there is
    // covered here too.
    return ReloadsOnFieldCount(kind) || kind == K::dsApplication;
}

bool ReloadsOnFieldCount(TDataSourceType kind) {
    return OneOf(kind, {K::dsText, K::dsExcel, K::dsRSS, K::dsGoogleSpreadsheet, K::dsEventLog});
}

bool EstimatesColumns(TDataSourceType kind) {
    return OneOf(kind, {K::dsText, K::dsExcel, K::dsXML});
}

bool PaintsHeaderLines(TDataSourceType kind) {
    return OneOf(kind, {K::dsText, K::dsExcel, K::dsGoogleSpreadsheet, K::dsQVX, K::dsQVD});
}

TSourceControls SourceControlsFor(TDataSourceType kind) {
    TSourceControls c;
    c.DirectoryBox = OneOf(kind, {K::dsDbf, K::dsFileSystem});
    c.FileBox = OneOf(kind, {K::dsText, K::dsAccess, K::dsExcel, K::dsXML, K::dsQVX, K::dsQVD});
    // Follows the file box, so FileBox must be set first; dsDbf gets the button as well, to open
    // its directory.
    c.OpenButton = c.FileBox || kind == K::dsDbf;
    c.TableList = OneOf(kind, {K::dsODBC, K::dsDbf, K::dsAccess, K::dsExcel, K::dsSqlServer,
                               K::dsOracle, K::dsMySql, K::dsPostgreSQL, K::dsInterbase,
                               K::dsOleDb, K::dsSqLite, K::dsSqlServerCE, K::dsJDBC,
                               K::dsClarion, K::dsBDE});
    c.ColumnCommands = OneOf(kind, {K::dsText, K::dsExcel, K::dsGoogleSpreadsheet,
                                    K::dsEventLog, K::dsApplication});
    return c;
}

QString SourceFileFilter(TDataSourceType kind) {
    switch (kind) {
        case K::dsAccess:
            return QStringLiteral("Access Databases|*.mdb;*.accdb|All files (*.*)|*.*");
        case K::dsExcel:
            return QStringLiteral("Excel Files|*.xls;*.xlsx;*.xlsm;*.xlsb|All files (*.*)|*.*");
        case K::dsQVX:
            return QStringLiteral("QlikView QVX files|*.qvx;*.qvx|All files (*.*)|*.*");
        case K::dsQVD:
            return QStringLiteral("QlikView QVD files|*.qvd;*.qvd|All files (*.*)|*.*");
        case K::dsTDE:
            return QStringLiteral("Tableau files|*.tde;*.tde");
        default:
            // Reached by kinds without a file type of their own, dsText and dsXML among them.
            return QStringLiteral("All files (*.*)|*.*");
    }
}

}  // namespace kestrava::editor
