/*
 * Turns a folder, a name mask and an attribute set into a sorted list of full file names. A search
 * runs ListFolder on one folder: it reads the names, splits off those that do not survive as text,
 * sorts the rest, hands them one by one to AddEntry and then calls itself for subfolders. AddEntry
 * applies mask, attributes and the WhichFile rule, and appends to the object itself, which is the
 * list, or notes the entry in skipped_. Folder and name are joined by plain concatenation, so
 * folder strings must end with a slash, which SetPath ensures for path_.
 */
#include "core/find_file.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/tools/files.h"
#include "core/tools/paths.h"

namespace kestrava {
namespace {

// Wildcard match with letter case: "*" any run, "?" one unit.
bool Wildcard(QStringView mask, QStringView name) {
    // starM and starN remember the last star and the end of the run it covers, so a mismatch lets
    // that star take one more unit and tries again from behind it. For "*.dat" and "a.data" the
    // star ends up taking all six units, ".dat" is left over and the answer is false.
    qsizetype m = 0, n = 0, starM = -1, starN = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == u'*') {
            starM = m++;
            starN = n;
        } else if (m < mask.size() &&
                   (mask[m] == u'?' || mask[m] == name[n])) {
            ++m;
            ++n;
        } else if (starM >= 0) {
            m = starM + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    return m == mask.size();
}

bool NameLess(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    // Names that differ only in case fall back on code units, which puts "A.DAT" before "a.DAT"
    // and keeps the order the same from run to run.
    return c != 0 ? c < 0 : a < b;
}

// The entries of a folder other than "." and "..", as the system lists them.
// Names that are not valid UTF-8 cannot be held as text and opened again by
// it: they go to `badNames` (decoded with U+FFFD) with whether they are
// folders.
QStringList ReadFolder(const QString& dir, QList<std::pair<QString, bool>>& badNames) {
    QStringList names;
    const QByteArray path = QFile::encodeName(dir);
    DIR* d = ::opendir(path.constData());
    if (d == nullptr) {
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const QByteArray raw(e->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        const QString name = QFile::decodeName(raw);
        // Bad bytes decode to U+FFFD, which encodes to other bytes than the raw ones, so a changed
        // round trip marks the name as unusable.
        if (QFile::encodeName(name) == raw) {
            names << name;
            continue;
        }
        struct stat st {};
        // Uses the raw bytes, since the decoded name would point at a different file. A failed
        // stat counts as "not a folder".
        const bool folder = ::stat((path + raw).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        badNames.push_back({name, folder});
    }
    ::closedir(d);
    return names;
}

// A name that a folder's listing can hold as it is: not "." or "..", no
// folder separator, and text that stands for the bytes it names (a listed
// name that is not UTF-8 shows U+FFFD, so a name holding one is looked for
// among the listed ones).
bool IsPlainName(const QString& name) {
    // An empty name would make the joined path the folder itself, and a slash would reach into
    // another folder.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) &&
           !name.contains(QChar::ReplacementCharacter) &&
           QFile::decodeName(QFile::encodeName(name)) == name;
}

}  // namespace

bool MatchesFileMask(const QString& name, const QString& mask) {
    if (mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    // For "abc.*" the shortened mask "abc" is tried first, which lets the bare name "abc" match;
    // other names go on to the full mask below.
    if (mask.endsWith(QLatin1String(".*")) && Wildcard(QStringView(mask).chopped(2), name)) {
        return true;
    }
    if (mask.endsWith(QLatin1Char('.')) && mask != QLatin1String(".") &&
        mask != QLatin1String("..")) {
        return !name.contains(QLatin1Char('.')) && Wildcard(QStringView(mask).chopped(1), name);
    }
    return Wildcard(mask, name);
}

TFindFile::TFindFile() {
    SetPath(QDir::currentPath());
    pathIsValid_ = true;
}

void TFindFile::SetPath(const QString& value) {
    QString path = LocalPath(value).remove(QLatin1Char('"'));
    if (path.isEmpty())
        return;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // Validity is tested only when the path changes, so setting the same path again keeps the
    // earlier result.
    if (path == path_)
        return;
    pathIsValid_ = QFileInfo(path).isDir();
    path_ = path;
}

bool TFindFile::Matches(const QString& name) const {
    return MaskIsFileName ? name == FileMask : MatchesFileMask(name, FileMask);
}

void TFindFile::SearchForFiles() {
    clear();
    skipped_.clear();
    if (pathIsValid_)
        SearchFolder(path_);
}

void TFindFile::SearchFolder(const QString& dir) {
    // A new set for each call: searching the same folder twice appends its names twice.
    QSet<QString> visited;
    ListFolder(dir, visited);
}

bool TFindFile::AddEntry(const QString& dir, const QFileInfo& entry, const QDateTime& now) {
    const QString name = entry.fileName();
    TFileAttr carried;
    if (name.startsWith(QLatin1Char('.')))
        carried |= ffaHidden;
    if (entry.isDir()) {
        carried |= ffaDirectory;
    } else if (!entry.isFile()) {
        carried |= ffaSysFile;
    }
    if (!Matches(name))
        return true;
    // What the entry has but the caller did not ask for. A pipe with a hidden name is noted when
    // only ffaSysFile is missing, but dropped without a note when ffaHidden is missing too.
    const TFileAttr missing = carried & ~FileAttr;
    if (missing != TFileAttr()) {
        if (missing == ffaSysFile)
            skipped_.push_back({dir + name, TSkippedEntry::NotRegularFile});
        return true;
    }

    const QString full = dir + name;
    // The division drops the part day, so 47 hours count as 1 day.
    const qint64 days = entry.lastModified().msecsTo(now) / (24 * 60 * 60 * 1000);
    bool add = true;
    switch (WhichFile) {
        case 0:
            break;
        case 1:
            add = days <= FileAge;
            break;
        case 2:
            add = days > FileAge;
            break;
        case 4:
            try {
                add = FileSizeByName(full) > FileAge;
            } catch (const InOutError&) {
                add = false;  // unreadable: it could not be read as a source either
            }
            break;
        default:
            // Tested before appending: with FileAge 2, the third entry that passes mask and
            // attributes stops the listing.
            if (size() >= FileAge)
                return false;
            break;
    }
    if (add)
        append(full);
    return true;
}

void TFindFile::ListFolder(const QString& dir, QSet<QString>& visited) {
    // A file named alone is looked up, not found by listing its folder,
    // which may hold many thousands.
    if (MaskIsFileName && !InSubFolders && !(IncludeDirectory && FileAttr.testFlag(ffaDirectory)) &&
        IsPlainName(FileMask)) {
        const QFileInfo entry(dir + FileMask);
        if (entry.exists() || entry.isSymLink())
            AddEntry(dir, entry, QDateTime::currentDateTime());
        return;
    }
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    // The canonical path is empty for a folder that does not exist. Recording it before going
    // deeper is what ends a loop of links.
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    visited.insert(canonical);

    QList<std::pair<QString, bool>> badNames;
    QFileInfoList entries;
    for (const QString& name : ReadFolder(dir, badNames)) {
        entries << QFileInfo(dir + name);
    }
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return NameLess(a.fileName(), b.fileName());
    });
    for (const auto& [name, folder] : badNames) {
        const bool hidden = name.startsWith(QLatin1Char('.'));
        const bool listed = Matches(name) && (!hidden || FileAttr.testFlag(ffaHidden)) &&
                            (!folder || FileAttr.testFlag(ffaDirectory));
        // A visible folder with a bad name is noted in a subfolder search even if the mask does
        // not match, because its contents go unsearched.
        if (listed || (folder && !hidden && InSubFolders)) {
            skipped_.push_back({dir + name, TSkippedEntry::NotUtf8Name});
        }
    }

    if (IncludeDirectory && FileAttr.testFlag(ffaDirectory)) {
        for (const char* dot : {".", ".."}) {
            if (MatchesFileMask(QLatin1String(dot), FileMask))
                append(dir + QLatin1String(dot));
        }
    }

    const QDateTime now = QDateTime::currentDateTime();
    for (const QFileInfo& entry : entries) {
        if (!AddEntry(dir, entry, now))
            return;
    }

    if (!InSubFolders)
        return;
    // Runs after all entries of this folder were added, which puts a folder's own names before
    // those of its subfolders. Neither the mask nor FileAttr limits which folders are entered.
    for (const QFileInfo& entry : entries) {
        if (entry.isDir() && !entry.fileName().startsWith(QLatin1Char('.'))) {
            ListFolder(dir + entry.fileName() + QLatin1Char('/'), visited);
        }
    }
}

}  // namespace kestrava
