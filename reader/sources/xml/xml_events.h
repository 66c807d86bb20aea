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

#include <libxml/parser.h>
#include <libxml/xmlstring.h>

#include <exception>
#include <string>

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
inline bool IsBlank(const char* text, qsizetype length) {
    for (qsizetype i = 0; i < length; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return false;
        }
    }
    return true;
}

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

namespace detail {

// What the callbacks of one walk share with the parse around them.
struct TWalkState {
    explicit TWalkState(const QString& n) : name(n) {}
    const QString& name;
    xmlParserCtxtPtr ctxt = nullptr;
    int depth = 0;
    // The start of the current text node while it is white space only: the
    // node is dropped if it stays so. Once it holds more, its pieces go to
    // the sink as they come. Its buffer stays from one text node to the next.
    std::string pending;
    bool textDelivered = false;
    // The sink has no use for text, comments or instructions here.
    bool quiet = false;
    bool stopped = false;
    std::exception_ptr failure;
    QString refused;
    // The text all entity references have produced so far, and its bound.
    qint64 expanded = 0;
    qint64 expansionLimit = 0;
    // The first error: the parser goes on after some, and later ones say less.
    QString error;
};

template <typename Sink>
struct TSinkWalk : TWalkState {
    TSinkWalk(const QString& n, Sink& s) : TWalkState(n), sink(s) {}
    Sink& sink;
};

// The handler with the entity and error rules and without element events.
xmlSAXHandler BaseHandler();
// Runs the parser with `sax` over the file or the bytes, as Walk does.
TXmlEncoding WalkFile(const QString& path, TWalkState& w, const xmlSAXHandler& sax,
                      TXmlEncoding encoding);
TXmlEncoding WalkText(const QByteArray& text, TWalkState& w, const xmlSAXHandler& sax,
                      TXmlEncoding encoding);

template <typename Sink>
TSinkWalk<Sink>& WalkOf(void* ctx) {
    return *static_cast<TSinkWalk<Sink>*>(
        static_cast<TWalkState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private));
}

// Runs `step` on the sink; an exception or a stop request halts the parser.
// The sink is asked whether it stopped after elements' ends only, which is
// soon enough (a row ends with its element) and spares a call for every
// other event.
template <bool kAsk, typename Sink, typename Step>
inline void Deliver(TSinkWalk<Sink>& w, Step step) {
    if (w.failure || w.stopped) [[unlikely]] {
        return;
    }
    try {
        step();
        if (kAsk && w.sink.Stopped()) [[unlikely]] {
            w.stopped = true;
        }
    } catch (...) {
        w.failure = std::current_exception();
    }
    if (w.failure || w.stopped) [[unlikely]] {
        xmlStopParser(w.ctxt);
    }
}

// The current text node ends.
inline void FlushText(TWalkState& w) {
    if (!w.pending.empty()) [[unlikely]] {
        w.pending.clear();
    }
    w.textDelivered = false;
}

// libxml2's callbacks, calling the sink's functions directly.
template <typename Sink>
struct TCallbacks {
    static void Start(void* ctx, const xmlChar* local, const xmlChar* prefix, const xmlChar*,
                      int, const xmlChar**, int, int, const xmlChar**) {
        TSinkWalk<Sink>& w = WalkOf<Sink>(ctx);
        FlushText(w);
        ++w.depth;
        Deliver<false>(w, [&] { w.sink.StartElement(prefix, local); });
        w.quiet = !w.sink.WantsChildren();
    }

    static void End(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        TSinkWalk<Sink>& w = WalkOf<Sink>(ctx);
        FlushText(w);
        --w.depth;
        Deliver<true>(w, [&] { w.sink.EndElement(); });
        w.quiet = !w.sink.WantsChildren();
    }

    static void Characters(void* ctx, const xmlChar* ch, int len) {
        TSinkWalk<Sink>& w = WalkOf<Sink>(ctx);
        if (w.depth == 0 || w.quiet) {
            return;
        }
        const char* text = reinterpret_cast<const char*>(ch);
        if (w.textDelivered) [[likely]] {
            Deliver<false>(w, [&] { w.sink.Text(text, len); });
        } else if (IsBlank(text, len)) {
            w.pending.append(text, size_t(len));
        } else {
            w.textDelivered = true;
            if (!w.pending.empty()) {
                Deliver<false>(w, [&] { w.sink.Text(w.pending.data(), int(w.pending.size())); });
                w.pending.clear();
            }
            Deliver<false>(w, [&] { w.sink.Text(text, len); });
        }
    }

    static void Cdata(void* ctx, const xmlChar* value, int len) {
        TSinkWalk<Sink>& w = WalkOf<Sink>(ctx);
        if (w.quiet) {
            return;
        }
        FlushText(w);
        Deliver<false>(w, [&] { w.sink.Text(reinterpret_cast<const char*>(value), len); });
    }

    static void Other(TSinkWalk<Sink>& w) {
        if (w.depth > 0 && !w.quiet) {
            FlushText(w);
            Deliver<false>(w, [&] { w.sink.OtherChild(); });
        }
    }
    static void Comment(void* ctx, const xmlChar*) { Other(WalkOf<Sink>(ctx)); }
    static void Instruction(void* ctx, const xmlChar*, const xmlChar*) {
        Other(WalkOf<Sink>(ctx));
    }

    static xmlSAXHandler Handler() {
        xmlSAXHandler sax = BaseHandler();
        sax.startElementNs = Start;
        sax.endElementNs = End;
        sax.characters = Characters;
        sax.ignorableWhitespace = Characters;
        sax.cdataBlock = Cdata;
        sax.comment = Comment;
        sax.processingInstruction = Instruction;
        return sax;
    }
};

}  // namespace detail

// Walks the file `path` (Walk) or the bytes `text` (WalkBytes). Throws
// ReaderError with the parser's message and line for a text that is not
// well-formed, and for a file that cannot be read; exceptions of the sink
// pass on once the parser has stopped. Returns the encoding the walk used,
// which a second walk of the same text should be given.
//
// `Sink` is a TXmlEventSink or a class with the same functions: with a final
// class its calls are direct, which matters at several events a record.
template <typename Sink>
TXmlEncoding Walk(const QString& path, Sink& sink, TXmlEncoding encoding = TXmlEncoding::Detect) {
    detail::TSinkWalk<Sink> w(path, sink);
    return detail::WalkFile(path, w, detail::TCallbacks<Sink>::Handler(), encoding);
}
template <typename Sink>
TXmlEncoding WalkBytes(const QByteArray& text, const QString& name, Sink& sink,
                       TXmlEncoding encoding = TXmlEncoding::Detect) {
    detail::TSinkWalk<Sink> w(name, sink);
    return detail::WalkText(text, w, detail::TCallbacks<Sink>::Handler(), encoding);
}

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
