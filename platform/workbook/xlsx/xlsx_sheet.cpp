/*
 * Turns the parser's element and text events for one worksheet into Cell values. StartElement
 * opens a cell through StartCell, which fixes its position, format and type; Characters gathers
 * the value's text; EndElement closes the cell through EndCell, which converts the text by type
 * and calls the cell handler. One Cell and one text buffer serve the whole sheet, so what one cell
 * left must be reset for the next. Bad row numbers and references throw through Fail, while
 * unreadable values go to Unread and the parse continues.
 */
#include "platform/workbook/xlsx/xlsx_sheet.h"

#include <limits>

#include "platform/workbook/cell_reference.h"
#include "platform/workbook/date_serial.h"
#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/workbook_messages.h"
#include "platform/workbook/xlsx/xlsx_text.h"

namespace kestrava::workbook {
namespace {

using namespace std::string_view_literals;

// Reads "A1"-style references fast, without QString; 0 parts when malformed.
CellReference ReadReference(std::string_view r) {
    // Letters count in base 26 with A as 1, so "AB12" gives column 1 * 26 + 2 = 28 and row 12.
    // Nothing may stand before the letters or after the digits, so "$A$1" and "A1:B2" are refused.
    CellReference ref;
    size_t i = 0;
    int col = 0;
    for (; i < r.size() && i < 3; ++i) {
        char c = r[i];
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
        if (c < 'A' || c > 'Z') {
            break;
        }
        col = col * 26 + (c - 'A' + 1);
    }
    int row = 0;
    const size_t digits = i;
    // Stops once row passes kMaxRow, so a long run of digits cannot overflow the int; the check
    // below then refuses the reference.
    for (; i < r.size() && r[i] >= '0' && r[i] <= '9' && row <= kMaxRow; ++i) {
        row = row * 10 + (r[i] - '0');
    }
    if (digits == 0 || i == digits || i != r.size() || col > kMaxCol || row < 1 || row > kMaxRow) {
        return {};
    }
    ref.row = row;
    ref.col = col;
    return ref;
}

}  // namespace

// An unknown code is read as a number, just as StartCell does when t is missing.
XlsxSheetHandler::Type XlsxSheetHandler::TypeOf(std::string_view t) {
    if (t.size() == 1) {
        switch (t[0]) {
            case 's':
                return Type::kShared;
            case 'b':
                return Type::kBoolean;
            case 'e':
                return Type::kError;
            case 'd':
                return Type::kDate;
            default:
                return Type::kNumber;
        }
    }
    return t == "str"sv         ? Type::kFormulaString
           : t == "inlineStr"sv ? Type::kInline
                                : Type::kNumber;
}

XlsxSheetHandler::XlsxSheetHandler(int sheet, QString sheetName, QString part,
                                   const std::vector<QString>& sharedStrings,
                                   const CellHandler& onCell, QStringList& warnings)
    : sheetName_(std::move(sheetName)),
      part_(std::move(part)),
      sharedStrings_(sharedStrings),
      onCell_(onCell),
      warnings_(warnings) {
    cell_.sheet = sheet;
}

// Ends the parse by throwing: a cell without a valid position cannot be placed, and later cells
// without r would be counted from a wrong one.
void XlsxSheetHandler::Fail(const QString& detail) const {
    throw WorkbookFault(reasons::BadCell(part_, detail));
}

// Takes the cell's name from cell_, so it may be called only after StartCell has set row and col.
void XlsxSheetHandler::Unread(const QString& why) {
    warnings_.append(UnreadCell(sheetName_, CellName(cell_.row, cell_.col), why));
}

void XlsxSheetHandler::StartElement(XmlName name, const XmlAttributes& a) {
    // Before sheetData opens and after it closes, elements are skipped here, even one named row or
    // c.
    if (!inSheetData_) {
        inSheetData_ = name == "sheetData"sv;
        return;
    }
    // Returns for each element inside a cell, so none of them can reach the row and c cases below.
    if (inCell_) {
        if (name == "v"sv) {
            inValue_ = true;
            hasValue_ = true;
            text_.clear();
        } else if (name == "f"sv) {
            // Only the presence of a formula is kept; its text is dropped, as Characters appends
            // only inside v or an inline t.
            cell_.value.formula = true;
        } else if (name == "is"sv) {
            inInline_ = true;
            hasValue_ = true;
            // Cleared once for the whole is and not at each t, so the runs of a rich text join:
            // "ab" and "cd" give "abcd".
            text_.clear();
        } else if (inInline_ && name == "rPh"sv) {
            // Phonetic text is a reading aid and not part of the value, so a t is passed over
            // until rPh closes.
            inPhonetic_ = true;
        } else if (inInline_ && !inPhonetic_ && name == "t"sv) {
            inInlineText_ = true;
        }
        return;
    }
    if (name == "row"sv) {
        const auto r = a.Find("r"sv);
        if (r) {
            const auto n = ParseXmlInteger(*r);
            if (!n || *n < 1 || *n > kMaxRow) {
                Fail(QStringLiteral("row ") + Utf8Text(*r));
            }
            row_ = static_cast<int>(*n);
        } else {
            // A row without r follows the last known one: after row 5, or a cell whose reference
            // was in row 5, it is row 6.
            ++row_;
        }
        nextCol_ = 1;
    } else if (name == "c"sv) {
        StartCell(a);
    }
}

void XlsxSheetHandler::StartCell(const XmlAttributes& a) {
    inCell_ = true;
    // The first r, s and t; the attributes of c have one-letter names.
    std::optional<std::string_view> r, s, t;
    for (int i = 0; i < a.size(); ++i) {
        const char* name = a.LocalName(i);
        if (name[0] == 0 || name[1] != 0) {
            continue;
        }
        std::optional<std::string_view>* found = name[0] == 'r'   ? &r
                                                 : name[0] == 's' ? &s
                                                 : name[0] == 't' ? &t
                                                                  : nullptr;
        if (found && !*found) {
            *found = a.Value(i);
        }
    }
    // An explicit reference wins over the counted position and moves the counters along: after
    // "C5", a cell without r lands in D5.
    if (r) {
        const CellReference ref = ReadReference(*r);
        if (ref.row == 0) {
            Fail(QStringLiteral("reference ") + Utf8Text(*r));
        }
        cell_.row = ref.row;
        cell_.col = ref.col;
        row_ = ref.row;
    } else {
        // row_ is still 0 when a cell comes before the first row element, and sheet rows start at
        // 1.
        if (row_ == 0) {
            row_ = 1;
        }
        if (nextCol_ > kMaxCol) {
            Fail(QStringLiteral("column past XFD in row %1").arg(row_));
        }
        cell_.row = row_;
        cell_.col = nextCol_;
    }
    nextCol_ = cell_.col + 1;
    // A missing s means format 0. So does one that is no integer, is negative or does not fit an
    // int, and no warning is added.
    const auto xf = s ? ParseXmlInteger(*s) : std::optional<long long>(0);
    cell_.formatIndex =
        xf && *xf >= 0 && *xf <= std::numeric_limits<int>::max() ? static_cast<int>(*xf) : 0;
    type_ = t ? TypeOf(*t) : Type::kNumber;
    // Without these resets an empty c would take over the value or the formula mark of the cell
    // before it.
    hasValue_ = false;
    cell_.value.formula = false;
    text_.clear();
}

void XlsxSheetHandler::Characters(std::string_view text) {
    // Appends, because a SAX parser may deliver one text in several calls.
    if (inValue_ || inInlineText_) {
        text_.append(text);
    }
}

void XlsxSheetHandler::EndElement(XmlName name) {
    if (!inCell_) {
        if (name == "sheetData"sv) {
            inSheetData_ = false;
        }
        return;
    }
    if (name == "v"sv) {
        inValue_ = false;
    } else if (name == "is"sv) {
        inInline_ = false;
    } else if (name == "rPh"sv) {
        inPhonetic_ = false;
    } else if (name == "t"sv) {
        inInlineText_ = false;
    } else if (name == "c"sv) {
        EndCell();
    }
}

void XlsxSheetHandler::EndCell() {
    inCell_ = false;
    CellValue& v = cell_.value;
    // Lets go of the text handed out last. After an inline string it may share the buffer of
    // inlineText_, which Utf8TextInto can refill only when nothing else holds it.
    v.text.clear();
    v.kind = CellKind::kEmpty;
    // An inline string is the one value that comes without v; a v of
    // another cell kind is ignored on an inline string. An empty v is an
    // empty cell whatever its type, as other readers take it; a formula's
    // text result may be the empty text.
    if (hasValue_ && (!text_.empty() || type_ == Type::kInline || type_ == Type::kFormulaString)) {
        switch (type_) {
            case Type::kNumber: {
                if (const auto number = ParseXmlDouble(text_)) {
                    v.kind = CellKind::kNumber;
                    v.number = *number;
                } else {
                    Unread(QStringLiteral("number ") + Utf8Text(text_));
                }
                break;
            }
            case Type::kShared: {
                const auto index = ParseXmlInteger(text_);
                // With 3 shared strings the indexes 0 to 2 are taken; 3 or -1 leaves the cell
                // empty and adds a warning.
                if (index && *index >= 0 &&
                    static_cast<unsigned long long>(*index) < sharedStrings_.size()) {
                    v.kind = CellKind::kText;
                    v.text = sharedStrings_[static_cast<size_t>(*index)];
                } else {
                    Unread(index ? reasons::NoSuchSharedString(*index)
                                 : QStringLiteral("shared string ") + Utf8Text(text_));
                }
                break;
            }
            case Type::kFormulaString:
            case Type::kInline:
                v.kind = CellKind::kText;
                Utf8TextInto(text_, inlineText_);
                // Only a text with "_x" can hold an escape, so the others skip the decoder and
                // share inlineText_ without copying characters.
                v.text = text_.find("_x"sv) == std::string::npos
                             ? inlineText_
                             : DecodeSpreadsheetEscapes(inlineText_);
                break;
            case Type::kBoolean: {
                if (const auto b = ParseXmlBoolean(text_)) {
                    v.kind = CellKind::kBoolean;
                    v.boolean = *b;
                } else {
                    Unread(QStringLiteral("Boolean ") + Utf8Text(text_));
                }
                break;
            }
            case Type::kError:
                v.kind = CellKind::kError;
                v.text = Utf8Text(text_);
                break;
            case Type::kDate: {
                if (const auto date = ParseIsoDateTime(Utf8Text(text_))) {
                    v.kind = CellKind::kDateTime;
                    // The date travels in number, so only kind tells it from a plain number.
                    v.number = *date;
                } else {
                    Unread(QStringLiteral("date ") + Utf8Text(text_));
                }
                break;
            }
        }
    }
    // A closed c is handed on even when it is empty. The next cell overwrites cell_, so a handler
    // that keeps the cell needs its own copy.
    if (!onCell_(cell_)) {
        RequestStop();
    }
}

}  // namespace kestrava::workbook
