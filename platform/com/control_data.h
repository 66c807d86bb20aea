// Control data: a control's published properties saved into, and loaded
// from, a stream of the host's (the data a host's window keeps for each
// control it holds).
//
// The stream is text in UTF-8, one line each:
//   KestravaControlData 1        the form and its version
//   Interface ITollamX           the interface whose properties follow
//   Name=TYPE:value              one per property (BOOL, I4, UI4 or BSTR)
//   End
// A BSTR value has "\\", line feed and carriage return written as "\\\\",
// "\\n" and "\\r". Properties follow the interface's order; read-only ones
// are not saved.
//
// Threading: the object's apartment rule.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include "platform/com/dispatch.h"

namespace kestrava::com {

// The control data of `object`'s properties into *data. Fails with the
// failing property get's result, or E_FAIL when the object describes no
// interface.
HRESULT SaveControlData(IDispatch* object, QByteArray* data) noexcept;

// Sets `object`'s properties from `data`; a property the data does not name
// keeps its value. Data of a newer version or another interface, damaged or
// cut short, is refused with E_INVALIDARG and error information saying why,
// and changes no property; a put that fails puts the earlier values back and
// returns its result.
HRESULT LoadControlData(IDispatch* object, QByteArrayView data) noexcept;

}  // namespace kestrava::com
