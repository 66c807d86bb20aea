// The messages of the COM stand-in, in one place. Texts with "%1" take a
// name through QString::arg.
#pragma once

namespace kestrava::com::messages {

inline constexpr char kUnknownException[] = "An unknown exception occurred";
inline constexpr char kWrongThread[] =
    "The object was called from a thread other than the one that created it";
inline constexpr char kNotRegistered[] = "Class %1 is not registered";
inline constexpr char kProgIdNotRegistered[] = "Invalid class string: %1";
inline constexpr char kLibraryNotFound[] = "The library of class %1 was not found: %2";
inline constexpr char kUnsafeFile[] = "%1 can be changed by other users; it is not used";
inline constexpr char kCannotLoad[] = "The library %1 cannot be loaded: %2";
inline constexpr char kNoEntryPoint[] = "The library %1 is no control library: %2";
inline constexpr char kRegistryWrite[] = "The registry file %1 cannot be written";

}  // namespace kestrava::com::messages
