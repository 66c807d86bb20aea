// XML text coding for fragments held in text fields, and the regular
// expression test of the script function library.
//
// No XML parsing happens here: the routines work on the text as written.
// Element and attribute names compare with case. All functions are safe to
// call from any thread: the only state, the regular expressions' cache of
// compiled patterns, is one per thread.
#ifndef KESTRAVA_CORE_ZUBFUNCTIONS_XML_REGEX_H_
#define KESTRAVA_CORE_ZUBFUNCTIONS_XML_REGEX_H_

#include <QString>

namespace kestrava::zub {

// The five predefined entities; ampersands are escaped first.
QString EncodeXMLString(const QString& s);
// The reverse; "&amp;" is replaced last, so an escaped entity text comes back
// as the entity text.
QString DecodeXMLString(const QString& s);

// name="s" (the value not escaped); the empty value gives the empty text.
QString EncodeXMLAttribute(const QString& s, const QString& attribute_name);
// Removes one closing quote, then a leading name=" when present.
QString DecodeXMLAttribute(const QString& s, const QString& attribute_name);

// <name>s</name> (the content not escaped); the empty text gives the empty
// element <name/>. DecodeXMLElement reads either back.
QString EncodeXMLElement(const QString& s, const QString& element_name);
// The content of a single element: the closing tag removed from the end, then
// everything up to and including the first ">".
QString DecodeXMLElement(const QString& s, const QString& element_name);

// True when `expression` (PCRE syntax, no options) has a non-empty match in
// `s`. Throws rtl::Exception "Error in regular expression at offset %d: %s"
// for an invalid expression, and "Error matching regular expression: %s"
// with the engine's reason when it gives up on a text (its match limit, for
// instance) instead of answering. The last few expressions of the thread
// are kept compiled, so a constant expression is compiled once.
bool RegularExpression(const QString& s, const QString& expression);

}  // namespace kestrava::zub

#endif  // KESTRAVA_CORE_ZUBFUNCTIONS_XML_REGEX_H_
