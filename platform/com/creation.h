// Creation of objects by CLSID or programmatic identifier: the registry
// names the library, which is loaded once (and never unloaded, since its
// objects and Qt types may outlive any one caller) and asked for the class
// factory.
//
// Creation refuses a registry file or a library that a user other than the
// caller (or root) owns or that others can write, as well as the folders
// that hold them: code from there could run as the caller.
//
// Threading: any thread; the object belongs to the calling thread.
#pragma once

#include <QString>

#include "platform/com/bstr.h"
#include "platform/com/class_factory.h"

namespace kestrava::com {

// Requires: `clsid` is not null. REGDB_E_CLASSNOTREG / CO_E_CLASSSTRING with
// error information when no class has that identifier.
HRESULT CLSIDFromProgID(const OLECHAR* progId, CLSID* clsid) noexcept;

// The class factory of `clsid`, seen as `iid`.
HRESULT CoGetClassObject(const CLSID& clsid, const IID& iid, void** out) noexcept;

// Requires: `out` is not null. A new object of `clsid`, seen as `iid`.
// Failures carry error information: REGDB_E_CLASSNOTREG, CO_E_DLLNOTFOUND,
// E_ACCESSDENIED for an unsafe file, CO_E_ERRORINDLL when the library cannot
// be loaded or exports no factory, else the factory's own failure.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, const IID& iid, void** out) noexcept;

// Empty when `path` (a file) and its folder are safe to use, else the reason.
QString UnsafeFileReason(const QString& path);

}  // namespace kestrava::com
