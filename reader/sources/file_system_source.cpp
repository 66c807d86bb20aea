/*
 * Turns one file's metadata, and on request its bytes, into a row of ten text values.
 * SetFileSystemFields has to run first: it sizes the reader's row and field descriptions, which
 * ReadFileRecord then fills by index for the file named in the connection. Both go by the order of
 * FileSystemField. ReadContent fetches the bytes and reports a file it cannot open to
 * ReadFileRecord, which logs the reason and still hands on the row.
 */
#include "reader/sources/file_system_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/rtl/ansi_code_page.h"
#include "platform/rtl/sysutils.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {
namespace msg = ReaderMessages;

namespace {

// The values index Row(), FieldDescs and kFields from 0, while DefineField counts from 1.
// kFieldCount has to stay last to equal the number of fields.
enum FileSystemField {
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
// Entries stand in the order of FileSystemField; two swapped here would put names over the wrong
// values.
constexpr TFieldLayout kFields[kFieldCount] = {
    {"[Directory]", "STRING"},        {"[File Name]", "STRING"},  {"[Size]", "INTEGER"},
    {"[Created Date]", "Date Time"},  {"[Read Only]", "Boolean"}, {"[Hidden]", "Boolean"},
    {"[Archive]", "Boolean"},         {"[File Data]", "Binary"},  {"[Modified Date]", "Date Time"},
    {"[Accessed Date]", "Date Time"},
};

// Empty when the file system gives no such time, as can happen with the birth time. A stamp of
// 14:30 at UTC+2 comes out with 12:30:00.000.
QString Stamp(const QFileInfo& info, QFileDevice::FileTime which) {
    const QDateTime t = info.fileTime(which);
    return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QString();
}

QString Flag(bool on) {
    return on ? QStringLiteral("True") : QStringLiteral("False");
}

// The content of `name` into `data`. Only a regular file is read: opening a
// pipe or device could wait for ever, so it is opened without waiting and
// checked first. False with the reason in `why` when the file cannot be
// opened or is no regular file; a failure while reading throws.
bool ReadContent(const QString& name, QByteArray& data, QString& why) {
    const QByteArray path = QFile::encodeName(name);
    struct stat st {};
    // A failing stat is passed over, so that open below supplies the system's reason.
    if (::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = msg::NotRegularNoData(name);
        return false;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = msg::FileNotReadable(name, rtl::SysErrorMessage(errno));
        return false;
    }
    // It may have been replaced since.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = msg::NotRegularNoData(name);
        return false;
    }
    data.resize(0);
    // The size only guides the allocation. The loop reads until read returns 0, so a file that has
    // grown since is still read to its end.
    data.reserve(st.st_size);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // Kept before close, which may overwrite errno.
            const int error = errno;
            ::close(fd);
            throw ReaderError(msg::FileReadError(name, rtl::SysErrorMessage(error)));
        }
        if (n == 0) {
            break;
        }
        data.append(buffer, n);
    }
    ::close(fd);
    return true;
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
    // ReadFileRecord leaves this text in place while ReadFiles is off.
    reader.Row()[kData].StrValue = msg::kBinaryData;
    reader.BindSourceFields();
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
        // Nothing else here resets the row, so without this the times of the file before could
        // remain.
        for (int f : {kCreated, kModified, kAccessed}) {
            row[f].StrValue.clear();
        }
    }
    // A missing file counts as neither read-only nor archive; hidden needs only the name, so it is
    // set in either case.
    row[kReadOnly].StrValue = Flag(exists && !info.permission(QFileDevice::WriteOwner));
    row[kHidden].StrValue = Flag(info.fileName().startsWith(u'.'));
    row[kArchive].StrValue = Flag(exists && info.isFile());
    if (reader.ReadFiles) {
        // Cleared first, so that a file that cannot be read gives an empty value.
        row[kData].StrValue.clear();
        QByteArray bytes;
        QString why;
        if (exists) {
            if (ReadContent(name, bytes, why)) {
                row[kData].StrValue = rtl::AnsiToString(bytes);
            } else {
                reader.WriteToLog(msg::kWarning, why);
            }
        }
    }
    // Empty values, such as the times of a missing file, are also passed on as not null.
    for (TTrValue& v : row) {
        v.ValueIsNull = false;
    }
    reader.SetPosition(reader.CurRecNo() + 1);
    reader.ProcessRecord();
}

}  // namespace kestrava
