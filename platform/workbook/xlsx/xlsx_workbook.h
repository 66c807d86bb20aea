// The reader of .xlsx and .xlsm packages: workbook.xml and its relationships
// when opened, styles.xml and sharedStrings.xml on the first read of cells,
// and each sheet part streamed through the SAX parser as it inflates.
//
// Threading: one object belongs to one thread.
#pragma once

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/xlsx/zip_package.h"

namespace kestrava::workbook {

class XmlHandler;

class XlsxWorkbook : public WorkbookBackend {
  public:
    // Reads the global part of the package in `file`. Throws WorkbookFault.
    explicit XlsxWorkbook(const QString& file);

    void ReadStyles(std::vector<int>& cellFormats, QHash<int, QString>& texts) override;
    void ReadCells(int sheet, const CellHandler& onCell) override;

  private:
    // Streams part `part` through `handler`, stopping when it asks to.
    void ParsePart(const QString& part, XmlHandler& handler);
    void LoadSharedStrings();

    ZipPackage package_;
    std::vector<QString> sheetParts_;  // by sheet, empty when the part is missing
    QString stylesPart_;
    QString sharedStringsPart_;
    bool sharedStringsLoaded_ = false;
    std::vector<QString> sharedStrings_;
};

}  // namespace kestrava::workbook
