// Texts of the data preview.
#pragma once

namespace kestrava::editor::previewmsg {

inline constexpr char kCaption[] = "Data Preview";
inline constexpr char kRecordsToShow[] = "Records to Show:";
inline constexpr char kStorage[] = "DTPRV\\";
inline constexpr char kLineNo[] = "Line No";
inline constexpr char kBlock[] = "Block";
inline constexpr char kRejected[] = "Rejected";
inline constexpr char kPK[] = "PK";
inline constexpr char kNotNull[] = "Not Null";
inline constexpr char kNull[] = "Null";
inline constexpr char kRejectedMark[] = "[ x ]";
inline constexpr char kAcceptedMark[] = "[   ]";
// Beside the grid when the run ended before "Records to Show": the rows
// shown, then why.
inline constexpr char kStoppedAfter[] = "The preview stopped after %1 row(s): %2";
inline constexpr char kRunFailed[] = "the job failed";

}  // namespace kestrava::editor::previewmsg
