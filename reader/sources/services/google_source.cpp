/*
 * Reads a Google worksheet by downloading it as tab-separated text, saving that to a temporary
 * file and letting the text source read the file. Reading and estimating the field count share
 * this path and differ in the file's encoding and in the text function called at the end.
 * UseTabFile rewrites the reader's connection to describe the file, and those settings remain
 * after the file is gone.
 */
#include <QDir>
#include <QTemporaryFile>

#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/services/service_sources.h"
#include "reader/sources/text/text_source.h"
#include "services/google/google_dm.h"

namespace kestrava {

namespace {

constexpr qsizetype kMaxKey = 1000;

// The worksheet key of a table text "title=key".
QString WorksheetKey(const QString& table) {
    // The split is at the first "=": "Budget=abc123" gives "abc123", and a text without "=" is
    // itself the key. Either way at most kMaxKey characters are used.
    const qsizetype at = table.indexOf(u'=');
    return at < 0 ? table.left(kMaxKey) : table.mid(at + 1, kMaxKey);
}

QString DownloadWorksheet(const TReaderConnection& c) {
    TGoogleDM& module = GoogleModule();
    // The module is shared, so the lock covers both setting the credentials and the download.
    // Otherwise another reader could put in its own credentials between the two.
    const std::lock_guard lock(module.Mutex());
    module.SetClient_ID(c.Client_id);
    module.SetClient_Secret(c.Client_Secret);
    module.SetRefreshToken(c.Security_Token);
    return module.GetGoogleWorksheetData(WorksheetKey(c.Table), c.GoogleSpreadSheetNo);
}

// `text` in a new temporary ".tab" file, which the reader's connection
// then names as its tab-separated source in `encoding`. The file goes with
// the returned object.
std::unique_ptr<QTemporaryFile> UseTabFile(TDataReader& reader, const QString& text,
                                           TZubFileEncoding encoding) {
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/~~XXXXXXXX.tab"));
    const QByteArray bytes = encoding == TZubFileEncoding::ftUTF16LSB
                                 ? QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                              text.size() * 2)
                                 : text.toUtf8();
    // The flush brings a failure to write out buffered data, such as a full disk, to light here
    // and not later as a shortened worksheet.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush()) {
        throw ReaderError(ReaderMessages::CannotWriteTemporaryFile(file->errorString()));
    }
    // Closing does not remove the file; QTemporaryFile does that when it is destroyed. The text
    // source can therefore open it by name in between.
    file->close();
    TReaderConnection& c = reader.Connection();
    c.SourceFile = file->fileName();
    c.Delimited = true;
    c.Delimiter = QStringLiteral("\t");
    c.LineTerminator = QStringLiteral("{LF}");
    c.FileEncoding = encoding;
    // The reader keeps its splitting apart from the connection, so the tab has to be set in both
    // places. The quote character stays as it was.
    reader.SetSplitting(c.Delimiter, reader.Splitting().Quote);
    return file;
}

}  // namespace

void TGoogleRowReader::Connect(TDataReader& reader) {
    reader.Connection().IsTable = false;
}

void TGoogleRowReader::ReadGoogleSheet(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    reader.WriteToLog(ReaderMessages::kInformation, QStringLiteral("Spreadsheet Name: ") + c.Table);
    reader.WriteToLog(ReaderMessages::kInformation,
                      QStringLiteral("Spreadsheet Number: ") + QString::number(c.GoogleSpreadSheetNo));
    // The download comes first, so when it fails no temporary file has been made.
    const QString text = DownloadWorksheet(c);
    // The variable looks unused but must live until ReadTextFile returns, since its destructor
    // deletes the file, also when an exception passes through.
    const auto file = UseTabFile(reader, text, TZubFileEncoding::ftUTF8);
    text::ReadTextFile(reader);
}

int TGoogleRowReader::EstimateFields(TDataReader& reader) {
    // An estimate downloads the whole worksheet; nothing is kept for the read that may follow.
    const QString text = DownloadWorksheet(reader.Connection());
    const auto file = UseTabFile(reader, text, TZubFileEncoding::ftUTF16LSB);
    return text::EstimateTextFields(reader);
}

void RegisterGoogleRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::GoogleSpreadsheet,
                      [] { return std::make_unique<TGoogleRowReader>(); });
}

}  // namespace kestrava
