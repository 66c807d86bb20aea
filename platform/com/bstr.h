// Length-prefixed UTF-16 strings, the string type of every interface.
//
// A BSTR points at the first code unit; the 32-bit length in bytes sits just
// before it and a zero code unit just after the text, so a BSTR reads as a
// plain zero-terminated string too. A null BSTR is the empty string. All
// strings come from and go back to the one allocator in the runtime, so a
// string made by the control is freed by the host and the other way round.
// The rule of the interfaces: the callee allocates out strings and the
// caller frees them; in strings stay the caller's.
//
// Thread-safe: the allocator may be used from any thread.
#pragma once

#include <QString>
#include <cstdint>

namespace kestrava::com {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A new string holding the `length` code units at `text` (which may be null:
// then the code units are zero). Null when memory runs out.
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t length) noexcept;
// A new string copied from the zero-terminated `text`; null for a null text.
BSTR SysAllocString(const OLECHAR* text) noexcept;
// Frees a string of the runtime; a null string is ignored.
void SysFreeString(BSTR text) noexcept;
// The length in code units; 0 for a null string.
std::uint32_t SysStringLen(const BSTR text) noexcept;

// Conversions at the edges of Qt code.
BSTR BstrFromQString(const QString& text) noexcept;
QString QStringFromBstr(const BSTR text);

// Owns one string and frees it.
//
// Threading: like a plain pointer; one owner at a time.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(const QString& text) : s_(BstrFromQString(text)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : s_(o.Detach()) {}
    Bstr& operator=(Bstr&& o) noexcept {
        if (this != &o) {
            SysFreeString(s_);
            s_ = o.Detach();
        }
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }

    BSTR Get() const { return s_; }
    // For out parameters: frees the held string and returns its slot.
    BSTR* Out() {
        SysFreeString(s_);
        s_ = nullptr;
        return &s_;
    }
    BSTR Detach() {
        BSTR s = s_;
        s_ = nullptr;
        return s;
    }
    QString ToQString() const { return QStringFromBstr(s_); }

  private:
    BSTR s_ = nullptr;
};

}  // namespace kestrava::com
