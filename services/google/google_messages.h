// The texts of the Google spreadsheet client.
#pragma once

namespace kestrava::google::messages {

inline constexpr char kFeedNotXml[] = "The spreadsheet list is not XML: %1";

}  // namespace kestrava::google::messages
