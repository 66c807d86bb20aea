// The messages of the COM stand-in, in one place. Texts with "%1" take a
// name through QString::arg.
#pragma once

namespace kestrava::com::messages {

inline constexpr char kUnknownException[] = "An unknown exception occurred";
// Apartment::Check reports this together with RPC_E_WRONG_THREAD.
inline constexpr char kWrongThread[] =
    "The object was called from a thread other than the one that created it";
inline constexpr char kNotRegistered[] = "Class %1 is not registered";
inline constexpr char kProgIdNotRegistered[] = "Invalid class string: %1";
inline constexpr char kLibraryNotFound[] = "The library of class %1 was not found: %2";
inline constexpr char kUnsafeFile[] = "%1 can be changed by other users; it is not used";
inline constexpr char kCannotLoad[] = "The library %1 cannot be loaded: %2";
inline constexpr char kNoEntryPoint[] = "The library %1 is no control library: %2";
inline constexpr char kRegistryWrite[] = "The registry file %1 cannot be written";
// Not a message: the source name given with control data errors.
inline constexpr char kControlDataSource[] = "ControlData";
inline constexpr char kNoTypeInfo[] = "The object describes no interface";
// Also used when the version is not a number or is below 1.
inline constexpr char kControlDataNoHeader[] = "The control data is not of this form";
// %1 is the version found in the data.
inline constexpr char kControlDataNewer[] =
    "The control data is of version %1, newer than this program reads";
// %1 is the interface named in the data, %2 that of the object being loaded.
inline constexpr char kControlDataOtherInterface[] =
    "The control data is of the interface %1, not of %2";
inline constexpr char kControlDataDamaged[] = "The control data is damaged at line %1";
// Used when the lines run out before the interface line or the End line.
inline constexpr char kControlDataCut[] = "The control data is cut short";

}  // namespace kestrava::com::messages
