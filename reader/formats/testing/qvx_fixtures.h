// QVX headers for the fixtures of the QVX tests, written from the file
// layout: the field texts go into the XML as given.
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace kestrava::testing {

// One column of the header. Only its description is kept here; the values in the records are up to
// the test.
struct QvxField {
    QvxField(QString name, QString type, QString extent, QString nullRepresentation, int byteWidth,
             QString formatType = QStringLiteral("UNKNOWN"), int codePage = 65001)
        : name(std::move(name)),
          type(std::move(type)),
          extent(std::move(extent)),
          nullRepresentation(std::move(nullRepresentation)),
          byteWidth(byteWidth),
          formatType(std::move(formatType)),
          codePage(codePage) {}

    QString name;
    QString type;
    QString extent;
    QString nullRepresentation;
    int byteWidth = 0;
    QString formatType;
    // Written only when QvxHeader is called with `optional` set.
    int codePage = 65001;
};

// The header and its zero byte. `optional`: with the elements a reader can do
// without (CreateUtcTime, CodePage, FixPointDecimals).
inline QByteArray QvxHeader(const std::vector<QvxField>& fields, bool separators = true,
                            bool optional = true) {
    QString h = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<QvxTableHeader>\r\n"
        "<MajorVersion>1</MajorVersion><MinorVersion>0</MinorVersion>\r\n");
    if (optional) {
        h += QStringLiteral("<CreateUtcTime>2024-05-06 07:08:09</CreateUtcTime>\r\n");
    }
    // Only announces the separator bytes; with `separators` true the test must put them into its
    // records itself.
    h += QStringLiteral("<TableName>T</TableName><UsesSeparatorByte>%1</UsesSeparatorByte>\r\n")
             .arg(separators ? "true" : "false");
    h += QStringLiteral("<BlockSize>0</BlockSize>\r\n<Fields>\r\n");
    for (const QvxField& f : fields) {
        // The four texts are filled in by one arg() call, so a marker inside one of them is not
        // replaced by another. The byte width follows in a second call, which takes the lowest
        // marker left, normally %5.
        h += QStringLiteral(
                 "<QvxFieldHeader><FieldName>%1</FieldName><Type>%2</Type>"
                 "<Extent>%3</Extent><NullRepresentation>%4</NullRepresentation>"
                 "<ByteWidth>%5</ByteWidth>")
                 .arg(f.name, f.type, f.extent, f.nullRepresentation)
                 .arg(f.byteWidth);
        // The field header is written in three parts so that these two elements can be left out
        // between ByteWidth and FieldFormat.
        if (optional) {
            h += QStringLiteral("<CodePage>%1</CodePage><FixPointDecimals>0</FixPointDecimals>")
                     .arg(f.codePage);
        }
        h += QStringLiteral(
                 "<FieldFormat><Type>%1</Type><nDec>0</nDec></FieldFormat>"
                 "</QvxFieldHeader>\r\n")
                 .arg(f.formatType);
    }
    h += QStringLiteral("</Fields>\r\n</QvxTableHeader>\r\n");
    QByteArray bytes = h.toUtf8();
    bytes.append('\0');
    return bytes;
}

}  // namespace kestrava::testing
