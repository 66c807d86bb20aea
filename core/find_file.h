// TFindFile: a string list that fills itself with the full names of the files
// of a folder that match a name mask and an attribute set, optionally in every
// subfolder and optionally only files of a certain age or size.
//
// Entries are listed in a fixed order: the names of a folder sorted without
// regard to letter case (ties in exact order), then its subfolders, depth
// first, in the same order. Masks match with letter case, as names do on this
// system, and with the wildcard rules of the original platform: "*" any run,
// "?" one character, "*.*" every name, and a mask ending in ".*" also matches
// names without an extension. With MaskIsFileName the mask is one name,
// matched exactly ("*" and "?" in it are ordinary characters).
//
// Attributes map to this system as follows: hidden is a name that starts with
// "."; system is an entry that is neither a regular file nor a folder (a
// device, pipe, socket or broken link); read-only is a file the process may
// not write; archive stands for ordinary files. Ordinary and read-only files
// are always listed; hidden entries, system entries and folders only when
// their attribute is asked for, and the default set does not ask for system
// entries, since opening one can wait for ever. Subfolders searched with
// InSubFolders are the folders that are not hidden; a folder reached twice
// through links is searched once.
//
// Entries that match but are left out because they are system entries, or
// because their name is not valid UTF-8 (such names cannot be held as text),
// are noted in Skipped(), so the caller can say so.
//
// Not thread safe: one thread uses an object at a time.
#ifndef KESTRAVA_CORE_FIND_FILE_H_
#define KESTRAVA_CORE_FIND_FILE_H_

#include <QDateTime>
#include <QFileInfo>
#include <QFlags>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace kestrava {

enum TFileAttrKind : std::uint16_t {
    ffaReadOnly = 0x01,
    ffaHidden = 0x02,
    ffaSysFile = 0x04,
    ffaVolumeID = 0x08,
    ffaDirectory = 0x10,
    ffaArchive = 0x20,
    ffaAnyFile = 0x1ff,
};
Q_DECLARE_FLAGS(TFileAttr, TFileAttrKind)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFileAttr)

// Whether `name` matches `mask` as the finder matches names.
bool MatchesFileMask(const QString& name, const QString& mask);

// An entry the last search left out although it matched.
struct TSkippedEntry {
    enum TReason : std::uint8_t {
        NotUtf8Name,     // its name is not valid UTF-8 (shown with U+FFFD)
        NotRegularFile,  // a device, pipe, socket or broken link
    };
    QString Name;  // full name
    TReason Reason;
};

class TFindFile : public QStringList {
  public:
    // Read-only, hidden and archive: regular files, hidden ones included.
    static constexpr TFileAttr DefaultAttr() {
        return TFileAttr(ffaReadOnly | ffaHidden | ffaArchive);
    }

    // Path: the current folder; mask "*.*"; DefaultAttr(); WhichFile 0;
    // FileAge 30; no subfolders.
    TFindFile();

    // Double quotes are removed and backslashes become slashes. An empty
    // value, or the stored path, changes nothing; otherwise the path gets a
    // trailing slash and PathIsValid tells whether the folder exists now.
    void SetPath(const QString& value);
    const QString& Path() const { return path_; }
    bool PathIsValid() const { return pathIsValid_; }

    // Empties the list and, when PathIsValid, lists Path(). Afterwards the
    // list holds full file names. Folders that cannot be read give no
    // entries; the search goes on.
    void SearchForFiles();

    // Lists `dir` (ending with "/") and, with InSubFolders, its subfolders,
    // appending to the list and to Skipped().
    void SearchFolder(const QString& dir);

    // What the last SearchForFiles left out, in the order met.
    const QList<TSkippedEntry>& Skipped() const { return skipped_; }

    bool InSubFolders = false;
    TFileAttr FileAttr = DefaultAttr();
    QString FileMask = QStringLiteral("*.*");
    bool MaskIsFileName = false;
    // Also list "." and ".." (only when ffaDirectory is asked for).
    bool IncludeDirectory = false;
    // The limit of WhichFile: days, bytes or a count.
    std::int32_t FileAge = 30;
    // 0 every matching entry; 1 those changed at most FileAge whole days ago;
    // 2 those changed longer ago; 4 those larger than FileAge bytes; any other
    // value: no more than FileAge names in the whole list.
    std::int32_t WhichFile = 0;

  private:
    void ListFolder(const QString& dir, QSet<QString>& visited);
    // Appends `entry` of `dir` when it is listed (or notes it skipped);
    // false when the list is full and the search ends.
    bool AddEntry(const QString& dir, const QFileInfo& entry, const QDateTime& now);
    bool Matches(const QString& name) const;

    QString path_;
    QList<TSkippedEntry> skipped_;
    bool pathIsValid_ = true;
};

}  // namespace kestrava

#endif  // KESTRAVA_CORE_FIND_FILE_H_
