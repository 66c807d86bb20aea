/*
 * Parses XML bytes with libxml2 into an owning pointer and collects the text directly inside an
 * element. Nodes belong to the document, so the pointer must outlive every node read from it.
 */
#include "core/xml/xml_tools.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <limits>
#include <mutex>

namespace kestrava {

XmlDocPtr ParseXmlDocument(const QByteArray& bytes, QString* error) {
    // libxml2 takes the length as an int; without this test the cast below would cut a larger
    // size.
    if (bytes.size() > std::numeric_limits<int>::max()) {
        if (error)
            *error = QStringLiteral("XML document too large");
        return nullptr;
    }
    // The parser's global tables are set up once, before threads share it.
    static std::once_flag init;
    std::call_once(init, xmlInitParser);
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        if (error)
            *error = QStringLiteral("Out of memory");
        return nullptr;
    }
    // No XML_PARSE_NOENT, DTDLOAD or DTDVALID: external entities stay unread.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    XmlDocPtr doc(xmlCtxtReadMemory(ctxt, bytes.constData(), static_cast<int>(bytes.size()),
                                    nullptr, nullptr, options));
    if (!doc && error) {
        // The error belongs to the parser context, so its text is copied before the context is
        // freed.
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        *error = e && e->message ? QString::fromUtf8(e->message).trimmed()
                                 : QStringLiteral("Invalid XML document");
    }
    // Freeing the context leaves the parsed document alone; that is owned by `doc`.
    xmlFreeParserCtxt(ctxt);
    return doc;
}

QString GetXMLNodeText(const xmlNode* node) {
    QString text;
    if (!node)
        return text;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
            child->content) {
            text += QString::fromUtf8(reinterpret_cast<const char*>(child->content));
        }
    }
    return text;
}

}  // namespace kestrava
