/*
 * Keeps a window's settings and geometry as text values under a per-user registry key. Integers,
 * booleans and string lists are converted to and from text on top of one string read and one
 * string write, which each open the registry anew. Reads return nullopt when there is no usable
 * value, so callers can tell that from a stored zero or empty text. Placement is built on the
 * integer calls, and its stored mode decides whether position, size or neither is handled.
 */
#include "widgets/support/form_storage.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "platform/registry/registry.h"

namespace kestrava::shell {

namespace {

const QString kRootKey = QStringLiteral("SOFTWARE\\Varnhold");

// Case and outer spaces are ignored. Other integers count as numbers, so "2" is true and "0" is
// false, while "maybe" or empty text gives nullopt rather than false.
std::optional<bool> BoolFromText(const QString& value) {
    const QString t = value.trimmed().toUpper();
    if (t == QLatin1String("TRUE") || t == QLatin1String("YES") || t == QLatin1String("Y"))
        return true;
    if (t == QLatin1String("FALSE") || t == QLatin1String("NO") || t == QLatin1String("N"))
        return false;
    bool ok = false;
    const int n = t.toInt(&ok);
    if (ok)
        return n != 0;
    return std::nullopt;
}

// Tests only the top 30 pixels of the rectangle, so a window whose body is visible but whose top
// strip lies above every screen is rejected.
bool OnSomeScreen(const QRect& rect) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        // At least a corner of the title bar must be reachable.
        if (screen->availableGeometry().intersects(QRect(rect.topLeft(), QSize(rect.width(), 30))))
            return true;
    }
    return false;
}

}  // namespace

FormStorage::FormStorage(QString path, StoredPlacement placement)
    : path_(std::move(path)), placement_(placement) {}

// Trailing separators of either kind are dropped, so "Main\\/" and "Main" address the same key; an
// empty path means the root key itself.
QString FormStorage::Key() const {
    QString p = path_;
    while (p.endsWith(QLatin1Char('\\')) || p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p.isEmpty() ? kRootKey : kRootKey + QLatin1Char('\\') + p;
}

std::optional<QString> FormStorage::ReadString(const QString& name) const {
    registry::Registry reg(registry::RootKey::CurrentUser);
    if (!reg.OpenKeyReadOnly(Key()) || !reg.ValueExists(name))
        return std::nullopt;
    return reg.ReadString(name);
}

std::optional<int> FormStorage::ReadInteger(const QString& name) const {
    const std::optional<QString> text = ReadString(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int v = text->trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

std::optional<bool> FormStorage::ReadBool(const QString& name) const {
    const std::optional<QString> text = ReadString(name);
    return text ? BoolFromText(*text) : std::nullopt;
}

std::optional<QStringList> FormStorage::ReadStrings(const QString& name) const {
    const std::optional<QString> text = ReadString(name);
    if (!text)
        return std::nullopt;
    // Splitting empty text would yield one empty string, so an empty list needs this case to
    // survive a round trip.
    if (text->isEmpty())
        return QStringList();
    // Newline is the separator, so an entry that contains one comes back as several entries.
    return text->split(QLatin1Char('\n'));
}

bool FormStorage::WriteString(const QString& name, const QString& value) const {
    registry::Registry reg(registry::RootKey::CurrentUser);
    return reg.OpenKey(Key(), true) && reg.WriteString(name, value);
}

bool FormStorage::WriteInteger(const QString& name, int value) const {
    return WriteString(name, QString::number(value));
}

bool FormStorage::WriteBool(const QString& name, bool value) const {
    return WriteString(name, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

bool FormStorage::WriteStrings(const QString& name, const QStringList& lines) const {
    return WriteString(name, lines.join(QLatin1Char('\n')));
}

bool FormStorage::RestorePlacement(QWidget& window) const {
    if (placement_ == StoredPlacement::None)
        return false;
    const std::optional<int> left = ReadInteger(QStringLiteral("Left"));
    const std::optional<int> top = ReadInteger(QStringLiteral("Top"));
    if (!left || !top)
        return false;
    QSize size = window.size();
    if (placement_ == StoredPlacement::PositionAndSize) {
        const std::optional<int> width = ReadInteger(QStringLiteral("Width"));
        const std::optional<int> height = ReadInteger(QStringLiteral("Height"));
        // A missing or non-positive dimension discards both, keeping the window's current size
        // while the position is still restored.
        if (width && height && *width > 0 && *height > 0)
            size = QSize(*width, *height).expandedTo(window.minimumSizeHint());
    }
    // Checked before the window is touched, so a position on a disconnected monitor leaves it
    // unchanged.
    if (!OnSomeScreen(QRect(QPoint(*left, *top), size)))
        return false;
    window.resize(size);
    window.move(*left, *top);
    return true;
}

void FormStorage::SavePlacement(const QWidget& window) const {
    if (placement_ == StoredPlacement::None)
        return;
    // pos() includes the window frame, matching move() on restore, just as width() and height()
    // match resize().
    WriteInteger(QStringLiteral("Left"), window.pos().x());
    WriteInteger(QStringLiteral("Top"), window.pos().y());
    if (placement_ == StoredPlacement::PositionAndSize) {
        WriteInteger(QStringLiteral("Width"), window.width());
        WriteInteger(QStringLiteral("Height"), window.height());
    }
}

}  // namespace kestrava::shell
