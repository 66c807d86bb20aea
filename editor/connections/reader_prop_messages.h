// The texts of the source connection dialog: caption, pages, labels,
// buttons and messages ("&" marks a label's mnemonic). The kind captions
// are in reader_prop_layout.cpp, the check messages in
// connection_messages.h.
#pragma once

namespace kestrava::editor::rpmsg {

// Plain char arrays rather than QString: a user hands them to tr() when it needs the text, as
// reader_prop_tools.cpp does. Being inline, each array stays one object however many sources
// include the header.
inline constexpr char kCaption[] = "Data Reader Properties";

// Pages.
inline constexpr char kGeneralTab[] = "General";
// The page captions carry no "&" and so define no Alt key. On a tab a single "&" would be taken as
// a mnemonic mark; a literal one is written "&&".
inline constexpr char kSourceDataTab[] = "Source Data";
inline constexpr char kTextTab[] = "Text";
inline constexpr char kRestrictionsTab[] = "Data Reading Restrictions";
inline constexpr char kRejectedTab[] = "Rejected File";

// General.
inline constexpr char kDescription[] = "D&escription:";
inline constexpr char kDataSourceType[] = "Data Source Type:";

// Connection sub-pages.
inline constexpr char kFileName[] = "&File name:";
inline constexpr char kChooseFile[] = "Choose the file";
// One of three mask texts, with kUseADMask and kUseTablesMask. They share Alt+M and differ in what
// the mask finds: files, data or tables.
inline constexpr char kUseFilesMask[] = "Use &Mask to find files to load";
inline constexpr char kVersion[] = "Version:";
inline constexpr char kAccess2003[] = "Access 4.0-2003";
inline constexpr char kAccess2007[] = "Access 2007";
inline constexpr char kTableTag[] = "&Table tag:";
inline constexpr char kRecordTag[] = "&Record Tag:";
inline constexpr char kTransformXML[] = "Transform &XML";
inline constexpr char kIgnoreTags[] = "&Ignore Tags";
inline constexpr char kSearchInSubdirectories[] = "Search In S&ubdirectories";
inline constexpr char kUseUnicode[] = "Use &Unicode";
inline constexpr char kReduceMemory[] = "Reduce Memor&y";
// ChooseDirectory in reader_prop_tools.cpp also passes this text to the folder prompt, so a new
// wording shows up there too.
inline constexpr char kDirectoryName[] = "&Directory name:";
inline constexpr char kChooseDirectory[] = "Choose the directory";
inline constexpr char kReadFileContent[] = "Read File &Content";
inline constexpr char kConnectionString[] = "&Connection String:";
inline constexpr char kServer[] = "&Server:";
inline constexpr char kDatabase[] = "Database:";
inline constexpr char kRefresh[] = "Refresh";
inline constexpr char kRefreshDatabases[] = "Refresh the list of databases";
inline constexpr char kDisableBulkFetch[] = "Disable Bul&k Fetch";
inline constexpr char kPort[] = "P&ort:";
// Alt+F, the same key as kFileName. Qt treats a key that two visible, enabled widgets share as
// ambiguous, so before moving a mark check which labels can be on screen together.
inline constexpr char kResponseFile[] = "Response &File:";
inline constexpr char kEmail[] = "E&mail:";
inline constexpr char kSearchString[] = "Searc&h String:";
inline constexpr char kSpreadsheetName[] = "Spread &sheet name:";
inline constexpr char kSheetNumber[] = "Sheet &Number:";
inline constexpr char kClientId[] = "Client &ID:";
inline constexpr char kClientSecret[] = "Client S&ecret:";
inline constexpr char kAuthorize[] = "&Authorize";
inline constexpr char kSourceUrl[] = "Source &Url:";
inline constexpr char kOpen[] = "Open";
// Ends in a colon and a space because OpenUrlClick appends the typed address directly. With
// "feeds/news" the message ends in "can be opened: feeds/news".
inline constexpr char kNotAWebAddress[] = "Only http and https addresses can be opened: ";
// This label and the next four mark K, E, T, V and Q, so they can stand side by side without
// sharing a key.
inline constexpr char kConsumerKey[] = "Consumer &Key:";
inline constexpr char kConsumerSecret[] = "Consumer S&ecret:";
inline constexpr char kSecurityToken[] = "Security &Token:";
inline constexpr char kEnvironment[] = "En&vironment:";
inline constexpr char kUseQueryAll[] = "Use &Query All";
inline constexpr char kDriver[] = "D&river:";
inline constexpr char kQueueName[] = "&Queue Name:";
inline constexpr char kSlemmaDataSource[] = "Data &Source:";
inline constexpr char kUseADMask[] = "Use &Mask to find data to load";
inline constexpr char kADSourceIs[] = "Source Data is:";
inline constexpr char kADUsers[] = "Users";
inline constexpr char kADGroups[] = "Groups";
inline constexpr char kADComputers[] = "Computers";
inline constexpr char kADUserGroups[] = "List of groups the user(s) belongs to";
inline constexpr char kADGroupMembers[] = "List of group(s) members";

// Below the sub-pages.
inline constexpr char kUserName[] = "User &Name:";
inline constexpr char kPassword[] = "&Password:";
inline constexpr char kEncryption[] = "E&ncryption:";
inline constexpr char kNoTLS[] = "No TLS";
inline constexpr char kExplicitTLS[] = "Explicit TLS";
inline constexpr char kImplicitTLS[] = "Implicit TLS";
inline constexpr char kRequireTLS[] = "Require TLS";
// The four SSL texts mark L, Y, R and A. Their common word "SSL" offers few letters, hence the
// marks at the ends of the words.
inline constexpr char kUseSSL[] = "Use SS&L";
inline constexpr char kSSLKey[] = "SSL Ke&y:";
inline constexpr char kSSLCert[] = "SSL Ce&rt:";
inline constexpr char kSSLCACert[] = "SSL C&A Cert:";
inline constexpr char kUseCompression[] = "Use Compr&ession";
inline constexpr char kTimeout[] = "T&imeout:";
inline constexpr char kProxyServer[] = "Pro&xy Server:";
// Reads "Password:" on screen exactly like kPassword. The mark tells them apart: Alt+W here, Alt+P
// there, so both fields stay reachable from the keyboard.
inline constexpr char kProxyPassword[] = "Pass&word:";
inline constexpr char kBasicAuthentication[] = "Use &Basic Authentication";

// Source Data.
inline constexpr char kSourceIs[] = "Source Is:";
// From here to kUseTablesMask the marks are T, E, H, A, O, Y and M, with no letter used twice. A
// new label in this group needs another letter or none.
inline constexpr char kTables[] = "&Table(s)";
inline constexpr char kSelectStatement[] = "Select Stat&ement";
inline constexpr char kSearch[] = "Searc&h:";
inline constexpr char kAllTables[] = "&All Tables:";
inline constexpr char kSourceTables[] = "S&ource Tables:";
inline constexpr char kShowSystemTables[] = "Show S&ystem Tables";
inline constexpr char kUseTablesMask[] = "Use &Mask to find tables to load";

// Text.
inline constexpr char kSourceFileIs[] = "Source File is:";
// The marked texts of this group use I, D, L, Q, E, H, T, P, R, K and G, all different. That is
// why some marks sit inside a word, as in "Bloc&ks:" and "Block Len&gth:", which would otherwise
// compete for the B.
inline constexpr char kFixed[] = "F&ixed";
inline constexpr char kDelimited[] = "&Delimited";
inline constexpr char kDelimiter[] = "De&limiter:";
inline constexpr char kTextQualifier[] = "Text &Qualifier:";
inline constexpr char kFileEncoding[] = "File &Encoding:";
inline constexpr char kLinesToSkip[] = "Lines to Skip:";
inline constexpr char kHeader[] = "&Header:";
inline constexpr char kFooter[] = "Foo&ter:";
inline constexpr char kPivotTable[] = "Source File is a &Pivot Table:";
inline constexpr char kFirstField[] = "Fi&rst Field:";
inline constexpr char kBlocks[] = "Bloc&ks:";
inline constexpr char kBlockLength[] = "Block Len&gth:";
inline constexpr char kLineTerminators[] = "Line Terminators:";

// Restrictions.
inline constexpr char kWhenReading[] = "When reading the data:";
inline constexpr char kReadEveryTable[] = "Read every file/table or message";
inline constexpr char kReadFirst[] = "Read first";
// Continues the phrase that kReadFirst breaks off, with room for a number between them: "Read
// first", 10, "tables/files/messages". A translation has to fit both halves.
inline constexpr char kTablesFilesMessages[] = "tables/files/messages";
inline constexpr char kFromEveryTable[] = "and from every file or table:";
inline constexpr char kReadAllData[] = "Read all data";
inline constexpr char kRecordsLines[] = "records/lines";

// Rejected File.
inline constexpr char kIncludeReaderName[] = "Include Reader &Name";

}  // namespace kestrava::editor::rpmsg
