/*
 * Reads an LDAP directory through libldap: it takes the server from libldap's own configuration,
 * searches page by page, turns values into text and expands groups into their users. Construction
 * reads the root entry over a connection without logon, and the schema name found there is what
 * later lets values be converted by syntax. A search opens a new connection, while single
 * attribute reads use the one that is open or make one. Failures to connect, log on or search are
 * thrown as DirectoryError; GetInfo catches them and, like the attribute and group reads, records
 * a code and text in FLasterror and FLasterrorS.
 */
#include "services/directory/ntads2.h"

// Has to come before ldap.h, which then leaves the old, deprecated functions undeclared.
// ldap_support.h defines it to the same value, so the repeated definition is allowed.
#define LDAP_DEPRECATED 0
#include <ldap.h>
#include <ldap_schema.h>
#include <sys/time.h>

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <optional>
#include <vector>

#include "core/tools/system.h"
#include "services/directory/directory_messages.h"
#include "services/directory/ldap_support.h"

namespace kestrava {
namespace dirmsg = DirectoryMessages;
using namespace directory_support;

namespace {

const QString kIntegerSyntax = QStringLiteral("1.3.6.1.4.1.1466.115.121.1.27");
const QString kOctetStringSyntax = QStringLiteral("1.3.6.1.4.1.1466.115.121.1.40");
const QString kGeneralizedTimeSyntax = QStringLiteral("1.3.6.1.4.1.1466.115.121.1.24");
const QString kUtcTimeSyntax = QStringLiteral("1.3.6.1.4.1.1466.115.121.1.53");

// Milliseconds from 1601-01-01, where file times count from, to 1970-01-01.
constexpr qint64 kFileTimeEpochMs = 11644473600000LL;
// Bounds the wait for the network, not the run of a search: the searches here pass no time limit
// of their own.
constexpr int kNetworkTimeoutSeconds = 30;

QString FromUtf8(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// The text carries no zone mark; the callers here pass UTC times, so readers have to take the
// result as UTC.
QString TimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// These attributes travel as plain decimal integers, so their syntax cannot tell them from
// ordinary numbers and the name has to decide.
bool IsFileTimeAttribute(const QString& name) {
    return name.compare(QLatin1String("pwdLastSet"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("lastLogon"), Qt::CaseInsensitive) == 0;
}

// What libldap reports when neither ldap.conf nor LDAPURI names a server.
const QString kLibraryDefaultServer = QStringLiteral("ldap://localhost:389/??base");

// The URI list of libldap's configuration; empty when none is set.
QString ConfiguredServer() {
    char* uri = nullptr;
    // A null handle asks for the process-wide setting. The text is a copy that must be given back
    // with ldap_memfree.
    if (ldap_get_option(nullptr, LDAP_OPT_URI, &uri) != LDAP_OPT_SUCCESS || uri == nullptr) {
        return {};
    }
    const QString server = QString::fromUtf8(uri).trimmed();
    ldap_memfree(uri);
    // The built-in default counts as no configuration, so Connect reports a missing server instead
    // of trying this machine.
    return server == kLibraryDefaultServer ? QString() : server;
}

// A generalized time (YYYYMMDDHH[MM[SS]][.fraction], utc false) or UTC time
// (YYMMDDHHMM[SS], utc true), then "Z" or an offset ±HHMM.
std::optional<QDateTime> ParseDirectoryTime(const QByteArray& v, bool utc) {
    qsizetype pos = 0;
    // Takes exactly width digits at pos. The position moves only on success, while out may hold a
    // partial number after a failure.
    auto number = [&](int width, int& out) {
        if (pos + width > v.size()) {
            return false;
        }
        out = 0;
        for (int i = 0; i < width; ++i) {
            const char c = v[pos + i];
            if (c < '0' || c > '9') {
                return false;
            }
            out = out * 10 + (c - '0');
        }
        pos += width;
        return true;
    };
    auto digitNext = [&] { return pos < v.size() && v[pos] >= '0' && v[pos] <= '9'; };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(utc ? 2 : 4, year) || !number(2, month) || !number(2, day) || !number(2, hour)) {
        return std::nullopt;
    }
    if (utc) {
        // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950.
        year += year < 50 ? 2000 : 1900;
    }
    // Length of the smallest unit read so far, because a fraction counts in that unit and not
    // always in seconds.
    qint64 unitMs = 3600000;
    // UTC time must have minutes. A generalized time may stop after the hour, so there they are
    // read only if a digit follows.
    if (utc || digitNext()) {
        if (!number(2, minute)) {
            return std::nullopt;
        }
        unitMs = 60000;
        if (digitNext()) {
            if (!number(2, second)) {
                return std::nullopt;
            }
            unitMs = 1000;
        }
    }
    qint64 fractionMs = 0;
    if (!utc && pos < v.size() && (v[pos] == '.' || v[pos] == ',')) {
        ++pos;
        double fraction = 0, scale = 0.1;
        if (!digitNext()) {
            return std::nullopt;
        }
        while (digitNext()) {
            fraction += (v[pos++] - '0') * scale;
            scale /= 10;
        }
        // For 2024010112.5Z the unit is still the hour, so 0.5 * 3600000 gives 1800000 ms and the
        // time is 12:30. Adding 0.5 rounds to the nearest millisecond.
        fractionMs = qint64(fraction * double(unitMs) + 0.5);
    }
    int offsetMinutes = 0;
    if (pos < v.size() && v[pos] == 'Z') {
        ++pos;
    } else if (pos < v.size() && (v[pos] == '+' || v[pos] == '-')) {
        const int sign = v[pos++] == '-' ? -1 : 1;
        int hh = 0, mm = 0;
        if (!number(2, hh) || !number(2, mm) || hh > 23 || mm > 59) {
            return std::nullopt;
        }
        offsetMinutes = sign * (hh * 60 + mm);
    } else {
        // A time with neither Z nor an offset is refused, since its moment in UTC would be
        // unknown.
        return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // Catches trailing characters and impossible values, such as 30 February or hour 24, which the
    // digit checks let through.
    if (pos != v.size() || !date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // The offset is subtracted to reach UTC: 20240101120000+0200 becomes 10:00, and with -0200 it
    // becomes 14:00.
    return QDateTime(date, time, Qt::UTC).addMSecs(fractionMs - qint64(offsetMinutes) * 60000);
}

}  // namespace

// Replaces the characters that have a meaning in a search filter by a backslash and their hex
// code: a*(b) becomes a\2a\28b\29. With keepWildcards the star stays and still matches any text.
// It works on the input one character at a time, so backslashes it adds are not escaped again.
QString EscapeFilterValue(const QString& value, bool keepWildcards) {
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
            case u'\\':
                out += QLatin1String("\\5c");
                break;
            case u'(':
                out += QLatin1String("\\28");
                break;
            case u')':
                out += QLatin1String("\\29");
                break;
            case u'\0':
                out += QLatin1String("\\00");
                break;
            case u'*':
                out += keepWildcards ? QStringLiteral("*") : QStringLiteral("\\2a");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Contacts the server right away. An unreachable or unconfigured server does not make construction
// throw; GetInfo records error 999 instead.
TNTADS2::TNTADS2() {
    GetInfo();
}

TNTADS2::~TNTADS2() {
    Close();
}

void TNTADS2::ClearError() {
    FLasterror = 0;
    FLasterrorS.clear();
}

void TNTADS2::SetError(int code, const QString& text) {
    FLasterror = code;
    FLasterrorS = text.isEmpty() ? dirmsg::kUnknownError : text;
}

// Joins libldap's text for the code with a diagnostic: the given one or, when that is null, the
// last one kept by the open handle. It therefore has to be called before Close, which drops the
// handle and its diagnostic.
QString TNTADS2::ErrorText(int code, const char* diagnostic) const {
    QString text = FromUtf8(ldap_err2string(code));
    char* own = nullptr;
    if (diagnostic == nullptr && FLdap != nullptr &&
        ldap_get_option(FLdap, LDAP_OPT_DIAGNOSTIC_MESSAGE, &own) == LDAP_OPT_SUCCESS) {
        diagnostic = own;
    }
    if (diagnostic != nullptr && *diagnostic != '\0') {
        text += QStringLiteral(": ") + FromUtf8(diagnostic);
    }
    ldap_memfree(own);
    return text;
}

// Removes the provider prefix in whatever case it is written; a path without it is taken to be a
// DN already and returned unchanged.
QString TNTADS2::Dn(const QString& path) const {
    return path.startsWith(Provider, Qt::CaseInsensitive) ? path.mid(Provider.size()) : path;
}

// May be called repeatedly. Clearing the pointer is what makes Connection open a new handle next
// time.
void TNTADS2::Close() {
    if (FLdap != nullptr) {
        ldap_unbind_ext_s(FLdap, nullptr, nullptr);
        FLdap = nullptr;
    }
}

// The handle stays owned by this object and is valid only until the next Connect or Close, so
// callers must not keep it across a search.
ldap* TNTADS2::Connection() {
    if (FLdap == nullptr) {
        Connect(FLogon.Logon);
    }
    return FLdap;
}

// Replaces any open connection. Without logOn it only prepares a handle, and libldap opens the
// network connection at the first request. With logOn it connects, insists on TLS and then binds
// with the name and password. If it throws, FLdap is null again.
void TNTADS2::Connect(bool logOn) {
    Close();
    const QString server = ConfiguredServer();
    if (server.isEmpty()) {
        throw DirectoryError(dirmsg::kNoServer);
    }
    int rc = ldap_initialize(&FLdap, server.toUtf8().constData());
    if (rc != LDAP_SUCCESS) {
        FLdap = nullptr;
        throw DirectoryError(dirmsg::CannotConnect(server, FromUtf8(ldap_err2string(rc))));
    }
    // The text is built before this runs, so ErrorText can still read the handle that Close then
    // releases.
    auto fail = [&](const QString& text) {
        Close();
        throw DirectoryError(text);
    };
    const int version = LDAP_VERSION3;
    // libldap starts from protocol version 2 unless configured otherwise, and StartTLS and the
    // paging control need version 3.
    ldap_set_option(FLdap, LDAP_OPT_PROTOCOL_VERSION, &version);
    ldap_set_option(FLdap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    timeval timeout{kNetworkTimeoutSeconds, 0};
    ldap_set_option(FLdap, LDAP_OPT_NETWORK_TIMEOUT, &timeout);
    // Whatever the configuration says, a certificate that does not verify
    // ends the connection. A handle shares the process's TLS context unless
    // it makes its own, from the files it is given.
    for (const int option : {LDAP_OPT_X_TLS_CACERTFILE, LDAP_OPT_X_TLS_CACERTDIR,
                             LDAP_OPT_X_TLS_CERTFILE, LDAP_OPT_X_TLS_KEYFILE}) {
        // Each file name is a copy to be freed. An option that is not set leaves the pointer null,
        // and the handle then keeps what it has.
        char* file = nullptr;
        if (ldap_get_option(nullptr, option, &file) == LDAP_OPT_SUCCESS && file != nullptr) {
            ldap_set_option(FLdap, option, file);
        }
        ldap_memfree(file);
    }
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    ldap_set_option(FLdap, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
    const int client = 0;
    // Must follow the options above, because the new context is built from the values set by then;
    // 0 asks for a client context.
    ldap_set_option(FLdap, LDAP_OPT_X_TLS_NEWCTX, &client);
    if (!logOn) {
        return;
    }
    // Opens the connection now, so that an unreachable server is reported as such and not as a TLS
    // failure.
    rc = ldap_connect(FLdap);
    if (rc != LDAP_SUCCESS) {
        fail(dirmsg::CannotConnect(server, ErrorText(rc, nullptr)));
    }
    // With an ldaps address TLS is already running, and StartTLS must not be asked for a second
    // time.
    if (!ldap_tls_inplace(FLdap)) {
        rc = ldap_start_tls_s(FLdap, nullptr, nullptr);
        if (rc != LDAP_SUCCESS || !ldap_tls_inplace(FLdap)) {
            fail(dirmsg::NoTls(server, ErrorText(rc, nullptr)));
        }
    }
    // credentials points into this buffer, so it has to stay unchanged until the bind returns.
    QByteArray password = FLogon.Password.toUtf8();
    berval credentials{ber_len_t(password.size()), password.data()};
    rc = ldap_sasl_bind_s(FLdap, FLogon.Username.toUtf8().constData(), LDAP_SASL_SIMPLE,
                          &credentials, nullptr, nullptr, nullptr);
    // Wipes this copy before the result is looked at, so it also happens when the logon fails and
    // an exception follows.
    password.fill('\0');
    if (rc != LDAP_SUCCESS) {
        fail(dirmsg::LogonFailed(FLogon.Username, ErrorText(rc, nullptr)));
    }
}

void TNTADS2::GetInfo() {
    ClearError();
    FInfo = tInfo{};
    FNamingContexts.clear();
    FInfo.Machine = ComputerName();
    FInfo.Username = OSUserName();
    FInfo.Server = ConfiguredServer();
    try {
        Connect(false);
        // The order matters: the values are fetched below by position, from at(0) for the root
        // domain to at(3) for the schema.
        AttributeList attributes(
            {QStringLiteral("rootDomainNamingContext"), QStringLiteral("defaultNamingContext"),
             QStringLiteral("namingContexts"), QStringLiteral("subschemaSubentry")});
        ResultGuard result;
        const int rc =
            ldap_search_ext_s(FLdap, "", LDAP_SCOPE_BASE, "(objectClass=*)", attributes.get(), 0,
                              nullptr, nullptr, nullptr, LDAP_NO_LIMIT, &result.message);
        LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(FLdap, result.message) : nullptr;
        if (entry == nullptr) {
            SetError(999, dirmsg::NoRootDSE(ErrorText(rc, nullptr)));
        } else {
            const QString root = FirstValue(FLdap, entry, attributes.at(0));
            const QString domain = FirstValue(FLdap, entry, attributes.at(1));
            berval** contexts = ldap_get_values_len(FLdap, entry, attributes.at(2));
            FNamingContexts = Texts(contexts);
            ldap_value_free_len(contexts);
            const QString first = FNamingContexts.value(0);
            // Takes the first name that is there: root domain, default context, then the first
            // listed context. A server that lists only dc=example gets that for both Forest and
            // Domain.
            FInfo.Forest = !root.isEmpty() ? root : !domain.isEmpty() ? domain : first;
            FInfo.Domain = !domain.isEmpty() ? domain : FInfo.Forest;
            FInfo.Schema = FirstValue(FLdap, entry, attributes.at(3));
            if (FInfo.Forest.isEmpty()) {
                SetError(999, dirmsg::kNoNamingContext);
            }
        }
    } catch (const DirectoryError& e) {
        SetError(999, e.message());
    }
    // Also keeps Connection from handing out this handle, which was made without the logon that
    // FLogon may ask for.
    Close();
}

// Fills FSyntaxes from the schema entry named by GetInfo. It uses FLdap directly, so a connection
// must be open. Without a schema name nothing is loaded, and values other than file times stay
// plain text.
void TNTADS2::LoadSyntaxes() {
    if (FSyntaxesLoaded || FInfo.Schema.isEmpty()) {
        return;
    }
    // Set before the read, so a schema that cannot be read is not asked for again by later
    // searches.
    FSyntaxesLoaded = true;
    AttributeList attributes({QStringLiteral("attributeTypes")});
    ResultGuard result;
    const int rc = ldap_search_ext_s(FLdap, FInfo.Schema.toUtf8().constData(), LDAP_SCOPE_BASE,
                                     "(objectClass=subschema)", attributes.get(), 0, nullptr,
                                     nullptr, nullptr, LDAP_NO_LIMIT, &result.message);
    LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(FLdap, result.message) : nullptr;
    if (entry == nullptr) {
        return;
    }
    berval** values = ldap_get_values_len(FLdap, entry, attributes.at(0));
    for (int i = 0; values != nullptr && values[i] != nullptr; ++i) {
        // The copy ends in a null character, which the parser needs and a berval does not promise.
        const QByteArray text(values[i]->bv_val, qsizetype(values[i]->bv_len));
        int code = 0;
        const char* where = nullptr;
        LDAPAttributeType* type =
            ldap_str2attributetype(text.constData(), &code, &where, LDAP_SCHEMA_ALLOW_ALL);
        if (type == nullptr) {
            continue;
        }
        const Syntax syntax{FromUtf8(type->at_syntax_oid), FromUtf8(type->at_sup_oid).toLower()};
        // Stored under the OID and each name, in lower case, because a superior may be given by
        // either and SyntaxOf looks up lower-case keys.
        FSyntaxes.insert(FromUtf8(type->at_oid).toLower(), syntax);
        for (int n = 0; type->at_names != nullptr && type->at_names[n] != nullptr; ++n) {
            FSyntaxes.insert(FromUtf8(type->at_names[n]).toLower(), syntax);
        }
        ldap_attributetype_free(type);
    }
    ldap_value_free_len(values);
}

QString TNTADS2::SyntaxOf(const QString& attribute) const {
    QString key = attribute.toLower();
    // A type without a syntax takes its superior's; the chain is short.
    for (int depth = 0; depth < 16; ++depth) {
        const auto it = FSyntaxes.constFind(key);
        if (it == FSyntaxes.constEnd()) {
            return {};
        }
        if (!it->oid.isEmpty()) {
            return it->oid;
        }
        // If cn has no syntax but the superior name, the next round looks up name and returns its
        // syntax. The limit of 16 also ends a chain that runs in a circle.
        key = it->sup;
    }
    return {};
}

// Converts one value to text, first by attribute name for file times, then by schema syntax. A
// value that does not convert is passed to OnWarning and returned as it came, so one bad value
// does not end a search.
QString TNTADS2::ValueText(const QString& attribute, const berval& value) {
    const QByteArray raw(value.bv_val, qsizetype(value.bv_len));
    auto unconverted = [&](const QString& reason) {
        if (OnWarning) {
            OnWarning(dirmsg::ConversionError(reason, attribute));
        }
        return QString::fromUtf8(raw);
    };
    if (IsFileTimeAttribute(attribute)) {
        bool ok = false;
        const qint64 fileTime = raw.trimmed().toLongLong(&ok);
        if (!ok) {
            return unconverted(dirmsg::BadFileTime(QString::fromUtf8(raw)));
        }
        // Zero means that no time is set, and becomes an empty text instead of a date in 1601.
        if (fileTime == 0) {
            return {};
        }
        // File times count 100 ns steps, 10000 to the millisecond: 116444736000000000 / 10000 -
        // 11644473600000 is 0, which gives 1970-01-01 00:00:00.000.
        return TimeText(
            QDateTime::fromMSecsSinceEpoch(fileTime / 10000 - kFileTimeEpochMs, Qt::UTC));
    }
    const QString syntax = SyntaxOf(attribute);
    if (syntax == kOctetStringSyntax) {
        // Bytes need not be readable text, so they are shown in hex: 01 and AB become 01AB.
        return QString::fromLatin1(raw.toHex().toUpper());
    }
    if (syntax == kGeneralizedTimeSyntax || syntax == kUtcTimeSyntax) {
        const auto time = ParseDirectoryTime(raw, syntax == kUtcTimeSyntax);
        return time ? TimeText(*time) : unconverted(dirmsg::BadTime(QString::fromUtf8(raw)));
    }
    // Integers travel as decimal text already.
    return QString::fromUtf8(raw);
}

// Runs the search in FSearch and calls OnSearch once for each object, with Values holding that
// object's fields in the order of Fields. Returns true if at least one field got a value, so
// objects may have been found even when it returns false.
bool TNTADS2::ExecuteSearch(int Index) {
    if (OnSearchStart) {
        OnSearchStart(Index);
    }
    // A destructor makes the stop event follow on each way out from here, including an exception
    // from Connect or a failed page.
    struct StopEvent {
        TNTADS2& ads;
        int index;
        ~StopEvent() {
            if (ads.OnSearchStop) {
                ads.OnSearchStop(index);
            }
        }
    } stop{*this, Index};
    // A new connection for each search picks up the current FLogon. It has to come before
    // LoadSyntaxes, which needs the handle.
    Connect(FLogon.Logon);
    LoadSyntaxes();
    const QString& category = FSearch.ObjectCatagory;
    const QString& condition = FSearch.SearchFilter;
    // The condition is expected without its outer parentheses: person and sn=a* give
    // (&(objectCategory=person)(sn=a*)). With both empty a null filter is sent, which libldap
    // takes as matching every object.
    QString filter;
    if (!category.isEmpty() && !condition.isEmpty()) {
        filter = QStringLiteral("(&(objectCategory=%1)(%2))").arg(category, condition);
    } else if (!category.isEmpty()) {
        filter = QStringLiteral("(objectCategory=%1)").arg(category);
    } else if (!condition.isEmpty()) {
        filter = QStringLiteral("(%1)").arg(condition);
    }
    const QByteArray base = Dn(FSearch.SearchPath).toUtf8();
    const QByteArray filterText = filter.toUtf8();
    // One level means the direct children only; the base object itself is found only with the
    // subtree scope.
    const int scope = FSearch.SearchSubs ? LDAP_SCOPE_SUBTREE : LDAP_SCOPE_ONELEVEL;
    AttributeList attributes(Fields);
    Values = QStringList(Fields.size());

    std::int64_t count = 0;
    bool abort = false;
    bool valueRead = false;
    Cookie cookie;
    // One page of `size` objects from where the cookie points.
    auto searchPage = [&](int size, ResultGuard& result) {
        LDAPControl* page = nullptr;
        // The control is marked as not critical, so a server without paging may ignore it. Its
        // answer then brings no cookie and the loop ends after one round.
        int rc = ldap_create_page_control(FLdap, ber_int_t(size),
                                          cookie.empty() ? nullptr : &cookie.value, 0, &page);
        if (rc == LDAP_SUCCESS) {
            LDAPControl* controls[] = {page, nullptr};
            rc = ldap_search_ext_s(FLdap, base.constData(), scope,
                                   filterText.isEmpty() ? nullptr : filterText.constData(),
                                   attributes.get(), 0, controls, nullptr, nullptr, LDAP_NO_LIMIT,
                                   &result.message);
            ldap_control_free(page);
        }
        return rc;
    };
    do {
        ResultGuard result;
        const int rc = searchPage(kPageSize, result);
        if (rc != LDAP_SUCCESS) {
            throw DirectoryError(dirmsg::SearchFailed(FSearch.SearchPath, ErrorText(rc, nullptr)));
        }
        for (LDAPMessage* entry = ldap_first_entry(FLdap, result.message);
             entry != nullptr && !abort; entry = ldap_next_entry(FLdap, entry)) {
            char* dnText = ldap_get_dn(FLdap, entry);
            const QString dn = FromUtf8(dnText);
            ldap_memfree(dnText);
            for (qsizetype i = 0; i < Fields.size(); ++i) {
                berval** values = ldap_get_values_len(FLdap, entry, attributes.at(i));
                if (values != nullptr && values[0] != nullptr) {
                    // Only the first value of an attribute is used; tADsObject and ReadAttribute
                    // are the way to the full list.
                    Values[i] = ValueText(Fields[i], *values[0]);
                    valueRead = true;
                } else if (Fields[i].compare(QLatin1String("distinguishedName"),
                                             Qt::CaseInsensitive) == 0) {
                    // Directories other than a domain's keep the DN outside
                    // the entry's attributes.
                    Values[i] = dn;
                    valueRead = true;
                } else {
                    // Values is shared by all objects of the search, so a missing attribute must
                    // not keep the previous object's text.
                    Values[i].clear();
                }
                ldap_value_free_len(values);
            }
            ++count;
            // The count runs on across pages. Setting abort ends the loop over this page and stops
            // the next one from being fetched.
            if (OnSearch) {
                OnSearch(dn, count, Index, abort);
            }
        }

        LDAPControl** returned = nullptr;
        int code = 0;
        // The last argument, 0, leaves the message alone; ResultGuard frees it.
        ldap_parse_result(FLdap, result.message, &code, nullptr, nullptr, nullptr, &returned, 0);
        // The old cookie has served its request and is freed before the new one takes its place.
        // It stays empty if the server sends no paging answer, which ends the loop.
        ber_memfree(cookie.value.bv_val);
        cookie.value = berval{0, nullptr};
        if (LDAPControl* response =
                ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
            ber_int_t estimate = 0;
            ldap_parse_pageresponse_control(FLdap, response, &estimate, &cookie.value);
        }
        ldap_controls_free(returned);
    } while (!abort && !cookie.empty());

    if (abort && !cookie.empty()) {
        // A page of size 0 releases what the server keeps for the search.
        ResultGuard result;
        searchPage(0, result);
    }
    return valueRead;
}

// Reads all values of one attribute of one object. An object without the attribute still gives
// true, with an empty list. False means the object could not be read: the error is set and values
// is left as it was.
bool TNTADS2::ReadAttribute(const QString& dn, const char* attribute, QStringList& values) {
    ldap* ld = Connection();
    const char* names[] = {attribute, nullptr};
    ResultGuard result;
    const int rc = ldap_search_ext_s(ld, dn.toUtf8().constData(), LDAP_SCOPE_BASE,
                                     "(objectClass=*)", const_cast<char**>(names), 0, nullptr,
                                     nullptr, nullptr, LDAP_NO_LIMIT, &result.message);
    LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(ld, result.message) : nullptr;
    if (entry == nullptr) {
        // A search may succeed and yet return nothing; that is recorded as a missing object and
        // not as code 0.
        SetError(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc,
                 ErrorText(rc == LDAP_SUCCESS ? LDAP_NO_SUCH_OBJECT : rc, nullptr));
        return false;
    }
    berval** found = ldap_get_values_len(ld, entry, attribute);
    values = Texts(found);
    ldap_value_free_len(found);
    return true;
}

QStringList TNTADS2::EnumUser(const QString& ADSPath) {
    ClearError();
    const std::unique_ptr<tADsObject> user = OpenUser(ADSPath);
    if (!user) {
        return {};
    }
    // memberOf names the groups that hold the user directly; groups reached through other groups
    // are not added here.
    QStringList groups = user->Get(QStringLiteral("memberOf"));
    for (QString& g : groups) {
        g.prepend(Provider);
    }
    return groups;
}

// Lists the direct members as a class in braces followed by the path, for example {user}, the
// provider prefix and the DN. CollectUsers depends on this form. A group that cannot be opened
// gives error 201 and an empty list.
QStringList TNTADS2::GroupMemberList(const QString& dn) {
    const std::unique_ptr<tADsObject> group = OpenGroup(dn);
    if (!group) {
        SetError(201, dirmsg::GroupNotFound(Provider + dn));
        return {};
    }
    QStringList entries;
    for (const QString& member : group->Get(QStringLiteral("member"))) {
        QStringList classes;
        // A member that cannot be read (gone, or hidden from this logon) is
        // left out; the domain's own listing does the same.
        if (!ReadAttribute(member, "objectClass", classes) || classes.isEmpty()) {
            continue;
        }
        if (OnGroupEnum) {
            // The last objectClass value is used as the most specific one. A handler that sets
            // abort ends this group's list before the current member is added.
            bool abort = false;
            OnGroupEnum(Provider + member, Provider + dn, GetClassIndex(classes.last()),
                        FGroupIndex, abort);
            if (abort) {
                break;
            }
        }
        entries << QStringLiteral("{") + classes.last().toLower() + QStringLiteral("}") + Provider +
                       member;
    }
    return entries;
}

// Walks nested groups depth first and appends user paths. Members of other classes are dropped. A
// user reached through two groups appears twice, which GetAllusers puts right.
void TNTADS2::CollectUsers(const QString& dn, QStringList& visited, QStringList& users) {
    visited << dn.toLower();
    const QString userTag = QStringLiteral("{user}");
    const QString groupTag = QStringLiteral("{group}");
    for (const QString& entry : GroupMemberList(dn)) {
        if (entry.startsWith(userTag)) {
            users << entry.mid(userTag.size());
        } else if (entry.startsWith(groupTag)) {
            const QString group = Dn(entry.mid(groupTag.size()));
            // Without this check two groups that contain each other would recurse without end. DNs
            // are compared in lower case because their spelling may differ.
            if (!visited.contains(group.toLower())) {
                CollectUsers(group, visited, users);
            }
        }
    }
}

QStringList TNTADS2::GetAllusers(const QString& ADSpath) {
    ClearError();
    // Passed to both the start and the stop event, so a handler can match the two.
    constexpr int kListing = 2147483647;
    if (OnEnumStart) {
        OnEnumStart(kListing);
    }
    QStringList visited;
    QStringList users;
    CollectUsers(Dn(ADSpath), visited, users);
    if (OnEnumStop) {
        OnEnumStop(kListing);
    }
    // std::unique drops only neighbours, so the sort has to ignore case just as the comparison
    // below does; otherwise two spellings of one path could stay apart.
    std::sort(users.begin(), users.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    users.erase(std::unique(users.begin(), users.end(),
                            [](const QString& a, const QString& b) {
                                return a.compare(b, Qt::CaseInsensitive) == 0;
                            }),
                users.end());
    return users;
}

// Turns corp.example.com into DC=corp,DC=example,DC=com. A name without a dot is returned
// unchanged.
QString TNTADS2::CorrectDomain(const QString& Domain) {
    if (!Domain.contains(u'.')) {
        return Domain;
    }
    return QStringLiteral("DC=") + Domain.split(u'.').join(QStringLiteral(",DC="));
}

// The way back: DC=corp,DC=example becomes corp.example. It keeps the value of every part, not
// only of DC parts, so CN=Users,DC=corp gives Users.corp; a part without an equals sign stays
// whole.
QString TNTADS2::ToDotname(const QString& Path) {
    QStringList parts = Path.split(u',');
    for (QString& p : parts) {
        const qsizetype eq = p.indexOf(u'=');
        if (eq >= 0) {
            p = p.mid(eq + 1);
        }
    }
    return parts.join(u'.');
}

}  // namespace kestrava
