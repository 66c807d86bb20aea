/*
 * Runs libxml2's SAX2 parser over bytes pulled from a reader and hands elements and text to an
 * XmlHandler. Parse registers static C callbacks, which find their XmlStream again through the
 * context's _private field. C++ exceptions must not pass through libxml2's C frames, so they are
 * stored in handlerError_, the parser is stopped, and Check rethrows them once xmlParseDocument
 * has returned. The other outcomes are flags too, which Check turns into faults in a fixed order.
 */
#include "platform/workbook/xml/xml_stream.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>
#include <limits>
#include <mutex>

#include "platform/workbook/workbook_backend.h"
#include "platform/workbook/workbook_messages.h"

namespace kestrava::workbook {
namespace {

// libxml2 gives every element a name; an empty one stands in otherwise.
XmlName Name(const xmlChar* text) {
    static constexpr xmlChar kNone[] = {0};
    return XmlName(text ? text : kNone);
}

}  // namespace

// Gives the first attribute with this local name; without wantPrefixed its prefix doesn't matter.
// The view points into libxml2's memory and is valid during the StartElement call, so a value to
// be kept must be copied.
std::optional<std::string_view> XmlAttributes::Find(std::string_view name,
                                                    std::optional<bool> wantPrefixed) const {
    for (int i = 0; i < count_; ++i) {
        // SAX2 passes five pointers for each attribute: local name, prefix, namespace URI, and the
        // start and end of the value. The value has no terminating zero, hence the length from
        // a[4] - a[3].
        const xmlChar** a = attributes_ + 5 * i;
        if (!a[0] || XmlName(a[0]) != name) {
            continue;
        }
        if (wantPrefixed && (a[1] != nullptr) != *wantPrefixed) {
            continue;
        }
        return std::string_view(reinterpret_cast<const char*>(a[3]),
                                static_cast<size_t>(a[4] - a[3]));
    }
    return std::nullopt;
}

// The C callbacks; each keeps the handler's exceptions out of libxml2.
struct XmlStreamCallbacks {
    static XmlStream& Self(void* ctx) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        return *static_cast<XmlStream*>(ctxt->_private);
    }

    template <typename Call>
    static void Guarded(void* ctx, Call call) {
        XmlStream& self = Self(ctx);
        // Events that still arrive after Stop are dropped, so the handler sees nothing more once
        // it has asked to stop or has thrown.
        if (self.stopped_) {
            return;
        }
        try {
            call(self);
            if (self.handler_.StopRequested()) {
                self.Stop();
            }
        } catch (...) {
            self.handlerError_ = std::current_exception();
            self.Stop();
        }
    }

    static void StartElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*,
                             int, const xmlChar**, int nb_attributes, int,
                             const xmlChar** attributes) {
        Guarded(ctx, [&](XmlStream& self) {
            self.handler_.StartElement(Name(localname), XmlAttributes(attributes, nb_attributes));
        });
    }

    static void EndElement(void* ctx, const xmlChar* localname, const xmlChar*, const xmlChar*) {
        Guarded(ctx, [&](XmlStream& self) { self.handler_.EndElement(Name(localname)); });
    }

    static void Characters(void* ctx, const xmlChar* text, int length) {
        Guarded(ctx, [&](XmlStream& self) {
            self.handler_.Characters(
                std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
        });
    }

    // Workbook parts never declare a document type; refusing one keeps every
    // entity but the predefined ones out.
    static void InternalSubset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
        XmlStream& self = Self(ctx);
        self.doctype_ = true;
        self.Stop();
    }

    // Nothing is printed. The first fatal error names the fault and ends
    // the parse, which would otherwise read on to the end of the part.
    static void StructuredError(void* ctx, xmlErrorPtr error) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(ctx);
        auto* self = static_cast<XmlStream*>(ctxt->_private);
        // `self` is null while the context is being created, as _private is set after that.
        // Warnings and recoverable errors pass without effect, and later fatal errors don't
        // overwrite the first.
        if (self && error && error->level == XML_ERR_FATAL && !self->firstError_) {
            self->firstError_ = true;
            self->errorLine_ = error->line;
            self->errorText_ = error->message ? QString::fromUtf8(error->message).trimmed()
                                              : QStringLiteral("parse error");
            xmlStopParser(ctxt);
        }
    }

    // libxml2's input: a failure of the reader ends the parse.
    static int Read(void* context, char* buffer, int length) {
        auto& self = *static_cast<XmlStream*>(context);
        // Once something has failed, the reader isn't called again, and the first exception is
        // kept.
        if (self.handlerError_) {
            return -1;
        }
        try {
            return static_cast<int>((*self.read_)(buffer, length));
        } catch (...) {
            self.handlerError_ = std::current_exception();
            // libxml2 takes -1 as a read error and may report one of its own, but Check looks at
            // handlerError_ first, so the real cause comes out.
            return -1;
        }
    }
};

XmlStream::XmlStream(XmlHandler& handler, QString partName)
    : handler_(handler), partName_(std::move(partName)) {
    // xmlInitParser sets up state shared by the whole process, so it runs once even when several
    // threads create their first stream together.
    static std::once_flag init;
    std::call_once(init, xmlInitParser);
}

void XmlStream::Parse(const Reader& read) {
    // Points at the caller's reader, which has to outlive the parse.
    read_ = &read;
    xmlSAXHandler sax;
    // Callbacks left null are events that libxml2 skips.
    std::memset(&sax, 0, sizeof sax);
    // Without this mark libxml2 ignores the namespace-aware element callbacks and serror.
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &XmlStreamCallbacks::StartElement;
    sax.endElementNs = &XmlStreamCallbacks::EndElement;
    sax.characters = &XmlStreamCallbacks::Characters;
    sax.cdataBlock = &XmlStreamCallbacks::Characters;
    sax.internalSubset = &XmlStreamCallbacks::InternalSubset;
    sax.serror = &XmlStreamCallbacks::StructuredError;
    // With null as user data, libxml2 passes the parser context itself to the callbacks, which is
    // what Self casts its argument to.
    ctxt_ = xmlCreateIOParserCtxt(&sax, nullptr, &XmlStreamCallbacks::Read, nullptr, this,
                                  XML_CHAR_ENCODING_NONE);
    if (!ctxt_) {
        if (handlerError_) {
            std::rethrow_exception(std::exchange(handlerError_, nullptr));
        }
        throw std::bad_alloc();
    }
    // Without NOENT libxml2 hands "&amp;" in attribute values on as "&#38;".
    // It substitutes nothing else: a document type declaration stops the
    // parse before any entity can be declared, and no DTD is loaded.
    xmlCtxtUseOptions(ctxt_, XML_PARSE_NONET | XML_PARSE_NOENT | XML_PARSE_NOERROR |
                                 XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
    // Has to be set before the parse starts, as the callbacks reach this object through it.
    ctxt_->_private = this;
    xmlParseDocument(ctxt_);
    Check();
}

XmlStream::~XmlStream() {
    xmlFreeParserCtxt(ctxt_);
}

// The flag silences Guarded and tells Check that the document was left unfinished on purpose.
void XmlStream::Stop() {
    if (!stopped_) {
        stopped_ = true;
        xmlStopParser(ctxt_);
    }
}

// The order matters. A stored exception comes first, since stopping for it can cause parser errors
// that would hide it; then a document type, then the first fatal error. A deliberate stop returns
// before wellFormed is read, because a document cut short says nothing about its form.
void XmlStream::Check() {
    if (handlerError_) {
        std::rethrow_exception(std::exchange(handlerError_, nullptr));
    }
    if (doctype_) {
        throw WorkbookFault(reasons::DocumentTypeDeclaration(partName_));
    }
    if (firstError_) {
        throw WorkbookFault(reasons::NotWellFormed(partName_, errorLine_, errorText_));
    }
    if (stopped_) {
        return;
    }
    if (!ctxt_->wellFormed) {
        const xmlError* e = xmlCtxtGetLastError(ctxt_);
        const QString detail = e && e->message ? QString::fromUtf8(e->message).trimmed()
                                               : QStringLiteral("parse error");
        throw WorkbookFault(reasons::NotWellFormed(partName_, e ? e->line : 0, detail));
    }
}

}  // namespace kestrava::workbook
