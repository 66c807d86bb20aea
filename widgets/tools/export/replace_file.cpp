/*
 * Swaps a finished file into place under an existing name. The temporary file is opened just to
 * claim a unique name, closed, and handed to the callback by name; rights are set before the
 * rename so that the target appears with them already. An exception at any step leaves removal to
 * the QTemporaryFile destructor.
 */
#include "widgets/tools/export/replace_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/exception.h"
#include "widgets/tools/tools_messages.h"

namespace kestrava::shell {

void ReplaceFile(const QString& target, const std::function<void(const QString&)>& write) {
    const QFileInfo info(target);
    // A rename works only within one file system, hence the target's own folder: out.xls gives
    // ".~out.xls." plus six generated characters.
    QTemporaryFile temporary(info.absoluteDir().filePath(QStringLiteral(".~") + info.fileName() +
                                                         QStringLiteral(".XXXXXX")));
    if (!temporary.open()) {
        throw rtl::Exception(
            QString::fromUtf8(messages::kCannotWriteFile).arg(target, temporary.errorString()));
    }
    const QString name = temporary.fileName();
    temporary.close();
    write(name);
    // The temporary file is private; the result gets the target's rights,
    // or those of a new file.
    QFile::setPermissions(name, info.exists() ? QFile::permissions(info.absoluteFilePath())
                                              : QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ReadGroup | QFile::ReadOther);
    // rename() replaces the target in one step; QFile::rename would not.
    if (std::rename(QFile::encodeName(name).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        throw rtl::Exception(QString::fromUtf8(messages::kCannotReplaceFile)
                                 .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    }
    // The file now bears the target's name, so nothing is left to remove under the temporary one.
    temporary.setAutoRemove(false);
}

}  // namespace kestrava::shell
