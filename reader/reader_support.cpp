#include "reader/reader_support.h"

#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <cmath>

namespace kestrava::reader_support {

QString FormatThousands(double value) {
    const double rounded = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    QString digits = QString::number(static_cast<qint64>(std::fabs(rounded)));
    const QString separator = QLocale::system().groupSeparator();
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) {
        digits.insert(i, separator);
    }
    return rounded < 0 ? QStringLiteral("-") + digits : digits;
}

QString FormatHms(double days) {
    const double fraction = days - std::floor(days);
    auto ms = static_cast<qint64>(std::llround(fraction * 86400000.0));
    ms %= 86400000;
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString FormatStarted(const QDateTime& t) {
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

QString FormatStamp(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyyMMddHHmmss"));
}

std::int64_t RoundHalfEven(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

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
    return n >= 0 && n < 44 ? QString::fromLatin1(kNames[n]) : QStringLiteral("Unknown");
}

QString DecodeDelimiter(const QString& name) {
    QString n = name;
    while (n.endsWith(u' ')) {
        n.chop(1);
    }
    if (n == QLatin1String("SPACE")) {
        return QStringLiteral(" ");
    }
    if (n == QLatin1String("TAB")) {
        return QStringLiteral("\t");
    }
    if (n == QLatin1String("CR+LF")) {
        return QStringLiteral("\r\n");
    }
    if (n == QLatin1String("CR")) {
        return QStringLiteral("\r");
    }
    if (n == QLatin1String("LF")) {
        return QStringLiteral("\n");
    }
    return n.isEmpty() ? QStringLiteral(" ") : n;
}

QString GetUniqueFieldName(const TFieldMaps& fields, int n, const QString& name) {
    if (name.isEmpty() || n <= 0) {
        return name;
    }
    const int limit = std::min<int>(n, static_cast<int>(fields.size()));
    for (int i = 0; i < limit; ++i) {
        if (fields[static_cast<size_t>(i)].FieldName == name) {
            const QString suffix = QStringLiteral("_%1").arg(n + 1);
            if (name.endsWith(u']')) {
                return name.left(name.size() - 1) + suffix + QStringLiteral("]");
            }
            return name + suffix;
        }
    }
    return name;
}

QString CommonDocumentsDir() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString ReplaceCommonDocumentsDir(const QString& text) {
    QString out = text;
    return out.replace(QStringLiteral("<CommonDocumentsDir>"), CommonDocumentsDir());
}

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
        const QStringList files =
            d.entryList({filter}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        for (const QString& f : files) {
            out << dir + f;
        }
        if (subfolders) {
            const QStringList subs =
                d.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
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
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') {
        ++m;
    }
    return m == mask.size();
}

}  // namespace kestrava::reader_support
