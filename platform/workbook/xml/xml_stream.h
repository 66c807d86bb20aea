// XmlStream parses one XML part of a package as it arrives and hands its
// elements and character data to a handler (libxml2's SAX2 parser, reading
// as it goes): nothing of the document is kept.
//
// Names come without their namespace prefix, texts as UTF-8 with character
// and predefined entity references resolved. Network access is off, and a
// document type declaration fails the part, so no other entity is ever
// declared, loaded or expanded. Failures throw WorkbookFault naming the part.
//
// Threading: one XmlStream belongs to one thread; separate objects may parse
// on separate threads at once.
#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

struct _xmlParserCtxt;

namespace kestrava::workbook {

// A local name as libxml2 hands it, ended by a NUL: compared with a text
// byte by byte, never measured. Valid during the call it comes with.
class XmlName {
  public:
    explicit XmlName(const unsigned char* text) : text_(text) {}
    friend bool operator==(XmlName name, std::string_view text) {
        for (size_t k = 0; k < text.size(); ++k) {
            // The NUL that ends `name` differs from every byte of a name.
            if (name.text_[k] != static_cast<unsigned char>(text[k])) {
                return false;
            }
        }
        return name.text_[text.size()] == 0;
    }

  private:
    const unsigned char* text_;
};

// The attributes of one start tag, valid during the StartElement call.
class XmlAttributes {
  public:
    XmlAttributes(const unsigned char** attributes, int count)
        : attributes_(attributes), count_(count) {}

    // The value of the attribute with local name `name`; when
    // `wantPrefixed` is given, only an attribute with (true) or without
    // (false) a namespace prefix matches.
    std::optional<std::string_view> Find(std::string_view name,
                                         std::optional<bool> wantPrefixed = {}) const;

    // The attributes one by one: each one's local name, ended by a NUL, and
    // its value.
    int size() const { return count_; }
    const char* LocalName(int i) const {
        return reinterpret_cast<const char*>(attributes_[5 * i]);
    }
    std::string_view Value(int i) const {
        const unsigned char* const* a = attributes_ + 5 * i;
        return std::string_view(reinterpret_cast<const char*>(a[3]),
                                static_cast<size_t>(a[4] - a[3]));
    }

  private:
    // libxml2's five pointers per attribute: local name, prefix, URI, value
    // and the end of the value.
    const unsigned char** attributes_;
    int count_;
};

class XmlHandler {
  public:
    virtual ~XmlHandler() = default;
    virtual void StartElement(XmlName name, const XmlAttributes& attributes) = 0;
    virtual void EndElement(XmlName name) = 0;
    // A piece of character data; one text may come in several pieces.
    virtual void Characters(std::string_view text) = 0;

    bool StopRequested() const { return stopRequested_; }

  protected:
    // Ends the parse after the current callback.
    void RequestStop() { stopRequested_ = true; }

  private:
    bool stopRequested_ = false;
};

class XmlStream {
  public:
    // Fills up to `size` bytes of `data` with the document's next bytes and
    // gives their count, 0 at its end; may throw.
    using Reader = std::function<qsizetype(char* data, qsizetype size)>;

    // `partName` names the part in messages.
    XmlStream(XmlHandler& handler, QString partName);
    ~XmlStream();
    XmlStream(const XmlStream&) = delete;
    XmlStream& operator=(const XmlStream&) = delete;

    // Parses the document that `read` gives, pulling its bytes as the parser
    // needs them (cheaper than pushing them in chunks), until its end or the
    // handler's stop. Throws WorkbookFault for XML that is not well-formed,
    // also for a document cut short; an exception of the handler or of
    // `read` is thrown here again after the parser has stopped. Once only.
    void Parse(const Reader& read);

  private:
    friend struct XmlStreamCallbacks;
    void Stop();
    void Check();

    XmlHandler& handler_;
    QString partName_;
    const Reader* read_ = nullptr;
    _xmlParserCtxt* ctxt_ = nullptr;
    bool stopped_ = false;
    bool doctype_ = false;
    bool firstError_ = false;  // a fatal error was met: at errorLine_, errorText_
    int errorLine_ = 0;
    QString errorText_;
    std::exception_ptr handlerError_;
};

}  // namespace kestrava::workbook
