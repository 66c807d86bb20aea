/*
 * Reads an OData service: XSLT turns its metadata into lists of names, and its JSON pages become
 * rows for onSetData. GetTableRecords drives a read. It applies the HTTP settings, gets the
 * fields, then fetches page after page and passes each to ReadRecordsPage, which delivers the rows
 * and returns the link to the next page. FMetadata holds the last metadata document that parsed
 * and serves later field lookups without a request. Failures leave as exceptions, by which time
 * rows of earlier pages may already have been delivered.
 */
#include "services/odata/odata_api.h"

#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <QSet>
#include <QUrl>
#include <memory>

#include "core/tools/text_tools.h"
#include "core/xml/xml_tools.h"
#include "platform/net/net_error.h"
#include "services/odata/odata_messages.h"
#include "services/web/json_answer.h"
#include "services/web/service_error.h"
#include "services/web/web_messages.h"

namespace kestrava {

namespace {

// The literal joins the stylesheet body that follows it at compile time. The text output method
// keeps an XML declaration out of the result, so callers get only the names.
#define KESTRAVA_ODATA_XSL_HEAD                                                            \
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"                                         \
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"\n" \
    "    xmlns:a=\"http://www.w3.org/2005/Atom\"\n"                                        \
    "    xmlns:d=\"http://schemas.microsoft.com/ado/2007/08/dataservices\"\n"              \
    "    xmlns:m=\"http://schemas.microsoft.com/ado/2007/08/dataservices/metadata\">\n"    \
    "<xsl:output method=\"text\" encoding=\"UTF-8\"/>\n"

// The template matches the root element and applies no further templates, so it runs once.
// Comparing local-name() ignores the namespace, which differs between OData versions. Every name
// is followed by ";", as in "Books;Authors;".
const char kEntitySetsXsl[] = KESTRAVA_ODATA_XSL_HEAD
    "<xsl:template match=\"*\">"
    "<xsl:for-each select=\"//*[local-name()='EntitySet']\">"
    "<xsl:value-of select=\"@Name\"/>;</xsl:for-each>"
    "</xsl:template>\n</xsl:stylesheet>\n";

// Gives the qualified type name of one entity set, such as "Shop.Model.Item", or empty text when
// no set has that name.
const char kEntityTypeXsl[] = KESTRAVA_ODATA_XSL_HEAD
    "<xsl:param name=\"set\"/>\n"
    "<xsl:template match=\"*\">"
    "<xsl:value-of select=\"//*[local-name()='EntitySet'][@Name=$set]/@EntityType\"/>"
    "</xsl:template>\n</xsl:stylesheet>\n";

// Namespace and type must both match, because two schemas may hold types of the same name. Only
// Property elements directly below the type are listed, so navigation properties are left out.
const char kPropertiesXsl[] = KESTRAVA_ODATA_XSL_HEAD
    "<xsl:param name=\"namespace\"/>\n"
    "<xsl:param name=\"type\"/>\n"
    "<xsl:template match=\"*\">"
    "<xsl:for-each select=\"//*[local-name()='Schema'][@Namespace=$namespace]"
    "/*[local-name()='EntityType'][@Name=$type]/*[local-name()='Property']\">"
    "<xsl:value-of select=\"@Name\"/>;</xsl:for-each>"
    "</xsl:template>\n</xsl:stylesheet>\n";

#undef KESTRAVA_ODATA_XSL_HEAD

// With these deleters every libxslt object is freed by its own function, also when RaiseXslt
// throws halfway through TransformXml.
struct StylesheetDeleter {
    void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
struct ContextDeleter {
    void operator()(xsltTransformContext* c) const { xsltFreeTransformContext(c); }
};
struct PrefsDeleter {
    void operator()(xsltSecurityPrefs* p) const { xsltFreeSecurityPrefs(p); }
};

[[noreturn]] void RaiseXslt(const QString& what) {
    throw web::ServiceError(QString::fromLatin1(odata::messages::kTransformFailed).arg(what));
}

// The records of an answer: "value" (v3, v4) or the results of "d" (v2).
const web::Json* RecordsOf(const web::Json& root) {
    // The pointer returned refers into root and is valid only while root lives. An empty array
    // still counts as records; null means that the answer has no records member.
    if (!root.is_object()) {
        return nullptr;
    }
    if (const auto v = root.find("value"); v != root.end() && v->is_array()) {
        return &*v;
    }
    if (const auto d = root.find("d"); d != root.end()) {
        if (d->is_array()) {
            return &*d;
        }
        if (const auto r = d->find("results"); d->is_object() && r != d->end() && r->is_array()) {
            return &*r;
        }
    }
    return nullptr;
}

// The first name with a text that is not empty wins. The v2 link stands inside "d" beside
// "results", so a "d" that is itself an array has no link. Empty text means that this is the last
// page.
QString NextLink(const web::Json& root) {
    for (const char* name : {"@odata.nextLink", "odata.nextLink"}) {
        if (const QString link = web::MemberText(root, name); !link.isEmpty()) {
            return link;
        }
    }
    if (const auto d = root.find("d"); d != root.end() && d->is_object()) {
        return web::MemberText(*d, "__next");
    }
    return {};
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

}  // namespace

QString TODATAAPI::TransformXml(const QByteArray& XML, const QByteArray& XSL,
                                const XslParams& Params) {
    QString error;
    XmlDocPtr data = ParseXmlDocument(XML, &error);
    if (!data) {
        RaiseXslt(error);
    }
    XmlDocPtr xsl = ParseXmlDocument(XSL, &error);
    if (!xsl) {
        RaiseXslt(error);
    }
    // When this returns null the document still belongs to xsl, which frees it as the exception
    // leaves. On success the stylesheet frees it, so xsl must let go of it to avoid a double free.
    std::unique_ptr<xsltStylesheet, StylesheetDeleter> style(xsltParseStylesheetDoc(xsl.get()));
    if (!style) {
        RaiseXslt(QStringLiteral("stylesheet"));
    }
    xsl.release();  // the stylesheet owns it now
    std::unique_ptr<xsltSecurityPrefs, PrefsDeleter> prefs(xsltNewSecurityPrefs());
    // Without these settings a stylesheet could load files or addresses through document() while
    // the transformation runs.
    for (const xsltSecurityOption option :
         {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK}) {
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    }
    // The context keeps pointers to the stylesheet, the data and the preferences. All three are
    // declared before it and so are destroyed after it.
    std::unique_ptr<xsltTransformContext, ContextDeleter> ctxt(
        xsltNewTransformContext(style.get(), data.get()));
    if (!ctxt || xsltSetCtxtSecurityPrefs(prefs.get(), ctxt.get()) != 0) {
        RaiseXslt(QStringLiteral("context"));
    }
    for (const auto& [name, value] : Params) {
        // Quoted as a string literal: no value can become part of an expression.
        const QByteArray text = value.toUtf8();
        if (xsltQuoteOneUserParam(ctxt.get(), reinterpret_cast<const xmlChar*>(name.constData()),
                                  reinterpret_cast<const xmlChar*>(text.constData())) != 0) {
            RaiseXslt(QString::fromLatin1(name));
        }
    }
    // The parameters are already in the context, so the parameter argument stays null here.
    XmlDocPtr result(
        xsltApplyStylesheetUser(style.get(), data.get(), nullptr, nullptr, nullptr, ctxt.get()));
    // A transformation that stopped on an error can still return a partial document, so the state
    // is checked as well.
    if (!result || ctxt->state != XSLT_STATE_OK) {
        RaiseXslt(QStringLiteral("transformation"));
    }
    // An empty result leaves the pointer null and the length 0, which becomes an empty QString;
    // xmlFree accepts null.
    xmlChar* text = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&text, &length, result.get(), style.get()) != 0) {
        RaiseXslt(QStringLiteral("result"));
    }
    const QString out = QString::fromUtf8(reinterpret_cast<const char*>(text), length);
    xmlFree(text);
    return out;
}

void TODATAAPI::ApplyHttpSettings() {
    FHttp.setBasicAuth(Username, Password, BasicAuthentication);
    FHttp.setProxy({ProxyServer, ProxyPort, ProxyUserName, ProxyPassword});
}

void TODATAAPI::LoadMetadata() {
    ApplyHttpSettings();
    const net::HttpResponse r = FHttp.get(Url + QStringLiteral("$metadata"));
    // Parsed only as a check. FMetadata is assigned afterwards, so a failed load keeps the earlier
    // document, and an HTML error page is reported with its status and first characters.
    if (!ParseXmlDocument(r.body)) {
        throw web::ServiceError(
            QString::fromLatin1(web::messages::kNotXml).arg(r.status).arg(net::BodyStart(r.body)));
    }
    FMetadata = r.body;
}

QString TODATAAPI::GetListOfTables() {
    // Reads the document afresh on each call and so also renews the copy that GetFieldsForTable
    // uses.
    LoadMetadata();
    return EntitySetsOf(FMetadata);
}

TZUBFieldDefs TODATAAPI::GetFieldsForTable(const QString& TableName) {
    if (FMetadata.isEmpty()) {
        LoadMetadata();
    }
    return FieldsOf(FMetadata, TableName);
}

QString TODATAAPI::EntitySetsOf(const QByteArray& Metadata) {
    QString sets = TransformXml(Metadata, kEntitySetsXsl);
    // Drops the last ";". On empty text chop does nothing.
    sets.chop(1);
    return sets;
}

TZUBFieldDefs TODATAAPI::FieldsOf(const QByteArray& Metadata, const QString& TableName) {
    // Splits at the last dot: "Shop.Model.Item" gives the namespace "Shop.Model" and the name
    // "Item". An unknown set gives empty text, which leaves both empty, so no named type matches
    // and the list of fields is empty.
    const QStringList type =
        TransformXml(Metadata, kEntityTypeXsl, {{"set", TableName}}).split(u'.');
    QString ns;
    QString name;
    if (type.size() > 1) {
        name = type.last();
        ns = type.mid(0, type.size() - 1).join(u'.');
    }
    QString properties =
        TransformXml(Metadata, kPropertiesXsl, {{"namespace", ns}, {"type", name}});
    properties.chop(1);
    TZUBFieldDefs fields;
    if (properties.isEmpty()) {
        return fields;
    }
    for (const QString& p : SplitString(properties, QStringLiteral(";"))) {
        TZUBFieldDef f;
        f.FieldNo = std::int32_t(fields.size()) + 1;
        f.FieldName = p;
        // The type in the metadata is not consulted, because ReadRecordsPage hands every value on
        // as text.
        f.DataType = QStringLiteral("STRING");
        f.FieldType = f.ValFieldType = TZubFieldType::dftString;
        fields.push_back(std::move(f));
    }
    return fields;
}

QString TODATAAPI::ReadRecordsPage(const net::HttpResponse& Answer, const TZUBFieldDefs& Fields) {
    const web::Json answer = web::ParseJsonAnswer(Answer);
    const web::Json* records = RecordsOf(answer);
    if (!records) {
        web::RaiseUnexpected(Answer, "value");
    }
    // The whole page is counted before its first row is delivered, while CurRecNo advances row by
    // row. With pages of 1,000 records and a stop at record 1,500, Records ends at 2,000 and
    // CurRecNo at 1,500.
    Records += std::int64_t(records->size());
    const QString link = NextLink(answer);
    MorePages = !link.isEmpty();
    for (const web::Json& record : *records) {
        ++CurRecNo;
        TTrValues row;
        row.reserve(Fields.size());
        // Each row starts with all its fields null, in the order of Fields. A member missing from
        // the JSON therefore stays null, and the order of the members has no effect.
        for (const TZUBFieldDef& f : Fields) {
            row.push_back({f.FieldNo, f.FieldName, QString(), true});
        }
        if (record.is_object()) {
            for (auto m = record.begin(); m != record.end(); ++m) {
                const QString member = QString::fromStdString(m.key());
                // Names must match exactly, including case. Members without a field, such as
                // "__metadata", are dropped.
                for (TTrValue& v : row) {
                    if (v.FieldName == member) {
                        v.ValueIsNull = m.value().is_null();
                        v.StrValue = v.ValueIsNull ? QString() : web::JsonValueText(m.value());
                    }
                }
            }
        }
        if (onSetData) {
            bool abort = false;
            onSetData(row, abort);
            // Leaves the rest of the page undelivered; Done then ends the loop in GetTableRecords.
            if (abort) {
                Done = true;
                break;
            }
        }
    }
    return link;
}

void TODATAAPI::GetTableRecords(const QString& Table) {
    // Needed here too, since cached metadata means that LoadMetadata does not run and apply
    // changed settings.
    ApplyHttpSettings();
    const TZUBFieldDefs fields = GetFieldsForTable(Table);
    CurRecNo = 0;
    Records = 0;
    Done = false;
    MorePages = false;
    const QUrl root(Url);
    QString address = Url + Table + QStringLiteral("?$format=json");
    QSet<QString> read;
    while (!address.isEmpty() && !Done) {
        const net::HttpResponse r =
            FHttp.get(address, {{"Accept", "application/json;odata=nometadata"}});
        const QString link = ReadRecordsPage(r, fields);
        if (!MorePages) {
            break;
        }
        // A relative link is relative to the page that named it.
        const QUrl next = QUrl(address).resolved(QUrl(link));
        // The HTTP client carries the user's credentials, so a link to another scheme, host or
        // port is refused before a request goes there.
        if (!SameOrigin(next, root)) {
            throw web::ServiceError(
                QString::fromLatin1(odata::messages::kForeignNextLink).arg(next.toString()));
        }
        // The current address is stored before the next one is looked up, so a page that names
        // itself is caught as well as a longer circle. Without this the loop would never end.
        read.insert(address);
        address = next.toString(QUrl::FullyEncoded);
        if (read.contains(address)) {
            throw web::ServiceError(
                QString::fromLatin1(odata::messages::kRepeatedNextLink).arg(next.toString()));
        }
    }
}

}  // namespace kestrava
