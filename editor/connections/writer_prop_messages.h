// The messages of the target connection dialog's checks.
#pragma once

namespace kestrava::editor::messages {

// Being inline, each constant is one object shared by all the sources that include the header.
inline constexpr char kProvideDescription[] = "Please provide the Description";
// Names both because the target is labelled "Sheet Name:" for Excel.
inline constexpr char kProvideTable[] = "Please provide table/sheet name";
// One text for several labels: depending on the kind, the field is called "Server Name:", "Host
// Name:" or "Data Source:".
inline constexpr char kProvideServer[] = "Please provide Server/Host name/DSN Name";
inline constexpr char kProvideConnectionString[] = "Please provide connection string";
inline constexpr char kProvideDatabase[] = "Please provide Database name";
// Oracle has its own text because its server field is labelled "Tns Name:".
inline constexpr char kProvideTnsName[] = "Please provide Oracle TNS name";
inline constexpr char kProvideSmsServer[] = "Please provide SMS Server name";
inline constexpr char kProvideTargetDirectory[] = "Please provide Target Directory name";
inline constexpr char kProvideExcelFile[] = "Please provide Target Excel file name";
inline constexpr char kProvideTextFile[] = "Please provide Target text file name";
inline constexpr char kProvideQvxFile[] = "Please provide Target QVX file name";
inline constexpr char kProvideQvdFile[] = "Please provide Target QVD file name";
inline constexpr char kProvideXmlFile[] = "Please provide Target XML file name";
inline constexpr char kProvideTableauFile[] = "Please provide Target Tableau file name";
// The table tag and the record tag are entered in separate boxes, so each has its own message.
inline constexpr char kProvideXmlTableTag[] = "Please provide XML Table tag";
inline constexpr char kProvideXmlRecordTag[] = "Please provide Target XML Record tag";
inline constexpr char kProvideAccessDatabase[] = "Please provide Target Access Database Name";

}  // namespace kestrava::editor::messages
