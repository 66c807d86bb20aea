// Opening directory objects and translating names, for TNTADS2.
#include "services/directory/ntads2.h"

// Has to stand before ldap.h, which then leaves its deprecated calls undeclared, so that using one
// fails to compile.
#define LDAP_DEPRECATED 0
#include <ldap.h>

#include "services/directory/directory_messages.h"
#include "services/directory/ldap_support.h"

namespace kestrava {
namespace dirmsg = DirectoryMessages;
using namespace directory_support;

namespace {

// The code of the domain's directory interfaces for an object that is not
// of the kind asked for.
constexpr int kNoInterface = int(0x80004002);

// The value of the first RDN of dn in upper case: a domain's short name.
QString ShortName(const QString& dn) {
    // ldap_str2dn gives an array of RDNs, each an array of attribute-value pairs, so [0][0] is the
    // first pair: dc=kestrava,dc=test gives KESTRAVA. A DN that is empty or cannot be parsed gives
    // an empty string.
    LDAPDN parts = nullptr;
    QString name;
    if (ldap_str2dn(dn.toUtf8().constData(), &parts, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS &&
        parts != nullptr && parts[0] != nullptr && parts[0][0] != nullptr) {
        const berval& value = parts[0][0]->la_value;
        name = QString::fromUtf8(value.bv_val, qsizetype(value.bv_len)).toUpper();
    }
    // The value points into parts, so it is copied into name before this frees it.
    ldap_dnfree(parts);
    return name;
}

}  // namespace

// For the value of one RDN, not for a whole DN, whose separating commas it would escape too: Lee,
// Sam becomes Lee\, Sam.
QString EscapeDnValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A NUL would end the C string that a DN is passed on as, so it is written as a hex pair.
        if (c == u'\0') {
            out += QLatin1String("\\00");
            continue;
        }
        const bool special = QStringView(u",+\"\\<>;").contains(c);
        // # and space matter only at the edges. A value of one space is both leading and trailing
        // but gets a single backslash.
        const bool leading = i == 0 && (c == u'#' || c == u' ');
        const bool trailing = i == value.size() - 1 && c == u' ';
        if (special || leading || trailing) {
            out += u'\\';
        }
        out += c;
    }
    return out;
}

// Reads the whole entry into a tADsObject that the caller owns. A missing object or one of the
// wrong class gives null with the error set, while a failed logon is thrown as a DirectoryError
// instead.
std::unique_ptr<tADsObject> TNTADS2::OpenObject(const QString& ADSPath, tADsInterface kind) {
    ClearError();
    ldap* ld = Connection();
    LoadSyntaxes();
    // The user attributes and the server's own (time stamps, entryUUID).
    AttributeList attributes({QStringLiteral("*"), QStringLiteral("+")});
    ResultGuard result;
    const int rc = ldap_search_ext_s(ld, Dn(ADSPath).toUtf8().constData(), LDAP_SCOPE_BASE,
                                     "(objectClass=*)", attributes.get(), 0, nullptr, nullptr,
                                     nullptr, LDAP_NO_LIMIT, &result.message);
    LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(ld, result.message) : nullptr;
    if (entry == nullptr) {
        const int code = rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc;
        SetError(code, ErrorText(code, nullptr));
        return nullptr;
    }
    auto object = std::make_unique<tADsObject>();
    char* dnText = ldap_get_dn(ld, entry);
    // This is the DN as the server writes it, which can differ from the one asked for: a comma in
    // a value may come back as \2C.
    object->Dn = QString::fromUtf8(dnText);
    ldap_memfree(dnText);
    object->ADsPath = Provider + object->Dn;
    BerElement* position = nullptr;
    for (char* name = ldap_first_attribute(ld, entry, &position); name != nullptr;
         name = ldap_next_attribute(ld, entry, position)) {
        const QString attribute = QString::fromUtf8(name);
        berval** values = ldap_get_values_len(ld, entry, name);
        QStringList& texts = object->Properties[attribute.toLower()];
        for (int i = 0; values != nullptr && values[i] != nullptr; ++i) {
            texts << ValueText(attribute, *values[i]);
        }
        ldap_value_free_len(values);
        ldap_memfree(name);
    }
    // The 0 leaves the buffer alone, as it belongs to the message and not to position.
    ber_free(position, 0);
    object->Classes = object->Get(QStringLiteral("objectClass"));

    // Only User and Group ask for a class; for other kinds required stays empty and an entry of
    // whatever class opens. A computer passes as User because its classes include user.
    const QString required = kind == tADsInterface::User    ? QStringLiteral("user")
                             : kind == tADsInterface::Group ? QStringLiteral("group")
                                                            : QString();
    if (!required.isEmpty() && !object->Classes.contains(required, Qt::CaseInsensitive)) {
        SetError(kNoInterface, dirmsg::NotOfClass(object->Dn, required));
        return nullptr;
    }
    return object;
}

// Appends to dns without clearing it, so NameTranslate can gather matches over several bases. At
// most two entries are asked for, enough to tell a unique name from an ambiguous one, which is why
// hitting the size limit counts as success.
bool TNTADS2::FindByName(const QString& base, const QString& filter, QStringList& dns) {
    ldap* ld = Connection();
    AttributeList none({});
    ResultGuard result;
    const int rc = ldap_search_ext_s(ld, base.toUtf8().constData(), LDAP_SCOPE_SUBTREE,
                                     filter.toUtf8().constData(), none.get(), 0, nullptr, nullptr,
                                     nullptr, 2, &result.message);
    if (rc != LDAP_SUCCESS && rc != LDAP_SIZELIMIT_EXCEEDED) {
        return Fail(rc, ErrorText(rc, nullptr));
    }
    for (LDAPMessage* entry = ldap_first_entry(ld, result.message); entry != nullptr;
         entry = ldap_next_entry(ld, entry)) {
        char* dn = ldap_get_dn(ld, entry);
        dns << QString::fromUtf8(dn);
        ldap_memfree(dn);
    }
    return true;
}

// Picks the longest context that ends the DN: with dc=test and dc=kestrava,dc=test, a DN under the
// second matches both and gets the second. The comma keeps a match from starting in the middle of
// an attribute name. Gives an empty string if no context fits.
QString TNTADS2::NamingContextOf(const QString& dn) const {
    QString best;
    for (const QString& context : FNamingContexts) {
        const bool holds = dn.compare(context, Qt::CaseInsensitive) == 0 ||
                           dn.endsWith(QStringLiteral(",") + context, Qt::CaseInsensitive);
        if (holds && context.size() > best.size()) {
            best = context;
        }
    }
    return best;
}

// Works in two steps: the name is turned into a DN, by search unless it is one already, then the
// object is opened and the wanted form read from it. Failures give an empty string with the error
// set.
QString TNTADS2::NameTranslate(const QString& InName, tNameFormat FromType, tNameFormat ToType) {
    ClearError();
    QString dn;
    if (FromType == tNameFormat::DistinguishedName) {
        dn = Dn(InName);
    } else {
        QStringList bases;
        QString filter;
        if (FromType == tNameFormat::UserPrincipalName) {
            // aadams@ has its last @ at 6, which is size - 1, so it is refused, as is a name with
            // no @ (-1) or with nothing before it (0).
            const qsizetype at = InName.lastIndexOf(u'@');
            if (at <= 0 || at == InName.size() - 1) {
                Fail(LDAP_PARAM_ERROR, dirmsg::BadName(InName, dirmsg::kPrincipalNameForm));
                return {};
            }
            bases = FNamingContexts;
            filter = QStringLiteral("(userPrincipalName=%1)").arg(EscapeFilterValue(InName, false));
        } else {
            const qsizetype slash = InName.indexOf(u'\\');
            if (slash <= 0 || slash == InName.size() - 1) {
                Fail(LDAP_PARAM_ERROR, dirmsg::BadName(InName, dirmsg::kDomainNameForm));
                return {};
            }
            const QString domain = InName.left(slash).toUpper();
            for (const QString& context : FNamingContexts) {
                if (ShortName(context) == domain) {
                    bases << context;
                }
            }
            if (bases.isEmpty()) {
                Fail(LDAP_NO_SUCH_OBJECT, dirmsg::NoDomain(InName.left(slash)));
                return {};
            }
            filter = QStringLiteral("(sAMAccountName=%1)")
                         .arg(EscapeFilterValue(InName.mid(slash + 1), false));
        }
        QStringList found;
        for (const QString& base : bases) {
            if (!FindByName(base, filter, found)) {
                return {};
            }
        }
        if (found.isEmpty()) {
            Fail(LDAP_NO_SUCH_OBJECT, dirmsg::NameNotFound(InName));
            return {};
        }
        if (found.size() > 1) {
            Fail(LDAP_CONSTRAINT_VIOLATION, dirmsg::NameNotUnique(InName));
            return {};
        }
        dn = found.first();
    }

    const std::unique_ptr<tADsObject> object = OpenIADS(dn);
    if (!object) {
        return {};
    }
    // The name as the object holds it, or a failure for want of one.
    auto held = [&](const QString& name, const QString& attribute) {
        if (name.isEmpty()) {
            Fail(LDAP_NO_SUCH_ATTRIBUTE, dirmsg::NoNameOfForm(object->Dn, attribute));
        }
        return name;
    };
    switch (ToType) {
        case tNameFormat::DistinguishedName:
            return object->Dn;
        case tNameFormat::UserPrincipalName:
            return held(object->Get(QStringLiteral("userPrincipalName")).value(0),
                        QStringLiteral("userPrincipalName"));
        case tNameFormat::DomainAndName: {
            const QString account = held(object->Get(QStringLiteral("sAMAccountName")).value(0),
                                         QStringLiteral("sAMAccountName"));
            const QString domain = ShortName(NamingContextOf(object->Dn));
            // The order matters: when account is empty its error is already set, and the short
            // circuit keeps the check of domain from replacing it.
            if (account.isEmpty() || held(domain, QStringLiteral("naming context")).isEmpty()) {
                return {};
            }
            return domain + u'\\' + account;
        }
    }
    return {};
}

}  // namespace kestrava
