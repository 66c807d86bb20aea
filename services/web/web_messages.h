// The texts the web-service clients share. Texts with "%1" take their values
// through QString::arg.
#pragma once

namespace kestrava::web::messages {

// Status, then the start of the body.
inline constexpr char kNotJson[] =
    "The service answered (status %1) with a body that is not JSON: %2";
inline constexpr char kNotXml[] =
    "The service answered (status %1) with a body that is not XML: %2";
inline constexpr char kUnexpectedJson[] =
    "The service answered (status %1) without the expected \"%2\": %3";

}  // namespace kestrava::web::messages
