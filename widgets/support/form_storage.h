// Where a window keeps its placement and options between runs: the registry
// key "SOFTWARE\Varnhold\" + the window's storage path (for example
// "DlgFrm\") under the current user's root. (The machine-wide root is not
// writable for users here.)
//
// Boolean values are written as "TRUE" / "FALSE"; "TRUE", "YES", "Y" and
// "FALSE", "NO", "N" (any case) and whole numbers are read back.
//
// Threading: main thread only; each object opens the registry per call, so
// several storages may share one path.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace kestrava::shell {

// What a window's placement keeps.
enum class StoredPlacement { None, Position, PositionAndSize };

class FormStorage {
  public:
    // `path` as the windows name it, with or without the trailing "\".
    explicit FormStorage(QString path = QString(),
                         StoredPlacement placement = StoredPlacement::Position);

    const QString& Path() const { return path_; }
    void SetPath(const QString& path) { path_ = path; }
    StoredPlacement Placement() const { return placement_; }
    void SetPlacement(StoredPlacement placement) { placement_ = placement; }
    // The full registry key ("SOFTWARE\Varnhold\DlgFrm").
    QString Key() const;

    // Moves (and, with PositionAndSize, resizes) the top-level `window` as
    // stored; a stored place that no screen shows any more is ignored.
    // Returns whether a stored position was applied.
    bool RestorePlacement(QWidget& window) const;
    void SavePlacement(const QWidget& window) const;

    // Named values of the window (layout sizes, option buttons, texts).
    std::optional<QString> ReadString(const QString& name) const;
    std::optional<int> ReadInteger(const QString& name) const;
    std::optional<bool> ReadBool(const QString& name) const;
    // Lines, stored as one value with the lines joined by line feeds.
    std::optional<QStringList> ReadStrings(const QString& name) const;
    // Writes report whether the registry took the value.
    bool WriteString(const QString& name, const QString& value) const;
    bool WriteInteger(const QString& name, int value) const;
    bool WriteBool(const QString& name, bool value) const;
    bool WriteStrings(const QString& name, const QStringList& lines) const;

  private:
    QString path_;
    StoredPlacement placement_;
};

}  // namespace kestrava::shell
