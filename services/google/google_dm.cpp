/*
 * Signs in to Google through the browser and reads spreadsheet lists and worksheet contents over
 * HTTP. GrantAccess trades the login's code for a refresh token and stores it. GoogleGet uses that
 * token to renew the access token before each request, and both spreadsheet methods go through it.
 * The tokens live in the module object that GoogleModule shares among its callers, so a renewal by
 * one call serves the next.
 */
#include "services/google/google_dm.h"

#include <libxml/tree.h>

#include "core/xml/xml_tools.h"
#include "platform/net/browser_login.h"
#include "platform/net/http_client.h"
#include "platform/net/net_error.h"
#include "services/google/google_messages.h"
#include "services/web/json_answer.h"
#include "services/web/service_error.h"

namespace kestrava {

using web::Json;

namespace {

constexpr qsizetype kMaxSheetKey = 2000;

// Compares the name without its namespace prefix. The type is checked first, so text nodes between
// elements do not match.
bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The first child element `name` of `parent`; nullptr when there is none.
const xmlNode* Child(const xmlNode* parent, const char* name) {
    for (const xmlNode* n = parent->children; n; n = n->next) {
        if (IsElement(n, name)) {
            return n;
        }
    }
    return nullptr;
}

// Accepts a null node, so the result of Child can be passed on unchecked; a missing node or
// attribute gives the empty text.
QString Attribute(const xmlNode* node, const char* name) {
    if (!node) {
        return {};
    }
    // xmlGetProp returns a copy that the caller owns. It is freed only after QString has taken the
    // text over.
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    const QString text =
        value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return text;
}

// The string member `name` of a token answer; empty when there is none.
QString TokenMember(const QByteArray& body, const char* name) {
    // A body that is not JSON, a root that is not an object, a missing member and a member that is
    // not a string all end as the empty text, which callers treat as "no token".
    Json root;
    if (!web::TryParseJson(body, root) || !root.is_object()) {
        return {};
    }
    const auto it = root.find(name);
    return it != root.end() && it->is_string() ? web::JsonValueText(*it) : QString();
}

}  // namespace

// Constructed on the first call and kept until the program ends.
TGoogleDM& GoogleModule() {
    static TGoogleDM module;
    return module;
}

// Returns true only once a new refresh token is stored. On either false return the earlier tokens
// stay as they were.
bool TGoogleDM::GrantAccess(const net::BrowserLogin::CancelHook& cancelled) {
    net::BrowserLogin login(RedirectAddress);
    login.SetCancelHook(cancelled);
    // The redirect address sent here must be the same in the token request below, so both take it
    // from `login`. "access_type=offline" asks for the refresh token without which this method
    // returns false.
    const QString address =
        AuthorizationAddress + QStringLiteral("?client_id=") + net::PercentEncoded(FClient_ID) +
        QStringLiteral("&response_type=code") + QStringLiteral("&redirect_uri=") +
        net::PercentEncoded(login.RedirectUri()) + QStringLiteral("&scope=") +
        net::PercentEncoded(Scope) + QStringLiteral("&access_type=offline");
    const QString code = login.WaitForCode(address, LoginTimeoutMs);
    if (code.isEmpty()) {
        return false;
    }
    const net::HttpResponse r = FHttp.postForm(
        TokenAddress, {{QStringLiteral("code"), code},
                       {QStringLiteral("client_id"), FClient_ID},
                       {QStringLiteral("client_secret"), FClient_Secret},
                       {QStringLiteral("redirect_uri"), login.RedirectUri()},
                       {QStringLiteral("grant_type"), QStringLiteral("authorization_code")}});
    const QString refresh = TokenMember(r.body, "refresh_token");
    if (refresh.isEmpty()) {
        return false;
    }
    FRefreshToken = refresh;
    const QString access = TokenMember(r.body, "access_token");
    // An answer without an access token still counts as success, since GoogleGet requests one
    // before its first use.
    if (!access.isEmpty()) {
        FAccessToken = access;
    }
    return true;
}

void TGoogleDM::RefreshAccessToken() {
    const net::HttpResponse r = FHttp.postForm(
        TokenAddress, {{QStringLiteral("client_id"), FClient_ID},
                       {QStringLiteral("client_secret"), FClient_Secret},
                       {QStringLiteral("refresh_token"), FRefreshToken},
                       {QStringLiteral("grant_type"), QStringLiteral("refresh_token")}});
    const QString access = TokenMember(r.body, "access_token");
    // Without a token in the answer the previous one stays, and the caller is not told.
    if (!access.isEmpty()) {
        FAccessToken = access;
    }
}

QString TGoogleDM::GoogleGet(const QString& Address) {
    RefreshAccessToken();
    // "identity" asks for an uncompressed body, because the bytes are decoded directly as UTF-8
    // below.
    const net::HttpResponse r =
        FHttp.get(Address, {{"Authorization", "Bearer " + FAccessToken.toUtf8()},
                            {"Accept", "application/json, text/plain; q=0.9, text/html;q=0.8,"},
                            {"Accept-Charset", "UTF-8, *;q=0.8"},
                            {"Accept-Encoding", "identity"}});
    return QString::fromUtf8(r.body);
}

// Appends three texts per entry, in the order title, content address, key, and does not clear
// List. Readers have to step through it in threes.
void TGoogleDM::GetGoogleSpreadsheetList(StringArray& List) {
    const QString feed =
        GoogleGet(FeedsAddress + QStringLiteral("/feeds/spreadsheets/private/full"));
    // `doc` owns the tree, so the node pointers below are valid only while it lives.
    const XmlDocPtr doc = ParseXmlDocument(feed.toUtf8());
    if (!doc) {
        throw web::ServiceError(
            QString::fromLatin1(google::messages::kFeedNotXml).arg(feed.left(200)));
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // Well-formed XML with another root is no error; List just gains nothing.
    if (!root || !IsElement(root, "feed")) {
        return;
    }
    const QString worksheets = FeedsAddress + QStringLiteral("/feeds/worksheets/");
    for (const xmlNode* entry = root->children; entry; entry = entry->next) {
        if (!IsElement(entry, "entry")) {
            continue;
        }
        // Reduces the first link's address to the sheet key. The worksheets address followed by
        // "abc/private/full" loses its end, then its start, and leaves "abc".
        QString key = Attribute(Child(entry, "link"), "href");
        if (key.endsWith(QLatin1String("/private/full"))) {
            key.chop(int(qstrlen("/private/full")));
        }
        if (key.startsWith(worksheets)) {
            key = key.mid(worksheets.size());
        }
        // Handles addresses that carry the key as a parameter: "ccc?key=abc" becomes "abc". The
        // cut is at the first "=", and at most kMaxSheetKey characters are kept.
        const qsizetype at = key.indexOf(u'=');
        if (at >= 0) {
            key = key.mid(at + 1, kMaxSheetKey);
        }
        List << GetXMLNodeText(Child(entry, "title")) << Attribute(Child(entry, "content"), "src")
             << key;
    }
}

QString TGoogleDM::GetGoogleWorksheetData(const QString& Key, int Gid) {
    const QString gid = QString::number(Gid);
    // Tries the documents address first and falls back to the feeds address when that throws. A
    // failure of the second request reaches the caller.
    try {
        return GoogleGet(DocumentsAddress + QStringLiteral("/spreadsheets/d/") +
                         net::PercentEncoded(Key) + QStringLiteral("/export?format=tsv&gid=") +
                         gid);
    } catch (const net::HttpCancelled&) {
        // Stands before the general handler because handlers are tried in order; a cancelled
        // request must not start the second one.
        throw;
    } catch (const std::exception&) {
        return GoogleGet(FeedsAddress + QStringLiteral("/feeds/download/spreadsheets/Export?key=") +
                         net::PercentEncoded(Key) + QStringLiteral("&gid=") + gid +
                         QStringLiteral("&exportFormat=tsv"));
    }
}

}  // namespace kestrava
