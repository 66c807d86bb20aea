// XSLT stylesheets applied to XML sources through libxslt (with the EXSLT
// extensions, as xsltproc has them).
//
// The document and the stylesheet are parsed by ParseDocument's rules. The
// transformation may read files but never writes a file, creates a folder or
// touches the network; a stylesheet that tries fails with libxslt's message,
// and documents it loads with document() are parsed without entities, DTDs
// or network either.
//
// Threading: one transformation belongs to one thread; separate ones may run
// at once.
#pragma once

#include <QByteArray>
#include <QString>

namespace kestrava::xml_source {

// The serialised output of `stylesheet` (the stylesheet's text) applied to
// the document in `source` (its bytes; `name` names it in messages). With
// `sourceIsUtf8Text` the source is an editor's text in UTF-8, whatever its
// declaration names. Throws ReaderError for a document or stylesheet that
// does not parse and for a transformation that fails, with libxslt's message.
QByteArray TransformXml(const QByteArray& source, const QString& name, const QString& stylesheet,
                        bool sourceIsUtf8Text = false);

}  // namespace kestrava::xml_source
