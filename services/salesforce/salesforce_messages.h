// The texts of the Salesforce client and its target module. The prefixes
// are read by users in the job log; keep them as they are.
#pragma once

namespace kestrava::salesforce::messages {

inline constexpr char kPostError[] = "Error encountered during POST: ";
inline constexpr char kDeleteError[] = "Error encountered during Delete: ";
inline constexpr char kGetRecordError[] = "Error encountered during Get Record: ";
inline constexpr char kSoapLoginError[] = "Error encountered during SoapLogin: ";
inline constexpr char kCreateJobError[] = "Error encountered during CreateJob: ";
inline constexpr char kAddBatchError[] = "Error encountered during AddBatch: ";
inline constexpr char kCloseJobError[] = "Error encountered during CloseBatch: ";
inline constexpr char kNoJob[] = "No Bulk job is open";
// A link back to a page already read would repeat the pages for ever.
inline constexpr char kRepeatedNextLink[] =
    "The service names a page it has already sent as the next one: %1";
// An XML answer of the Bulk interface without the element asked for: the
// element, the status and the start of the body.
inline constexpr char kMissingElement[] = "The service answered (status %2) without \"%1\": %3";

}  // namespace kestrava::salesforce::messages
