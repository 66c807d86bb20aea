// The messages of the XML source, in one place.
#pragma once

#include <QString>

#include "reader/reader_messages.h"

namespace kestrava::XmlMessages {

// The file comes first, then the line, then the parser's own text, so that a reader can find the
// spot at once.
inline QString NotWellFormed(const QString& file, int line, const QString& message) {
    return QStringLiteral("XML error in %1 at line %2: %3").arg(file).arg(line).arg(message);
}
// Both values go in with one arg call, so a "%2" inside the file name stays plain text and is not
// replaced by the reason.
inline QString CannotRead(const QString& file, const QString& reason) {
    return QStringLiteral("Cannot read XML file %1: %2").arg(file, reason);
}
inline QString ExternalEntity(const QString& file, const QString& name) {
    return QStringLiteral("XML error in %1: the external entity %2 is not allowed").arg(file, name);
}
// The limit counts characters over the expansions taken together, as "in all" says, not the length
// of one entity's value.
inline QString EntityExpansion(const QString& file, const QString& name, qint64 limit) {
    return QStringLiteral("XML error in %1: the entity %2 expands beyond %3 characters in all")
        .arg(file, name)
        .arg(limit);
}
// ReaderMessages::ValueSizeBound words the limit here, where EntityExpansion prints the bare
// number.
inline QString LongText(const QString& element, qint64 limit) {
    return QStringLiteral("The text of the XML element %1 holds more than %2")
        .arg(element, ReaderMessages::ValueSizeBound(limit));
}
inline QString StylesheetError(const QString& message) {
    return QStringLiteral("XSLT transformation failed: ") + message;
}
// Being inline, each of these constants is one object for the whole program, however many sources
// include the header.
inline const QString kStylesheetNotValid = QStringLiteral("the text is not a valid stylesheet");
inline const QString kTransformationFailed = QStringLiteral("the stylesheet could not be applied");
inline const QString kStylesheetName = QStringLiteral("XMLTransformation");
inline const QString kTransformationOutput = QStringLiteral("the transformation output");

}  // namespace kestrava::XmlMessages
