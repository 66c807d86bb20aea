/*
 * Keeps one process-wide set of upper-case words behind a shared mutex. IsReservedWord fills it on
 * first use; SetReservedWords swaps in another set, and LoadReservedWords does so with a file's
 * lines. Stored words and the word asked for are both upper-cased, which is what makes the test
 * ignore case.
 */
#include "core/tools/reserved_words.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTextStream>
#include <mutex>
#include <shared_mutex>

#include "core/tools/paths.h"

namespace kestrava {
namespace {

struct List {
    std::shared_mutex mutex;
    bool loaded = false;
    QSet<QString> words;
};

List& TheList() {
    static List list;
    return list;
}

QSet<QString> Normalised(const QStringList& words) {
    QSet<QString> set;
    for (const QString& w : words) {
        const QString t = w.trimmed();
        if (!t.isEmpty()) {
            set.insert(t.toUpper());
        }
    }
    return set;
}

QStringList ReadLines(const QString& filePath) {
    QStringList lines;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return lines;
    }
    QTextStream in(&file);
    while (!in.atEnd()) {
        lines << in.readLine();
    }
    return lines;
}

}  // namespace

void LoadReservedWords(const QString& filePath) {
    SetReservedWords(ReadLines(filePath));
}

QStringList SetReservedWords(const QStringList& words) {
    // Reads the file's list if nothing has yet, so that there is one to give back.
    IsReservedWord(QString());
    // Built before the exclusive lock is taken, so readers wait only for the copy of the old words
    // and the swap.
    QSet<QString> set = Normalised(words);
    List& list = TheList();
    std::unique_lock lock(list.mutex);
    const QStringList old = list.words.values();
    list.words = std::move(set);
    list.loaded = true;
    return old;
}

bool IsReservedWord(const QString& word) {
    List& list = TheList();
    {
        std::shared_lock lock(list.mutex);
        if (list.loaded) {
            return list.words.contains(word.toUpper());
        }
    }
    // The file is read with no lock held, so several threads may each read it on first use.
    QSet<QString> set = Normalised(
        ReadLines(QDir(HostProgramDir()).filePath(QStringLiteral("sql_reserved_words.txt"))));
    std::unique_lock lock(list.mutex);
    // Another thread may have filled or replaced the list since the shared lock was released; its
    // list then stays and this one is dropped.
    if (!list.loaded) {
        list.words = std::move(set);
        // Set even when the file gave no words, so a missing file is not tried again on later
        // calls.
        list.loaded = true;
    }
    return list.words.contains(word.toUpper());
}

}  // namespace kestrava
