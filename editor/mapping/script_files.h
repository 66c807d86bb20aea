// The mapping editor's script files: "Open", "Save", "Save As", the five
// recent files of the "Open" drop-down (f1 .. f5, newest first, kept in the
// editor's storage "ImpEdFrm\" and read back whenever the menu opens) and
// "Save to the Repository", which hands the script to the host through
// onSaveToDb.
//
// Scripts are written as UTF-8 with a byte-order mark and lines ended by
// CR LF; reading takes UTF-8 with or without the mark, else the ANSI code
// page. A file that cannot be read or written, or a script that does not
// decode, shows one error box and leaves the model as it was.
//
// Threading: main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "widgets/support/form_storage.h"
#include "widgets/support/prompter.h"

class QAction;
class QMenu;

namespace kestrava::editor {

class TMappingModel;

// The lines of a script file's bytes (see above); CR LF, LF or CR end a
// line, a last line end adds no line.
QStringList DecodeScriptFileBytes(const QByteArray& bytes);
// `lines`, each followed by CR LF, as UTF-8 behind its byte-order mark.
QByteArray EncodeScriptFileBytes(const QStringList& lines);

class TScriptFiles : public QObject {
    Q_OBJECT
  public:
    static constexpr int kRecentCount = 5;

    // Fills `menu` (the "Open" drop-down) with f1 .. f5; `model` and `menu`
    // outlive this object.
    TScriptFiles(TMappingModel& model, QMenu& menu, QObject* parent = nullptr);

    const QString& TemplateFileName() const { return templateFileName_; }
    // Stores the name; a name that is not empty (quotes dropped, the
    // common-documents placeholder expanded) is loaded into the Template
    // text and decoded. Throws rtl::Exception when the file cannot be read
    // or the script not decoded; the model and the name are then as before.
    void SetTemplateFileName(const QString& name);

    // The recent names, f1 first; empty entries for unused items.
    QStringList RecentFiles() const;
    // Reads the list from the storage into f1 .. f5 / writes it there.
    void RestoreRecentFiles();
    void StoreRecentFiles() const;

    // "Open" (tbOpenClick), "Save" (tbSaveClick), "Save As" (tbSaveAsClick).
    void Open();
    void Save();
    void SaveAs();
    // "Save to the Repository": with onSaveToDb set, the model is written
    // into the Template text, which the event gets.
    void SaveToRepository();
    // SaveToDb: the recent list stored, then as SaveToRepository.
    void SaveToDb();

    // The items of the "Open" drop-down; one loads its file (errors
    // ignored).
    std::array<QAction*, kRecentCount> f;

    // The storage of the recent list.
    shell::FormStorage& Storage() { return storage_; }

    // Run before the model is written (the frame stores a pending row edit).
    std::function<void()> BeforeEncode;
    // How a loaded script reaches the model: unset, the model's SetScript;
    // the frame sets its own, which also shows the script.
    std::function<void(const QStringList&)> SetScript;
    std::function<void(const QStringList&)> onSaveToDb;

  private:
    // Enters `name` as Open does; true when it was new to the list.
    bool EnterRecent(const QString& name);
    void Encode();
    // Writes the Template lines to `path`; false after an error box.
    bool WriteTemplate(const QString& path);
    shell::FileRequest Request(const QString& filter) const;

    TMappingModel& model_;
    shell::FormStorage storage_;
    QString templateFileName_;
};

}  // namespace kestrava::editor
