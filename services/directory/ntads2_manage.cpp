// The directory management operations of TNTADS2.
#include "services/directory/ntads2.h"

// Set before ldap.h is included: it hides libldap's deprecated declarations, so just the newer
// calls, such as the _ext_s and _len forms used below, compile here.
#define LDAP_DEPRECATED 0
#include <ldap.h>
#include <ldap_schema.h>

#include <QProcessEnvironment>
#include <QSet>
#include <cstdint>
#include <vector>

#include "services/directory/directory_messages.h"
#include "services/directory/ldap_support.h"

namespace kestrava {
namespace dirmsg = DirectoryMessages;
using namespace directory_support;

namespace {

// The codes of the domain's directory interfaces for an object that already
// exists and a container that cannot be opened.
constexpr int kAlreadyExists = int(0x800700B7);
// The value does not fit a positive int, so Lasterror holds it as a negative number: 0x80072030
// becomes -2147016656. Compare with int(0x80072030), not with the unsigned literal.
constexpr int kNoContainer = int(0x80072030);

// The order is that of tObjTypes without objUnknown, since GetClassIndex turns a position into the
// enum value by adding 1. A class added to one must be added at the same place in the other. The
// names are in upper case because the lookup converts its argument to upper case.
const QStringList kClassNames = {"CONTAINER",
                                 "ORGANIZATIONALUNIT",
                                 "COMPUTER",
                                 "GROUP",
                                 "USER",
                                 "PRINTER",
                                 "PRINTQUEUE",
                                 "SERVICE",
                                 "FILESERVICE",
                                 "FILESHARE",
                                 "BUILTINDOMAIN",
                                 "TRUSTEDDOMAIN",
                                 "LOSTANDFOUND",
                                 "SECRET",
                                 "DOMAINPOLICY",
                                 "DFSCONFIGURATION",
                                 "NTFRSSETTINGS",
                                 "FILELINKTRACKING",
                                 "NAMESPACE",
                                 "INFRASTRUCTUREUPDATE",
                                 "RIDMANAGER",
                                 "RPCCONTAINER",
                                 "SAMSERVER",
                                 "DNSZONE",
                                 "FOREIGNSECURITYPRINCIPAL",
                                 "GROUPPOLICYCONTAINER",
                                 "DOMAINDNS"};

// The attributes of an entry to add, or the changes of a modify, as libldap
// takes them; values are bytes (UTF-8 for texts).
class Modifications {
  public:
    // Copies the values but keeps just the pointer `type`, so the name must outlive this object;
    // the callers pass string literals. For an add request libldap ignores the operation, and
    // LDAP_MOD_ADD merely fills the place.
    void Add(int op, const char* type, const std::vector<QByteArray>& values) {
        items_.push_back(Item{op, type, values, {}, {}});
    }
    // Builds the null-terminated array of pointers that libldap expects, from scratch at each
    // call. The array and all it points to belong to this object, so call it after the last Add
    // and keep the object alive until the request has returned.
    LDAPMod** get() {
        mods_.clear();
        pointers_.clear();
        for (Item& item : items_) {
            item.bervals.clear();
            item.pointers.clear();
            for (QByteArray& v : item.values) {
                // The length goes with the bytes, so a value may contain zero bytes, as the UTF-16
                // text of unicodePwd does. The non-const data() gives a pointer to bytes this item
                // owns alone.
                item.bervals.push_back(berval{ber_len_t(v.size()), v.data()});
            }
            // The addresses are taken in a second pass, once the vector is complete: a push_back
            // into bervals could move its elements and leave earlier pointers dangling. The same
            // holds for mods_ and pointers_ below.
            for (berval& b : item.bervals) {
                item.pointers.push_back(&b);
            }
            item.pointers.push_back(nullptr);
            LDAPMod mod{};
            // LDAP_MOD_BVALUES tells libldap to read the values as counted bytes from mod_bvalues;
            // without it the same union would be read as zero-terminated strings.
            mod.mod_op = item.op | LDAP_MOD_BVALUES;
            mod.mod_type = const_cast<char*>(item.type);
            mod.mod_bvalues = item.pointers.data();
            mods_.push_back(mod);
        }
        for (LDAPMod& m : mods_) {
            pointers_.push_back(&m);
        }
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

  private:
    // The three vectors depend on each other: `bervals` points into `values`, and `pointers` into
    // `bervals`. Add leaves the last two empty and get() fills them.
    struct Item {
        int op;
        const char* type;
        std::vector<QByteArray> values;
        std::vector<berval> bervals;
        std::vector<berval*> pointers;
    };
    std::vector<Item> items_;
    std::vector<LDAPMod> mods_;
    std::vector<LDAPMod*> pointers_;
};

}  // namespace

// Finds the class by its position in kClassNames. "Group" becomes "GROUP", found at 3, and gives
// 4, which is objGroup; a name not in the list gives -1 and so objUnknown.
TNTADS2::tObjTypes TNTADS2::GetClassIndex(const QString& className) {
    const qsizetype i = kClassNames.indexOf(className.toUpper());
    return i < 0 ? objUnknown : tObjTypes(i + 1);
}

// Name "Adams, Alice" in "OU=Staff,DC=test" gives "CN=Adams\, Alice,OU=Staff,DC=test". A name that
// holds "=" is taken as a finished RDN, such as "OU=Sales", and is not escaped, so the caller must
// have done that.
QString TNTADS2::ChildDn(const QString& container, const QString& name) const {
    const QString rdn = name.contains(u'=') ? name : QStringLiteral("CN=") + EscapeDnValue(name);
    return rdn + QStringLiteral(",") + Dn(container);
}

// Returns false so that a caller can record the error and leave in one statement.
bool TNTADS2::Fail(int code, const QString& text) {
    SetError(code, text);
    return false;
}

// Turns a libldap result code into the bool of the public operations. It does not clear an earlier
// error on success; the operations do that at their start.
bool TNTADS2::Apply(int rc) {
    if (rc != LDAP_SUCCESS) {
        return Fail(rc, ErrorText(rc, nullptr));
    }
    return true;
}

// Relies on the directory listing objectClass from the general to the specific, as in "top",
// "person", "user", where the result is "user".
QString TNTADS2::GetClass(const QString& ADSPath) {
    ClearError();
    QStringList classes;
    if (!ReadAttribute(Dn(ADSPath), "objectClass", classes) || classes.isEmpty()) {
        return {};
    }
    return classes.last();
}

// Reads objectClass because an LDAP entry cannot be without one, so reading it tests the entry
// itself. False therefore also covers an object that is there but cannot be read.
bool TNTADS2::ObjectExists(const QString& ADSPath) {
    ClearError();
    QStringList classes;
    return ReadAttribute(Dn(ADSPath), "objectClass", classes);
}

bool TNTADS2::IsMember(const QString& ADSPathtoGroup, const QString& Member) {
    ClearError();
    // The server compares the DNs by their matching rules.
    const QByteArray member = Dn(Member).toUtf8();
    // The cast is needed because berval has no const form. It points into `member`, which must
    // stay alive until the compare returns.
    berval value{ber_len_t(member.size()), const_cast<char*>(member.constData())};
    const int rc = ldap_compare_ext_s(Connection(), Dn(ADSPathtoGroup).toUtf8().constData(),
                                      "member", &value, nullptr, nullptr);
    // A compare reports its answer as the result code, and neither answer is LDAP_SUCCESS, so
    // Apply would take both for errors.
    if (rc == LDAP_COMPARE_TRUE) {
        return true;
    }
    // A group without members has no member attribute.
    if (rc != LDAP_COMPARE_FALSE && rc != LDAP_NO_SUCH_ATTRIBUTE) {
        // False is returned for a failure as well as for a non-member; a caller tells them apart
        // by Lasterror, which is set just for the failure.
        Fail(rc, ErrorText(rc, nullptr));
    }
    return false;
}

// Sends the one new value instead of reading and rewriting the member list, so changes made by
// others at the same time are not lost, and the server itself detects a duplicate.
bool TNTADS2::AddToGroup(const QString& ADSPathtoGroup, const QString& Name) {
    ClearError();
    Modifications mods;
    mods.Add(LDAP_MOD_ADD, "member", {Dn(Name).toUtf8()});
    const int rc = ldap_modify_ext_s(Connection(), Dn(ADSPathtoGroup).toUtf8().constData(),
                                     mods.get(), nullptr, nullptr);
    // SetError and not Fail, since the wanted state is reached: the result is true and Lasterror
    // merely tells that nothing was changed.
    if (rc == LDAP_TYPE_OR_VALUE_EXISTS) {
        SetError(kAlreadyExists, dirmsg::kAlreadyMember);
        return true;
    }
    return Apply(rc);
}

// Names the single value to delete. A delete without a value would remove the whole member
// attribute, and with it every member.
bool TNTADS2::RemoveFromGroup(const QString& ADSPathtogroup, const QString& Name) {
    ClearError();
    Modifications mods;
    mods.Add(LDAP_MOD_DELETE, "member", {Dn(Name).toUtf8()});
    const int rc = ldap_modify_ext_s(Connection(), Dn(ADSPathtogroup).toUtf8().constData(),
                                     mods.get(), nullptr, nullptr);
    // Not a member: nothing to remove.
    return rc == LDAP_NO_SUCH_ATTRIBUTE || Apply(rc);
}

bool TNTADS2::CreateGroup(const QString& ADSPathtoCont, const QString& Name, bool Security,
                          int GType, const QString& Description, const QString& Pre2K) {
    ClearError();
    static const std::uint32_t kScopes[] = {2, 4, 8};
    // Must come before kScopes is indexed; it also rejects a bad type before a connection is
    // opened.
    if (GType < 0 || GType > 2) {
        return Fail(LDAP_PARAM_ERROR, dirmsg::BadGroupType(GType));
    }
    // A security group of GType 0 gives 2 | 0x80000000 = 0x80000002; without Security it stays 2.
    const std::uint32_t type = kScopes[GType] | (Security ? 0x80000000u : 0u);
    Modifications mods;
    mods.Add(LDAP_MOD_ADD, "objectClass", {"top", "group"});
    mods.Add(LDAP_MOD_ADD, "cn", {Name.toUtf8()});
    mods.Add(LDAP_MOD_ADD, "sAMAccountName", {(Pre2K.isEmpty() ? Name : Pre2K).toUtf8()});
    mods.Add(LDAP_MOD_ADD, "name", {Name.toUtf8()});
    // An empty description is left out, as an LDAP directory string must hold at least one
    // character and the server could refuse the whole entry.
    if (!Description.isEmpty()) {
        mods.Add(LDAP_MOD_ADD, "description", {Description.toUtf8()});
    }
    // groupType is a signed 32-bit integer in the directory, so the security bit makes it
    // negative: 0x80000002 is sent as "-2147483646".
    mods.Add(LDAP_MOD_ADD, "groupType", {QByteArray::number(std::int32_t(type))});
    const int rc = ldap_add_ext_s(Connection(), ChildDn(ADSPathtoCont, Name).toUtf8().constData(),
                                  mods.get(), nullptr, nullptr);
    // Just the code is replaced by the domain's own; the text remains the library's for
    // LDAP_ALREADY_EXISTS.
    if (rc == LDAP_ALREADY_EXISTS) {
        return Fail(kAlreadyExists, ErrorText(rc, nullptr));
    }
    return Apply(rc);
}

// Tries the standard password modify operation first and falls back to writing unicodePwd if the
// server does not know it. It expects a bare DN, and it does not clear Lasterror, which its
// callers have done.
bool TNTADS2::SetPassword(const QString& dn, const QString* oldPassword, const QString& password) {
    ldap* ld = Connection();
    // Checked on the connection itself and before the passwords are copied or sent, so an
    // anonymous connection without TLS ends here too.
    if (!ldap_tls_inplace(ld)) {
        return Fail(LDAP_CONFIDENTIALITY_REQUIRED, dirmsg::kPasswordNeedsTls);
    }
    QByteArray user = dn.toUtf8();
    QByteArray oldText = oldPassword ? oldPassword->toUtf8() : QByteArray();
    QByteArray newText = password.toUtf8();
    berval userValue{ber_len_t(user.size()), user.data()};
    berval oldValue{ber_len_t(oldText.size()), oldText.data()};
    berval newValue{ber_len_t(newText.size()), newText.data()};
    berval generated{0, nullptr};
    // A null old password asks for a reset, which depends on the rights of the logged-on user;
    // with one given, the server can check it. `generated` is for a password chosen by the server,
    // and is released whether or not it was filled.
    int rc = ldap_passwd_s(ld, &userValue, oldPassword ? &oldValue : nullptr, &newValue, &generated,
                           nullptr, nullptr);
    ber_memfree(generated.bv_val);
    // These two codes mean that the operation is not supported. Other failures, such as a refused
    // password, are not retried and go to Apply below.
    if (rc == LDAP_PROTOCOL_ERROR || rc == LDAP_UNAVAILABLE_CRITICAL_EXTENSION) {
        // A domain controller has no password modify operation: it takes
        // unicodePwd, the password in quotes as UTF-16LE.
        auto quoted = [](const QString& p) {
            const QString text = QStringLiteral("\"") + p + QStringLiteral("\"");
            // Two bytes for each UTF-16 unit: ab becomes "ab" with its quotes, 4 units, so 8
            // bytes. They are copied in the byte order of the host, so the little-endian form
            // depends on a little-endian machine.
            return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        };
        Modifications mods;
        // Deleting the old value and adding the new one in a single modify is how a domain
        // controller recognises a change by someone who knows the old password. A replace is an
        // administrative reset. The delete must come first.
        if (oldPassword) {
            mods.Add(LDAP_MOD_DELETE, "unicodePwd", {quoted(*oldPassword)});
            mods.Add(LDAP_MOD_ADD, "unicodePwd", {quoted(password)});
        } else {
            mods.Add(LDAP_MOD_REPLACE, "unicodePwd", {quoted(password)});
        }
        rc = ldap_modify_ext_s(ld, user.constData(), mods.get(), nullptr, nullptr);
    }
    oldText.fill('\0');
    newText.fill('\0');
    return Apply(rc);
}

// Works in three requests: add the entry, set its password, enable it. The entry has to exist
// before a password can be set on it, and each step runs only if the one before succeeded.
bool TNTADS2::CreateUser(const QString& ADSPathtoCont, const QString& Name, const QString& Password,
                         const QString& Pre2K) {
    ClearError();
    if (!ObjectExists(ADSPathtoCont)) {
        // Replaces whatever error the failed read left with the one code callers expect for a
        // container that cannot be opened.
        return Fail(kNoContainer, dirmsg::kNoContainer);
    }
    const QString dn = ChildDn(ADSPathtoCont, Name);
    Modifications mods;
    mods.Add(LDAP_MOD_ADD, "objectClass", {"top", "user"});
    mods.Add(LDAP_MOD_ADD, "cn", {Name.toUtf8()});
    mods.Add(LDAP_MOD_ADD, "sAMAccountName", {(Pre2K.isEmpty() ? Name : Pre2K).toUtf8()});
    mods.Add(LDAP_MOD_ADD, "displayName", {Name.toUtf8()});
    if (!Apply(
            ldap_add_ext_s(Connection(), dn.toUtf8().constData(), mods.get(), nullptr, nullptr))) {
        return false;
    }
    // The password first: a domain may refuse to enable an account without
    // one.
    if (!SetPassword(dn, nullptr, Password)) {
        return false;
    }
    // A fresh object, because `mods` still holds the attributes of the add and would send them
    // again.
    Modifications enable;
    enable.Add(LDAP_MOD_REPLACE, "userAccountControl", {"512"});
    return Apply(
        ldap_modify_ext_s(Connection(), dn.toUtf8().constData(), enable.get(), nullptr, nullptr));
}

bool TNTADS2::ChangePassword(const QString& ADSPath, const QString& Old, const QString& New) {
    ClearError();
    return SetPassword(Dn(ADSPath), &Old, New);
}

// A rename that keeps the RDN and changes the parent: "CN=Alice,OU=Staff,DC=test" moved to
// "OU=Old,DC=test" becomes "CN=Alice,OU=Old,DC=test".
bool TNTADS2::MoveObject(const QString& Cont, const QString& Name) {
    ClearError();
    const QString dn = Dn(Name);
    LDAPDN parts = nullptr;
    // The DN is parsed, not cut at the first comma, as an RDN may hold an escaped one. An empty DN
    // yields no parts and is refused here, before parts[0] is used.
    if (ldap_str2dn(dn.toUtf8().constData(), &parts, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS ||
        parts == nullptr || parts[0] == nullptr) {
        ldap_dnfree(parts);
        return Fail(LDAP_INVALID_DN_SYNTAX, ErrorText(LDAP_INVALID_DN_SYNTAX, nullptr));
    }
    char* rdn = nullptr;
    // Writes the first RDN back as text in memory of its own, so `parts` can be freed at once,
    // while `rdn` must last until the rename has returned.
    ldap_rdn2str(parts[0], &rdn, LDAP_DN_FORMAT_LDAPV3);
    ldap_dnfree(parts);
    const int rc = ldap_rename_s(Connection(), dn.toUtf8().constData(), rdn,
                                 Dn(Cont).toUtf8().constData(), 1, nullptr, nullptr);
    ldap_memfree(rdn);
    return Apply(rc);
}

bool TNTADS2::DeleteObject(const QString& ADSPathtoCont, const QString& OType,
                           const QString& Name) {
    ClearError();
    const QString dn = ChildDn(ADSPathtoCont, Name);
    // The class is read first so that a name that turns out to belong to another kind of object is
    // not deleted. GetClass accepts the bare DN, as a path without the provider is one.
    const QString cls = GetClass(dn);
    if (cls.isEmpty()) {
        return false;
    }
    if (cls.compare(OType, Qt::CaseInsensitive) != 0) {
        return Fail(LDAP_NO_SUCH_OBJECT, dirmsg::NotOfClass(dn, OType));
    }
    return Apply(ldap_delete_ext_s(Connection(), dn.toUtf8().constData(), nullptr, nullptr));
}

// Converts one entry of a search made with kObjectAttributes. The caller must have loaded the
// syntaxes, by which ValueText converts the values, and keeps ownership of the entry. OBJ is reset
// first, so nothing of an earlier object remains in it.
void TNTADS2::ObjectData(ldap* ld, ldapmsg* entry, bool withDescription, rObjData& OBJ) {
    char* dnText = ldap_get_dn(ld, entry);
    const QString dn = QString::fromUtf8(dnText);
    ldap_memfree(dnText);
    OBJ = rObjData{};
    OBJ.ADsPath = Provider + dn;
    const qsizetype comma = dn.indexOf(u',');
    OBJ.Name = comma < 0 ? dn : dn.left(comma);
    OBJ.Parent = comma < 0 ? QString() : Provider + dn.mid(comma + 1);
    berval** classes = ldap_get_values_len(ld, entry, "objectClass");
    const QStringList classNames = Texts(classes);
    ldap_value_free_len(classes);
    OBJ.Class_ = classNames.isEmpty() ? QString() : classNames.last();
    OBJ.Index = GetClassIndex(OBJ.Class_);
    OBJ.Schema =
        OBJ.Class_.isEmpty() ? QString() : Provider + QStringLiteral("schema/") + OBJ.Class_;
    // The first of the attributes that has a value, as a search gives it.
    auto first = [&](std::initializer_list<const char*> names) {
        for (const char* name : names) {
            berval** values = ldap_get_values_len(ld, entry, name);
            QString text;
            if (values != nullptr && values[0] != nullptr) {
                text = ValueText(QString::fromLatin1(name), *values[0]);
            }
            ldap_value_free_len(values);
            // An attribute that is missing or has an empty text lets the next name have its turn,
            // so the order of the names is their priority.
            if (!text.isEmpty()) {
                return text;
            }
        }
        return QString();
    };
    // Brings both sources to one form: an entryUUID such as "0a1b2c3d-..." loses its dashes and is
    // put in upper case, like the hex digits of an objectGUID.
    OBJ.GUID = first({"objectGUID", "entryUUID"}).remove(u'-').toUpper();
    auto time = [&](std::initializer_list<const char*> names) {
        // Parses the text form that ValueText gives to times. If neither attribute is present the
        // text is empty, does not parse, and the result is 0.
        const QDateTime t =
            QDateTime::fromString(first(names), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return t.isValid() ? rtl::QDateTimeToDateTime(t) : rtl::TDateTime(0);
    };
    OBJ.Created = time({"whenCreated", "createTimestamp"});
    OBJ.Modified = time({"whenChanged", "modifyTimestamp"});
    if (withDescription) {
        OBJ.Description = first({"description"});
    }
}

namespace {

// Must name each attribute that ObjectData reads, or it will look missing there. The time stamps
// and entryUUID are operational attributes, which a server returns only when they are asked for by
// name.
const QStringList kObjectAttributes = {"objectClass",     "objectGUID",      "entryUUID",
                                       "whenCreated",     "createTimestamp", "whenChanged",
                                       "modifyTimestamp", "description"};

// Reads the object at dn (LDAP_SCOPE_BASE) or its children
// (LDAP_SCOPE_ONELEVEL).
int ReadObjects(LDAP* ld, const QString& dn, int scope, const QStringList& attributes,
                ResultGuard& result) {
    // A named local, because the array from list.get() has to stay valid during the search.
    AttributeList list(attributes);
    return ldap_search_ext_s(ld, dn.toUtf8().constData(), scope, "(objectClass=*)", list.get(), 0,
                             nullptr, nullptr, nullptr, LDAP_NO_LIMIT, &result.message);
}

}  // namespace

// Reads the entry with a search of scope base and hands it to ObjectData, with the description.
// When it fails, OBJ is left as it was.
bool TNTADS2::GetObjectInfo(const QString& ADSPath, rObjData& OBJ) {
    ClearError();
    ldap* ld = Connection();
    LoadSyntaxes();
    ResultGuard result;
    const int rc = ReadObjects(ld, Dn(ADSPath), LDAP_SCOPE_BASE, kObjectAttributes, result);
    LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(ld, result.message) : nullptr;
    if (entry == nullptr) {
        // A search can succeed and still return no entry, for example if access to it is denied;
        // this is reported as LDAP_NO_SUCH_OBJECT, so that a false result does not come with a
        // success code.
        return Fail(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc,
                    ErrorText(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc, nullptr));
    }
    ObjectData(ld, entry, true, OBJ);
    return true;
}

// Asks for the single attribute, whose first value is converted by ValueText. An attribute that is
// missing gives an empty text without an error, while a missing object sets Lasterror.
QString TNTADS2::GetPropertyValue(const QString& ADSPath, const QString& Name) {
    ClearError();
    ldap* ld = Connection();
    LoadSyntaxes();
    ResultGuard result;
    const int rc = ReadObjects(ld, Dn(ADSPath), LDAP_SCOPE_BASE, {Name}, result);
    LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(ld, result.message) : nullptr;
    if (entry == nullptr) {
        Fail(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc,
             ErrorText(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc, nullptr));
        return {};
    }
    berval** values = ldap_get_values_len(ld, entry, Name.toUtf8().constData());
    const QString text =
        values != nullptr && values[0] != nullptr ? ValueText(Name, *values[0]) : QString();
    ldap_value_free_len(values);
    return text;
}

// Indexes the class definitions of the server's schema, then walks from the object's classes up
// through their superiors, collecting attributes on the way. An attribute that one class requires
// and another merely allows can appear in both the mandatory and the optional list.
QStringList TNTADS2::GetPropertyList(const QString& ADSPath, bool Mandatory) {
    ClearError();
    QStringList classes;
    if (!ReadAttribute(Dn(ADSPath), "objectClass", classes) || FInfo.Schema.isEmpty()) {
        return {};
    }
    QStringList definitions;
    if (!ReadAttribute(FInfo.Schema, "objectClasses", definitions)) {
        return {};
    }
    struct ClassInfo {
        QStringList sup, must, may;
    };
    QHash<QString, ClassInfo> byName;
    // Copies a null-terminated list of libldap into Qt strings; a null list, as for a class
    // without superiors, gives an empty one.
    auto names = [](char** list) {
        QStringList out;
        for (int i = 0; list != nullptr && list[i] != nullptr; ++i) {
            out << QString::fromUtf8(list[i]);
        }
        return out;
    };
    for (const QString& d : definitions) {
        int code = 0;
        const char* where = nullptr;
        LDAPObjectClass* oc =
            ldap_str2objectclass(d.toUtf8().constData(), &code, &where, LDAP_SCHEMA_ALLOW_ALL);
        // A definition that libldap cannot parse is skipped, so one odd class does not spoil the
        // whole list.
        if (oc == nullptr) {
            continue;
        }
        const ClassInfo info{names(oc->oc_sup_oids), names(oc->oc_at_oids_must),
                             names(oc->oc_at_oids_may)};
        // A class may have several names, and others may refer to it by any of them or by its OID,
        // so it is stored under each. Lower case is used since schema names ignore case.
        for (const QString& n : names(oc->oc_names)) {
            byName.insert(n.toLower(), info);
        }
        byName.insert(QString::fromUtf8(oc->oc_oid).toLower(), info);
        // Safe for `info`, which holds copies of the strings and not pointers into `oc`.
        ldap_objectclass_free(oc);
    }
    QStringList result;
    QSet<QString> seen, visited;
    QStringList pending = classes;
    while (!pending.isEmpty()) {
        // Works as a queue: "user" adds its superior "organizationalperson", that adds "person",
        // and so on to "top". `visited` keeps a class reached by two ways from being handled twice
        // and ends the walk even if the definitions form a circle.
        const QString cls = pending.takeFirst().toLower();
        if (visited.contains(cls)) {
            continue;
        }
        visited.insert(cls);
        const auto it = byName.constFind(cls);
        if (it == byName.constEnd()) {
            continue;
        }
        for (const QString& attribute : Mandatory ? it->must : it->may) {
            // Compared in lower case but returned as the schema first spells it.
            if (!seen.contains(attribute.toLower())) {
                seen.insert(attribute.toLower());
                result << attribute;
            }
        }
        pending << it->sup;
    }
    return result;
}

// Reads the direct children in one search and passes them on one by one. Without OnEnum each child
// is kept, so ReturnList alone is enough to get them.
bool TNTADS2::EnumerateContainer(const QString& Cont, int Index, QStringList* ReturnList) {
    ClearError();
    if (OnEnumStart) {
        OnEnumStart(Index);
    }
    ldap* ld = Connection();
    LoadSyntaxes();
    ResultGuard result;
    const int rc = ReadObjects(ld, Dn(Cont), LDAP_SCOPE_ONELEVEL, kObjectAttributes, result);
    // After a failed search the loop has no entry to start with, so no child is reported, but
    // OnEnumStop still fires.
    bool ok = rc == LDAP_SUCCESS || Fail(rc, ErrorText(rc, nullptr));
    std::int64_t count = 0;
    bool abort = false;
    for (LDAPMessage* entry = ok ? ldap_first_entry(ld, result.message) : nullptr;
         entry != nullptr && !abort; entry = ldap_next_entry(ld, entry)) {
        rObjData obj;
        ObjectData(ld, entry, false, obj);
        bool keep = true;
        if (OnEnum) {
            OnEnum(obj, ++count, Index, abort, keep);
        }
        // The child during which the event set Abort is still added if Keep is true; the loop ends
        // after it. A group "CN=Staff" is added as "CN=Staff:4".
        if (ReturnList != nullptr && keep) {
            *ReturnList << obj.Name + QStringLiteral(":") + QString::number(int(obj.Index));
        }
    }
    if (OnEnumStop) {
        OnEnumStop(Index);
    }
    return ok;
}

bool TNTADS2::GroupMembers(const QString& ADSPath, int Index, bool Recurse) {
    // Set before the listing starts, because OnGroupEnum takes only the member's data from the
    // listing and gets its index from this field.
    FGroupIndex = Index;
    if (OnGroupStart) {
        OnGroupStart(Index);
    }
    if (Recurse) {
        // Also fires OnEnumStart and OnEnumStop with their own index, in between OnGroupStart and
        // OnGroupStop.
        GetAllusers(ADSPath);
    } else {
        ClearError();
        GroupMemberList(Dn(ADSPath));
    }
    if (OnGroupStop) {
        OnGroupStop(Index);
    }
    // The same result for success and failure, so it must not be read as an error.
    return false;
}

// Overwrites the caller's settings in Search() and leaves them changed. The search covers the
// whole subtree, runs with index 0 and reads whatever Fields names at that time.
bool TNTADS2::RunSearch(const QString& path, const QString& category, const QString& filter) {
    FSearch.SearchPath = path;
    FSearch.SearchSubs = true;
    FSearch.ObjectCatagory = category;
    FSearch.SearchFilter = filter;
    return ExecuteSearch(0);
}

// Leads to the filter "(&(objectCategory=Computer)(operatingsystem=*server*))".
bool TNTADS2::GetServerlist(const QString& ADSPath) {
    return RunSearch(ADSPath, QStringLiteral("Computer"),
                     QStringLiteral("operatingsystem=*server*"));
}

bool TNTADS2::GetDomains(const QString& path) {
    return RunSearch(Provider + CorrectDomain(Dn(path)), QStringLiteral("Domain"), QString());
}

// Wildcards in Filter keep their meaning, so "Al*" finds each name that begins with "Al", while a
// "(" is escaped and cannot break the filter.
bool TNTADS2::locateobjects(const QString& ojbClass, const QString& Filter) {
    return RunSearch(Provider + FInfo.Forest, ojbClass,
                     QStringLiteral("CN=") + EscapeFilterValue(Filter, true));
}

// With the forest "DC=kestrava,DC=test", "CN=A,OU=Staff,DC=kestrava,DC=test" gives "CN=A",
// "OU=Staff" and "DC=kestrava,DC=test". The path of the forest itself gives just the forest.
QStringList TNTADS2::pathtolist(const QString& path) const {
    QString dn = Dn(path);
    const QString forest = FInfo.Forest;
    if (!forest.isEmpty() && dn.endsWith(forest, Qt::CaseInsensitive)) {
        dn.chop(forest.size());
        if (dn.endsWith(u',')) {
            dn.chop(1);
        }
    }
    QStringList parts = dn.isEmpty() ? QStringList() : dn.split(u',');
    // Added even if the path did not end in the forest, so the last entry is always FInfo.Forest,
    // which is empty when GetInfo failed.
    parts << forest;
    return parts;
}

QStringList TNTADS2::LoadEnvironmentStrings() {
    return QProcessEnvironment::systemEnvironment().toStringList();
}

}  // namespace kestrava
