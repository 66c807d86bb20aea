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
inline constexpr char kCannotReadPart[] = "Cannot read the file to send: ";

// The browser login.
inline constexpr char kBadRedirectAddress[] =
    "The redirect address \"%1\" is not an http address of 127.0.0.1 or localhost";
inline constexpr char kCannotListen[] = "Cannot listen for the browser's redirect to %1";
inline constexpr char kBrowserNotOpened[] = "The browser could not be opened for the login";
inline constexpr char kLoginCancelled[] = "The login was cancelled";
inline constexpr char kLoginTimedOut[] = "The login timed out before the browser came back";
inline constexpr char kNoCode[] = "The login ended without an authorisation code";
inline constexpr char kLoginRefused[] = "The login was refused: %1";
inline constexpr char kNotTheRedirect[] = "This is not the login's redirect.";
inline constexpr char kLoginDone[] = "The login is complete. You may close this window.";

}  // namespace kestrava::net::messages
