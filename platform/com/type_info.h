// Type information: the static description of interfaces, classes and
// enumerations that a type library holds and that dispatch calls run on.
//
// Every table is constant data made once per library (usually constexpr);
// pointers into it stay valid for the life of the process, so type
// information needs no reference counting.
//
// Thread-safe: immutable.
#pragma once

#include <cstdint>
#include <span>

#include "platform/com/com_types.h"
#include "platform/com/variant.h"

namespace kestrava::com {

using DISPID = std::int32_t;
inline constexpr DISPID DISPID_UNKNOWN = -1;
inline constexpr DISPID DISPID_PROPERTYPUT = -3;
inline constexpr DISPID DISPID_ABOUTBOX = -552;

// A member's call into the object: `self` is the interface pointer the
// member belongs to; `in` the one argument (already of the member's type) or
// null; `out` the result slot or null. Made by the thunks of dispatch.h.
using MemberThunk = HRESULT (*)(void* self, const VARIANT* in, VARIANT* out) noexcept;

enum class MemberKind : std::uint8_t { Method, Property };
// A method's one parameter; a property's get always has a retval
// parameter named "Value" and its put one unnamed in parameter.
enum class ParamDirection : std::uint8_t { None, In, Retval };

struct MemberDesc {
    DISPID dispid;
    const char16_t* name;
    MemberKind kind;
    VARTYPE type;               // of the parameter or property; VT_EMPTY for none
    const char16_t* typeName;   // the enumeration a number stands for, or null
    ParamDirection param;       // methods only
    const char16_t* paramName;  // methods only; null without a parameter
    int slot;                   // vtable slot of the method or the property's get
    MemberThunk call;           // the method or the property's get
    MemberThunk put;            // properties only
};

struct EnumValue {
    const char16_t* name;
    std::int32_t value;
};

enum class TypeKind : std::uint8_t { Interface, DispInterface, CoClass, Enum };

// Type flags, as hosts read them.
enum TypeFlags : std::uint32_t {
    kTypeCanCreate = 0x2,
    kTypeControl = 0x20,
    kTypeDual = 0x40,
    kTypeOleAutomation = 0x100,
    kTypeDispatchable = 0x1000,
};

// Flags of an interface a class implements.
enum ImplFlags : std::uint32_t { kImplDefault = 0x1, kImplSource = 0x2 };

struct TypeInfo;

struct ImplementedType {
    const TypeInfo* type;
    std::uint32_t flags;
};

struct TypeInfo {
    TypeKind kind;
    const char16_t* name;
    GUID guid;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::uint32_t flags;
    const char16_t* doc;
    std::span<const MemberDesc> members = {};           // interfaces
    std::span<const EnumValue> values = {};             // enumerations
    std::span<const ImplementedType> implemented = {};  // classes
};

inline constexpr std::uint32_t kLibControl = 0x2;

struct TypeLibrary {
    const char16_t* name;
    const char16_t* helpString;
    GUID libid;
    std::uint16_t majorVersion;
    std::uint16_t minorVersion;
    std::uint32_t lcid;
    std::uint32_t flags;
    std::span<const TypeInfo* const> types;
};

// The member with `dispid`, or null.
const MemberDesc* FindMember(const TypeInfo& info, DISPID dispid) noexcept;

}  // namespace kestrava::com
