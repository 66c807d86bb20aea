// The texts of the XSLT transformation dialog.
#pragma once

namespace kestrava::editor::xsltmsg {

inline constexpr char kProperties[] = "Properties";
inline constexpr char kParameters[] = "Parameters";
inline constexpr char kXSLT[] = "XSLT";
inline constexpr char kXML[] = "XML";
inline constexpr char kResult[] = "Result";
inline constexpr char kTransformXML[] = "Transform XML";
inline constexpr char kXmlEditorCaption[] = "Xml Editor";
inline constexpr char kNoXSLT[] = "No XSLT was provided";
inline constexpr char kNoXML[] = "No XML was provided";
// Pairs of caption and pattern parted by "|": "Text files (*.txt)" is the caption, "*.txt" its
// pattern. The two literals are joined without a separator, so the space after "files" must stay.
inline constexpr char kEditorFilter[] =
    "All files (*.*)|*.*|Text files (*.txt)|*.txt|Pas files (*.pas)|*.pas|SQL files "
    "(*.sql)|*.sql";

}  // namespace kestrava::editor::xsltmsg
