// The date and time masks offered in the mapping editor's format lists.
#pragma once

#include <QString>

namespace kestrava {

// The masks as one text, separated by commas without surrounding spaces, in
// the order offered; split it at commas only (entries contain spaces).
// Built on first use and read-only afterwards; safe from any thread.
const QString& DateFormatList();

}  // namespace kestrava
