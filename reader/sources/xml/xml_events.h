// A safe, streaming walk over an XML text: libxml2's SAX2 push parser turns
// a file or a buffer into the node events of the DOM the XML source reads,
// without building the DOM.
//
// The node model is that of a document loaded without white-space-only text
// nodes: elements (named "prefix:local" as written), text and CDATA
// sections; comments and processing instructions come as other children.
// Attributes are not reported. Internal entities are expanded; a document
// that declares an external entity is refused, no DTD is loaded and nothing
// is fetched from the network.
//
// Encoding: a byte-order mark, else the XML declaration, else UTF-8; a text
// that declares nothing and is not valid UTF-8 is read in the ANSI code page.
//
// Threading: one walk belongs to one thread; separate walks may run at once.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <libxml/xmlstring.h>

#include "core/xml/xml_tools.h"

namespace kestrava::xml_source {

// Receives the events of one walk. Element names are libxml2's interned
// strings, valid for the walk: equal names of one walk have equal pointers.
class TXmlEventSink {
  public:
    virtual ~TXmlEventSink() = default;
    virtual void StartElement(const xmlChar* prefix, const xmlChar* local) = 0;
    virtual void EndElement() = 0;
    // A run of character data of the innermost open element: a text node
    // (never white space only) or a CDATA section, in UTF-8.
    virtual void Text(const char* utf8, int length) = 0;
    // A comment or a processing instruction inside an element.
    virtual void OtherChild() = 0;
    // Asked after every element's end; true ends the walk early without an
    // error.
    virtual bool Stopped() const { return false; }
    // Asked after every element's start and end: false when no Text or
    // OtherChild event can matter until the next one, which spares the
    // walk reporting them.
    virtual bool WantsChildren() const { return true; }
};

// True when the text is white space only, as for the text nodes dropped.
bool IsBlank(const char* text, qsizetype length);

// "prefix:local", or "local" without a prefix.
QString ElementName(const xmlChar* prefix, const xmlChar* local);

enum class TXmlEncoding {
    Detect,      // AsDeclared, or Ansi for an undeclared text that is not valid UTF-8
    AsDeclared,  // byte-order mark, else the XML declaration, else UTF-8
    Ansi,        // every byte through the ANSI code page
};

// What `encoding` stands for with the open file `file` (read from and left
// at its start) or with the bytes `text`: Detect becomes AsDeclared or Ansi.
TXmlEncoding ResolveEncoding(QFile& file, TXmlEncoding encoding);
TXmlEncoding ResolveEncoding(const QByteArray& text, TXmlEncoding encoding);

// Walks the file `path` (Walk) or the bytes `text` (WalkBytes). Throws
// ReaderError with the parser's message and line for a text that is not
// well-formed, and for a file that cannot be read; exceptions of the sink
// pass on once the parser has stopped. Returns the encoding the walk used,
// which a second walk of the same text should be given.
TXmlEncoding Walk(const QString& path, TXmlEventSink& sink,
                  TXmlEncoding encoding = TXmlEncoding::Detect);
TXmlEncoding WalkBytes(const QByteArray& text, const QString& name, TXmlEventSink& sink,
                       TXmlEncoding encoding = TXmlEncoding::Detect);

// Parses `text` into a DOM under the same rules (entities expanded, external
// ones refused, nothing loaded) and drops its white-space-only text nodes.
// With `ignoreDeclaredEncoding` the text is read as UTF-8 whatever it
// declares. Throws ReaderError as Walk does.
XmlDocPtr ParseDocument(const QByteArray& text, const QString& name,
                        bool ignoreDeclaredEncoding = false);

// True when `head` (the first bytes of a text) starts with a byte-order mark
// or an XML declaration that names an encoding.
bool DeclaresEncoding(const QByteArray& head);

}  // namespace kestrava::xml_source
