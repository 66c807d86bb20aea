// Writing a file so that the old one stays until the new one is complete:
// the writer fills a temporary file in the target's folder, which then
// replaces the target in one rename. A failing writer leaves the target as
// it was and the temporary file removed.
//
// Threading: any thread.
#pragma once

#include <QString>
#include <functional>

namespace kestrava::shell {

// `write` gets the temporary file's name and raises on failure. Raises
// rtl::Exception when the temporary file cannot be made or the target not
// replaced.
void ReplaceFile(const QString& target, const std::function<void(const QString&)>& write);

}  // namespace kestrava::shell
