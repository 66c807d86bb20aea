#include "reader/sources/file_system_source.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "platform/rtl/ansi_code_page.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {
namespace msg = ReaderMessages;

namespace {

enum Field {
    kDirectory,
    kFileName,
    kSize,
    kCreated,
    kReadOnly,
    kHidden,
    kArchive,
    kData,
    kModified,
    kAccessed,
    kFieldCount
};

struct TFieldLayout {
    const char* name;
    const char* type;
};
constexpr TFieldLayout kFields[kFieldCount] = {
    {"[Directory]", "STRING"},        {"[File Name]", "STRING"},  {"[Size]", "INTEGER"},
    {"[Created Date]", "Date Time"},  {"[Read Only]", "Boolean"}, {"[Hidden]", "Boolean"},
    {"[Archive]", "Boolean"},         {"[File Data]", "Binary"},  {"[Modified Date]", "Date Time"},
    {"[Accessed Date]", "Date Time"},
};

QString Stamp(const QFileInfo& info, QFileDevice::FileTime which) {
    const QDateTime t = info.fileTime(which);
    return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString();
}

QString Flag(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

void SetFileSystemFields(TDataReader& reader) {
    reader.SetFieldCount(kFieldCount);
    for (int i = 0; i < kFieldCount; ++i) {
        reader.DefineField(i + 1, QString::fromLatin1(kFields[i].name),
                           QString::fromLatin1(kFields[i].type));
        reader.FieldDescs[i].Length = 0;
    }
    reader.FieldDescs[kDirectory].Length = 255;
    reader.FieldDescs[kFileName].Length = 255;
    reader.Row()[kData].StrValue = msg::kBinaryData;
}

void ReadFileRecord(TDataReader& reader) {
    if (reader.Cancel()) {
        return;
    }
    const QString& name = reader.Connection().SourceFile;
    const QFileInfo info(name);
    TTrValues& row = reader.Row();
    row[kDirectory].StrValue = info.absolutePath();
    row[kFileName].StrValue = info.fileName();
    const bool exists = info.exists();
    if (exists) {
        row[kSize].StrValue = QString::number(info.size());
        row[kCreated].StrValue = Stamp(info, QFileDevice::FileBirthTime);
        row[kModified].StrValue = Stamp(info, QFileDevice::FileModificationTime);
        row[kAccessed].StrValue = Stamp(info, QFileDevice::FileAccessTime);
    } else {
        reader.WriteToLog(msg::kWarning, msg::FileGone(name));
        row[kSize].StrValue = QStringLiteral("0");
        for (int f : {kCreated, kModified, kAccessed}) {
            row[f].StrValue.clear();
        }
    }
    row[kReadOnly].StrValue = Flag(exists && !info.permission(QFileDevice::WriteOwner));
    row[kHidden].StrValue = Flag(info.fileName().startsWith(u'.'));
    row[kArchive].StrValue = Flag(exists && info.isFile());
    if (reader.ReadFiles) {
        if (exists) {
            QFile file(name);
            if (!file.open(QIODevice::ReadOnly)) {
                throw ReaderError(msg::FileReadError(name, file.errorString()));
            }
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError) {
                throw ReaderError(msg::FileReadError(name, file.errorString()));
            }
            row[kData].StrValue = rtl::AnsiToString(bytes);
        } else {
            row[kData].StrValue.clear();
        }
    }
    for (TTrValue& v : row) {
        v.ValueIsNull = false;
    }
    reader.FStatusInfo.Position = reader.CurRecNo() + 1;
    reader.ProcessRecord();
}

}  // namespace kestrava
