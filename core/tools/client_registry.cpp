/*
 * Finds database client programs through registry values and reduces a tnsnames.ora file to its
 * entry names. GetTnsNamesList takes the folder from GetOracleHome, picks the file and passes its
 * decoded text to ParseTnsNames, which touches neither registry nor disk. A look-up that leads
 * nowhere ends in empty text or false, not in an error.
 */
#include "core/tools/client_registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "core/tools/paths.h"
#include "platform/registry/registry.h"
#include "platform/rtl/ansi_code_page.h"

namespace kestrava {

using registry::Registry;
using registry::RootKey;

bool RunBDEAdministrator() {
    const QString folder = registry::ReadRegistryString(
        RootKey::LocalMachine, QStringLiteral("Software\\Borland\\Database Engine"),
        QStringLiteral("DLLPATH"));
    if (folder.isEmpty())
        return false;
    const QFileInfo program(QDir(LocalPath(folder)), QStringLiteral("bdeadmin.exe"));
    if (!program.isFile() || !program.isExecutable())
        return false;
    return QProcess::startDetached(program.absoluteFilePath(), {});
}

QString GetOracleHome() {
    const QString lastHome = registry::ReadRegistryString(
        RootKey::LocalMachine, QStringLiteral("Software\\ORACLE\\ALL_HOMES"),
        QStringLiteral("LAST_HOME"));
    // Once LAST_HOME is set it decides alone: with "2" only the key ending in HOME2 is read, and
    // the version keys below are not tried even if that gives nothing.
    if (!lastHome.isEmpty()) {
        return registry::ReadRegistryString(RootKey::LocalMachine,
                                            QStringLiteral("Software\\ORACLE\\HOME") + lastHome,
                                            QStringLiteral("ORACLE_HOME"));
    }
    Registry reg(RootKey::LocalMachine);
    // The second key is opened only when the first cannot be, so reg stands on the key whose value
    // is read next.
    if (reg.OpenKeyReadOnly(QStringLiteral("Software\\ORACLE\\KEY_OraDb10g_home1")) ||
        reg.OpenKeyReadOnly(QStringLiteral("Software\\ORACLE\\KEY_OraDb11g_home1"))) {
        return reg.ReadString(QStringLiteral("ORACLE_HOME"));
    }
    return QString();
}

QString GetTnsNamesList() {
    const QString home = GetOracleHome();
    if (home.isEmpty())
        return QString();
    for (const char* folder : {"network", "net8", "net80", "net81"}) {
        QFile file(QDir::cleanPath(LocalPath(home) + QLatin1Char('/') + QLatin1String(folder) +
                                   QStringLiteral("/admin/tnsnames.ora")));
        if (!file.exists())
            continue;
        // A file that exists but cannot be opened ends the search; later folders are not tried.
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        return ParseTnsNames(rtl::AnsiToString(file.readAll()));
    }
    return QString();
}

QString ParseTnsNames(const QString& text) {
    QString names;
    int depth = 0;
    bool inComment = false;
    for (const QChar c : text) {
        if (inComment) {
            // The line break that ends a comment is dropped with it. Of a CR LF pair, the LF then
            // reaches the switch and is skipped as a blank.
            inComment = c != u'\n' && c != u'\r';
            continue;
        }
        switch (c.unicode()) {
            case u'#':
                inComment = true;
                break;
            case u'(':
                ++depth;
                break;
            case u')':
                // A stray ")" leaves the depth at 0; a negative depth would make the names after
                // it disappear.
                if (depth > 0)
                    --depth;
                break;
            case u' ':
            case u'\t':
            case u'\r':
            case u'\n':
                break;
            default:
                // "A = (x = (y))" goes to depth 2 and back to 0, leaving "A=". After a group that
                // is never closed, nothing more is kept.
                if (depth == 0)
                    names += c;
        }
    }
    return names;
}

}  // namespace kestrava
