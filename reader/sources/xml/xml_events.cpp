/*
 * Parses XML from a file or a buffer through libxml2, either as events for a caller's handler or
 * as a DOM without blank text nodes. An entry point first settles the encoding, then sets the
 * expansion bound in a TWalkState, wraps the bytes in an input object and hands both to Parse.
 * libxml2 pulls bytes through that object's Read and calls back into the handlers, which find the
 * same TWalkState through the context's _private pointer. Callbacks and inputs record trouble
 * there instead of throwing through C code, and Parse turns the record into an exception once the
 * parser has returned.
 */
#include "reader/sources/xml/xml_events.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <QFile>
#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "platform/rtl/ansi_code_page.h"
#include "reader/reader_error.h"
#include "reader/sources/xml/xml_messages.h"

namespace kestrava::xml_source {

namespace {

// Bytes taken per step when a file is checked as UTF-8 or converted from ANSI, and when a buffer
// is fed to the parser.
constexpr qint64 kChunk = 256 * 1024;

// Entity references may produce at most this many times the input's size in
// text (or kMinEntityExpansion, for small inputs): a legitimate document uses
// entities as abbreviations, while a few kilobytes of one entity used over and
// over would otherwise expand into gigabytes.
constexpr qint64 kEntityExpansionFactor = 10;
constexpr qint64 kMinEntityExpansion = qint64(64) * 1024 * 1024;

using detail::TWalkState;

// The two bounds cross at 6.4 MiB: a 1 MiB input may still expand to 64 MiB, a 10 MiB input to 100
// MiB.
qint64 ExpansionLimit(qint64 inputSize) {
    return std::max(kMinEntityExpansion, kEntityExpansionFactor * inputSize);
}

// Parse stores a plain TWalkState pointer in _private, so the cast must name exactly that type; a
// derived walk is reached from it by a second cast.
TWalkState& WalkOf(void* ctx) {
    return *static_cast<TWalkState*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
}

// Internal entities go to libxml2's own store, where OnGetEntity looks them up. The other kinds,
// unparsed ones and external parameter entities included, end the parse at their declaration, even
// if nothing refers to them.
void OnEntityDecl(void* ctx, const xmlChar* name, int type, const xmlChar* publicId,
                  const xmlChar* systemId, xmlChar* content) {
    if (type == XML_INTERNAL_GENERAL_ENTITY || type == XML_INTERNAL_PARAMETER_ENTITY) {
        xmlSAX2EntityDecl(ctx, name, type, publicId, systemId, content);
        return;
    }
    TWalkState& w = WalkOf(ctx);
    w.refused = XmlMessages::ExternalEntity(w.name, QString::fromUtf8(
                                                        reinterpret_cast<const char*>(name)));
    xmlStopParser(w.ctxt);
}

// Every reference of an internal entity passes here: its text counts
// against the walk's expansion bound.
xmlEntityPtr OnGetEntity(void* ctx, const xmlChar* name) {
    xmlEntityPtr entity = xmlSAX2GetEntity(ctx, name);
    // An undeclared name is left for the parser to report, and predefined entities such as &lt; do
    // not count against the bound.
    if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY) {
        return entity;
    }
    TWalkState& w = WalkOf(ctx);
    // The full length counts at each reference. With the 67,108,864-byte bound, an entity of
    // 1,000,000 bytes passes 67 times and is refused at the 68th.
    w.expanded += entity->length;
    if (w.expanded > w.expansionLimit) {
        if (w.refused.isEmpty()) {
            w.refused = XmlMessages::EntityExpansion(
                w.name, QString::fromUtf8(reinterpret_cast<const char*>(name)),
                w.expansionLimit);
        }
        // Not well-formed from here: the parser takes no fallback look-up.
        auto* asking = static_cast<xmlParserCtxtPtr>(ctx);
        // The context that asks can be one libxml2 made for an entity's content, distinct from the
        // walk's main one, so both have to be stopped.
        asking->wellFormed = 0;
        xmlStopParser(asking);
        xmlStopParser(w.ctxt);
        return nullptr;
    }
    return entity;
}

// Warnings are skipped. The first real error is kept with its line and halts the parser; Parse
// throws it later, since an exception must not cross libxml2's C frames.
void OnError(void*, xmlErrorPtr e) {
    if (!e || e->level < XML_ERR_ERROR || !e->ctxt) {
        return;
    }
    auto* ctxt = static_cast<xmlParserCtxtPtr>(e->ctxt);
    TWalkState& w = *static_cast<TWalkState*>(ctxt->_private);
    if (w.error.isEmpty()) {
        const QString message = e->message ? QString::fromUtf8(e->message).trimmed()
                                           : QStringLiteral("not well-formed");
        w.error = XmlMessages::NotWellFormed(w.name, e->line, message);
        xmlStopParser(ctxt);
    }
}

// The external subset is never loaded.
void OnExternalSubset(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}

}  // namespace

// xmlSAXVersion fills in libxml2's own SAX2 callbacks, so the document start and internal entities
// are still stored by the library. TCallbacks::Handler then replaces the element, text, comment
// and instruction callbacks.
xmlSAXHandler detail::BaseHandler() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    sax.startElement = nullptr;
    sax.endElement = nullptr;
    sax.entityDecl = OnEntityDecl;
    sax.getEntity = OnGetEntity;
    sax.externalSubset = OnExternalSubset;
    sax.reference = nullptr;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    // Errors come through the structured callback, which carries level, line and context; the
    // plain text callbacks are cleared so nothing is printed.
    sax.serror = OnError;
    return sax;
}

namespace {

// The handler of the DOM parse: libxml2's tree builder with the entity rules.
xmlSAXHandler TreeHandler() {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    xmlSAXVersion(&sax, 2);
    // Unlike BaseHandler, the element and reference callbacks stay as libxml2 set them, because
    // they build the tree.
    sax.entityDecl = OnEntityDecl;
    sax.getEntity = OnGetEntity;
    sax.externalSubset = OnExternalSubset;
    sax.warning = nullptr;
    sax.error = nullptr;
    sax.fatalError = nullptr;
    sax.serror = OnError;
    return sax;
}

// The byte source of the pull parser: the chunks `next` gives (false with
// the last). A failure of `next` ends the input and is kept for the caller.
template <typename Next>
struct TInput {
    // Holds references, so the chunk source and the walk state must outlive the parse.
    TInput(Next& n, TWalkState& walk) : next(n), w(walk) {}
    Next& next;
    TWalkState& w;
    QByteArray chunk;
    qsizetype at = 0;
    bool more = true;

    static int Read(void* context, char* buffer, int length) {
        auto& in = *static_cast<TInput*>(context);
        try {
            // A return of 0 means end of input to libxml2, so empty chunks are skipped while more
            // may follow. A chunk of 10 bytes read with length 4 goes out as 4, 4 and 2 before the
            // next is fetched.
            while (in.at == in.chunk.size() && in.more) {
                in.more = in.next(in.chunk);
                in.at = 0;
            }
        } catch (...) {
            // The exception is stored and -1 ends the input; Parse rethrows it with its original
            // type.
            in.w.failure = std::current_exception();
            return -1;
        }
        const int n = int(std::min<qsizetype>(length, in.chunk.size() - in.at));
        std::memcpy(buffer, in.chunk.constData() + in.at, size_t(n));
        in.at += n;
        return n;
    }
};

// The bytes of a file as they are, read straight into the parser's buffer.
struct TFileInput {
    QFile& file;
    TWalkState& w;

    static int Read(void* context, char* buffer, int length) {
        auto& in = *static_cast<TFileInput*>(context);
        const qint64 n = in.file.read(buffer, length);
        if (n < 0) {
            in.w.failure = std::make_exception_ptr(
                ReaderError(XmlMessages::CannotRead(in.w.name, in.file.errorString())));
            return -1;
        }
        return int(n);
    }
};

// Runs one parser with `handler` over `input`; `keep`, when given, receives
// the document the handler built.
template <typename Input>
void Parse(const xmlSAXHandler& handler, int options, TWalkState& w, Input& input,
           XmlDocPtr* keep = nullptr) {
    static std::once_flag init;
    std::call_once(init, xmlInitParser);
    xmlSAXHandler sax = handler;
    xmlParserCtxtPtr ctxt = xmlCreateIOParserCtxt(&sax, nullptr, &Input::Read, nullptr, &input,
                                                  XML_CHAR_ENCODING_NONE);
    if (!ctxt) {
        throw ReaderError(XmlMessages::CannotRead(w.name, QStringLiteral("out of memory")));
    }
    // xmlFreeParserCtxt does not free the document, so it is released here on every way out,
    // including the throws below. A walk has one too, as it holds the declared entities.
    struct TFree {
        xmlParserCtxtPtr ctxt;
        ~TFree() {
            if (ctxt->myDoc) {
                xmlFreeDoc(ctxt->myDoc);
            }
            xmlFreeParserCtxt(ctxt);
        }
    } free{ctxt};
    // Both links must be set before xmlParseDocument, because the callbacks use them to reach the
    // walk and to stop the parser.
    w.ctxt = ctxt;
    ctxt->_private = &w;
    // The document's address: relative references of a stylesheet resolve
    // against it.
    if (ctxt->input && !ctxt->input->filename) {
        // libxml2 frees this name with the input, so it needs a copy from its own allocator.
        ctxt->input->filename = reinterpret_cast<const char*>(
            xmlStrdup(reinterpret_cast<const xmlChar*>(w.name.toUtf8().constData())));
    }
    xmlCtxtUseOptions(ctxt, options | XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR |
                                XML_PARSE_NOWARNING);
    const int rc = xmlParseDocument(ctxt);
    // The order of these checks matters, since a halted parse can also look malformed. The cause
    // we recorded comes first: an exception, then a refusal, then a stop the sink asked for, which
    // is a normal return, and then the first XML error.
    if (w.failure) {
        std::rethrow_exception(w.failure);
    }
    if (!w.refused.isEmpty()) {
        throw ReaderError(w.refused);
    }
    if (w.stopped) {
        return;
    }
    if (!w.error.isEmpty()) {
        throw ReaderError(w.error);
    }
    // Catches a failed parse for which OnError recorded nothing; the line is 0 when libxml2 has no
    // error to show.
    if (rc != 0 || !ctxt->wellFormed) {
        const xmlError* e = xmlCtxtGetLastError(ctxt);
        const QString message = e && e->message ? QString::fromUtf8(e->message).trimmed()
                                                : QStringLiteral("not well-formed");
        throw ReaderError(XmlMessages::NotWellFormed(w.name, e ? e->line : 0, message));
    }
    if (keep) {
        // Ownership moves to the caller; clearing myDoc keeps the destructor above from freeing
        // the tree a second time.
        keep->reset(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
}

// The successor is read before a node is freed. CDATA sections have another node type and stay
// even when blank.
void DropBlankText(xmlNode* node) {
    for (xmlNode* child = node->children; child;) {
        xmlNode* next = child->next;
        if (child->type == XML_TEXT_NODE &&
            IsBlank(reinterpret_cast<const char*>(child->content),
                    qsizetype(qstrlen(reinterpret_cast<const char*>(child->content))))) {
            xmlUnlinkNode(child);
            xmlFreeNode(child);
        } else if (child->type == XML_ELEMENT_NODE) {
            DropBlankText(child);
        }
        child = next;
    }
}

// A reader of `bytes` in chunks, for Parse.
struct TChunks {
    const QByteArray& bytes;
    qsizetype at = 0;
    // Returns whether bytes remain after this chunk: 600 KiB gives 256, 256 and 88 KiB with true,
    // true, false. An empty text gives one empty chunk and false.
    bool operator()(QByteArray& chunk) {
        chunk = bytes.mid(at, kChunk);
        at += chunk.size();
        return at < bytes.size();
    }
};

// True when `bytes` (whole, or a chunk continued in `carry`) is valid UTF-8
// so far; `carry` keeps an incomplete sequence at the end for the next chunk.
bool ValidUtf8(QByteArray& carry, const QByteArray& bytes, bool last) {
    QByteArray data = carry + bytes;
    carry.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned min = 0;
        unsigned cp = 0;
        if ((p[i] & 0xE0) == 0xC0) {
            len = 2, min = 0x80, cp = p[i] & 0x1F;
        } else if ((p[i] & 0xF0) == 0xE0) {
            len = 3, min = 0x800, cp = p[i] & 0x0F;
        } else if ((p[i] & 0xF8) == 0xF0) {
            len = 4, min = 0x10000, cp = p[i] & 0x07;
        } else {
            return false;
        }
        // A sequence cut by the chunk's end waits in `carry`: E2 82 is kept, and AC at the start
        // of the next chunk completes U+20AC. In the last chunk a cut sequence is invalid.
        if (i + len > n) {
            if (last) {
                return false;
            }
            carry = data.mid(i);
            return true;
        }
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Rejects overlong forms, values past Unicode's end and surrogates. C0 AF decodes to 0x2F,
        // below the two-byte minimum 0x80.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

QString ElementName(const xmlChar* prefix, const xmlChar* local) {
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(local));
    if (!prefix) {
        return name;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(prefix)) + u':' + name;
}

bool DeclaresEncoding(const QByteArray& head) {
    if (head.startsWith("\xEF\xBB\xBF") || head.startsWith("\xFF\xFE") ||
        head.startsWith("\xFE\xFF")) {
        return true;
    }
    if (!head.startsWith("<?xml")) {
        return false;
    }
    const qsizetype end = head.indexOf("?>");
    // If the declaration does not end within `head`, the whole of `head` is searched.
    return head.left(end < 0 ? head.size() : end).contains("encoding");
}

TXmlEncoding ResolveEncoding(QFile& file, TXmlEncoding encoding) {
    if (encoding != TXmlEncoding::Detect) {
        return encoding;
    }
    // peek leaves the file position alone, so a declared encoding returns without a rewind.
    if (DeclaresEncoding(file.peek(256))) {
        return TXmlEncoding::AsDeclared;
    }
    QByteArray carry;
    bool valid = true;
    while (valid && !file.atEnd()) {
        const QByteArray bytes = file.read(kChunk);
        valid = ValidUtf8(carry, bytes, file.atEnd());
    }
    // The check has read up to the first invalid byte's chunk or to the end; WalkFile parses from
    // the same open file and needs it back at the start.
    file.seek(0);
    return valid ? TXmlEncoding::AsDeclared : TXmlEncoding::Ansi;
}

TXmlEncoding ResolveEncoding(const QByteArray& text, TXmlEncoding encoding) {
    if (encoding != TXmlEncoding::Detect) {
        return encoding;
    }
    QByteArray carry;
    return DeclaresEncoding(text.left(256)) || ValidUtf8(carry, text, true)
               ? TXmlEncoding::AsDeclared
               : TXmlEncoding::Ansi;
}

TXmlEncoding detail::WalkFile(const QString& path, TWalkState& w, const xmlSAXHandler& sax,
                              TXmlEncoding encoding) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw ReaderError(XmlMessages::CannotRead(path, file.errorString()));
    }
    encoding = ResolveEncoding(file, encoding);
    // The bound starts at 0, which would refuse the first non-empty internal entity, so it must be
    // set before Parse.
    w.expansionLimit = ExpansionLimit(file.size());
    if (encoding != TXmlEncoding::Ansi) {
        TFileInput input{file, w};
        Parse(sax, 0, w, input);
        return encoding;
    }
    auto next = [&](QByteArray& chunk) {
        chunk = rtl::AnsiToString(file.read(kChunk)).toUtf8();
        // QFile::read returns an empty array on failure as well as at the end, so the error state
        // tells them apart. The throw is caught in TInput::Read.
        if (file.error() != QFileDevice::NoError) {
            throw ReaderError(XmlMessages::CannotRead(path, file.errorString()));
        }
        return !file.atEnd();
    };
    TInput input{next, w};
    Parse(sax, 0, w, input);
    return encoding;
}

TXmlEncoding detail::WalkText(const QByteArray& text, TWalkState& w, const xmlSAXHandler& sax,
                              TXmlEncoding encoding) {
    encoding = ResolveEncoding(text, encoding);
    const QByteArray bytes =
        encoding == TXmlEncoding::Ansi ? rtl::AnsiToString(text).toUtf8() : text;
    // The bound follows the size of the text as given, before any ANSI conversion.
    w.expansionLimit = ExpansionLimit(text.size());
    TChunks chunks{bytes};
    TInput input{chunks, w};
    Parse(sax, 0, w, input);
    return encoding;
}

XmlDocPtr ParseDocument(const QByteArray& text, const QString& name,
                        bool ignoreDeclaredEncoding) {
    QByteArray carry;
    // The ANSI fallback applies just when the caller has not fixed UTF-8, nothing is declared and
    // the bytes are not valid UTF-8.
    const bool ansi = !ignoreDeclaredEncoding && !DeclaresEncoding(text.left(256)) &&
                      !ValidUtf8(carry, text, true);
    const QByteArray bytes = ansi ? rtl::AnsiToString(text).toUtf8() : text;
    TWalkState w{name};
    w.expansionLimit = ExpansionLimit(text.size());
    XmlDocPtr doc;
    TChunks chunks{bytes};
    TInput input{chunks, w};
    Parse(TreeHandler(), ignoreDeclaredEncoding ? XML_PARSE_IGNORE_ENC : 0, w, input, &doc);
    // An xmlDoc begins with the same fields as an xmlNode, children among them, so it can serve as
    // the root of the recursion.
    DropBlankText(reinterpret_cast<xmlNode*>(doc.get()));
    return doc;
}

}  // namespace kestrava::xml_source
