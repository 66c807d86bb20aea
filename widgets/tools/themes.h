// The look of the library's windows: one application style with a palette
// (the panel colour that windows read, tool-bar, menu, status-bar and
// selection colours) and the component stylers of the tools module that
// carry it to tool bars, menus, panels, pagers, status bars and tab sets.
//
// Threading: main thread only.
#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

namespace kestrava::shell {

enum class TApplicationStyle {
    Office2003Blue,
    Office2003Silver,
    Office2003Olive,
    Office2007Luna,
    Office2007Obsidian,
    Office2007Silver,
    Office2010Blue,
    Office2010Silver,
    Office2010Black,
    WindowsXP,
    Whidbey,
    WindowsVista,
    Windows7,
    Terminal,
    Custom,  // the platform's own colours
};

struct TThemeColors {
    QColor panel;  // panels, fixed grid cells, grid titles
    QColor panelBorder;
    QColor toolBar;     // tool bars and docks (top of the gradient)
    QColor toolBarEnd;  // bottom of the gradient
    QColor menu;
    QColor statusBar;
    QColor text;       // text on panels and bars
    QColor selection;  // hot and selected items
};

// The style a theme number stands for; false for a number outside 0..13.
bool ThemeStyle(int themeId, TApplicationStyle& style);
TThemeColors StyleColors(TApplicationStyle style);
// The widget palette of a style: window and button colours from the panel,
// highlight from the selection.
QPalette StylePalette(TApplicationStyle style);

// One component styler (AMOS, APS, ATOS, ...): the style its components
// take. A styler set to Custom shows the platform's colours.
class TComponentStyler {
  public:
    explicit TComponentStyler(QString kind) : kind_(std::move(kind)) {}
    const QString& Kind() const { return kind_; }
    TApplicationStyle Style() const { return style_; }
    void SetStyle(TApplicationStyle style) { style_ = style; }
    TThemeColors Colors() const { return StyleColors(style_); }

  private:
    QString kind_;
    TApplicationStyle style_ = TApplicationStyle::Custom;
};

}  // namespace kestrava::shell
