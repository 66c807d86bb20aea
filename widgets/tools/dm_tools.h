// TdmTools: the one tools module of the process (dmTools), shared by every
// window of the library: the application style and its component stylers,
// the image lists, the highlighters and the keyword lists of code
// completion, the grid operations, and the SQL workbench's statement
// histories.
//
// The control panel creates it before any other window of the library and
// frees it with the control; dmTools is null before and after.
//
// Threading: main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "core/reader_connection.h"
#include "widgets/support/prompter.h"
#include "widgets/tools/completion_proposal.h"
#include "widgets/tools/image_lists.h"
#include "widgets/tools/lexers.h"
#include "widgets/tools/print/grid_print.h"
#include "widgets/tools/print/syn_edit_print.h"
#include "widgets/tools/sql_history.h"
#include "widgets/tools/themes.h"

class QWidget;
class QsciScintilla;

namespace kestrava::shell {

class TDataGrid;
class TMemTable;
class TWorkbook;

class TdmTools : public QObject {
    Q_OBJECT
  public:
    // Precondition: no other instance exists.
    explicit TdmTools(QObject* parent = nullptr);
    ~TdmTools() override;

    TImageList Images;
    TImageList ilConnType;
    TImageList ilOutlook;
    TImageList ilTree;
    TImageList ilLog;

    TSqlLexer* snSQL;
    TScriptLexer* SynPasSyn1;
    TGeneralLexer* sg;
    THtmlLexer* snHTML;
    QsciLexerXML* snXML;

    // The save dialog of grid exports and log saving.
    FileRequest SD;

    // The statements the SQL workbench ran, by connection.
    TSqlHistories SqlHistories;

    // The editor printer: boxed, shaded header, line numbers, colours, tab
    // width 8, margins 25/15/25/25 mm (left, right, top, bottom), header and
    // footer 15 mm.
    TSynEditPrint SynEditPrint;
    // The grid printer: coloured, landscape. Grid pages carry the same
    // header and footer as editor pages.
    TGridPrint PG;

    // The application style and the component stylers it sets.
    TApplicationStyle aas = TApplicationStyle::Office2003Blue;
    TComponentStyler AMOS{QStringLiteral("menu")};
    TComponentStyler AOPOS{QStringLiteral("office pager")};
    TComponentStyler APS{QStringLiteral("panel")};
    TComponentStyler APS2{QStringLiteral("panel")};
    TComponentStyler AOSOS{QStringLiteral("status bar")};
    TComponentStyler ATOS{QStringLiteral("tool bar")};
    TComponentStyler AOTS{QStringLiteral("tab set")};

    int ThemeID() const { return FThemeID; }
    // Themes 0..13 choose an application style; another number keeps the
    // style. The stylers are then set again (aasChange).
    void SetTheme(int themeid);
    void aasChange();
    // Gives `window` and its tool bars, menus, tab bars, status bars and
    // grids the colours of the stylers. Windows call it when created and on
    // StyleChanged.
    void ApplyStyle(QWidget* window) const;

    bool BlackAndWhiteEditor() const { return FBlackAndWhiteEditor; }
    void SetBlackAndWhiteEditor(bool value);

    // The dialect of snSQL from the connection's kind.
    void SetSQLDialect(const TReaderConnection& connection);
    // The dialect's keyword list and the table names, comma-joined.
    QString GetSQLKeywords() const;
    // The same, keywords behind "\image{203}", table names behind
    // "\image{204}".
    QString GetSQLKeywordsWithImages() const;
    void AssignKeywords(TCompletionProposal& scp) const;
    // The script language's words and the expression catalogue's functions.
    void AssignPascalKeywords(TCompletionProposal& scp) const;

    // Asks through SD for a file and a format (CSV, tab, XLS, XLSX, RTF,
    // HTML), exports every row of the grid and offers to open the file.
    // Nothing happens on Cancel; a failing export shows one error box.
    void ExportGrid(TDataGrid& grid);
    // Adds `worksheetCount` sheets to `xlsx` (xlsx format when
    // `supportsXlsx`), makes sheet `activeSheet` active and writes into it a
    // title row of every field's display name and one row per record, typed
    // by field: whole numbers, floats, date-times with "dd/mm/yyyy", the
    // rest as the field's text; a null stays an empty cell. The table keeps
    // its current record.
    void DataSetToXLS(TWorkbook& xlsx, bool supportsXlsx, const TMemTable& dataSet,
                      int worksheetCount, int activeSheet) const;

    // Fits every column to its content; a column wider than the grid then
    // gets half the grid's width.
    void OptimizeGrid(TDataGrid& grid) const;

    // Prints the grid in landscape after the printer set-up dialog.
    void PrintGrid(TDataGrid& grid, const QString& title);
    // Prints the editor's text after the print dialog.
    void PrintSynEdit(QsciScintilla& se, const QString& title);
    // Binds the grid printer (landscape) and rebuilds its header and footer.
    void PrepareGridPrint(TDataGrid& grid, const QString& title);
    // Binds the editor printer and rebuilds its header and footer.
    void PrepareSynEditPrint(QsciScintilla& se, const QString& title);
    // Frees `window` with the module if it is still open then (the grid
    // previews of widgets/dialogs/print_previews.h).
    void Own(QWidget* window);

  signals:
    void StyleChanged();

  private:
    std::vector<QPointer<QWidget>> owned_;
    int FThemeID = -1;
    bool FBlackAndWhiteEditor = false;
};

// The process's tools module; null when none exists.
extern TdmTools* dmTools;

// Deletes records of `grid`'s dataset: the current one after a confirmation
// when nothing is selected, else the selection (see TDataGrid). Nothing
// happens without records; an inactive dataset is skipped.
void DeleteGridSelection(TDataGrid& grid);

}  // namespace kestrava::shell
