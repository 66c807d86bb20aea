// XML documents read safely, and the character content of an element.
//
// Documents are parsed by libxml2 with network access off and without loading
// external DTDs or entities: a reference to an external entity stays an
// unexpanded entity-reference node.
//
// Threading: the functions are reentrant; a document belongs to one thread at
// a time.
#ifndef KESTRAVA_CORE_XML_XML_TOOLS_H_
#define KESTRAVA_CORE_XML_XML_TOOLS_H_

#include <libxml/tree.h>

#include <QByteArray>
#include <QString>
#include <memory>

namespace kestrava {

struct XmlDocDeleter {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// Parses `bytes` (encoding by declaration or byte-order mark, UTF-8 when
// neither). Returns nullptr when the text is not well-formed XML, with the
// parser's message in `error` when given.
XmlDocPtr ParseXmlDocument(const QByteArray& bytes, QString* error = nullptr);

// The concatenated text and CDATA children of `node`, in document order,
// without trimming; other children and everything below them are skipped.
// Empty for a missing node.
QString GetXMLNodeText(const xmlNode* node);

}  // namespace kestrava

#endif  // KESTRAVA_CORE_XML_XML_TOOLS_H_
