/*
 * Turns the host's text into lines, splits each line into the reader's row and hands it over
 * through ProcessRecord. The delimiter and quote are set before the loop, which splits with what
 * Splitting() then holds. ResetCounters comes before the loop too, because it zeroes the position
 * and the record number that the limit is checked against.
 */
#include "reader/sources/application_source.h"

#include "platform/rtl/number_text.h"
#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/text/text_source_internal.h"
#include "reader/sources/text/text_splitters.h"

namespace kestrava {
namespace msg = ReaderMessages;

QStringList ApplicationLines(const QString& text) {
    QStringList lines;
    qsizetype end = text.indexOf(QChar(u'\0'));
    if (end < 0) {
        end = text.size();
    }
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines << text.mid(start, i - start);
        // CR LF counts as one break: "a\r\r\nb" steps by 1 at the first CR and by 2 at the second,
        // which gives "a", "" and "b".
        i += c == u'\r' && i + 1 < end && text[i + 1] == u'\n' ? 2 : 1;
        start = i;
    }
    if (start < end) {
        lines << text.mid(start, end - start);
    }
    return lines;
}

void ReadApplicationSource(TDataReader& reader) {
    QStringList lines = ApplicationLines(reader.ApplicationSourceData);
    if (lines.isEmpty()) {
        lines << msg::kSampleData;
    }
    TReaderConnection& c = reader.Connection();
    c.Delimited = true;
    c.Delimiter = QStringLiteral("\t");
    c.Quote = QStringLiteral("\"");
    text::SetSplitValues(reader, c.Delimiter, c.Quote);

    reader.ResetCounters();
    // The host's text is the read's only unit, so its last row is the last
    // record of the read.
    reader.SetLastFile(true);
    text::BuildTextFieldDescs(reader);
    reader.SetRecordCount(lines.size());
    const bool limited = !c.ReadAllData;
    const std::int64_t limit = c.NoOfRecordsToRead;
    for (qsizetype i = 0; i < lines.size() && !reader.Cancel(); ++i) {
        reader.SetPosition(i + 1);
        // Must come before ProcessRecord, whose handlers read the flags. It also sets FLastMarked,
        // which keeps ProcessRecord from clearing the last flags when the second record is the
        // last one.
        if (i == lines.size() - 1) {
            reader.SetLastRecord();
        }
        const TDataReader::TTextSplitting& split = reader.Splitting();
        text::SplitQuoted(lines[i], reader.Row(), split.Quote, split.Delimiter);
        reader.ProcessRecord();
        if (limited && reader.CurRecNo() >= limit) {
            reader.WriteToLog(msg::kInformation,
                              msg::LineLimit(rtl::FormatFloat(QStringLiteral("#,##0"),
                                                              static_cast<double>(limit))));
            break;
        }
    }
    text::LogLinesRead(reader);
}

}  // namespace kestrava
