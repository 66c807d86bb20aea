/*
 * Converts GUIDs to and from text, taking hex digits of either case and optional braces, and
 * writing upper case with braces.
 */
#include <QRegularExpression>

#include "platform/com/com_types.h"

namespace kestrava::com {

std::optional<GUID> GuidFromString(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\{?([0-9A-Fa-f]{8})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-([0-9A-Fa-f]{4})-(["
                       "0-9A-Fa-f]{12})\\}?$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = pattern.match(t);
    // The pattern lets each brace be missing on its own, so this rejects text with only one of
    // them.
    if (!m.hasMatch() || t.startsWith(QLatin1Char('{')) != t.endsWith(QLatin1Char('}')))
        return std::nullopt;
    GUID g;
    g.Data1 = m.captured(1).toUInt(nullptr, 16);
    g.Data2 = static_cast<std::uint16_t>(m.captured(2).toUInt(nullptr, 16));
    g.Data3 = static_cast<std::uint16_t>(m.captured(3).toUInt(nullptr, 16));
    // Groups four and five join into 16 digits, two per byte: i = 2 reads digits 4 and 5.
    const QString tail = m.captured(4) + m.captured(5);
    for (int i = 0; i < 8; ++i)
        g.Data4[i] = static_cast<std::uint8_t>(tail.mid(2 * i, 2).toUInt(nullptr, 16));
    return g;
}

QString GuidToString(const GUID& g) {
    QString tail;
    for (int i = 0; i < 8; ++i) {
        if (i == 2)
            tail += QLatin1Char('-');
        // The width keeps a leading zero: byte 0x0F gives "0f", raised to "0F" at the end.
        tail += QStringLiteral("%1").arg(g.Data4[i], 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("{%1-%2-%3-%4}")
        .arg(g.Data1, 8, 16, QLatin1Char('0'))
        .arg(g.Data2, 4, 16, QLatin1Char('0'))
        .arg(g.Data3, 4, 16, QLatin1Char('0'))
        .arg(tail)
        .toUpper();
}

}  // namespace kestrava::com
