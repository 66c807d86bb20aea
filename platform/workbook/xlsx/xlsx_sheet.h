// The SAX handler of one worksheet part: turns each c element of sheetData
// into a Cell and hands it on, asking the parser to stop when the cell
// handler returns false. A value that cannot be read (an empty v, a shared
// string that does not exist, a number or Boolean that is none) leaves its
// cell empty; all but the empty v add a warning naming the cell.
//
// Threading: one handler belongs to the thread of its parse.
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "platform/workbook/workbook.h"
#include "platform/workbook/xml/xml_stream.h"

namespace kestrava::workbook {

class XlsxSheetHandler : public XmlHandler {
  public:
    // `sharedStrings`, `onCell` and `warnings` must outlive the handler.
    XlsxSheetHandler(int sheet, QString sheetName, QString part,
                     const std::vector<QString>& sharedStrings, const CellHandler& onCell,
                     QStringList& warnings);

    void StartElement(XmlName name, const XmlAttributes& attributes) override;
    void EndElement(XmlName name) override;
    void Characters(std::string_view text) override;

  private:
    enum class Type { kNumber, kShared, kFormulaString, kInline, kBoolean, kError, kDate };

    static Type TypeOf(std::string_view t);
    void StartCell(const XmlAttributes& attributes);
    void EndCell();
    [[noreturn]] void Fail(const QString& detail) const;
    void Unread(const QString& why);

    QString sheetName_;
    QString part_;
    const std::vector<QString>& sharedStrings_;
    const CellHandler& onCell_;
    QStringList& warnings_;
    Cell cell_;
    bool inSheetData_ = false;
    int row_ = 0;      // the current row
    int nextCol_ = 1;  // the column of a c element without a reference
    bool inCell_ = false;
    Type type_ = Type::kNumber;
    bool hasValue_ = false;
    bool inValue_ = false;
    bool inInline_ = false;    // inside is
    bool inPhonetic_ = false;  // inside rPh of is
    bool inInlineText_ = false;
    std::string text_;
    // The text of an inline string, whose buffer the next one reuses.
    QString inlineText_;
};

}  // namespace kestrava::workbook
