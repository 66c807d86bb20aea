/*
 * Finds out whether a file can be read by opening it, after an isFile test that gives a folder the
 * plain not-found text without a system reason.
 */
#include "reader/sources/listeners/response_file.h"

#include <QFile>
#include <QFileInfo>

#include "reader/reader_messages.h"

namespace kestrava::listeners {

QString ResponseFileProblem(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return ReaderMessages::FileNotFound(path);
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ReaderMessages::FileNotFound(path) + QStringLiteral(" ") + file.errorString();
    }
    return {};
}

}  // namespace kestrava::listeners
