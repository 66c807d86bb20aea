/*
 * Maps theme numbers to styles and styles to colours, both from the one table kStyles. ThemeStyle
 * uses the number as a row index, while StyleColors searches the rows by style and falls back to
 * the platform's palette when none matches. StylePalette builds on StyleColors and lays its
 * colours over the platform's standard palette.
 */
#include "widgets/tools/themes.h"

#include <QApplication>
#include <QStyle>
#include <array>

namespace kestrava::shell {

namespace {

struct StyleEntry {
    TApplicationStyle style;
    // panel, border, tool bar, tool bar end, menu, status bar, text, selection
    std::array<const char*, 8> colors;
};

// A row's index is its theme number, so moving or inserting a row renumbers the themes after it.
// The enum's order does not matter to the lookups here.
const std::array<StyleEntry, 14> kStyles{{
    {TApplicationStyle::Office2003Blue,
     {"#c3daf9", "#6f9dd9", "#e3efff", "#7ba2e7", "#f6f6f6", "#a6c4ef", "#000000", "#ffd58c"}},
    {TApplicationStyle::Office2003Silver,
     {"#e3e3ec", "#9190a8", "#f9f9ff", "#b9b9cc", "#fcfcfc", "#c8c8d8", "#000000", "#ffd58c"}},
    {TApplicationStyle::Office2003Olive,
     {"#e2e8c8", "#8ea366", "#f4f7de", "#b7c691", "#fafaf0", "#cbd6a6", "#000000", "#ffd58c"}},
    {TApplicationStyle::Office2007Luna,
     {"#bfdbff", "#8db2e3", "#e4efff", "#a7c8f2", "#fafafa", "#c9ddf5", "#15428b", "#ffe38b"}},
    {TApplicationStyle::Office2007Obsidian,
     {"#535353", "#2f2f2f", "#6f6f6f", "#3f3f3f", "#e8e8e8", "#494949", "#ffffff", "#ffb545"}},
    {TApplicationStyle::Office2007Silver,
     {"#dde2ea", "#a5acb5", "#f2f4f7", "#c6ccd5", "#fafafa", "#d2d7de", "#000000", "#ffe38b"}},
    {TApplicationStyle::Office2010Blue,
     {"#cfddee", "#a0b4cc", "#e9eff7", "#c7d7ea", "#ffffff", "#d6e2f0", "#1e395b", "#fde59a"}},
    {TApplicationStyle::Office2010Silver,
     {"#e9edf1", "#b7bcc3", "#f7f8f9", "#dfe3e8", "#ffffff", "#e4e8ec", "#3b3b3b", "#fde59a"}},
    {TApplicationStyle::Office2010Black,
     {"#3f3f3f", "#1f1f1f", "#5b5b5b", "#454545", "#f0f0f0", "#363636", "#f0f0f0", "#fcc870"}},
    {TApplicationStyle::WindowsXP,
     {"#ece9d8", "#aca899", "#fbfaf6", "#d8d3bd", "#ffffff", "#e2dfce", "#000000", "#316ac5"}},
    {TApplicationStyle::Whidbey,
     {"#f0efe8", "#b9b5a7", "#fafaf7", "#ddd9cc", "#fcfcf9", "#e6e4db", "#000000", "#c1d2ee"}},
    {TApplicationStyle::WindowsVista,
     {"#eaeff6", "#a9b8cc", "#fcfdfe", "#d4deea", "#ffffff", "#dde6f1", "#1e1e1e", "#c3e3fb"}},
    {TApplicationStyle::Windows7,
     {"#dae4f0", "#9fb2c7", "#f6f9fc", "#cfdcec", "#ffffff", "#d9e4f1", "#1e395b", "#cce8ff"}},
    {TApplicationStyle::Terminal,
     {"#1a1a1a", "#00a000", "#262626", "#101010", "#202020", "#141414", "#33ff33", "#005f00"}},
}};

}  // namespace

bool ThemeStyle(int themeId, TApplicationStyle& style) {
    // The range is checked before the cast to size_t, which would turn a negative number into a
    // huge index. On failure `style` keeps the caller's value.
    if (themeId < 0 || themeId >= static_cast<int>(kStyles.size()))
        return false;
    style = kStyles[static_cast<size_t>(themeId)].style;
    return true;
}

TThemeColors StyleColors(TApplicationStyle style) {
    for (const StyleEntry& e : kStyles) {
        if (e.style != style)
            continue;
        // The index follows the order of the table's colour texts, which is also the member order
        // of TThemeColors. All three must change together.
        const auto c = [&](size_t i) { return QColor(QString::fromLatin1(e.colors[i])); };
        return {c(0), c(1), c(2), c(3), c(4), c(5), c(6), c(7)};
    }
    // Reached for Custom, which has no row. Both ends of the tool bar gradient get the Button
    // colour, so it comes out flat.
    const QPalette p = QApplication::style()->standardPalette();
    return {p.color(QPalette::Window),     p.color(QPalette::Mid),      p.color(QPalette::Button),
            p.color(QPalette::Button),     p.color(QPalette::Base),     p.color(QPalette::Window),
            p.color(QPalette::WindowText), p.color(QPalette::Highlight)};
}

QPalette StylePalette(TApplicationStyle style) {
    if (style == TApplicationStyle::Custom)
        return QApplication::style()->standardPalette();
    const TThemeColors c = StyleColors(style);
    // Starting from the standard palette keeps valid colours in the roles not set below, such as
    // Base and Text. The menu, status bar and gradient end colours have no role here and are read
    // from TThemeColors.
    QPalette p = QApplication::style()->standardPalette();
    p.setColor(QPalette::Window, c.panel);
    p.setColor(QPalette::Button, c.toolBar);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::Mid, c.panelBorder);
    // Lightness is the mean of the largest and smallest channel: #ffd58c gives (255 + 140) / 2 =
    // 197 and black text, #316ac5 gives (197 + 49) / 2 = 123 and white text.
    p.setColor(QPalette::Highlight, c.selection);
    // Light selections need dark text, dark ones light text.
    p.setColor(QPalette::HighlightedText,
               c.selection.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white));
    return p;
}

}  // namespace kestrava::shell
