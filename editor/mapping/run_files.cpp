/*
 * Picks a writable folder for run files and empties such a file through a temporary one that
 * replaces it on commit.
 */
#include "editor/mapping/run_files.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "core/tools/paths.h"

namespace kestrava::editor {

QString DefaultRunFile(const QString& fileName) {
    QString folder = HostProgramDir();
    if (!QFileInfo(folder).isWritable()) {
        folder = qEnvironmentVariable("XDG_STATE_HOME");
        // A relative value counts as unset, since the result would otherwise depend on the working
        // directory.
        if (folder.isEmpty() || QDir::isRelativePath(folder))
            folder = QDir::homePath() + QStringLiteral("/.local/state");
        QDir().mkpath(folder);
    }
    return folder + u'/' + fileName;
}

QString RunFilePath(const QString& boxText) {
    return UnquoteFileName(boxText);
}

bool ClearRunFile(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("\xEF\xBB\xBF");
    return file.commit();
}

}  // namespace kestrava::editor
