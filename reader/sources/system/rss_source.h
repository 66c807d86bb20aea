// The RSS source of the data reader: one row per item of an RSS 2.0 feed,
// with the seven fields "[guid]", "[category]", "[Author]", "[pubDate]",
// "[Title]", "[Description]" and "[link]", each the text and CDATA content of
// the item's first child of that name (empty when it has none).
//
// The feed (Connection().SourceFile) is fetched with an HTTP GET that
// follows redirects over http and https only and verifies TLS peers; the
// body goes to libxml2 as bytes, decoded by its XML declaration. Only item
// elements of the channel make rows; a document whose root is not <rss>
// (an Atom <feed>) is a Warning naming its root. The fields follow the job's
// listed source fields by name (TFixedFields). Network failures (net::NetError,
// net::HttpError) and a body that is not well-formed XML (ReaderError with
// the parser's message) end the read.
//
// The parsed feed stays with the row reader until the next read or until the
// source is switched off.
//
// Threading: runs on the thread of the data reader's read.
#pragma once

#include "core/xml/xml_tools.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

// Registers the row reader under TRowReaderId::RSS.
void RegisterRSSRowReader(TRowReaderRegistry& registry);

// Lays out the row of a feed's items.
void DefineRSSFields(TDataReader& reader);

class TRSSRowReader : public TRowReader {
  public:
    void Read(TDataReader& reader) override { ReadRSS(reader); }

    // The whole read of Connection().SourceFile.
    void ReadRSS(TDataReader& reader);

  private:
    XmlDocPtr FXMLDoc;
};

}  // namespace kestrava
