// The messages of the directory component, in one place.
#pragma once

#include <QString>

namespace kestrava::DirectoryMessages {

inline const QString kNoServer = QStringLiteral("No directory server is configured");
// Both texts go in through one two-argument arg call, so a "%2" inside the server name is not
// taken for the place of the reason.
inline QString CannotConnect(const QString& server, const QString& reason) {
    return QStringLiteral("Cannot connect to the directory server %1: %2").arg(server, reason);
}
inline QString NoTls(const QString& server, const QString& reason) {
    return QStringLiteral(
               "The directory server %1 did not start TLS, and a password is never "
               "sent in the clear: %2")
        .arg(server, reason);
}
// Names the account only; the password does not appear in the text. The reason is libldap's text
// for the code, followed by the server's own diagnostic if it sent one.
inline QString LogonFailed(const QString& user, const QString& reason) {
    return QStringLiteral("Cannot log on to the directory as %1: %2").arg(user, reason);
}
// ExecuteSearch passes the search path as it was set, so a provider prefix still shows here
// although the search itself runs without it.
inline QString SearchFailed(const QString& path, const QString& reason) {
    return QStringLiteral("The directory search in %1 failed: %2").arg(path, reason);
}
inline QString NoRootDSE(const QString& reason) {
    return QStringLiteral("Cannot read the directory information: ") + reason;
}
inline const QString kNoNamingContext = QStringLiteral(
    "The directory names no domain (rootDomainNamingContext, "
    "defaultNamingContext or namingContexts)");
// The text ends in a space because the path is appended, not filled in. GroupMemberList passes the
// path with the provider prefix.
inline QString GroupNotFound(const QString& path) {
    return QStringLiteral("The requested group cannot be located ") + path;
}
// Stands in when SetError gets an empty text, so that a recorded error has something to show.
inline const QString kUnknownError = QStringLiteral("Unknown error");
inline const QString kAlreadyMember = QStringLiteral("Object already a member");
inline const QString kNoContainer = QStringLiteral("Could not open the container");
inline const QString kPasswordNeedsTls =
    QStringLiteral("A password is never sent in the clear, and this connection has no TLS");
inline QString BadGroupType(int type) {
    return QStringLiteral("Group type %1 is none of 0, 1 and 2").arg(type);
}
inline QString NotOfClass(const QString& dn, const QString& cls) {
    return QStringLiteral("%1 is no %2").arg(dn, cls);
}

inline QString BadName(const QString& name, const QString& form) {
    return QStringLiteral("\"%1\" is not of the form %2").arg(name, form);
}
// These forms fit the second argument of BadName: "x" with this one gives "x" is not of the form
// name@domain, with the name in quotes. The doubled backslash below is a single one in the
// message.
inline const QString kPrincipalNameForm = QStringLiteral("name@domain");
inline const QString kDomainNameForm = QStringLiteral("DOMAIN\\name");
inline QString NoDomain(const QString& domain) {
    return QStringLiteral("The directory holds no domain named %1").arg(domain);
}
inline QString NameNotFound(const QString& name) {
    return QStringLiteral("No directory object has the name %1").arg(name);
}
inline QString NameNotUnique(const QString& name) {
    return QStringLiteral("More than one directory object has the name %1").arg(name);
}
inline QString NoNameOfForm(const QString& dn, const QString& attribute) {
    return QStringLiteral("%1 has no %2").arg(dn, attribute);
}

// A value that does not convert: the reason, "= " and the attribute.
inline QString ConversionError(const QString& reason, const QString& attribute) {
    // For the attribute pwdLastSet and the value abc the whole text reads: "abc" is not a file
    // time= pwdLastSet.
    return reason + QStringLiteral("= ") + attribute;
}
inline QString BadFileTime(const QString& value) {
    return QStringLiteral("\"%1\" is not a file time").arg(value);
}
inline QString BadTime(const QString& value) {
    return QStringLiteral("\"%1\" is not a directory time").arg(value);
}

}  // namespace kestrava::DirectoryMessages
