/*
 * Reads facts about the machine, user and locale once and hands out the kept values.
 * Function-local statics do the keeping: the first call computes the value, and concurrent first
 * callers wait for it. The database name counter is the one value that moves on, and it is atomic.
 */
#include "core/tools/system.h"

#include <pwd.h>
#include <unistd.h>

#include <QDate>
#include <QSysInfo>
#include <atomic>
#include <vector>

namespace kestrava {
namespace {

// Asks the password database for the effective user first; the environment counts only when that
// gives no name.
QString ReadUserName() {
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name) {
        // The name points into the local buffer, so it is copied before returning.
        return QString::fromLocal8Bit(found->pw_name);
    }
    for (const char* var : {"USER", "LOGNAME"}) {
        const QString v = qEnvironmentVariable(var);
        if (!v.isEmpty())
            return v;
    }
    return QStringLiteral("Unknown");
}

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
    // A run that passes New Year keeps the old year.
    static const int year = QDate::currentDate().year();
    return year;
}

QString GetNewBDEDatabaseName() {
    // fetch_add returns the value before the addition, so the first call gets 0 and gives BDE1.
    return QStringLiteral("BDE") + QString::number(bdeCounter.fetch_add(1) + 1);
}

}  // namespace kestrava
