// The texts of the HTTP client. Texts with "%1" take their values through
// QString::arg.
#pragma once

namespace kestrava::net::messages {

// Status line (or "HTTP status N" when the peer sent none), then the start of
// the body.
inline constexpr char kHttpStatus[] = "%1: %2";
inline constexpr char kHttpStatusOnly[] = "HTTP status %1";
inline constexpr char kCancelled[] = "The request was cancelled";
inline constexpr char kTransferFailed[] = "%1 %2 failed: %3";
inline constexpr char kCannotStart[] = "The HTTP client could not be created";

}  // namespace kestrava::net::messages
