// The delimited text of the connection record's lists (Tables,
// LineTerminator, BDEParameters): items joined by a separator; an item that
// holds a blank, a control character, the separator or a double quote is
// enclosed in double quotes with inner quotes doubled. Splitting also
// separates at unquoted blanks, as the stored texts have always been read.
//
// Threading: pure functions; reentrant.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

namespace kestrava::editor {

QString JoinDelimitedText(const QStringList& items, QChar separator);

// Empty text: no items.
QStringList SplitDelimitedText(const QString& text, QChar separator);

}  // namespace kestrava::editor
