// TNTADS2: searches and reads a directory service over LDAP (OpenLDAP's
// libldap), shaped after the Windows domain's directory: a search of one
// object category under a path fires an event per object with the texts of
// the requested attributes; the groups of a user and, recursively, the users
// of a group can be listed; objects can be opened and their names translated
// between a DN, a user principal name and "DOMAIN\name".
//
// The server is the one of libldap's own configuration (URI in ldap.conf or
// LDAPURI); TLS follows it too (TLS_CACERT, LDAPTLS_CACERT), always with the
// server's certificate and host name checked. With Logon on, the component
// logs on by a simple bind with the user name (a DN) and password, and only
// over ldaps:// or after StartTLS: a password is never sent in the clear.
// Without it, it reads anonymously.
//
// Paths are "LDAP://" + a DN, as Provider gives them; a path without the
// provider is taken as a bare DN.
//
// Threading: one thread at a time. Each ExecuteSearch opens a new connection
// with the current logon; EnumUser and GetAllusers use it (or open one) and
// it stays until the next search, Close or destruction.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"

struct ldap;
struct ldapmsg;
struct berval;

namespace kestrava {

// A connection, logon or search that failed, with the library's text.
class DirectoryError : public rtl::Exception {
  public:
    using rtl::Exception::Exception;
};

// The directory information, read at creation.
struct tInfo {
    QString Server;    // the configured URI (list)
    QString Forest;    // rootDomainNamingContext, else defaultNamingContext
    QString Domain;    // defaultNamingContext, else Forest
    QString Schema;    // the subschema entry
    QString Machine;   // this computer
    QString Username;  // this process's user
};

struct tSearch {
    QString ObjectCatagory;
    QString SearchPath;
    bool SearchSubs = false;
    QString SearchFilter;
};

struct tLogon {
    QString Username;
    QString Password;
    bool Logon = false;
};

// Data: the object's DN; Count: its number in the search, from 1.
using tSearchEvent =
    std::function<void(const QString& Data, std::int64_t Count, int Index, bool& Abort)>;

// `text` in an attribute or other value that the component could not convert.
using tWarningEvent = std::function<void(const QString& text)>;

// `value` for an LDAP filter (RFC 4515): "\", "(", ")", NUL and, unless
// keepWildcards, "*" become \XX escapes.
QString EscapeFilterValue(const QString& value, bool keepWildcards);
// `value` as an attribute value of a DN (RFC 4514): ",", "+", """, "\",
// "<", ">", ";", a leading "#" or blank and a trailing blank get a
// backslash, NUL becomes \00.
QString EscapeDnValue(const QString& value);

// A directory object as OpenObject read it: its classes and the texts of its
// attributes (as a search gives them) at the time it was opened.
struct tADsObject {
    QString ADsPath;  // Provider + Dn
    QString Dn;
    QStringList Classes;  // objectClass, the most specific last
    // By attribute name in lower case, the values in the directory's order.
    QHash<QString, QStringList> Properties;

    QString Class() const { return Classes.isEmpty() ? QString() : Classes.last(); }
    QStringList Get(const QString& name) const { return Properties.value(name.toLower()); }
};

// What OpenObject asks of the object: nothing more than that it exists
// (Object, Container: over LDAP the schema, not the object, decides what may
// be put under it), or that it is of class user or group.
enum class tADsInterface { Object, Container, User, Group };

// The name formats NameTranslate knows.
enum class tNameFormat {
    DistinguishedName,  // "CN=Alice Adams,OU=Staff,DC=kestrava,DC=test"
    UserPrincipalName,  // userPrincipalName, "aadams@kestrava.test"
    DomainAndName,      // the domain's short name, "\" and sAMAccountName
};

class TNTADS2 {
  public:
    static constexpr int kPageSize = 100;

    // Reads the directory information (GetInfo).
    TNTADS2();
    ~TNTADS2();
    TNTADS2(const TNTADS2&) = delete;
    TNTADS2& operator=(const TNTADS2&) = delete;

    // Re-reads Info anonymously. Errors (no configured server, an unreachable
    // one, a root DSE that names no domain) set Lasterror 999 and LasterrorS
    // and leave Forest empty.
    void GetInfo();

    const tInfo& Info() const { return FInfo; }
    tSearch& Search() { return FSearch; }
    tLogon& Logon() { return FLogon; }
    int Lasterror() const { return FLasterror; }
    const QString& LasterrorS() const { return FLasterrorS; }

    QString Provider = QStringLiteral("LDAP://");
    // The attributes a search reads, and their texts for the current object.
    QStringList Fields;
    QStringList Values;
    tSearchEvent OnSearch;
    tWarningEvent OnWarning;
    // With the index of ExecuteSearch, before and after it (also when it
    // throws).
    std::function<void(int Index)> OnSearchStart;
    std::function<void(int Index)> OnSearchStop;

    // Runs the search set in Search() with the filter
    // "(&(objectCategory=" + category + ")(" + filter + "))" (one part alone
    // when the other is empty), 100 objects a page, and fires OnSearch per
    // object with Values filled: integers in decimal, octet strings as hex
    // digits, times and the file times pwdLastSet and lastLogon (0: empty) as
    // "YYYY-MM-DD HH:NN:SS.ZZZ" in UTC, a missing attribute empty. A value
    // that does not convert goes to OnWarning and stays as the directory gave
    // it. Stops when the event sets Abort. True when a value was read. Throws
    // DirectoryError when it cannot connect, log on or search.
    bool ExecuteSearch(int Index);

    // The paths of the groups of the user at ADSPath (its memberOf), in the
    // directory's order; empty, with Lasterror and LasterrorS set, when
    // OpenUser cannot open it. Throws DirectoryError when it cannot connect.
    QStringList EnumUser(const QString& ADSPath);
    // The paths of the users in the group at ADSpath and, recursively, in its
    // nested groups, each group visited once; sorted, each once. Fires
    // OnEnumStart and OnEnumStop with the index 2147483647.
    QStringList GetAllusers(const QString& ADSpath);

    void Close();

    // The object at ADSPath (a path or a bare DN), over the connection the
    // component holds, opened with Logon's credentials when Logon is on. Null
    // when it cannot be read or is not what `kind` asks, with Lasterror the
    // LDAP result code and LasterrorS its text (0x80004002 and "... is no
    // user" for an object of another class). Throws DirectoryError when it
    // cannot connect.
    std::unique_ptr<tADsObject> OpenObject(const QString& ADSPath,
                                           tADsInterface kind = tADsInterface::Object);
    std::unique_ptr<tADsObject> OpenIADS(const QString& ADSPath) {
        return OpenObject(ADSPath, tADsInterface::Object);
    }
    std::unique_ptr<tADsObject> OpenContainer(const QString& ADSPath) {
        return OpenObject(ADSPath, tADsInterface::Container);
    }
    std::unique_ptr<tADsObject> OpenUser(const QString& ADSPath) {
        return OpenObject(ADSPath, tADsInterface::User);
    }
    std::unique_ptr<tADsObject> OpenGroup(const QString& ADSPath) {
        return OpenObject(ADSPath, tADsInterface::Group);
    }

    // InName, in the format FromType, in the format ToType. The object is
    // found by its DN, or by a search of the naming contexts for its
    // userPrincipalName, or of the naming context whose first RDN is the
    // domain (compared ignoring case) for its sAMAccountName; a domain's
    // short name is that RDN's value in upper case. Empty, with Lasterror
    // and LasterrorS set, when the name is malformed (LDAP_PARAM_ERROR),
    // names no object or domain (LDAP_NO_SUCH_OBJECT), more than one
    // (LDAP_CONSTRAINT_VIOLATION), or the object has no name of the format
    // asked for (LDAP_NO_SUCH_ATTRIBUTE). Throws DirectoryError when it
    // cannot connect.
    QString NameTranslate(const QString& InName, tNameFormat FromType, tNameFormat ToType);

    // --- Management (ntads2_manage.cpp); the data reader uses none of it.
    // Each operation clears Lasterror first; on failure it sets Lasterror
    // (the LDAP result code unless stated) and LasterrorS and returns false.
    // A connection that cannot be opened throws DirectoryError. Name, when
    // it holds no "=", stands for "CN=" + Name, escaped as a DN value.

    enum tObjTypes {
        objUnknown,
        objContainer,
        objOrganizationalUnit,
        objComputer,
        objGroup,
        objUser,
        objPrinter,
        objPrintQueue,
        objService,
        objFileService,
        objFileShare,
        objBuiltinDomain,
        objtrustedDomain,
        objLostandFound,
        objsecret,
        objDomainPolicy,
        objDFSConfiguration,
        objnTFRSSettings,
        objFileLinkTracking,
        ObjNameSpace,
        objinfrastructureUpdate,
        objRidManager,
        objrpcContainer,
        objSamServer,
        objDNSZone,
        objFSecurityPrincipal,
        objGPolicyContainer,
        objdomainDNS,
    };
    // The class name (any case) as its index; objUnknown for any other.
    static tObjTypes GetClassIndex(const QString& className);

    // One directory object.
    struct rObjData {
        QString Name;  // its RDN
        QString Description;
        QString Class_;
        QString GUID;  // objectGUID, else entryUUID, as hex digits
        QString ADsPath;
        QString Parent;
        QString Schema;  // Provider + "schema/" + Class_
        tObjTypes Index = objUnknown;
        // whenCreated and whenChanged, else the server's time stamps, in
        // UTC; 0 when there are none.
        rtl::TDateTime Created = 0;
        rtl::TDateTime Modified = 0;
    };
    using tEnumEvent = std::function<void(const rObjData& OBJ, std::int64_t Count, int Index,
                                          bool& Abort, bool& Keep)>;
    using tIndexEvent = std::function<void(int Index)>;
    tEnumEvent OnEnum;
    tIndexEvent OnEnumStart;
    tIndexEvent OnEnumStop;

    // False when the object cannot be read.
    bool GetObjectInfo(const QString& ADSPath, rObjData& OBJ);
    // One attribute's first value as a search gives it; empty when the
    // attribute or the object is missing.
    QString GetPropertyValue(const QString& ADSPath, const QString& Name);
    // The mandatory or the optional attributes of the object's classes, by
    // the server's schema, each once.
    QStringList GetPropertyList(const QString& ADSPath, bool Mandatory);
    // Fires OnEnumStart, then OnEnum for each child (without Description),
    // then OnEnumStop; adds Name + ":" + the class index to ReturnList for
    // each child kept. Stops when OnEnum sets Abort.
    bool EnumerateContainer(const QString& Cont, int Index, QStringList* ReturnList);
    // Searches, set into Search(), whose objects reach the caller through
    // OnSearch: the computers under ADSPath whose operatingSystem holds
    // "server"; the domains under the domain path (dotted or DC form); the
    // objects of a category named CN=Filter in the forest. As
    // ExecuteSearch, with the Fields set.
    bool GetServerlist(const QString& ADSPath);
    bool GetDomains(const QString& path);
    bool locateobjects(const QString& ojbClass, const QString& Filter);

    // Per member of a group listed: its path, the group's path, its class
    // index and the group index; Abort ends that group's listing.
    using tGroupEnumEvent = std::function<void(const QString& Objectname, const QString& Groupname,
                                               int ObjClass, int index, bool& Abort)>;
    tGroupEnumEvent OnGroupEnum;
    tIndexEvent OnGroupStart;
    tIndexEvent OnGroupStop;
    // Sets the group index, fires OnGroupStart, lists the members of the
    // group (with Recurse, of its nested groups too, as GetAllusers) through
    // OnGroupEnum, fires OnGroupStop. The list itself is not kept: false.
    bool GroupMembers(const QString& ADSPath, int Index, bool Recurse);

    // The object's most specific class (its last objectClass); empty when it
    // cannot be read.
    QString GetClass(const QString& ADSPath);
    bool ObjectExists(const QString& ADSPath);
    bool IsMember(const QString& ADSPathtoGroup, const QString& Member);
    // An existing member gives true with Lasterror 0x800700B7 and
    // LasterrorS "Object already a member".
    bool AddToGroup(const QString& ADSPathtoGroup, const QString& Name);
    // A non-member gives true.
    bool RemoveFromGroup(const QString& ADSPathtogroup, const QString& Name);
    // "CN=" + Name of class group in the container, with sAMAccountName
    // (Pre2K, else Name), name, description when given and groupType 2, 4 or
    // 8 for GType 0, 1 or 2, plus 0x80000000 for a security group. A name
    // that exists gives Lasterror 0x800700B7.
    bool CreateGroup(const QString& ADSPathtoCont, const QString& Name, bool Security, int GType,
                     const QString& Description, const QString& Pre2K);
    // "CN=" + Name of class user with sAMAccountName (Pre2K, else Name) and
    // displayName, its password set, then enabled (userAccountControl 512).
    // A container that cannot be read gives 0x80072030 "Could not open the
    // container".
    bool CreateUser(const QString& ADSPathtoCont, const QString& Name, const QString& Password,
                    const QString& Pre2K);
    // Passwords are set only over TLS (else LDAP_CONFIDENTIALITY_REQUIRED),
    // by the password modify operation or, where the server has none, as a
    // domain controller takes them (unicodePwd).
    bool ChangePassword(const QString& ADSPath, const QString& Old, const QString& New);
    // Moves the object at the path Name into the container Cont.
    bool MoveObject(const QString& Cont, const QString& Name);
    // Deletes the child Name of the container when it is of class OType.
    bool DeleteObject(const QString& ADSPathtoCont, const QString& OType, const QString& Name);
    // The path less its forest part, split at ",", and the forest last.
    QStringList pathtolist(const QString& path) const;
    // The process's environment, one "NAME=value" a line.
    static QStringList LoadEnvironmentStrings();

    // "a.b.c" as "DC=a,DC=b,DC=c"; a text without "." unchanged.
    static QString CorrectDomain(const QString& Domain);
    // The reverse: each "name=" prefix removed, the parts joined by ".".
    static QString ToDotname(const QString& Path);

  private:
    struct Syntax {
        QString oid;
        QString sup;
    };

    // The open connection, opened when there is none.
    ldap* Connection();
    // A new connection; logOn: with StartTLS unless on ldaps://, then the
    // bind with Logon's user name and password.
    void Connect(bool logOn);
    void ClearError();
    void SetError(int code, const QString& text);
    QString ErrorText(int code, const char* diagnostic) const;
    QString Dn(const QString& path) const;
    void LoadSyntaxes();
    QString SyntaxOf(const QString& attribute) const;
    QString ValueText(const QString& attribute, const berval& value);
    // Reads the attribute of the object at dn; false when it cannot.
    bool ReadAttribute(const QString& dn, const char* attribute, QStringList& values);
    // The DNs of the objects under the naming context `base` that match
    // `filter`; at most two, as two already say it is not unique.
    bool FindByName(const QString& base, const QString& filter, QStringList& dns);
    // The naming context that holds dn, the longest of them; empty for none.
    QString NamingContextOf(const QString& dn) const;
    QStringList GroupMemberList(const QString& dn);
    void CollectUsers(const QString& dn, QStringList& visited, QStringList& users);
    QString ChildDn(const QString& container, const QString& name) const;
    bool Fail(int code, const QString& text);
    // True for LDAP_SUCCESS; otherwise Fail with the library's text.
    bool Apply(int rc);
    // oldPassword null: set, else change.
    bool SetPassword(const QString& dn, const QString* oldPassword, const QString& password);
    bool RunSearch(const QString& path, const QString& category, const QString& filter);
    // Fills OBJ from a read entry.
    void ObjectData(ldap* ld, ldapmsg* entry, bool withDescription, rObjData& OBJ);

    tInfo FInfo;
    // namingContexts of the root DSE.
    QStringList FNamingContexts;
    tSearch FSearch;
    tLogon FLogon;
    int FLasterror = 0;
    QString FLasterrorS;

    ldap* FLdap = nullptr;
    int FGroupIndex = 0;
    // Attribute name or OID (lower case) to its syntax, from the subschema.
    QHash<QString, Syntax> FSyntaxes;
    bool FSyntaxesLoaded = false;
};

}  // namespace kestrava
