// The XML source's readers on any bytes: the light scan, the parser's walk
// and the DOM, each as the source runs them; then the source itself, its
// root element as the table and the next element as the record, read in
// one pass and in two, which must agree (the table name's length, even or
// odd, chooses XMLIgnoreTags).
#include <cstdlib>
#include <memory>

#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"
#include "reader/sources/xml/xml_events.h"
#include "reader/sources/xml/xml_scan.h"

namespace kestrava::fuzz {

namespace {

// Takes every event, and looks at the names and texts as the source does;
// keeps the first two element names.
class Sink : public xml_source::TXmlEventSink {
  public:
    void StartElement(const xmlChar* prefix, const xmlChar* local) override {
        const QString name = xml_source::ElementName(prefix, local);
        names_ += name.size();
        if (first_.size() < 2) {
            first_ << name;
        }
    }
    QStringList first_;
    void EndElement() override {}
    void Text(const char* utf8, int length) override {
        names_ += xml_source::IsBlank(utf8, length) ? 0 : 1;
    }
    void OtherChild() override {}

  private:
    qsizetype names_ = 0;
};

// What a read of the source gave.
struct TRead {
    bool failed = false;
    QStringList fields;
    QList<QStringList> rows;
    QList<bool> nulls;
    std::int64_t max = 0;
    bool operator==(const TRead&) const = default;
};

TRead ReadSource(const QString& file, const QStringList& tags, bool allData) {
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsXML;
    c.SourceFile = file;
    c.XMLTableTag = tags.value(0);
    c.XMLRecordTag = tags.value(1);
    c.XMLIgnoreTags = tags.value(0).size() % 2 == 0;
    c.ReadAllTables = true;
    c.ReadAllData = allData;
    c.NoOfRecordsToRead = 1000000;
    TRead read;
    TDataReader reader;
    reader.SetConnection(c);
    reader.onSetData = [&](const TTrValues& row) {
        QStringList values;
        for (const TTrValue& v : row) {
            values << v.StrValue;
            read.nulls << v.ValueIsNull;
        }
        read.rows << values;
    };
    try {
        reader.ReadData();
    } catch (const rtl::Exception&) {
        return {true, {}, {}, {}, 0};
    }
    for (const TTrValue& v : reader.Row()) {
        read.fields << v.FieldName;
    }
    read.max = reader.StatusInfo().Max;
    return read;
}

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
    QStringList tags;
    try {
        Sink sink;
        xml_source::WalkBytes(text, QStringLiteral("fuzz.xml"), sink, encoding);
        tags = sink.first_;
    } catch (const rtl::Exception&) {
    }
    if (tags.size() == 2) {
        const QString file = InputFile(QStringLiteral("source.xml"), data, size);
        if (!(ReadSource(file, tags, true) == ReadSource(file, tags, false))) {
            std::abort();
        }
    }
    try {
        xml_source::ParseDocument(text, QStringLiteral("fuzz.xml"));
    } catch (const rtl::Exception&) {
    }
}

}  // namespace kestrava::fuzz
