// Opens a document or address with the desktop's default program, as the
// windows do after an export or for a "open file" button. Only local files
// (as file URLs) and http, https and mailto addresses are opened; anything
// else (other schemes, text that is neither) is refused, so a stored or
// typed text can never start a program.
//
// Threading: main thread only. The opener is process-wide and injectable
// (tests record instead of starting programs).
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace kestrava::shell {

// The URL `target` stands for: an existing or absolute local path as a file
// URL; an http, https or mailto address as it is. Nothing for anything else.
std::optional<QUrl> ShellTargetUrl(const QString& target);

// Opens `target`; false when it is refused or the desktop could not open it.
bool ShellOpen(const QString& target);

// Replaces the desktop opener (QDesktopServices) by `opener`; an empty
// function restores it. Returns the replaced opener.
using ShellOpenerFunction = std::function<bool(const QUrl&)>;
ShellOpenerFunction SetShellOpener(ShellOpenerFunction opener);

}  // namespace kestrava::shell
