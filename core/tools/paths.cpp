/*
 * Works out folders and turns file names from scripts into usable paths. UnquoteFileName strips
 * the quotes, then passes the name through ReplaceCommonDocumentsDir and LocalPath; the macro and
 * the default rejected file both take their folder from CommonDocumentsDir. That folder is an
 * override guarded by a mutex, or the platform's documents folder while the override is empty.
 */
#include "core/tools/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

namespace kestrava {
namespace {

QMutex commonDocumentsMutex;
QString commonDocumentsOverride;

// The size test keeps the root folder: "//" shrinks to "/" and stops there.
QString WithoutTrailingSlash(QString dir) {
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

}  // namespace

QString CommonDocumentsDir() {
    {
        QMutexLocker lock(&commonDocumentsMutex);
        if (!commonDocumentsOverride.isEmpty())
            return commonDocumentsOverride;
    }
    return WithoutTrailingSlash(
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

void SetCommonDocumentsDir(const QString& dir) {
    QMutexLocker lock(&commonDocumentsMutex);
    commonDocumentsOverride = WithoutTrailingSlash(dir);
}

QString DefaultRejectedFile() {
    return CommonDocumentsDir() + QStringLiteral("/Kornu/Mirelta/Logs/Rejected.tab");
}

QString ReplaceCommonDocumentsDir(const QString& text) {
    static const QString macro = QStringLiteral("<CommonDocumentsDir>");
    if (!text.contains(macro))
        return text;
    QString result = text;
    return result.replace(macro, CommonDocumentsDir(), Qt::CaseSensitive);
}

QString LocalPath(const QString& path) {
    QString result = path;
    return result.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString UnquoteFileName(const QString& fileName) {
    QString name = fileName;
    // A lone quote is used up here, so the name is already empty at the next test.
    if (name.endsWith(QLatin1Char('"')))
        name.chop(1);
    if (name.startsWith(QLatin1Char('"')))
        name.remove(0, 1);
    // The macro goes first so that backslashes in the folder it brings in become slashes too.
    return LocalPath(ReplaceCommonDocumentsDir(name));
}

QString HostProgramDir() {
    // The link names the running executable whether or not a Qt application
    // object exists yet.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    // Without a readable link the current folder stands in.
    return exe.symLinkTarget().isEmpty() ? QDir::currentPath()
                                         : QFileInfo(exe.symLinkTarget()).absolutePath();
}

}  // namespace kestrava
