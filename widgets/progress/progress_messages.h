// Texts of the progress window: its caption, buttons, options, log columns
// and the labels of its status lines.
#pragma once

namespace kestrava::shell::messages {

// An inline constexpr array has one definition shared by the translation units that include the
// header.
inline constexpr char kProgressCaption[] = "Processing Data";
inline constexpr char kProgressCancel[] = "Cancel";
inline constexpr char kProgressClose[] = "Close";
inline constexpr char kProgressStop[] = "Stop";
inline constexpr char kProgressCloseOnceFinished[] = "Close once finished";
inline constexpr char kProgressClearLogFirst[] = "Clear log first";
// The doubled backslash is a single character in the text, so a name can be appended to it
// directly.
inline constexpr char kProgressStorage[] = "Transformation Progress\\";
inline constexpr char kProgressColumnLineNo[] = "Line No";
inline constexpr char kProgressColumnType[] = "Type";
inline constexpr char kProgressColumnDescription[] = "Description";

// Padding lines the values up: four spaces, the word with its colon, then spaces up to 14
// characters, here 4 + 7 + 3. Inserted, Rejected and Filtered come to 15.
inline constexpr char kStatusSource[] = "    Source:   ";
inline constexpr char kStatusTarget[] = "    Target:   ";
// Only the indent, with no word of its own.
inline constexpr char kStatusOperation[] = "    ";
inline constexpr char kStatusStarted[] = "    Started:  ";
inline constexpr char kStatusTime[] = "    Time:     ";
// The word and colon already fill the 14 characters (4 + 10), so no space follows.
inline constexpr char kStatusTimeLeft[] = "    Time Left:";
inline constexpr char kStatusRecSec[] = "    Rec/Sec:  ";
inline constexpr char kStatusRecords[] = "    Records:  ";
inline constexpr char kStatusInserted[] = "    Inserted:  ";
inline constexpr char kStatusDeleted[] = "    Deleted:  ";
inline constexpr char kStatusUpdated[] = "    Updated:  ";
inline constexpr char kStatusRejected[] = "    Rejected:  ";
inline constexpr char kStatusFiltered[] = "    Filtered:  ";
inline constexpr char kStatusErrors[] = "    Errors:   ";

}  // namespace kestrava::shell::messages
