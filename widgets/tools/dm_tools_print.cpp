// The printing operations of the tools module.
#include <QPrinter>

#include "core/tools/system.h"
#include "widgets/grid/data_grid.h"
#include "widgets/support/slot_guard.h"
#include "widgets/tools/dm_tools.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

namespace {

QString Utf8Text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The font is taken by value, so shrinking it leaves the printer's default font alone.
QFont SixPoint(QFont font) {
    font.setPointSize(6);
    return font;
}

// The page number on top, the title and the time of printing below it; the
// page again and the user at the bottom.
void SetHeaderFooter(TPagePrinter& printer, const QString& title) {
    printer.Title = title;
    THeaderFooter& header = printer.Header;
    THeaderFooter& footer = printer.Footer;
    header.Boxed = true;
    header.Shaded = true;
    // The same printer object serves one print after another, so the old lines go first; otherwise
    // they would pile up.
    header.Clear();
    footer.Clear();
    const QFont headerSmall = SixPoint(header.DefaultFont);
    const QFont footerSmall = SixPoint(footer.DefaultFont);
    header.Add(Utf8Text(messages::kHeaderPage), nullptr, TPrintAlign::Right, 1);
    header.Add(Utf8Text(messages::kHeaderTitle), nullptr, TPrintAlign::Left, 2);
    header.Add(Utf8Text(messages::kHeaderDate), &headerSmall, TPrintAlign::Right, 2);
    footer.Add(Utf8Text(messages::kFooterPage), nullptr, TPrintAlign::Right, 1);
    footer.Add(Utf8Text(messages::kFooterPrintedBy) + OSUserName(), &footerSmall, TPrintAlign::Left,
               1);
}

}  // namespace

void TdmTools::PrepareSynEditPrint(QsciScintilla& se, const QString& title) {
    SynEditPrint.SetSynEdit(&se);
    SetHeaderFooter(SynEditPrint, title);
}

// The dialog comes before the preparation, so a cancelled print leaves SynEditPrint with its
// former editor and titles.
void TdmTools::PrintSynEdit(QsciScintilla& se, const QString& title) {
    if (!CurrentPrompter().PrintDialog(SynEditPrint.Printer()))
        return;
    PrepareSynEditPrint(se, title);
    Guarded([&] { SynEditPrint.Print(SynEditPrint.Printer()); });
}

// Binds the grid before any printing and sets landscape on the printer PG owns, the one PrintGrid
// then shows and prints with.
void TdmTools::PrepareGridPrint(TDataGrid& grid, const QString& title) {
    PG.SetDBGrid(&grid);
    SetHeaderFooter(PG, title);
    PG.Printer().setPageOrientation(QPageLayout::Landscape);
}

// Unlike PrintSynEdit, this prepares first, so the setup dialog opens with landscape already
// chosen and the user can still change it. On cancel nothing prints, but PG stays bound to this
// grid.
void TdmTools::PrintGrid(TDataGrid& grid, const QString& title) {
    PrepareGridPrint(grid, title);
    if (CurrentPrompter().PrinterSetupDialog(PG.Printer()))
        Guarded([&] { PG.Print(PG.Printer()); });
}

}  // namespace kestrava::shell
