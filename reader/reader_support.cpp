/*
 * Names source kinds, resolves file names and lists files through free functions that keep no
 * state between calls. File names take one path: UnquoteFileName strips quotes and passes the rest
 * to ReplaceCommonDocumentsDir, which puts the folder from CommonDocumentsDir in place of the
 * macro. UpdateSourceFileInfo uses the same replacement and writes into the connection it is
 * given; the other functions return their results. FindFiles leaves name matching to QDir, while
 * MatchesMask compares two strings without touching the disk.
 */
#include "reader/reader_support.h"

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>

namespace kestrava::reader_support {

QString KindLogName(TDataSourceType kind) {
    static const char* const kNames[] = {"Unknown",
                                         "Text",
                                         "ODBC",
                                         "Dbf",
                                         "MS Access",
                                         "Excel",
                                         "MS Sql Server",
                                         "Oracle",
                                         "Entered by the User",
                                         "MySql",
                                         "PostgreSQL",
                                         "Interbase",
                                         "OleDB",
                                         "Insert",
                                         "File System",
                                         "Email",
                                         "SqLite",
                                         "XML",
                                         "MS Sql Server Compact Edition",
                                         "IMAP",
                                         "HL7",
                                         "Twitter",
                                         "RSS",
                                         "Google Spreadsheet",
                                         "FTP",
                                         "SMTP",
                                         "POP3",
                                         "QVX",
                                         "Event Log",
                                         "Sales Force",
                                         "JDBC",
                                         "Clarion",
                                         "Bright Pearl",
                                         "Sugar CRM",
                                         "QVD",
                                         "BDE",
                                         "Unknown",
                                         "HTTP",
                                         "Unknown",
                                         "SMS",
                                         "MSMQ",
                                         "Tableau",
                                         "Slemma",
                                         "ActiveDirectory"};
    const int n = Ord(kind);
    // The table is indexed by Ord(kind), so its order must follow the ordinals and the bound must
    // grow with it: 5 gives "Excel", while -1 and 44 give "Unknown".
    return n >= 0 && n < 44 ? QString::fromLatin1(kNames[n]) : QStringLiteral("Unknown");
}

QString CommonDocumentsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString ReplaceCommonDocumentsDir(const QString& text) {
    QString out = text;
    return out.replace(QStringLiteral("<CommonDocumentsDir>"), CommonDocumentsDir());
}

// Each quote is tested on its own, so a name with a quote at one end only loses that one, and a
// name of a single quote becomes empty.
QString UnquoteFileName(const QString& name) {
    QString n = name;
    if (n.endsWith(u'"')) {
        n.chop(1);
    }
    if (n.startsWith(u'"')) {
        n.remove(0, 1);
    }
    return ReplaceCommonDocumentsDir(n);
}

void UpdateSourceFileInfo(TReaderConnection& c) {
    // The ordinals are those KindLogName indexes by: 1 is Text, 16 SqLite. For other kinds the two
    // fields keep their former values, as they do when the file does not exist.
    switch (Ord(c.ConnectionType)) {
        case 1:
        case 4:
        case 5:
        case 11:
        case 13:
        case 14:
        case 16:
        case 17:
        case 18:
            break;
        default:
            return;
    }
    const QFileInfo info(ReplaceCommonDocumentsDir(c.SourceFile));
    if (!info.exists()) {
        return;
    }
    c.SourceFileCreationDate =
        info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    c.SourceFileSize = static_cast<std::int32_t>(info.size());
}

QString ComputerName() {
    char buffer[256] = {};
    // gethostname may leave a cut-off name without its NUL. The buffer starts zeroed and its last
    // byte is held back from the call, so the text ends within it.
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') {
        return QStringLiteral("Unknown");
    }
    return QString::fromLocal8Bit(buffer);
}

QString OSUserName() {
    const QString name = qEnvironmentVariable("USER");
    return name.isEmpty() ? QStringLiteral("Unknown") : name;
}

QStringList FindFiles(const QString& folder, const QString& mask, bool subfolders) {
    QStringList out;
    // "*.*" means every file, also those without an extension.
    const QString filter = mask == QLatin1String("*.*") ? QStringLiteral("*") : mask;
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QString dir = pending.takeFirst();
        QDir d(dir);
        // Without QDir::CaseSensitive the filter ignores case, so "*.TXT" also finds a.txt, unlike
        // the exact comparison in MatchesMask.
        const QStringList files =
            d.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& f : files) {
            out << dir + f;
        }
        if (subfolders) {
            const QStringList subs =
                d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
            // Prepending from last to first keeps subfolders in name order ahead of what was
            // waiting: with x and y below a/ and b/ still pending, the list becomes a/x/, a/y/,
            // b/.
            for (int i = static_cast<int>(subs.size()) - 1; i >= 0; --i) {
                pending.prepend(dir + subs[i] + QLatin1Char('/'));
            }
        }
    }
    return out;
}

bool MatchesMask(const QString& name, const QString& mask) {
    // Iterative wildcard match with one back-tracking point for the last "*".
    qsizetype n = 0, m = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (starM >= 0) {
            // The last star takes one more character and the rest of the mask is tried again. For
            // "abcbd" against "a*bd" the star first takes nothing and "d" fails at "c"; the retry
            // from index 3 succeeds, with the star holding "bc".
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "a*" accepts "a".
    while (m < mask.size() && mask[m] == u'*') {
        ++m;
    }
    return m == mask.size();
}

}  // namespace kestrava::reader_support
