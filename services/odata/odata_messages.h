// The texts of the OData client. Texts with "%1" take their values through
// QString::arg.
#pragma once

namespace kestrava::odata::messages {

inline constexpr char kTransformFailed[] = "The metadata could not be transformed: %1";
// Credentials go only to the service's own address.
inline constexpr char kForeignNextLink[] =
    "The service's next page lies outside its address and is not read: %1";
// A link back to a page already read would repeat the pages for ever.
inline constexpr char kRepeatedNextLink[] =
    "The service names a page it has already sent as the next one: %1";

}  // namespace kestrava::odata::messages
