/*
 * Keeps the styling, highlighting and completion data that windows share and applies it on
 * request. A theme change runs from SetTheme() through aasChange(), which sets the component
 * stylers and emits StyleChanged(); ApplyStyle() then reads the stylers to colour one window. The
 * completion methods take dialect and table names from snSQL, so SetSQLDialect() has to run before
 * them for the connection's keywords to appear.
 */
#include "widgets/tools/dm_tools.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

#include "core/catalogue/function_catalogue.h"
#include "widgets/dialogs/tool_bars.h"
#include "widgets/grid/data_grid.h"
#include "widgets/grid/grid_messages.h"
#include "widgets/grid/mem_table.h"

namespace kestrava::shell {

TdmTools* dmTools = nullptr;

namespace {

const QString kKeywordImage = QStringLiteral("\\image{203}");
const QString kTableImage = QStringLiteral("\\image{204}");
const QString kFunctionImage = QStringLiteral("\\image{135}");

// The words "A" and "B" with prefix "x" give "xA,xB". An empty list gives an empty string, which
// JoinLists() tests for.
QString Prefixed(const QStringList& words, const QString& prefix) {
    QStringList out;
    out.reserve(words.size());
    for (const QString& w : words)
        out << prefix + w;
    return out.join(QLatin1Char(','));
}

// Half way between two colours: the text of a disabled button.
QColor Blend(const QColor& a, const QColor& b) {
    // Integer halves of each channel: 255 and 128 give 383 / 2 = 191.
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

// An empty table list adds no empty entry after the keywords.
QString JoinLists(const QString& words, const QString& tables) {
    return tables.isEmpty() ? words : words + QLatin1Char(',') + tables;
}

}  // namespace

TdmTools::TdmTools(QObject* parent)
    : QObject(parent),
      snSQL(new TSqlLexer(this)),
      SynPasSyn1(new TScriptLexer(this)),
      sg(new TGeneralLexer(this)),
      snHTML(new THtmlLexer(this)),
      snXML(new QsciLexerXML(this)) {
    Q_ASSERT(!dmTools);
    dmTools = this;
    FillMainImages(Images);
    FillLogImages(ilLog);
    SD.defaultExt = QStringLiteral("csv");

    // The general lexer highlights the script language's reserved words together with the names of
    // the catalogue's functions.
    QStringList words = SynPasSyn1->ReservedWords();
    for (const TZubFunction& f : ZubFunctions())
        words << f.Name;
    sg->SetKeyWords(words);
    // Sets the stylers from the default style, so they are ready before a window asks; ThemeID()
    // stays -1 until SetTheme() runs.
    aasChange();
}

TdmTools::~TdmTools() {
    // Windows go first, while dmTools still points here, so their destructors can still reach the
    // module. A window destroyed earlier has left a null QPointer, and deleting null does nothing.
    for (const QPointer<QWidget>& window : owned_)
        delete window.data();
    if (dmTools == this)
        dmTools = nullptr;
}

void TdmTools::Own(QWidget* window) {
    owned_.emplace_back(window);
}

void TdmTools::SetTheme(int themeid) {
    // The number is kept even when ThemeStyle() has no style for it; `aas` then stays as it was.
    FThemeID = themeid;
    TApplicationStyle style;
    if (ThemeStyle(themeid, style))
        aas = style;
    aasChange();
}

void TdmTools::aasChange() {
    for (TComponentStyler* s : {&AMOS, &AOPOS, &APS, &APS2, &AOSOS, &ATOS, &AOTS})
        s->SetStyle(TApplicationStyle::Custom);
    for (TComponentStyler* s : {&AMOS, &AOPOS, &APS, &AOSOS, &ATOS, &AOTS})
        s->SetStyle(aas);
    // Must follow the loops: APS2 copies whatever style APS ended up with, and so is left out of
    // the second loop.
    APS2.SetStyle(APS.Style());
    // Emitted last, so that a window calling ApplyStyle() in response reads stylers that are all
    // set.
    emit StyleChanged();
}

// Reaches only the children that exist at the time of the call, at any depth; bars or grids added
// later need another call.
void TdmTools::ApplyStyle(QWidget* window) const {
    window->setPalette(StylePalette(APS.Style()));
    window->setAutoFillBackground(true);
    const bool custom = ATOS.Style() == TApplicationStyle::Custom;
    const TThemeColors bar = ATOS.Colors();
    // Under Custom the sheet is empty, which also removes one set by an earlier call. Otherwise
    // the seven colours fill %1 to %7 in one pass, with %3 serving both borders.
    const QString barCss =
        custom ? QString()
               : QStringLiteral(
                     "QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                     "stop:0 %1, stop:1 %2); border: 1px solid %3; } QToolButton { color: %4; "
                     "background: transparent; border: 1px solid transparent; "
                     "padding: 1px 3px; } QToolButton:hover, QToolButton:focus, "
                     "QToolButton:checked { background: %5; color: %6; "
                     "border: 1px solid %3; } QToolButton:disabled { color: %7; }")
                     .arg(bar.toolBar.name(), bar.toolBarEnd.name(), bar.panelBorder.name(),
                          bar.text.name(), bar.selection.name(),
                          StylePalette(ATOS.Style()).color(QPalette::HighlightedText).name(),
                          Blend(bar.text, bar.toolBar).name());
    for (QToolBar* t : window->findChildren<QToolBar*>())
        t->setStyleSheet(barCss);
    for (TToolBarDock* d : window->findChildren<TToolBarDock*>()) {
        // The palette's Window colour set below is filled in by Qt only with this on.
        d->setAutoFillBackground(true);
        QPalette p = d->palette();
        p.setColor(QPalette::Window, bar.toolBarEnd);
        d->setPalette(p);
    }
    const TThemeColors status = AOSOS.Colors();
    for (QStatusBar* s : window->findChildren<QStatusBar*>()) {
        s->setStyleSheet(custom ? QString()
                                : QStringLiteral("QStatusBar { background: %1; color: %2; }")
                                      .arg(status.statusBar.name(), status.text.name()));
    }
    const TThemeColors menu = AMOS.Colors();
    for (QMenuBar* m : window->findChildren<QMenuBar*>()) {
        m->setStyleSheet(custom ? QString()
                                : QStringLiteral("QMenuBar { background: %1; color: %2; }")
                                      .arg(menu.panel.name(), menu.text.name()));
    }
    const TThemeColors tabs = AOTS.Colors();
    for (QTabBar* t : window->findChildren<QTabBar*>()) {
        t->setStyleSheet(
            custom ? QString()
                   : QStringLiteral("QTabBar::tab { background: %1; color: %2; border: 1px solid "
                                    "%3; padding: 3px 8px; } QTabBar::tab:selected { background: "
                                    "%4; color: %5; }")
                         .arg(tabs.toolBar.name(), tabs.text.name(), tabs.panelBorder.name(),
                              tabs.selection.name(),
                              StylePalette(AOTS.Style()).color(QPalette::HighlightedText).name()));
    }
    // Grid titles have no Custom branch: they take the panel styler's colours under every style.
    for (TDataGrid* g : window->findChildren<TDataGrid*>())
        g->SetTitleColor(APS.Colors().panel, APS.Colors().text);
}

// snXML, a stock QScintilla lexer, is not switched.
void TdmTools::SetBlackAndWhiteEditor(bool value) {
    FBlackAndWhiteEditor = value;
    snSQL->SetBlackAndWhite(value);
    SynPasSyn1->SetBlackAndWhite(value);
    sg->SetBlackAndWhite(value);
    snHTML->SetBlackAndWhite(value);
}

// Also changes what GetSQLKeywords() returns from now on; lists already copied into a proposal
// stay as they are.
void TdmTools::SetSQLDialect(const TReaderConnection& connection) {
    snSQL->SetDialect(DialectOfSource(connection.ConnectionType));
}

QString TdmTools::GetSQLKeywords() const {
    return JoinLists(DialectKeywordList(snSQL->Dialect()).join(QLatin1Char(',')),
                     snSQL->TableNames().join(QLatin1Char(',')));
}

// Keeps the order of GetSQLKeywords(), keywords before tables, because completion pairs the two
// lists by position.
QString TdmTools::GetSQLKeywordsWithImages() const {
    return JoinLists(Prefixed(DialectKeywordList(snSQL->Dialect()), kKeywordImage),
                     Prefixed(snSQL->TableNames(), kTableImage));
}

void TdmTools::AssignKeywords(TCompletionProposal& scp) const {
    scp.Images = &Images;
    scp.TriggerChars = QString::fromLatin1(kCompletionTriggerChars);
    scp.InsertList = GetSQLKeywords().split(QLatin1Char(','));
    // Quotes go from the shown items only: a quoted table name is listed bare but inserted with
    // its quotes.
    scp.ItemList = GetSQLKeywordsWithImages().remove(QLatin1Char('"')).split(QLatin1Char(','));
    scp.AssignedList.clear();
}

void TdmTools::AssignPascalKeywords(TCompletionProposal& scp) const {
    // Called for the image list and trigger characters, and to clear the assigned list; the SQL
    // words it fills in are replaced below.
    AssignKeywords(scp);
    const QStringList words = SynPasSyn1->ReservedWords();
    scp.InsertList = words;
    scp.ItemList.clear();
    for (const QString& w : words)
        scp.ItemList << kKeywordImage + w;
    // Each turn adds one line to both lists, so they stay in step. A function F described as D
    // inserts "F" and shows "\image{135}F => D"; without a description the arrow is left out.
    for (const TZubFunction& f : ZubFunctions()) {
        scp.InsertList << f.Name;
        scp.ItemList << (f.Description.isEmpty()
                             ? kFunctionImage + f.Name
                             : kFunctionImage + f.Name + QStringLiteral(" => ") + f.Description);
    }
}

void TdmTools::OptimizeGrid(TDataGrid& grid) const {
    grid.FitColumnsToContents();
    const int width = grid.width();
    TMemTable* table = grid.DataSet();
    // Without a dataset the count is 0 and the loop is skipped.
    const int columns = table ? table->FieldCount() : 0;
    for (int c = 0; c < columns; ++c) {
        // In a grid 600 wide, a column of 700 is cut to 300, while one of exactly 600 stays.
        // Hidden columns are passed over.
        if (!grid.isColumnHidden(c) && grid.columnWidth(c) > width)
            grid.setColumnWidth(c, width / 2);
    }
}

void DeleteGridSelection(TDataGrid& grid) {
    TMemTable* table = grid.DataSet();
    if (!table || table->RecordCount() < 1)
        return;
    // Set before the check for an inactive dataset, so the grid keeps this setting even when
    // nothing is deleted.
    grid.SetConfirmDelete(true);
    if (!table->Active())
        return;
    if (grid.SelectionKind() == TGridSelection::None) {
        // The question goes through the current prompter, and any answer but Cancel deletes the
        // record.
        if (Confirm(QString::fromUtf8(messages::kDeleteRecord), ConfirmButtons::OkCancel) !=
            ConfirmAnswer::Cancel)
            table->Delete();
        return;
    }
    // No question is asked here for a selection; the grid takes over from this point.
    grid.DeleteSelection();
}

}  // namespace kestrava::shell
