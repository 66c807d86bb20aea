// Journal files for the event-log tests: systemd-journal-remote turns a
// committed export-format file of testdata/services/eventlog/ into a folder
// with one journal file, which TEventLog reads as a Server folder.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kestrava::testing {

inline QString JournalRemote() {
    for (const char* path :
         {"/usr/lib/systemd/systemd-journal-remote", "/lib/systemd/systemd-journal-remote"}) {
        if (QFileInfo(QString::fromLatin1(path)).isExecutable()) {
            return QString::fromLatin1(path);
        }
    }
    return QString();
}

// Writes the journal of the fixture `name` (without ".export") into `folder`
// as a file of its own.
inline void AddJournal(const QString& folder, const QString& name) {
    const QString tool = JournalRemote();
    EXPECT_FALSE(tool.isEmpty()) << "systemd-journal-remote is not installed";
    QProcess p;
    p.start(tool, {QStringLiteral("--output=") + folder + QStringLiteral("/remote-") + name +
                       QStringLiteral(".journal"),
                   QStringLiteral(KESTRAVA_TESTDATA_DIR "/services/eventlog/") + name +
                       QStringLiteral(".export")});
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// The folder, under `root`, that holds the journal of the fixture `name`.
inline QString MakeJournal(const QTemporaryDir& root, const QString& name) {
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    AddJournal(folder, name);
    return folder;
}

}  // namespace kestrava::testing
