/*
 * Resolves a text to a URL and, only if that succeeds, passes it to the injected function or, when
 * none is set, to QDesktopServices.
 */
#include "widgets/support/shell_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <utility>

namespace kestrava::shell {

namespace {
ShellOpenerFunction& Opener() {
    static ShellOpenerFunction opener;
    return opener;
}
}  // namespace

std::optional<QUrl> ShellTargetUrl(const QString& target) {
    const QString text = target.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        return url.host().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    if (url.isValid() && scheme == QLatin1String("mailto"))
        return url.path().isEmpty() ? std::nullopt : std::optional<QUrl>(url);
    // A one-letter scheme is a Windows drive, not a scheme.
    if (url.isValid() && scheme.size() > 1 && scheme != QLatin1String("file"))
        return std::nullopt;
    QString path = text;
    if (scheme == QLatin1String("file"))
        path = url.toLocalFile();
    const QFileInfo info(path);
    // A relative name passes only if it exists from the working directory; an absolute path passes
    // even when nothing is there yet.
    if (!info.isAbsolute() && !info.exists())
        return std::nullopt;
    return QUrl::fromLocalFile(info.absoluteFilePath());
}

bool ShellOpen(const QString& target) {
    const std::optional<QUrl> url = ShellTargetUrl(target);
    if (!url)
        return false;
    if (Opener())
        return Opener()(*url);
    return QDesktopServices::openUrl(*url);
}

// The caller gets the old function back and can reinstall it later, as a scoped replacement does.
ShellOpenerFunction SetShellOpener(ShellOpenerFunction opener) {
    return std::exchange(Opener(), std::move(opener));
}

}  // namespace kestrava::shell
