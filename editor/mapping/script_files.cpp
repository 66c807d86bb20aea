/*
 * Moves mapping scripts between files, the model and a menu of recent names. A load reads and
 * decodes the whole file first, then hands the lines on under a snapshot of the model that is put
 * back if they are refused. A save encodes the model into its template before the bytes are
 * written. The texts of the menu's actions are themselves the recent list, copied to and from the
 * storage. A new name that is not empty is kept once its load or write has succeeded.
 */
#include "editor/mapping/script_files.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QSaveFile>
#include <QStringDecoder>

#include "core/tools/paths.h"
#include "editor/mapping/mapping_model.h"
#include "editor/mapping/run_messages.h"
#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/exception.h"
#include "widgets/support/slot_guard.h"

namespace kestrava::editor {

namespace {

// Index 0 gives "f1", index 4 "f5". The result is the action's object name and also its storage
// key, so another format would no longer find stored lists.
QString RecentValue(int i) { return QStringLiteral("f%1").arg(i + 1); }

// In an action's text '&' marks the shortcut letter, so it is taken out before the text serves as
// a file name: "jo&b.tjs" becomes "job.tjs".
QString WithoutMarks(const QString& caption) { return QString(caption).remove(u'&'); }

// The model as it was, to put back when a script does not decode.
class ModelSnapshot {
  public:
    // All but the model reference are copies, so build the snapshot before the model is changed
    // and do not let it outlive the model.
    explicit ModelSnapshot(TMappingModel& m)
        : m_(m),
          state_(m.State()),
          template_(m.Template()),
          rows_(m.FieldsList().Rows()),
          defs_(m.FieldsList().FieldDefs()),
          active_(m.FieldsList().Active()),
          current_(m.FieldsList().Current()) {}

    void Restore() const {
        m_.State() = state_;
        m_.SetTemplate(template_);
        // A list that was closed is closed again. The current row is set after Open because it
        // counts within the rows just put back.
        if (active_) {
            m_.FieldsList().Open(rows_);
            m_.FieldsList().SetCurrent(current_);
        } else {
            m_.FieldsList().Close();
        }
        m_.FieldsList().FieldDefs() = defs_;
    }

  private:
    TMappingModel& m_;
    TImpEdState state_;
    QStringList template_;
    std::vector<TFieldRow> rows_;
    TZUBFieldDefs defs_;
    bool active_;
    int current_;
};

}  // namespace

QStringList DecodeScriptFileBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    // One invalid sequence sends the whole file to the ANSI code page: a byte EB followed by a
    // quote, for instance, is not UTF-8.
    if (utf8.hasError())
        text = rtl::AnsiToString(bytes);
    // CR LF goes first, or each pair would become two line ends. "a\r\nb\r" turns into "a\nb\n"
    // and, with the last end dropped, into the lines a and b.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    // Splitting an empty text would give one empty line, hence the separate case for no lines.
    return text.isEmpty() ? QStringList() : text.split(u'\n');
}

QByteArray EncodeScriptFileBytes(const QStringList& lines) {
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString& line : lines)
        bytes += line.toUtf8() + "\r\n";
    return bytes;
}

TScriptFiles::TScriptFiles(TMappingModel& model, QMenu& menu, QObject* parent)
    : QObject(parent), model_(model), storage_(msg::kEditorStorage) {
    for (int i = 0; i < kRecentCount; ++i) {
        QAction* item = menu.addAction(QString());
        item->setObjectName(RecentValue(i));
        item->setVisible(false);
        f[i] = item;
        // The text is read when the item is triggered, so the action follows the names as they
        // move through the list.
        connect(item, &QAction::triggered, this, [this, item] {
            try {
                SetTemplateFileName(WithoutMarks(item->text()));
            } catch (const std::exception&) {
                // A recent file that went away is not worth a box.
            }
        });
    }
    connect(&menu, &QMenu::aboutToShow, this, &TScriptFiles::RestoreRecentFiles);
    RestoreRecentFiles();
}

QStringList TScriptFiles::RecentFiles() const {
    QStringList names;
    for (const QAction* item : f)
        names << item->text();
    return names;
}

void TScriptFiles::RestoreRecentFiles() {
    for (int i = 0; i < kRecentCount; ++i) {
        const QString name = storage_.ReadString(RecentValue(i)).value_or(QString());
        f[i]->setText(name);
        f[i]->setVisible(!name.isEmpty());
    }
}

void TScriptFiles::StoreRecentFiles() const {
    for (int i = 0; i < kRecentCount; ++i)
        storage_.WriteString(RecentValue(i), f[i]->text());
}

bool TScriptFiles::EnterRecent(const QString& name) {
    for (const QAction* item : f) {
        if (WithoutMarks(item->text()) == name)
            return false;
    }
    // A free item is filled where it stands; the others move only when the list is full.
    QAction* free = nullptr;
    for (QAction* item : f) {
        if (item->text().isEmpty()) {
            free = item;
            break;
        }
    }
    if (!free) {
        // Runs from the end so that each text is copied before it is overwritten: f5 takes f4's
        // name, down to f2 taking f1's. The old f5 drops out and f1 takes the new name.
        for (int i = kRecentCount - 1; i > 0; --i)
            f[i]->setText(f[i - 1]->text());
        free = f[0];
    }
    free->setText(name);
    for (QAction* item : f)
        item->setVisible(!item->text().isEmpty());
    StoreRecentFiles();
    return true;
}

void TScriptFiles::SetTemplateFileName(const QString& name) {
    // An empty name just forgets the file; the model keeps its script.
    if (name.isEmpty()) {
        templateFileName_ = name;
        return;
    }
    const QString path = UnquoteFileName(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw rtl::Exception(msg::CannotReadFile(path));
    const QStringList lines = DecodeScriptFileBytes(file.readAll());
    const ModelSnapshot before(model_);
    try {
        if (SetScript)
            SetScript(lines);
        else
            model_.SetScript(lines);
    } catch (...) {
        before.Restore();
        throw;
    }
    templateFileName_ = name;
}

shell::FileRequest TScriptFiles::Request(const QString& filter) const {
    shell::FileRequest request;
    request.fileName = templateFileName_;
    request.filter = filter;
    request.defaultExt = msg::kScriptExtension;
    return request;
}

void TScriptFiles::Open() {
    const auto choice = shell::CurrentPrompter().OpenFile(Request(msg::kOpenScriptFilter));
    if (!choice)
        return;
    EnterRecent(choice->fileName);
    shell::Guarded([&] { SetTemplateFileName(choice->fileName); });
}

void TScriptFiles::Encode() {
    // Has to run before the encoding, or a pending row edit would be missing from the script.
    if (BeforeEncode)
        BeforeEncode();
    model_.EncodeTemplate();
}

bool TScriptFiles::WriteTemplate(const QString& path) {
    QSaveFile file(path);
    const QByteArray bytes = EncodeScriptFileBytes(model_.Template());
    // A short write or failed commit counts as failure too. Until the commit succeeds, QSaveFile
    // leaves the file at the path as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        shell::ShowError(msg::CannotWriteFile(path));
        return false;
    }
    return true;
}

void TScriptFiles::Save() {
    if (templateFileName_.isEmpty()) {
        SaveAs();
        return;
    }
    Encode();
    WriteTemplate(UnquoteFileName(templateFileName_));
}

void TScriptFiles::SaveAs() {
    const auto choice = shell::CurrentPrompter().SaveFile(Request(msg::kSaveScriptFilter));
    if (!choice)
        return;
    const QString& name = choice->fileName;
    Encode();
    if (!WriteTemplate(UnquoteFileName(name)))
        return;
    templateFileName_ = name;
    // A name new to the list is also loaded back from the file just written; a listed one skips
    // that.
    if (!EnterRecent(name))
        shell::Guarded([&] { SetTemplateFileName(name); });
}

void TScriptFiles::SaveToRepository() {
    if (!onSaveToDb)
        return;
    Encode();
    onSaveToDb(model_.Template());
}

void TScriptFiles::SaveToDb() {
    StoreRecentFiles();
    SaveToRepository();
}

}  // namespace kestrava::editor
