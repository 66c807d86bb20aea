// Values of the machine and the process that the tools take once and keep for
// the rest of the run: computer and user name, the reserved SQL words, the
// user's locale settings, the current year and the grid display settings;
// and the process-wide counter that names BDE databases. (The reserved SQL
// words are in reserved_words.h.)
//
// Each value is read on first use and then stays fixed. Threading: all functions may be called from
// any thread.
#ifndef KESTRAVA_CORE_TOOLS_SYSTEM_H_
#define KESTRAVA_CORE_TOOLS_SYSTEM_H_

#include <QChar>
#include <QString>

#include "platform/rtl/format_settings.h"

namespace kestrava {

// The host name of the machine; "Unknown" when it cannot be read.
const QString& ComputerName();

// The login name of the user the process runs as; "Unknown" when it cannot
// be read.
const QString& OSUserName();

// A copy of the process's format settings with every long month name in upper
// case, as the date routines compare month names.
const rtl::FormatSettings& UserLocale();

// The decimal separator of UserLocale(), and the point that numbers written
// as SQL text use instead.
QChar LocaleDecimalSeparator();
inline constexpr QChar DecimalPoint = u'.';

// The local year when first asked for.
int CurrentYear();

// Display settings of the SQL workbench's grids, fixed for the run: rows
// cannot be resized (GridRowHeight, in pixels, applies only while they can;
// 0 keeps the font's height), the filter row stays under the titles, and
// cells and titles are drawn at GridFontSize points.
inline constexpr bool GridRowSizing = false;
inline constexpr int GridRowHeight = 0;
inline constexpr bool GridFilterInTitle = false;
inline constexpr int GridFontSize = 8;

// "BDE" followed by the next number of a process-wide counter: "BDE1" for the
// first call, "BDE2" for the second, and so on.
QString GetNewBDEDatabaseName();

}  // namespace kestrava

#endif  // KESTRAVA_CORE_TOOLS_SYSTEM_H_
