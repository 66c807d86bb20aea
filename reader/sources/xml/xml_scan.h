// A light walk over an XML text for the first pass of the XML source: the
// events Walk reports, found by scanning the bytes instead of running the
// full parser, several times faster where the sink skips most text.
//
// It serves the usual text: UTF-8 (declared, marked or valid undeclared),
// whose document type, if any, declares only internal entities without
// markup, elements and attribute lists. It gives up on anything else and on
// every fault it meets (unbalanced tags, an unknown entity, an undeclared
// prefix, content outside the root), so that the caller walks the text with
// the parser instead, which reads it or gives its message. Faults it does not
// look for (characters not allowed in names or text, repeated attributes,
// anything in text the sink skips) show in the parser's walk of the text.
//
// Threading: one scan belongs to one thread; separate scans may run at once.
#pragma once

#include <QByteArray>
#include <QString>

#include "reader/sources/xml/xml_events.h"

namespace kestrava::xml_source {

// Scans the file `path` (Scan) or the bytes `text` (ScanBytes) into `sink`.
// Returns false when the scan gave up: the sink has then seen part of the
// text and is to be dropped. `encoding` becomes what Detect stands for, to be
// given to Walk. Throws ReaderError for a file that cannot be read;
// exceptions of the sink pass on.
bool Scan(const QString& path, TXmlEventSink& sink, TXmlEncoding& encoding);
bool ScanBytes(const QByteArray& text, TXmlEventSink& sink, TXmlEncoding& encoding);

}  // namespace kestrava::xml_source
