// The texts of the query builder window and its dialogs.
#pragma once

#include <QString>

namespace kestrava::shell::querybuilder_window_messages {

// The functions are inline so that several source files can include this header without clashing
// definitions.
inline QString Caption() {
    return QStringLiteral("SQL Query Builder");
}
inline QString NoDatabaseConnection() {
    return QStringLiteral("You have no Database Connection (Metadata was loaded from XML file)");
}
inline QString OfflineModeOn() {
    return QStringLiteral("Offline Mode On (Now QueryBuilder works without Database connection)");
}
inline QString ReplaceLoadedSql() {
    return QStringLiteral("Replace Loaded SQL by the new SELECT query?");
}
// The two adjacent literals join into one string; the blank that ends the first keeps "query" and
// "from" apart.
inline QString SleepModeNote() {
    return QStringLiteral(
        "The text is not a SELECT statement: edit it as text, or start a new query "
        "from the diagram.");
}
// A text that is not a SELECT while sleep mode is off.
inline QString NotASelect() {
    return QStringLiteral("The text is not a SELECT statement");
}
// The name replaces %1 exactly as passed, quotes included: orders gives "Unknown object: orders".
inline QString UnknownObject(const QString& name) {
    return QStringLiteral("Unknown object: %1").arg(name);
}
inline QString AddObjectCaption() {
    return QStringLiteral("Add Object");
}
inline QString QueryPropertiesCaption() {
    return QStringLiteral("Query Properties");
}
inline QString MetadataEditorCaption() {
    return QStringLiteral("Metadata Container");
}
// Shorter than MetadataEditorCaption, which titles the editor; a change of wording has to be made
// in both and in the hint.
inline QString MetadataEditorButton() {
    return QStringLiteral("Metadata");
}
inline QString MetadataEditorHint() {
    return QStringLiteral("Edit the metadata container");
}
inline QString Tables() {
    return QStringLiteral("Tables");
}
inline QString Views() {
    return QStringLiteral("Views");
}
inline QString Procedures() {
    return QStringLiteral("Procedures");
}
// The number is printed as given, so 1 gives "Union 1"; a caller that holds a part index counted
// from zero must add one to start the labels at 1.
inline QString UnionPart(int number) {
    return QStringLiteral("Union %1").arg(number);
}

}  // namespace kestrava::shell::querybuilder_window_messages
