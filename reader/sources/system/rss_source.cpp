/*
 * Downloads a feed, parses it into a libxml2 tree and turns each item into one row. ReadRSS lays
 * out the fields before it fetches, counts the items with XPath for the progress maximum, then
 * walks the sibling nodes itself and evaluates one relative path per field. The document is held
 * in FXMLDoc, while the XPath context and results that point into it are local and go first.
 * Failures leave as exceptions; cancelling or reaching the record limit ends the loop early.
 */
#include "reader/sources/system/rss_source.h"

#include <libxml/xpath.h>

#include <QStringList>
#include <array>
#include <memory>

#include "platform/net/http_client.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/fixed_fields.h"
#include "reader/sources/system/system_messages.h"

namespace kestrava {
namespace msg = ReaderMessages;

namespace {

// Paired by index with kFieldPaths, so both lists must keep the same order: index 2 puts the text
// of "author" into "[Author]".
const std::array<QString, 7> kRssFieldNames = {
    QStringLiteral("[guid]"),    QStringLiteral("[category]"), QStringLiteral("[Author]"),
    QStringLiteral("[pubDate]"), QStringLiteral("[Title]"),    QStringLiteral("[Description]"),
    QStringLiteral("[link]"),
};
// The child each field is read from, relative to its item.
constexpr std::array<const char*, 7> kFieldPaths = {
    "guid", "category", "author", "pubDate", "title", "description", "link",
};

struct XPathContextDeleter {
    void operator()(xmlXPathContext* c) const { xmlXPathFreeContext(c); }
};
struct XPathObjectDeleter {
    void operator()(xmlXPathObject* o) const { xmlXPathFreeObject(o); }
};
using XPathObjectPtr = std::unique_ptr<xmlXPathObject, XPathObjectDeleter>;

XPathObjectPtr Select(xmlXPathContext* context, const char* path) {
    return XPathObjectPtr(xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path), context));
}

// A failed evaluation gives a null object and an empty result may carry a null node set; both
// count as 0.
qsizetype NodeCount(const xmlXPathObject* o) {
    return o && o->nodesetval ? o->nodesetval->nodeNr : 0;
}

bool IsElement(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, BAD_CAST name);
}

const xmlNode* FirstElementChild(const xmlNode* node) {
    for (const xmlNode* c = node ? node->children : nullptr; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            return c;
        }
    }
    return nullptr;
}

// The search includes the node passed in, so a caller that wants to advance must pass item->next,
// or it gets the same item again.
const xmlNode* NextItem(const xmlNode* node) {
    while (node && !IsElement(node, "item")) {
        node = node->next;
    }
    return node;
}

}  // namespace

void RegisterRSSRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::RSS, [] { return std::make_unique<TRSSRowReader>(); });
}

void DefineRSSFields(TDataReader& reader) {
    TFixedFields().Define(reader, kRssFieldNames, QStringLiteral("WIDESTRING"), 20);
}

void TRSSRowReader::ReadRSS(TDataReader& reader) {
    const QString url = reader.Connection().SourceFile;
    reader.WriteToLog(msg::kInformation, SystemMessages::SourceRSS(url));
    DefineRSSFields(reader);
    TFixedFields fields;

    net::HttpClient http;
    http.setFollowRedirects(true);
    http.setCancelHook([&reader] { return reader.Cancel(); });
    const net::HttpResponse answer = http.get(url);
    // Dropping the previous feed first means two documents are never held at once, and a failed
    // parse leaves the member null.
    FXMLDoc.reset();
    QString error;
    FXMLDoc = ParseXmlDocument(answer.body, &error);
    if (!FXMLDoc) {
        throw ReaderError(SystemMessages::FeedNotWellFormed(url, error));
    }

    reader.ResetCounters();
    reader.SetStatusSource(url);
    std::unique_ptr<xmlXPathContext, XPathContextDeleter> context(xmlXPathNewContext(FXMLDoc.get()));
    const qsizetype count = NodeCount(Select(context.get(), "/rss/channel/item").get());
    reader.SetProgressMax(count);
    reader.LogRecordCount(count);

    const xmlNode* root = xmlDocGetRootElement(FXMLDoc.get());
    if (root && !IsElement(root, "rss")) {
        // An Atom feed (<feed>) or any other document gives no item.
        reader.WriteToLog(msg::kWarning,
                          SystemMessages::NotAnRSSFeed(
                              url, QString::fromUtf8(reinterpret_cast<const char*>(root->name))));
    }
    // Skips whitespace text and comments before the channel; a null root passes through as null.
    const xmlNode* channel = FirstElementChild(root);
    const xmlNode* item = NextItem(channel ? channel->children : nullptr);
    // An empty feed leaves before the first-record mark and the final progress report.
    if (!item) {
        return;
    }
    reader.SetFirstRecordInFile();
    const TReaderConnection& c = reader.Connection();
    std::array<QString, kRssFieldNames.size()> values;
    for (std::int64_t n = 1; item; item = NextItem(item->next), ++n) {
        // The field paths are relative, so the context has to stand on this item before they are
        // evaluated.
        context->node = const_cast<xmlNode*>(item);
        for (size_t f = 0; f < kFieldPaths.size(); ++f) {
            const XPathObjectPtr found = Select(context.get(), kFieldPaths[f]);
            values[f] = NodeCount(found.get()) > 0 ? GetXMLNodeText(found->nodesetval->nodeTab[0])
                                                   : QString();
        }
        fields.Put(reader, values);
        reader.SetPosition(n);
        reader.ProcessRecord();
        if (reader.Cancel()) {
            break;
        }
        // Tested after the row is processed, so a limit of 1 still delivers one row.
        if (!c.ReadAllData && reader.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader.LogRecordLimit(c.NoOfRecordsToRead);
            break;
        }
    }
    reader.ProgressReport();
}

}  // namespace kestrava
