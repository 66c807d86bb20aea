// The 102 property accessors of ITollamX over a panel, expanded from the
// member table: each get and put reads or writes one field of the panel.
//
// Derived (CRTP) provides `PropertyPanel()`, returning the panel, which in
// turn provides `Properties()` (an object with the table's panel fields:
// bool for Booleans, int for the two TLS fields, std::int32_t, std::uint32_t,
// QString, and one-byte enumerations or std::uint8_t), `SetWizardImage(const
// QString&)`, `isHidden()` and `setVisible(bool)` (its own visibility, so a
// panel in a host window not shown yet reads back what was put). The
// methods of ITollamX are left to Derived.
//
// Conversions: a Boolean get gives -1 or 0 and a put stores whether the
// value is non-zero; a TLS put stores 1 or 0 and its get is -1 only for 1;
// an enumeration keeps the low 8 bits of the number put, so any number the
// engine knows comes back unchanged.
//
// Threading: the control's creating thread (DispatchObject's rule).
#pragma once

#include <QString>
#include <type_traits>

#include "platform/com/dispatch_object.h"
#include "shell/typelib/itollamx.h"

namespace kestrava::tollamx {
namespace property_values {

inline void Load(bool field, Boolean* out) {
    *out = field ? com::VARIANT_TRUE : com::VARIANT_FALSE;
}
inline void Store(Boolean value, bool& field) {
    field = value != 0;
}
inline void Load(std::int32_t field, Signed* out) {
    *out = field;
}
inline void Store(Signed value, std::int32_t& field) {
    field = value;
}
inline void Load(std::uint32_t field, Unsigned* out) {
    *out = field;
}
inline void Store(Unsigned value, std::uint32_t& field) {
    field = value;
}
// Fails with E_OUTOFMEMORY when the string cannot be made.
inline com::HRESULT LoadString(const QString& field, String* out) {
    *out = com::BstrFromQString(field);
    return *out ? com::S_OK : com::E_OUTOFMEMORY;
}
inline void Store(String value, QString& field) {
    field = com::QStringFromBstr(value);
}
template <typename E, typename F>
requires std::is_enum_v<E> &&(sizeof(F) == 1) void Load(F field, E* out) {
    *out = static_cast<E>(static_cast<std::uint8_t>(field));
}
template <typename E, typename F>
requires std::is_enum_v<E> &&(sizeof(F) == 1) void Store(E value, F& field) {
    field = static_cast<F>(static_cast<std::uint8_t>(value));
}

inline void LoadTls(int field, Boolean* out) {
    *out = field == 1 ? com::VARIANT_TRUE : com::VARIANT_FALSE;
}
inline void StoreTls(Boolean value, int& field) {
    field = value != 0 ? 1 : 0;
}

template <typename F, typename T>
com::HRESULT Get(const F& field, T* out) {
    if constexpr (std::is_same_v<T, String>) {
        return LoadString(field, out);
    } else {
        Load(field, out);
        return com::S_OK;
    }
}

}  // namespace property_values

#define KESTRAVA_TX_GET_Field(panel, Field, out) property_values::Get(panel.Properties().Field, out)
#define KESTRAVA_TX_PUT_Field(panel, Field, value) \
    property_values::Store(value, panel.Properties().Field)
#define KESTRAVA_TX_GET_Tls(panel, Field, out) \
    (property_values::LoadTls(panel.Properties().Field, out), com::S_OK)
#define KESTRAVA_TX_PUT_Tls(panel, Field, value) \
    property_values::StoreTls(value, panel.Properties().Field)
#define KESTRAVA_TX_GET_Setter(panel, Field, out) KESTRAVA_TX_GET_Field(panel, Field, out)
#define KESTRAVA_TX_PUT_Setter(panel, Field, value) panel.Set##Field(com::QStringFromBstr(value))
#define KESTRAVA_TX_GET_Visibility(panel, Field, out) \
    (property_values::Load(!panel.isHidden(), out), com::S_OK)
#define KESTRAVA_TX_PUT_Visibility(panel, Field, value) panel.setVisible(value != 0)

#define KESTRAVA_TX_SKIP_METHOD(dispid, Name, Dir, Type, Param, Slot)
#define KESTRAVA_TX_DEFINE_PROPERTY(dispid, Name, Type, Access, Field, Slot)       \
    HRESULT get_##Name(Type* Value) noexcept override {                            \
        return this->Guarded([&]() -> HRESULT {                                    \
            if (!Value)                                                            \
                return com::E_POINTER;                                             \
            return KESTRAVA_TX_GET_##Access(Self().PropertyPanel(), Field, Value); \
        });                                                                        \
    }                                                                              \
    HRESULT put_##Name(Type Value) noexcept override {                             \
        return this->Guarded([&]() -> HRESULT {                                    \
            KESTRAVA_TX_PUT_##Access(Self().PropertyPanel(), Field, Value);        \
            return com::S_OK;                                                      \
        });                                                                        \
    }

template <typename Derived>
class TollamXProperties : public com::DispatchObject<ITollamX> {
  public:
    KESTRAVA_ITOLLAMX_MEMBERS(KESTRAVA_TX_SKIP_METHOD, KESTRAVA_TX_DEFINE_PROPERTY)

  protected:
    TollamXProperties() : DispatchObject(ITollamXTypeInfo(), QString::fromUtf16(kProgId)) {}

  private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

#undef KESTRAVA_TX_SKIP_METHOD
#undef KESTRAVA_TX_DEFINE_PROPERTY

}  // namespace kestrava::tollamx
