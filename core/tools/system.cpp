#include "core/tools/system.h"

#include <pwd.h>
#include <unistd.h>

#include <QDate>
#include <QFile>
#include <QMutex>
#include <QStringConverter>
#include <QSysInfo>
#include <atomic>
#include <optional>
#include <vector>

#include "core/tools/paths.h"
#include "platform/rtl/ansi_code_page.h"

namespace kestrava {
namespace {

QString ReadUserName() {
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name) {
        return QString::fromLocal8Bit(found->pw_name);
    }
    for (const char* var : {"USER", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("Unknown");
}

QStringList ReadWordFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QString text;
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        text = QStringDecoder(*encoding)(bytes);
    } else {
        text = rtl::AnsiToString(bytes);
    }
    QStringList words;
    for (QStringView line : QStringView(text).split(u'\n')) {
        const QString word = line.trimmed().toString().toUpper();
        if (!word.isEmpty())
            words << word;
    }
    return words;
}

QMutex reservedMutex;
std::optional<QStringList> reservedWords;

std::atomic<int> bdeCounter{0};

}  // namespace

const QString& ComputerName() {
    static const QString name = [] {
        const QString host = QSysInfo::machineHostName();
        return host.isEmpty() ? QStringLiteral("Unknown") : host;
    }();
    return name;
}

const QString& OSUserName() {
    static const QString name = ReadUserName();
    return name;
}

QStringList ReservedWords() {
    QMutexLocker lock(&reservedMutex);
    if (!reservedWords) {
        reservedWords = ReadWordFile(HostProgramDir() + QStringLiteral("/sql_reserved_words.txt"));
    }
    return *reservedWords;
}

void LoadReservedWords(const QString& fileName) {
    QStringList words = ReadWordFile(fileName);
    QMutexLocker lock(&reservedMutex);
    reservedWords = std::move(words);
}

const rtl::FormatSettings& UserLocale() {
    static const rtl::FormatSettings locale = [] {
        rtl::FormatSettings s = rtl::DefaultFormatSettings();
        for (QString& month : s.longMonthNames)
            month = month.toUpper();
        return s;
    }();
    return locale;
}

QChar LocaleDecimalSeparator() {
    return UserLocale().decimalSeparator;
}

int CurrentYear() {
    static const int year = QDate::currentDate().year();
    return year;
}

QString GetNewBDEDatabaseName() {
    return QStringLiteral("BDE") + QString::number(bdeCounter.fetch_add(1) + 1);
}

}  // namespace kestrava
