/*
 * Opens an .xlsx package by following its relationships: the root ones lead to the workbook part,
 * and that part's own lead to the sheets, styles and shared strings. The constructor does this
 * once and keeps the part names, which ReadStyles and ReadCells use later. ParsePart streams a
 * part into one of the small SAX handlers here, which collect state between the start and the end
 * of an element. Sheets are numbered from 1, and sheetParts_ runs parallel to sheets.
 */
#include "platform/workbook/xlsx/xlsx_workbook.h"

#include <QHash>
#include <limits>

#include "platform/workbook/cell_reference.h"
#include "platform/workbook/workbook_messages.h"
#include "platform/workbook/xlsx/xlsx_sheet.h"
#include "platform/workbook/xlsx/xlsx_text.h"
#include "platform/workbook/xml/xml_stream.h"

namespace kestrava::workbook {
namespace {

using namespace std::string_view_literals;

struct Relationship {
    QString type;
    QString target;  // resolved to a part name
};

// The folder of a part name, with its trailing "/" ("xl/" for "xl/workbook.xml").
QString FolderOf(const QString& part) {
    // Without a slash lastIndexOf gives -1, so left(0) yields the empty folder of a part at the
    // package root.
    return part.left(part.lastIndexOf(u'/') + 1);
}

// A relationship target relative to `folder`, or absolute from the package
// root, as a part name without "." and ".." steps.
QString ResolveTarget(const QString& folder, const QString& target) {
    // From folder "xl/worksheets/", "../styles.xml" joins to "xl/worksheets/../styles.xml" and
    // comes out as "xl/styles.xml"; "/xl/styles.xml" ignores the folder and gives the same name.
    const QString joined = target.startsWith(u'/') ? target.mid(1) : folder + target;
    QStringList steps;
    for (const QString& step : joined.split(u'/', Qt::SkipEmptyParts)) {
        if (step == QLatin1String("..")) {
            // A ".." with no step left to remove is dropped: "../../a.xml" from "xl/" gives
            // "a.xml".
            if (!steps.isEmpty()) {
                steps.removeLast();
            }
        } else if (step != QLatin1String(".")) {
            steps.append(step);
        }
    }
    return steps.join(u'/');
}

// The relationship type's last step: "worksheet", "styles", "officeDocument".
bool HasType(const Relationship& r, QLatin1String kind) {
    // Comparing just the end accepts both the transitional and the strict form of the type URIs,
    // which differ in what comes before. The slash keeps a longer last step that merely ends in
    // `kind` from matching.
    return r.type.endsWith(u'/' + QString(kind));
}

// Collects the relationships of one .rels part by id. The folder passed in is that of the part
// owning the relationships, "xl/" and not "xl/_rels/", since targets are relative to the owner.
class RelationshipsHandler : public XmlHandler {
  public:
    explicit RelationshipsHandler(QString folder) : folder_(std::move(folder)) {}

    void StartElement(XmlName name, const XmlAttributes& a) override {
        // External targets lie outside the package and name no part. A missing TargetMode counts
        // as internal.
        if (name != "Relationship"sv || a.Find("TargetMode"sv).value_or(""sv) == "External"sv) {
            return;
        }
        const auto id = a.Find("Id"sv);
        const auto target = a.Find("Target"sv);
        if (!id || !target) {
            return;
        }
        // If an id occurs twice, the later relationship replaces the earlier one.
        relationships.insert(Utf8Text(*id), {Utf8Text(a.Find("Type"sv).value_or(""sv)),
                                             ResolveTarget(folder_, Utf8Text(*target))});
    }
    void EndElement(XmlName) override {}
    void Characters(std::string_view) override {}

    QHash<QString, Relationship> relationships;

  private:
    QString folder_;
};

struct DefinedName {
    QString name;
    QString formula;
};

// Collects the date system, the sheets and the defined names of the workbook part. sheetNames and
// sheetIds grow together, one entry for each sheet element, so equal positions mean the same
// sheet.
class WorkbookPartHandler : public XmlHandler {
  public:
    void StartElement(XmlName name, const XmlAttributes& a) override {
        if (name == "workbookPr"sv) {
            // The extension list's x15:workbookPr of later versions has no
            // date system of its own.
            if (const auto d = a.Find("date1904"sv)) {
                date1904 = ParseXmlBoolean(*d).value_or(false);
            }
        } else if (name == "sheet"sv) {
            // A missing attribute still appends an empty string; skipping it would shift the two
            // lists against each other.
            sheetNames.append(Utf8Text(a.Find("name"sv).value_or(""sv)));
            // The relationship id is the prefixed "id" (r:id).
            sheetIds.append(Utf8Text(a.Find("id"sv, true).value_or(""sv)));
        } else if (name == "definedName"sv) {
            inName_ = true;
            // libxml2 may deliver one text in several calls, so the bytes gather in text_ and are
            // converted at the end tag.
            text_.clear();
            names.push_back({Utf8Text(a.Find("name"sv).value_or(""sv)), {}});
        }
    }
    void EndElement(XmlName name) override {
        if (name == "definedName"sv && inName_) {
            names.back().formula = Utf8Text(text_);
            inName_ = false;
        }
    }
    void Characters(std::string_view text) override {
        if (inName_) {
            text_.append(text);
        }
    }

    bool date1904 = false;
    QStringList sheetNames;
    QStringList sheetIds;
    std::vector<DefinedName> names;

  private:
    bool inName_ = false;
    std::string text_;
};

// Fills cellFormats with the number format id of each xf of cellXfs and texts with the custom
// format codes by id. Cells refer to an xf by its position, so the order and count of entries in
// cellFormats must match the part.
class StylesHandler : public XmlHandler {
  public:
    StylesHandler(std::vector<int>& cellFormats, QHash<int, QString>& texts)
        : cellFormats_(cellFormats), texts_(texts) {}

    void StartElement(XmlName name, const XmlAttributes& a) override {
        // The root element has depth 1, so the sections are at 2 and their entries at 3.
        // EndElement must lower the count for each element, of interest or not.
        ++depth_;
        // numFmts and cellXfs sit right below styleSheet; the xf elements of
        // cellStyleXfs and the formats of dxfs are other things.
        if (depth_ == 2) {
            section_ = name == "numFmts"sv   ? Section::kNumFmts
                       : name == "cellXfs"sv ? Section::kCellXfs
                                             : Section::kOther;
        } else if (depth_ == 3 && section_ == Section::kNumFmts && name == "numFmt"sv) {
            const auto id = ParseXmlInteger(a.Find("numFmtId"sv).value_or(""sv));
            if (id && *id >= 0 && *id <= std::numeric_limits<int>::max()) {
                texts_.insert(static_cast<int>(*id),
                              Utf8Text(a.Find("formatCode"sv).value_or(""sv)));
            }
        } else if (depth_ == 3 && section_ == Section::kCellXfs && name == "xf"sv) {
            const auto id = ParseXmlInteger(a.Find("numFmtId"sv).value_or("0"sv));
            // An unreadable, negative or too large id becomes 0 (the General format) instead of
            // being skipped, which would shift the positions of the xf entries after it.
            cellFormats_.push_back(id && *id >= 0 && *id <= std::numeric_limits<int>::max()
                                       ? static_cast<int>(*id)
                                       : 0);
        }
    }
    void EndElement(XmlName) override { --depth_; }
    void Characters(std::string_view) override {}

  private:
    enum class Section { kOther, kNumFmts, kCellXfs };
    std::vector<int>& cellFormats_;
    QHash<int, QString>& texts_;
    int depth_ = 0;
    Section section_ = Section::kOther;
};

// Each si element is one string: the text of its t elements, those of
// formatting runs included and those of phonetic runs (rPh) left out.
class SharedStringsHandler : public XmlHandler {
  public:
    explicit SharedStringsHandler(std::vector<QString>& strings) : strings_(strings) {}

    void StartElement(XmlName name, const XmlAttributes& a) override {
        if (name == "sst"sv) {
            // A hint only: never reserve more than a sane amount up front.
            const auto count = ParseXmlInteger(a.Find("uniqueCount"sv).value_or("0"sv));
            if (count && *count > 0) {
                // A uniqueCount of 1000000 reserves 65536 entries; push_back grows the vector from
                // there.
                strings_.reserve(static_cast<size_t>(std::min<long long>(*count, 1 << 16)));
            }
        } else if (name == "si"sv) {
            inString_ = true;
            text_.clear();
        } else if (name == "rPh"sv) {
            // A phonetic run holds t elements of its own, and this flag keeps them from setting
            // inText_.
            inPhonetic_ = true;
        } else if (name == "t"sv && inString_ && !inPhonetic_) {
            inText_ = true;
        }
    }
    void EndElement(XmlName name) override {
        if (name == "si"sv && inString_) {
            // An si without text still adds an empty string, because cells refer to strings by
            // position. Escapes are decoded on the joined text, so one that arrived in two pieces
            // is found.
            strings_.push_back(DecodeSpreadsheetEscapes(Utf8Text(text_)));
            inString_ = false;
        } else if (name == "rPh"sv) {
            inPhonetic_ = false;
        } else if (name == "t"sv) {
            inText_ = false;
        }
    }
    void Characters(std::string_view text) override {
        if (inText_) {
            text_.append(text);
        }
    }

  private:
    std::vector<QString>& strings_;
    bool inString_ = false;
    bool inPhonetic_ = false;
    bool inText_ = false;
    std::string text_;
};

// The relationships part of `part`: "xl/_rels/workbook.xml.rels" for "xl/workbook.xml".
QString RelationshipsPartOf(const QString& part) {
    return FolderOf(part) + QLatin1String("_rels/") + part.mid(part.lastIndexOf(u'/') + 1) +
           QLatin1String(".rels");
}

}  // namespace

XlsxWorkbook::XlsxWorkbook(const QString& file) : package_(file) {
    // The package's root relationships name the workbook part.
    QString workbookPart;
    if (package_.HasPart(QStringLiteral("_rels/.rels"))) {
        // The empty folder stands for the package root, against which the targets in _rels/.rels
        // are resolved.
        RelationshipsHandler root{QString()};
        ParsePart(QStringLiteral("_rels/.rels"), root);
        for (const Relationship& r : std::as_const(root.relationships)) {
            if (HasType(r, QLatin1String("officeDocument"))) {
                workbookPart = r.target;
            }
        }
    }
    // This also catches a package without root relationships, where workbookPart has stayed empty.
    if (workbookPart.isEmpty() || !package_.HasPart(workbookPart)) {
        throw WorkbookFault(reasons::NoWorkbookPart());
    }
    WorkbookPartHandler book;
    ParsePart(workbookPart, book);
    date1904 = book.date1904;
    sheets = book.sheetNames;

    RelationshipsHandler rels(FolderOf(workbookPart));
    const QString relsPart = RelationshipsPartOf(workbookPart);
    // A missing relationships part is no fault here: the workbook opens, with no part name for its
    // sheets.
    if (package_.HasPart(relsPart)) {
        ParsePart(relsPart, rels);
    }
    for (const QString& id : std::as_const(book.sheetIds)) {
        const auto r = rels.relationships.constFind(id);
        // An unknown id keeps its place with an empty name, so that sheetParts_ stays parallel to
        // sheets. ReadCells throws for such a sheet when it is asked for; the other sheets stay
        // readable.
        sheetParts_.push_back(r == rels.relationships.cend() ? QString() : r->target);
    }
    for (const Relationship& r : std::as_const(rels.relationships)) {
        if (HasType(r, QLatin1String("styles"))) {
            stylesPart_ = r.target;
        } else if (HasType(r, QLatin1String("sharedStrings"))) {
            sharedStringsPart_ = r.target;
        }
    }

    for (const DefinedName& n : book.names) {
        // Names with this prefix are the format's built-in ones, such as print areas and filter
        // ranges, not names a user gave.
        if (n.name.startsWith(QLatin1String("_xlnm."), Qt::CaseInsensitive)) {
            continue;
        }
        const auto area = ParseSheetArea(n.formula);
        if (!area) {
            continue;
        }
        // indexOf gives -1 for an unknown sheet, which becomes 0 here, while the first sheet
        // becomes 1. A name whose sheet isn't in the workbook is therefore left out.
        const int sheet = static_cast<int>(sheets.indexOf(area->sheet)) + 1;
        if (sheet > 0) {
            names.push_back(
                {n.name, sheet, area->first.row, area->first.col, area->last.row, area->last.col});
        }
    }
}

// Joins the package's pull reader to the parser. Each part gets a new XmlStream, as Parse doesn't
// reset the stop flag and errors of an earlier run. Faults of the package, the parser and the
// handler all leave through here.
void XlsxWorkbook::ParsePart(const QString& part, XmlHandler& handler) {
    XmlStream stream(handler, part);
    package_.ReadPart(part, [&](const ZipPackage::PartReader& read) { stream.Parse(read); });
}

// Appends to cellFormats and inserts into texts without clearing them. A workbook without a styles
// part leaves both as they were.
void XlsxWorkbook::ReadStyles(std::vector<int>& cellFormats, QHash<int, QString>& texts) {
    if (stylesPart_.isEmpty() || !package_.HasPart(stylesPart_)) {
        return;
    }
    StylesHandler handler(cellFormats, texts);
    ParsePart(stylesPart_, handler);
}

void XlsxWorkbook::LoadSharedStrings() {
    if (sharedStringsLoaded_) {
        return;
    }
    if (!sharedStringsPart_.isEmpty() && package_.HasPart(sharedStringsPart_)) {
        SharedStringsHandler handler(sharedStrings_);
        ParsePart(sharedStringsPart_, handler);
    }
    // Set for a workbook without the part as well, whose list then stays empty, so later sheets
    // skip the lookup.
    sharedStringsLoaded_ = true;
}

// `sheet` must lie between 1 and the number of sheets, as it indexes both lists without a check. A
// sheet without a part fails before the shared strings are loaded.
void XlsxWorkbook::ReadCells(int sheet, const CellHandler& onCell) {
    const QString& part = sheetParts_[static_cast<size_t>(sheet - 1)];
    if (part.isEmpty()) {
        throw WorkbookFault(reasons::MissingPart(QStringLiteral("of sheet ") + sheets[sheet - 1]));
    }
    // Must precede the parse of the sheet: a cell with a shared string stores just its index in
    // this list.
    LoadSharedStrings();
    XlsxSheetHandler handler(sheet, sheets[sheet - 1], part, sharedStrings_, onCell, warnings);
    ParsePart(part, handler);
}

}  // namespace kestrava::workbook
