// The XML source of the data reader: one XML file per call (ReadData's file
// loop walks the files), its field names found among the element names under
// the table element (XMLTableTag) and one row made of every record element
// (XMLRecordTag). Only element names become fields and only text becomes
// values; attributes are never read.
//
// The file is streamed, never held. A read of all data parses it once: the
// pass finds the tags, counts the tables or records, keeps the text of the
// elements above records and writes the records' texts to a spill file,
// which becomes the rows once the field list is complete. A read of the
// first records makes two passes: the first (a light scan of the bytes where
// it can, xml_scan.h) finds the tags, the second makes the rows and stops at
// the last one asked for. With an XSLT stylesheet (XMLTransformationType
// xttXSLT) the document is transformed in memory and its output read the
// same way.
//
// A file that cannot be read, is not well-formed, declares an external
// entity, or whose stylesheet fails, ends the read with a ReaderError giving
// the parser's message; rows handed on before stay handed on (a read of all
// data hands on none before the whole file has parsed).
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "reader/sources/row_reader.h"
#include "reader/sources/xml/xml_events.h"

namespace kestrava {

class TDataReader;

// Registers the row reader under TRowReaderId::XML.
void RegisterXMLRowReader(TRowReaderRegistry& registry);

class TXmlSource {
  public:
    // Reads Connection().SourceFile into rows.
    void ReadXMLFile(TDataReader& reader);
    // The number of tags the file's tables or records hold.
    int EstimateFields(TDataReader& reader);

    // Chooses the text the passes read: the file itself, or the output of the
    // connection's stylesheet.
    void LoadXMLDocument(TDataReader& reader);
    // The first pass: the tag list, StatusInfo.Max (tables, or records when
    // XMLIgnoreTags) and the texts of the elements above records.
    void FindXMLTags(TDataReader& reader);
    // The second pass: one row per record element.
    void ReadXMLNode(TDataReader& reader);
    // Both in one parse, the rows handed on after it.
    void ReadInOnePass(TDataReader& reader);

    // The distinct element names in the order first found; look-ups ignore
    // letter case. Position k is field k of the row.
    const QStringList& XmlTagList() const { return FXmlTagList; }
    // Position of `name` in the tag list, -1 when absent.
    int TagIndex(const QString& name) const;

  private:
    template <typename Sink>
    void WalkDocument(Sink& sink);
    // False when the light scan left the text to the parser.
    bool ScanDocument(xml_source::TXmlEventSink& sink);
    // The first pass by the light scan or the parser; false when the scan
    // gave up.
    bool FindTags(TDataReader& reader, bool scan);
    template <typename Pass>
    void TakeTags(TDataReader& reader, const Pass& pass);
    // Throws ReaderError for a tag of the job the document lacks.
    void ThrowIfTagMissing() const;
    void SetUpFields(TDataReader& reader);
    // Loads the document; what the passes keep is released when the
    // returned guard goes, since nothing stays loaded between files.
    [[nodiscard]] auto Load(TDataReader& reader);

    QString FFile;
    // The transformation output; unset when the file is read as it is.
    std::optional<QByteArray> FTransformed;
    xml_source::TXmlEncoding FEncoding = xml_source::TXmlEncoding::Detect;
    QStringList FXmlTagList;
    QHash<QString, int> FTagIndex;
    // The first text of elements above records, by element number in
    // document order.
    QHash<std::int64_t, QString> FAncestorTexts;
    // Of the first pass: a tag of the job the document lacks, and then the
    // element names it has.
    QString FMissingTag;
    QStringList FNames;
};

}  // namespace kestrava
