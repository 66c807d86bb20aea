// The XML source's readers on any bytes: the light scan, the parser's walk
// and the DOM, each as the source runs them.
#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "reader/sources/xml/xml_events.h"
#include "reader/sources/xml/xml_scan.h"

namespace kestrava::fuzz {

namespace {

// Takes every event, and looks at the names and texts as the source does.
class Sink : public xml_source::TXmlEventSink {
  public:
    void StartElement(const xmlChar* prefix, const xmlChar* local) override {
        names_ += xml_source::ElementName(prefix, local).size();
    }
    void EndElement() override {}
    void Text(const char* utf8, int length) override {
        names_ += xml_source::IsBlank(utf8, length) ? 0 : 1;
    }
    void OtherChild() override {}

  private:
    qsizetype names_ = 0;
};

}  // namespace

void FuzzXml(const std::uint8_t* data, std::size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    xml_source::TXmlEncoding encoding = xml_source::TXmlEncoding::Detect;
    {
        Sink sink;
        try {
            xml_source::ScanBytes(text, sink, encoding);
        } catch (const rtl::Exception&) {
        }
    }
    try {
        Sink sink;
        xml_source::WalkBytes(text, QStringLiteral("fuzz.xml"), sink, encoding);
    } catch (const rtl::Exception&) {
    }
    try {
        xml_source::ParseDocument(text, QStringLiteral("fuzz.xml"));
    } catch (const rtl::Exception&) {
    }
}

}  // namespace kestrava::fuzz
