// Texts stored compressed in binary database fields, such as the connection
// settings lines of the SQL workbench's connection repository.
//
// Threading: reentrant.
#ifndef KESTRAVA_CORE_TOOLS_COMPRESSED_TEXT_H_
#define KESTRAVA_CORE_TOOLS_COMPRESSED_TEXT_H_

#include <QByteArray>
#include <QString>

namespace kestrava {

// The field content for `text`: a UTF-8 byte-order mark and the text in
// UTF-8, compressed by bzip2 with 500 000-byte blocks.
QByteArray SaveCompressedText(const QString& text);

// The text of a field content. Empty content gives an empty text. bzip2 data
// (one or more streams, as the bzip2 tool writes them) is decompressed;
// content that is not bzip2 data is taken as it is, so fields written before
// compression was used still read. The bytes are then UTF-8 when they begin
// with its byte-order mark (which is dropped) and 8-bit text in the ANSI code
// page otherwise. Never fails on bad content; data that would decompress to
// more than 64 MiB counts as not compressed.
QString LoadCompressedText(const QByteArray& content);

}  // namespace kestrava

#endif  // KESTRAVA_CORE_TOOLS_COMPRESSED_TEXT_H_
