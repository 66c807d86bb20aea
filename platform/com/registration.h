// Registration of a control library in the registry's INI files, and the
// look-ups that creation needs.
//
// A library registers what its type library describes: each creatable class
// under "Software\Classes\CLSID\{clsid}" (description, "InprocServer32" with
// the library's absolute path and "ThreadingModel", "ProgID", "TypeLib",
// "Version" and, for controls, "Control" and "MiscStatus"), the programmatic
// identifier (type library name and class name joined by a full stop) under
// "Software\Classes\<ProgID>\CLSID", the type library under
// "Software\Classes\TypeLib\{libid}\<major.minor>" and each interface under
// "Software\Classes\Interface\{iid}". It goes into the current user's file,
// or the machine-wide one when the registering process runs as root.
// Look-ups read the current user's file first, then the machine's.
//
// Threading: any thread; the registry files serialise access.
#pragma once

#include <QString>

#include "platform/com/com_types.h"
#include "platform/com/type_info.h"
#include "platform/registry/registry.h"

namespace kestrava::com {

// The registry key that holds classes, programmatic identifiers, type
// libraries and interfaces.
inline const QString kClassesKey = QStringLiteral("Software\\Classes\\");

// Where registration writes: LocalMachine for root, else CurrentUser.
registry::RootKey RegistrationRoot();

// The absolute path of the loaded library that holds `address` (a function
// of that library); empty when it cannot be told.
QString LibraryPathOf(const void* address);

// Requires: `libraryPath` is absolute. Writes the entries of every creatable
// class, interface and the library itself. E_ACCESSDENIED with error
// information when the file cannot be written. The registry file is left
// writable by its owner only.
HRESULT RegisterServer(const TypeLibrary& library, const QString& libraryPath) noexcept;
// Removes what RegisterServer wrote; missing entries are no failure.
HRESULT UnregisterServer(const TypeLibrary& library) noexcept;

// The programmatic identifier of a class of `library`.
QString ProgIdOf(const TypeLibrary& library, const TypeInfo& coclass);

}  // namespace kestrava::com
