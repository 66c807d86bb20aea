// The one interface that puts a control into its host's window. Host and
// control share one Qt in one process, so the control hands over its own
// widget: it becomes a child of the host's container and fills it.
//
// Threading: the creating (GUI) thread only.
#pragma once

#include "platform/com/unknown.h"

class QWidget;

namespace kestrava::com {

inline constexpr IID IID_IControlEmbedding = MakeGuid("{6E0B3C41-8F52-4D0A-9A7E-2C1D5B8F4A63}");

class IControlEmbedding : public IUnknown {
  public:
    // Puts the control's widget into `container` (laid out to fill it) and
    // shows it as the control's visibility says; a null container takes it
    // back out. Requires: the host calls Embed(nullptr), or releases the
    // control, before it destroys the container.
    virtual HRESULT Embed(QWidget* container) noexcept = 0;
    // Requires: `widget` is not null. The control's widget, still owned by
    // the control.
    virtual HRESULT GetWidget(QWidget** widget) noexcept = 0;

  protected:
    ~IControlEmbedding() = default;
};

}  // namespace kestrava::com
