// The connection settings line: one line of text, "OP=" followed by 90
// settings of a TReaderConnection separated by commas, which the SQL
// workbench keeps (compressed, see compressed_text.h) per saved connection.
// Texts are escaped with EscapeString, so they hold no comma or line break;
// Booleans are "-1" and "0"; numbers and enumeration ordinals are decimal.
//
// The line carries passwords, client secrets, tokens and the proxy password
// as plain escaped text, as the stored format has it. Never write a line to
// a log or show it.
//
// Threading: reentrant.
#ifndef KESTRAVA_CORE_CONNECTION_SETTINGS_LINE_H_
#define KESTRAVA_CORE_CONNECTION_SETTINGS_LINE_H_

#include <QString>

#include "core/reader_connection.h"
#include "core/writer_connection.h"

namespace kestrava {

// The line for `connection`: always 90 values. Never fails.
QString EncodeRConnection(const TReaderConnection& connection);

// Reads `line` into `connection`. An empty line changes nothing. Otherwise
// the "OP=" prefix (exact case) is optional; ReadAllTables, ReadAllData and
// ReadFileContent become true, UseQueryAll false and RejectedFile the quoted
// DefaultRejectedFile(); then the values present are read in order, and the
// fields after the last value keep what they held. An empty LineTerminator
// reads as "{CR}+{LF}".
//
// Throws rtl::ConvertError at the first number or Boolean that does not read
// (an empty one included); the fields before it are already set. Booleans
// read "true"/"false" in any case or a number (0 false); UseUnicode and
// Compress are true only for "-1". Unsigned values read in the whole
// unsigned 32-bit range; a negative one, and an enumeration number that
// names no value, throw as well. So every line EncodeRConnection writes reads
// back to the record it was written from (an empty LineTerminator as its
// default).
void DecodeRConnection(const QString& line, TReaderConnection& connection);

// Copies the settings a target shares with a source into `source`, so that
// a target can be listed or read like a source; the other fields of
// `source` keep their content.
void WConnectionToRConnection(const TWriterConnection& target, TReaderConnection& source);

}  // namespace kestrava

#endif  // KESTRAVA_CORE_CONNECTION_SETTINGS_LINE_H_
