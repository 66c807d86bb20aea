/*
 * Turns XML bytes and a stylesheet's text into serialised output bytes. Both inputs are parsed
 * into trees, the stylesheet tree is compiled, and the transformation runs in a context that
 * carries the access rules. The error function and document loader are process-wide libxslt hooks,
 * installed once before the first use. A thread-local pointer sends libxslt's messages to the
 * collector of the transformation running on that thread, and failures turn that text into a
 * ReaderError.
 */
#include "reader/sources/xml/xml_transform.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <memory>
#include <mutex>

#include "reader/reader_error.h"
#include "reader/sources/xml/xml_events.h"
#include "reader/sources/xml/xml_messages.h"

namespace kestrava::xml_source {

namespace {

// libxslt reports through one process-wide function; each thread collects
// the messages of its own transformation.
thread_local QString* tMessages = nullptr;

void CollectMessage(void*, const char* format, ...) {
    if (!tMessages) {
        return;
    }
    // A single piece is cut at 1023 bytes plus the terminator. Pieces are appended, so a message
    // that arrives in several calls is kept whole.
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    *tMessages += QString::fromUtf8(buffer);
}

xsltDocLoaderFunc gDefaultLoader = nullptr;

// document(), xsl:import and xsl:include load without entities, DTDs or
// network.
xmlDocPtr SafeLoader(const xmlChar* uri, xmlDictPtr dict, int options, void* ctxt,
                     xsltLoadType type) {
    // The remaining option bits pass through unchanged; only these four are cleared, and NONET is
    // added below.
    options &= ~(XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID);
    return gDefaultLoader(uri, dict, options | XML_PARSE_NONET, ctxt, type);
}

void SetUp() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here, so none starts a transformation with
    // the hooks half installed.
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
        xsltSetGenericErrorFunc(nullptr, CollectMessage);
        // Must be read before the next line replaces it; otherwise SafeLoader would forward to
        // itself without end.
        gDefaultLoader = xsltDocDefaultLoader;
        xsltSetLoaderFunc(SafeLoader);
    });
}

// Collects messages for as long as it lives. The thread's pointer refers to the member, so the
// object must stay where it was built, and a thread may hold only one at a time: the destructor
// clears the pointer instead of restoring an earlier one.
struct TMessages {
    QString text;
    TMessages() { tMessages = &text; }
    ~TMessages() { tMessages = nullptr; }
    QString Or(const QString& fallback) const {
        // libxslt writes one message over several lines.
        const QString t = text.simplified();
        return t.isEmpty() ? fallback : t;
    }
};

struct TStyleDeleter {
    void operator()(xsltStylesheet* s) const { xsltFreeStylesheet(s); }
};
struct TPrefsDeleter {
    void operator()(xsltSecurityPrefs* p) const { xsltFreeSecurityPrefs(p); }
};
struct TContextDeleter {
    void operator()(xsltTransformContext* c) const { xsltFreeTransformContext(c); }
};

}  // namespace

QByteArray TransformXml(const QByteArray& source, const QString& name, const QString& stylesheet,
                        bool sourceIsUtf8Text) {
    SetUp();
    XmlDocPtr doc = ParseDocument(source, name, sourceIsUtf8Text);
    // The text has just been encoded as UTF-8, so the flag is always true here, whatever encoding
    // the stylesheet declares.
    XmlDocPtr styleDoc = ParseDocument(stylesheet.toUtf8(), XmlMessages::kStylesheetName, true);
    TMessages messages;
    // Passes the document without giving it up: when compiling fails, libxslt leaves it to the
    // caller and styleDoc still frees it.
    std::unique_ptr<xsltStylesheet, TStyleDeleter> style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style) {
        throw ReaderError(
            XmlMessages::StylesheetError(messages.Or(XmlMessages::kStylesheetNotValid)));
    }
    // The stylesheet owns its document now.
    styleDoc.release();
    // The context keeps only a pointer to these preferences, so they are declared before it and
    // destroyed after it. Reading files is not in the list and stays allowed.
    std::unique_ptr<xsltSecurityPrefs, TPrefsDeleter> prefs(xsltNewSecurityPrefs());
    for (const xsltSecurityOption option :
         {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_NETWORK,
          XSLT_SECPREF_WRITE_NETWORK}) {
        xsltSetSecurityPrefs(prefs.get(), option, xsltSecurityForbid);
    }
    std::unique_ptr<xsltTransformContext, TContextDeleter> context(
        xsltNewTransformContext(style.get(), doc.get()));
    if (!context || xsltSetCtxtSecurityPrefs(prefs.get(), context.get()) != 0) {
        throw ReaderError(XmlMessages::StylesheetError(XmlMessages::kTransformationFailed));
    }
    XmlDocPtr result(
        xsltApplyStylesheetUser(style.get(), doc.get(), nullptr, nullptr, nullptr, context.get()));
    // A result tree alone does not prove success: xsl:message with terminate="yes" stops the run
    // and can still leave a partial tree, which only the state reveals.
    if (!result || context->state != XSLT_STATE_OK) {
        throw ReaderError(
            XmlMessages::StylesheetError(messages.Or(XmlMessages::kTransformationFailed)));
    }
    xmlChar* text = nullptr;
    int length = 0;
    // Serialises by the stylesheet's xsl:output settings. A result without nodes gives length 0
    // and so an empty output, not an error.
    if (xsltSaveResultToString(&text, &length, result.get(), style.get()) != 0) {
        throw ReaderError(XmlMessages::StylesheetError(XmlMessages::kTransformationFailed));
    }
    QByteArray output(reinterpret_cast<const char*>(text), length);
    xmlFree(text);
    return output;
}

}  // namespace kestrava::xml_source
