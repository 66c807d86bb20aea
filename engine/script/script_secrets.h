// The protected form of the job script's secret values ("Password=",
// "Client_Secret=", "Security_Token=", and the passwords inside connection
// strings and parameter lists): AES-256-GCM under a key of the
// current user, written as kProtectedMarker + base64(nonce, cipher text,
// tag). The key is 32 random bytes in the user's configuration folder
// ("kestrava/job-script.key", mode 0600), made on first use.
//
// Threading: safe from any thread; making the key file is serialised.
#pragma once

#include <QString>

namespace kestrava {

inline const QString kProtectedMarker = QStringLiteral("{KSP1}");

// The file that holds the current user's key.
QString ScriptSecretKeyFile();

// `plain` in the protected form; an empty value stays empty. Throws
// EngineError when the key file cannot be made or read.
QString ProtectScriptSecret(const QString& plain);

// The plain value of `value`: a value without the marker is plain already.
// Throws EngineError naming `key` when a protected value cannot be opened
// with this user's key (another user's script, a damaged value).
QString UnprotectScriptSecret(const QString& value, const QString& key);

// `connection` (an ODBC or OLE DB connection string) with the value of each
// entry named "PWD" or ending in "Password" (without case) in the protected
// form; a braced or quoted value is protected as written, braces and quotes
// included. Everything else stays as it is, also a text that is no
// connection string. Throws as ProtectScriptSecret.
QString ProtectConnectionStringSecrets(const QString& connection);

// The inverse: each protected password value of `connection` opened; plain
// values stay. Throws as UnprotectScriptSecret, naming `key`.
QString UnprotectConnectionStringSecrets(const QString& connection, const QString& key);

// `list` (a parameter list: NAME=VALUE entries separated by commas or blanks,
// double quotes around an entry or a part of it) with the value of each entry
// whose name is "PWD" or ends in "Password" (without case) protected; the
// other entries stay exactly as written. Throws as ProtectScriptSecret.
QString ProtectParameterListSecrets(const QString& list);

// The inverse: each protected password value of `list` opened (and quoted
// when the plain value needs it); plain values stay. Throws as
// UnprotectScriptSecret, naming `key`.
QString UnprotectParameterListSecrets(const QString& list, const QString& key);

}  // namespace kestrava
