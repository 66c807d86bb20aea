/*
 * Keeps the default options of the query builder in an "options.ini" file, beside the host program
 * or, if that place cannot be written to, in the user's configuration folder. One template,
 * VisitKeys, lists each key with its field and range, and a Reader or a Writer passed to it
 * decides the direction, so both sides agree on names and sections. Reading starts from default
 * values and replaces what the file supplies. Saving loads the present file, writes the values
 * into it and reports where they went. The chosen file is worked out anew on each call, so a
 * change of folder or permissions takes effect at once.
 */
#include "widgets/querybuilder/options/options_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "widgets/querybuilder/options/ini_document.h"
#include "widgets/querybuilder/options/options_messages.h"
#include "widgets/version/version_info.h"

namespace kestrava::shell {
namespace {

const QString kFileName = QStringLiteral("options.ini");
// Empty means no override. It is shared by all callers without a lock.
QString hostFolderOverride;

QString HostFile() {
    return QDir(QueryBuilderOptionsHostFolder()).filePath(kFileName);
}

QString UserFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kestrava/") + kFileName;
}

// An existing file is judged by its own permission, so a read-only file in a writable folder gives
// false. A missing file needs a folder that exists and can be written to.
bool CanWrite(const QString& fileName) {
    const QFileInfo file(fileName);
    if (file.exists())
        return file.isWritable();
    const QFileInfo folder(file.absolutePath());
    return folder.isDir() && folder.isWritable();
}

// Every key of the file, in its order, for a reader and a writer alike.
template <typename Io>
void VisitKeys(Io& io, TQueryBuilderStoredOptions& o) {
    const QString behavior = QStringLiteral("Behavior");
    io.Bool(behavior, "AllowSleepMode", o.Builder.Behavior.AllowSleepMode);
    io.Bool(behavior, "ParsingErrorOnUnknownObjects",
            o.Builder.Behavior.ParsingErrorOnUnknownObjects);

    const QString common = QStringLiteral("Common");
    TVisualOptions& v = o.Builder.Common;
    io.Bool(common, "ShowTreePane", v.ShowTreePane);
    io.Bool(common, "ShowMetadataTreePane", v.ShowMetadataTreePane);
    io.Bool(common, "ShowColumnsPane", v.ShowColumnsPane);
    // The last two numbers are the lowest and highest value accepted on reading. They must fit the
    // control or item list that shows the field.
    io.Int(common, "SplitVertical", v.SplitVertical, 0, 10);
    io.Int(common, "SplitHorizontal", v.SplitHorizontal, 1, 10);
    io.Int(common, "BorderWidth", v.BorderWidth, 0, 20);
    io.Int(common, "BorderStyle", v.BorderStyle, 0, 3);
    io.Int(common, "BkDarkness", v.BkDarkness, 0, 2);
    io.Int(common, "TabStyle", v.TabStyle, 0, 2);
    io.Int(common, "AddObjectStyle", v.AddObjectStyle, 0, 3);
    io.Int(common, "LinkPainter", v.LinkPainter, 0, 2);

    const QString tree = QStringLiteral("TreePane");
    TQueryTreeOptions& t = o.Builder.TreePane;
    io.Bool(tree, "ShowFields", t.ShowFields);
    io.Bool(tree, "ShowObjects", t.ShowObjects);
    io.Str(tree, "FieldsCaption", t.FieldsCaption);
    io.Str(tree, "ObjectsCaption", t.ObjectsCaption);
    io.Str(tree, "UnionsCaption", t.UnionsCaption);
    io.Bool(tree, "ExpandFields", t.ExpandFields);
    io.Bool(tree, "ExpandObjects", t.ExpandObjects);
    io.Bool(tree, "ExpandSubqueries", t.ExpandSubqueries);
    io.Bool(tree, "ExpandUnions", t.ExpandUnions);

    const QString metadata = QStringLiteral("MetadataTreePane");
    TMetadataTreeOptions& m = o.Builder.MetadataTreePane;
    io.Int(metadata, "GroupingType", m.GroupingType, 0, 8);
    io.Bool(metadata, "ShowUserTables", m.ShowUserTables);
    io.Bool(metadata, "ShowUserViews", m.ShowUserViews);
    io.Bool(metadata, "ShowUserProcedures", m.ShowUserProcedures);
    io.Bool(metadata, "ShowUserSynonyms", m.ShowUserSynonyms);
    io.Bool(metadata, "ShowSystemTables", m.ShowSystemTables);
    io.Bool(metadata, "ShowSystemViews", m.ShowSystemViews);
    io.Bool(metadata, "ShowSystemProcedures", m.ShowSystemProcedures);
    io.Bool(metadata, "ShowSystemSynonyms", m.ShowSystemSynonyms);

    const QString builder = QStringLiteral("Builder");
    io.Bool(builder, "WordWrap", o.WordWrap);
    // Starts at 1 because word wrap has its own key, so 0 is not needed to switch it off.
    io.Int(builder, "RightMargin", o.RightMargin, 1, 1000);
    io.Bool(builder, "ParenthesizeANDGroups", o.ParenthesizeANDGroups);
    io.Bool(builder, "ParenthesizeSingleCriterion", o.ParenthesizeSingleCriterion);

    const std::pair<const char*, TStatementLayout*> layouts[] = {
        {"MainQuery", &o.MainQuery},
        {"Subqueries", &o.Subqueries},
        {"DerivedQueries", &o.DerivedQueries}};
    // The three layouts share their key names and differ by section, so a key added here appears
    // in all three.
    for (const auto& [name, layout] : layouts) {
        const QString section = QString::fromLatin1(name);
        io.Bool(section, "MainPartNewLine", layout->MainPartNewLine);
        io.Bool(section, "KeywordsNewLine", layout->KeywordsNewLine);
        io.Int(section, "PartIndent", layout->PartIndent, 0, 40);
        io.Int(section, "GlobalIndent", layout->GlobalIndent, 0, 40);
        io.Bool(section, "SelectItemNewLine", layout->SelectItemNewLine);
        io.Bool(section, "FromObjectNewLine", layout->FromObjectNewLine);
        io.Bool(section, "FromJoinNewLine", layout->FromJoinNewLine);
        io.Int(section, "WhereNewLine", layout->WhereNewLine, 0, 3);
        io.Int(section, "WhereIndent", layout->WhereIndent, 0, 40);
        io.Bool(section, "GroupItemNewLine", layout->GroupItemNewLine);
        io.Int(section, "HavingNewLine", layout->HavingNewLine, 0, 3);
        io.Int(section, "HavingIndent", layout->HavingIndent, 0, 40);
    }
}

// Hands each field's current value to the document as the fallback, so a key that is absent leaves
// the default in place.
struct Reader {
    const TIniDocument& ini;
    void Bool(const QString& section, const char* key, bool& field) {
        field = ini.ReadBool(section, QLatin1String(key), field);
    }
    void Int(const QString& section, const char* key, int& field, int min, int max) {
        const int value = ini.ReadInteger(section, QLatin1String(key), field);
        // A number out of range is dropped, not moved to the nearest limit: RightMargin=0 leaves
        // the default 80 and does not become 1.
        if (value >= min && value <= max)
            field = value;
    }
    void Str(const QString& section, const char* key, QString& field) {
        field = ini.ReadString(section, QLatin1String(key), field);
    }
};

// Has the same three methods as Reader, as VisitKeys requires. The range is accepted but not used,
// so values are written as they are.
struct Writer {
    TIniDocument& ini;
    void Bool(const QString& section, const char* key, bool field) {
        ini.WriteBool(section, QLatin1String(key), field);
    }
    void Int(const QString& section, const char* key, int field, int, int) {
        ini.WriteInteger(section, QLatin1String(key), field);
    }
    void Str(const QString& section, const char* key, const QString& field) {
        ini.WriteString(section, QLatin1String(key), field);
    }
};

}  // namespace

QString QueryBuilderOptionsHostFolder() {
    if (!hostFolderOverride.isEmpty())
        return hostFolderOverride;
    return QFileInfo(HostProgramPath()).absolutePath();
}

void SetQueryBuilderOptionsHostFolder(const QString& folder) {
    hostFolderOverride = folder;
}

QString QueryBuilderOptionsFile() {
    const QString host = HostFile();
    return CanWrite(host) ? host : UserFile();
}

// A file of the user counts only while the host file cannot be written to. Without one, a
// read-only host file still supplies the defaults. An empty result means that there is nothing to
// read.
QString QueryBuilderOptionsReadFile() {
    const QString host = HostFile();
    if (!CanWrite(host) && QFileInfo::exists(UserFile()))
        return UserFile();
    return QFileInfo::exists(host) ? host : QString();
}

TQueryBuilderStoredOptions ReadQueryBuilderOptions() {
    TQueryBuilderStoredOptions options;
    const QString fileName = QueryBuilderOptionsReadFile();
    TIniDocument ini;
    // A file that cannot be loaded is treated like a missing one, so the caller gets the defaults
    // and no error.
    if (fileName.isEmpty() || !ini.Load(fileName))
        return options;
    Reader reader{ini};
    VisitKeys(reader, options);
    return options;
}

QString TOptionsSaveResult::Message() const {
    using namespace options_messages;
    if (!Saved)
        return OptionsNotSaved(FileName, Error);
    return ForUser ? OptionsSavedForUser(FileName) : OptionsSavedTo(FileName);
}

TOptionsSaveResult SaveQueryBuilderOptions(const TQueryBuilderStoredOptions& options) {
    TOptionsSaveResult result;
    result.FileName = QueryBuilderOptionsFile();
    // Compares paths instead of testing permissions again, so the flag fits the file name chosen
    // above.
    result.ForUser = result.FileName != HostFile();
    TIniDocument ini;
    // Loading comes first because the values are written into the present document. A first save
    // has no file yet, so a missing file must not count as a failure here.
    if (!ini.Load(result.FileName)) {
        result.Error = options_messages::FileCannotBeRead();
        return result;
    }
    // Needed for the user's file alone: the host file is chosen only if it exists already or its
    // folder does.
    if (result.ForUser && !QDir().mkpath(QFileInfo(result.FileName).absolutePath())) {
        result.Error = options_messages::FolderCannotBeCreated();
        return result;
    }
    // VisitKeys takes its options by non-const reference for the Reader's sake, so the Writer is
    // given a copy.
    TQueryBuilderStoredOptions values = options;
    Writer writer{ini};
    VisitKeys(writer, values);
    result.Saved = ini.Save(result.FileName, &result.Error);
    return result;
}

void ApplyStoredQueryBuilderOptions(TQueryBuilderOptions& builder,
                                    TSQLGeneratorOptions& generator) {
    const TQueryBuilderStoredOptions stored = ReadQueryBuilderOptions();
    // The builder is replaced as a whole, while the generator is filled through ApplyTo, because
    // the file does not cover all of its settings.
    builder = stored.Builder;
    stored.ApplyTo(generator);
}

}  // namespace kestrava::shell
