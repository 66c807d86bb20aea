// The texts of the mapping editor's model: pick-list values, grid titles and
// the messages the editor shows.
//
// Threading: constants.
#pragma once

#include <QString>
#include <QStringList>

namespace kestrava::editor::msg {

inline const QString kNotMapped = QStringLiteral("Not Mapped");
inline const QString kMappedTo = QStringLiteral("Mapped To");
// What a drop on the preview's first header row writes.
inline const QString kMappedToByDrop = QStringLiteral("Mapped to");
inline const QString kCalculated = QStringLiteral("Calculated");
inline const QString kSqlFunction = QStringLiteral("SQL Function");
inline const QString kSqlScript = QStringLiteral("SQL Script");

inline const QString kIgnore = QStringLiteral("Ignore");
inline const QString kReject = QStringLiteral("Reject");
inline const QString kSetToDefault = QStringLiteral("Set To Default");
inline const QString kSetToNull = QStringLiteral("Set To Null");

// The grid's pick lists.
inline const QStringList kGridMappingTypes = {kNotMapped, kMappedTo, kCalculated, kSqlFunction};
inline const QStringList kPanelMappingTypes = {kNotMapped, kMappedTo, kCalculated, kSqlFunction,
                                               kSqlScript};
inline const QStringList kIfNullItems = {kIgnore, kReject, kSetToDefault};
inline const QStringList kIfErrorItems = {kReject, kSetToNull, kSetToDefault};
// "YYYYMMDD" stands twice, as the list has always had it.
inline const QStringList kGridDateFormats = {
    QStringLiteral("DDMMYY"),        QStringLiteral("DDMMYYYY"),
    QStringLiteral("DDMMYYYY HHNNSS"), QStringLiteral("DD/MM/YY"),
    QStringLiteral("D/M/YY"),        QStringLiteral("DD/MM/YYYY"),
    QStringLiteral("YYMMDD"),        QStringLiteral("YYYYMMDD"),
    QStringLiteral("YYYYMMDD"),      QStringLiteral("DD-MMM-YYYY"),
    QStringLiteral("DD-MMM-YY"),     QStringLiteral("DD-MM-YY"),
    QStringLiteral("D-M-YY"),        QStringLiteral("MM/DD/YY"),
    QStringLiteral("MM/DD/YYYY"),    QStringLiteral("MM/DD/YYYY HH:NN:SS"),
    QStringLiteral("MM/DD/YYYY HH:NN:SS TT")};

inline const QString kSqlFunctionsOnSqlServer =
    QStringLiteral("Using of Sql Functions is not implemented for Ms Sql Server");
inline QString FailedToGetFields(const QString& error) {
    return QStringLiteral("Failed to get list of fields:\r\n") + error;
}
inline QString TargetProcedureCaption(const QString& name) {
    return QStringLiteral("Target Procedure: ") + name;
}
inline QString TargetTableCaption(const QString& name) {
    return QStringLiteral("Target Table: ") + name;
}
// `kind`: the kind's name as the Data Target Type page shows it.
inline QString NoTargetModule(const QString& kind) {
    return QStringLiteral("%1 targets are not available here: this build has no module for them")
        .arg(kind);
}

}  // namespace kestrava::editor::msg
