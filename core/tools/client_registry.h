// Look-ups of the BDE and the Oracle client in the registry stand-in, and the
// Oracle net service names. All keys are read under the local-machine root,
// read-only; values that are missing count as empty, so on a machine without
// these clients every routine returns empty text and does nothing.
//
// Threading: reentrant.
#ifndef KESTRAVA_CORE_TOOLS_CLIENT_REGISTRY_H_
#define KESTRAVA_CORE_TOOLS_CLIENT_REGISTRY_H_

#include <QString>

namespace kestrava {

// Starts "bdeadmin.exe" in the folder named by "DLLPATH" of
// "Software\Borland\Database Engine", without waiting. Returns whether it was
// started: false when the value is missing or no such program is there.
bool RunBDEAdministrator();

// The Oracle home: "ORACLE_HOME" of "Software\ORACLE\HOME" followed by
// "LAST_HOME" of "Software\ORACLE\ALL_HOMES" when that is set; otherwise of
// "Software\ORACLE\KEY_OraDb10g_home1", or when that key is missing of
// "Software\ORACLE\KEY_OraDb11g_home1". Empty when none is found.
QString GetOracleHome();

// The net service names of the first tnsnames.ora found under the Oracle home
// in "network/admin", "net8/admin", "net80/admin" or "net81/admin", each
// followed by "=" (split the result at "="). Empty when there is none.
QString GetTnsNamesList();

// `text` without blanks, tabs and line breaks, without "#" comments (up to the
// end of their line) and without every top-level parenthesised group, nested
// groups included: what stays are the entry names with their "=" signs.
QString ParseTnsNames(const QString& text);

}  // namespace kestrava

#endif  // KESTRAVA_CORE_TOOLS_CLIENT_REGISTRY_H_
