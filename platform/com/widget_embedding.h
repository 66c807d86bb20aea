// For control libraries: the usual body of IControlEmbedding::Embed. Header
// only, as it needs Qt Widgets, which the runtime itself does not link.
//
// Threading: the GUI thread.
#pragma once

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace kestrava::com {

// Moves `widget` out of its current container's layout into `container`
// (laid out to fill it; null takes it out). It keeps its visibility: shown
// unless the control hid it explicitly.
inline void EmbedControlWidget(QWidget& widget, QWidget* container) {
    const bool shown = !(widget.testAttribute(Qt::WA_WState_ExplicitShowHide) && widget.isHidden());
    if (QWidget* old = widget.parentWidget(); old && old->layout())
        old->layout()->removeWidget(&widget);
    widget.setParent(container);
    if (container) {
        QLayout* layout = container->layout();
        if (!layout)
            layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(&widget);
    }
    widget.setVisible(shown);
}

}  // namespace kestrava::com
