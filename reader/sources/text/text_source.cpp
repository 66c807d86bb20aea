#include "reader/sources/text/text_source.h"

#include <memory>

#include "core/tools/paths.h"
#include "core/tools/text_tools.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/number_text.h"
#include "reader/data_reader.h"
#include "reader/field_positions.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"
#include "reader/sources/text/text_source_internal.h"
#include "reader/sources/text/text_splitters.h"

namespace kestrava::text {
namespace msg = ReaderMessages;

namespace {

// The lines of one file that did not fit, summed up for the Warning lines.
struct TFileNotes {
    qint64 longLines = 0;
    qint64 firstLong = 0;
    qint64 shortLines = 0;
    qint64 firstShort = 0;
    qint64 invalidLines = 0;
    qint64 firstInvalid = 0;
    qint64 unterminatedAt = 0;

    void Fit(TLineFit fit, qint64 line) {
        if (fit == TLineFit::Long) {
            firstLong = longLines++ == 0 ? line : firstLong;
        } else if (fit == TLineFit::Short) {
            firstShort = shortLines++ == 0 ? line : firstShort;
        }
    }
    void Invalid(qint64 line) { firstInvalid = invalidLines++ == 0 ? line : firstInvalid; }
};

// Pulls the lines a quoted value continues on; they are lines of the file
// but not tested as header lines, and may carry the last-line mark.
class TFileContinuation : public TLineContinuation {
  public:
    TFileContinuation(TDataReader& reader, TzubFileReader& file, TFileNotes& notes)
        : reader_(reader), file_(file), notes_(notes) {}

    bool Append(QString& text) override {
        if (file_.Eof() || file_.IsFooterLine()) {
            return false;
        }
        // The line break the file holds is kept, so values come back as
        // written.
        text.append(file_.LastLineEnd());
        file_.ReadLine(next_);
        if (file_.LineHadInvalidBytes()) {
            notes_.Invalid(file_.CurrentLine());
        }
        // Each line is within the limit; the value they make must be, too.
        if (const std::int64_t limit = file_.MaxLineBytes();
            limit > 0 && text.size() + next_.size() > limit) {
            throw ReaderError(TzubFileReader::LongLine(file_.CurrentLine(), limit));
        }
        text.append(next_);
        reader_.UpdateFilePosition();
        if (file_.IsLastLine()) {
            reader_.SetLastRecord();
        }
        return true;
    }

  private:
    TDataReader& reader_;
    TzubFileReader& file_;
    TFileNotes& notes_;
    QString next_;
};

// The first header line's cells, compared with the job's source fields.
template <typename Split>
void CompareHeaderLine(TDataReader& reader, QString& line, qint64 lineNo, Split& split) {
    // No more cells than delimiters and one.
    const QString& delimiter = reader.Splitting().Delimiter;
    TTrValues cells(delimiter.isEmpty() ? 1 : static_cast<std::size_t>(line.count(delimiter)) + 1);
    split(line, lineNo, cells);
    QStringList header;
    for (const TTrValue& cell : cells) {
        header << cell.StrValue;
    }
    while (!header.isEmpty() && header.last().isEmpty()) {
        header.removeLast();
    }
    reader.CompareHeader(header);
}

// After a row: whether the record limit is reached, said in the log.
bool AtLimit(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    if (c.ReadAllData || reader.CurRecNo() < c.NoOfRecordsToRead) {
        return false;
    }
    reader.WriteToLog(msg::kInformation,
                      msg::LineLimit(rtl::FormatFloat(QStringLiteral("#,##0"),
                                                      static_cast<double>(c.NoOfRecordsToRead))));
    return true;
}

// The line loop; `split` cuts each line into a row and says how it fit.
// With `header` the first header line is compared with the source fields.
template <typename Split>
void LineLoop(TDataReader& reader, TzubFileReader& file, TFileNotes& notes, bool header,
              Split split) {
    TTrValues& row = reader.Row();
    QString line;
    while (!file.Eof() && !reader.Cancel()) {
        file.ReadLine(line);
        const qint64 lineNo = file.CurrentLine();
        if (file.LineHadInvalidBytes()) {
            notes.Invalid(lineNo);
        }
        if (file.IsLastLine()) {
            reader.SetLastRecord();
        }
        if (header && lineNo == 1 && file.IsHeaderLine()) {
            CompareHeaderLine(reader, line, lineNo, split);
        }
        if (!file.IsHeaderLine() && !file.IsFooterLine()) {
            notes.Fit(split(line, lineNo, row), lineNo);
            reader.ProcessRecord();
        }
        if (AtLimit(reader)) {
            break;
        }
    }
}

// LineLoop over UTF-8 lines whose quote and delimiter are ASCII: a data
// line's bytes are split and decoded value by value, in one pass. A line the
// byte splitter leaves, and every header and footer line, is decoded whole
// and goes to `split` as in LineLoop.
template <typename Split>
void Utf8LineLoop(TDataReader& reader, TzubFileReader& file, TFileNotes& notes, bool header,
                  bool quoted, char quote, char delimiter, Split split) {
    TTrValues& row = reader.Row();
    QString line;
    while (!file.Eof() && !reader.Cancel()) {
        const QByteArrayView bytes = file.ReadLineBytes();
        const qint64 lineNo = file.CurrentLine();
        if (file.IsLastLine()) {
            reader.SetLastRecord();
        }
        const bool data = !file.IsHeaderLine() && !file.IsFooterLine();
        TLineFit fit = TLineFit::Exact;
        if (!data ||
            !SplitUtf8(bytes, file.LineBytesReadable(), row, quoted, quote, delimiter, fit)) {
            file.DecodeLine(line, bytes);
            if (file.LineHadInvalidBytes()) {
                notes.Invalid(lineNo);
            }
            if (header && lineNo == 1 && file.IsHeaderLine()) {
                CompareHeaderLine(reader, line, lineNo, split);
            }
            if (data) {
                fit = split(line, lineNo, row);
            }
        }
        if (data) {
            notes.Fit(fit, lineNo);
            reader.ProcessRecord();
        }
        if (AtLimit(reader)) {
            break;
        }
    }
}

void LogNotes(TDataReader& reader, const TFileNotes& notes) {
    const qsizetype fields = static_cast<qsizetype>(reader.Row().size());
    if (notes.unterminatedAt > 0) {
        reader.WriteToLog(msg::kWarning, msg::UnterminatedQuote(notes.unterminatedAt));
    }
    if (notes.longLines > 0) {
        reader.WriteToLog(msg::kWarning, msg::LongLines(notes.longLines, fields, notes.firstLong));
    }
    if (notes.shortLines > 0) {
        reader.WriteToLog(msg::kWarning,
                          msg::ShortLines(notes.shortLines, fields, notes.firstShort));
    }
    if (notes.invalidLines > 0) {
        reader.WriteToLog(
            msg::kWarning,
            msg::InvalidBytes(notes.invalidLines, QStringLiteral("UTF-8"), notes.firstInvalid));
    }
}

// The line reader lives only while its file is read, also when reading fails.
struct TImportFileScope {
    TDataReader& reader;
    ~TImportFileScope() { reader.SetImportFile(nullptr); }
};

}  // namespace

QString TrimQuote(const QString& quote) {
    qsizetype first = 0;
    qsizetype last = quote.size();
    while (first < last && quote[first].unicode() <= 32) {
        ++first;
    }
    while (last > first && quote[last - 1].unicode() <= 32) {
        --last;
    }
    return quote.mid(first, last - first);
}

void BuildTextFieldDescs(TDataReader& reader) {
    const TFieldMaps& fields = reader.SourceFields();
    const TTrValues& row = reader.Row();
    reader.FieldDescs.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        TODBCFieldDesc& d = reader.FieldDescs[i];
        d.FieldNo = static_cast<std::int32_t>(i + 1);
        d.FieldName = i < row.size() ? row[i].FieldName : fields[i].FieldName;
        d.DataType = QStringLiteral("WIDESTRING");
        d.Length = PositionsLength(fields[i]);
    }
}

void SetSplitValues(TDataReader& reader, const QString& delimiter, const QString& quote) {
    reader.SetSplitting(delimiter, TrimQuote(quote));
}

void LogLinesRead(TDataReader& reader) {
    const std::int64_t n = reader.CurRecNo();
    reader.SetCurRecNo(0);
    reader.WriteToLog(msg::kInformation,
                      msg::LinesRead(rtl::FormatFloat(QStringLiteral("#,##0"), n)));
}

std::unique_ptr<TzubFileReader> OpenTextFile(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    try {
        auto file = std::make_unique<TzubFileReader>(UnquoteFileName(c.SourceFile),
                                                     TzubFileReader::kDefaultBufferSize);
        file->SetHeaderLines(c.HeaderLines);
        file->SetFooterLines(c.FooterLines);
        file->SetMaxLineBytes(reader.ValueSizeLimit());
        file->SetEncoding(c.FileEncoding);
        file->SetLineTerminator(c.LineTerminator);
        // Many files end their lines with LF alone, old spreadsheet exports
        // with CR alone. Only a one-character quote and delimiter let a
        // value run over a line end.
        const QString quote = TrimQuote(c.Quote);
        const bool quoted = c.Delimited && quote.size() == 1 && c.Delimiter.size() == 1;
        file->SetDetectLineEnd(true, quoted ? quote[0].unicode() : 0,
                               quoted ? c.Delimiter[0].unicode() : 0);
        file->StartReading();
        return file;
    } catch (const rtl::Exception& e) {
        reader.LogSourceOpenError(e.message());
    } catch (const std::exception& e) {
        reader.LogSourceOpenError(QString::fromUtf8(e.what()));
    }
    return nullptr;
}

void ReadTextFile(TDataReader& reader) {
    reader.ResetCounters();
    BuildTextFieldDescs(reader);
    const TReaderConnection& c = reader.Connection();
    TImportFileScope scope{reader};
    reader.SetImportFile(OpenTextFile(reader));
    if (!reader.ImportFile()) {
        return;
    }
    TzubFileReader& file = *reader.ImportFile();
    if (file.DetectedLineEnd() == eolLF) {
        reader.WriteToLog(msg::kWarning, msg::kLoneLFLineEnds);
    } else if (file.DetectedLineEnd() == eolCR) {
        reader.WriteToLog(msg::kWarning, msg::kLoneCRLineEnds);
    }
    if (c.Delimited) {
        SetSplitValues(reader, c.Delimiter, c.Quote);
    }
    reader.SetStatusSource(c.SourceFile);
    reader.SetProgressMax(10000);
    reader.UpdateFilePosition();

    TFileNotes notes;
    const TDataReader::TTextSplitting& split = reader.Splitting();
    const bool header = c.Delimited && c.HeaderLines > 0 && reader.SourceFieldsListed();
    if (!c.Delimited) {
        const TFieldMaps& fields = reader.SourceFields();
        LineLoop(reader, file, notes, false, [&](QString& line, qint64, TTrValues& row) {
            SplitFixed(line, row, fields);
            return TLineFit::Exact;
        });
    } else if (split.QuoteL == 0 && split.DelimiterL == 1) {
        const QChar d = split.Delimiter[0];
        const auto splitLine = [&](QString& line, qint64, TTrValues& row) {
            return SplitCharDelimited(line, row, d);
        };
        if (file.Encoding() == TZubFileEncoding::ftUTF8 && d.unicode() < 0x80) {
            Utf8LineLoop(reader, file, notes, header, false, 0, char(d.unicode()), splitLine);
        } else {
            LineLoop(reader, file, notes, header, splitLine);
        }
    } else if (split.QuoteL == 1 && split.DelimiterL == 1) {
        const QChar q = split.Quote[0];
        const QChar d = split.Delimiter[0];
        TFileContinuation more(reader, file, notes);
        const auto splitLine = [&](QString& line, qint64 lineNo, TTrValues& row) {
            bool unterminated = false;
            // A header's open quote pulls in no data lines.
            TLineContinuation* const pull = &row == &reader.Row() ? &more : nullptr;
            const TLineFit fit = SplitCharQuoted(line, row, q, d, pull, unterminated);
            if (unterminated && pull) {
                notes.unterminatedAt = lineNo;
            }
            return fit;
        };
        if (file.Encoding() == TZubFileEncoding::ftUTF8 && q.unicode() < 0x80 &&
            d.unicode() < 0x80) {
            Utf8LineLoop(reader, file, notes, header, true, char(q.unicode()), char(d.unicode()),
                         splitLine);
        } else {
            LineLoop(reader, file, notes, header, splitLine);
        }
    } else if (split.QuoteL == 0) {
        const QString d = split.Delimiter;
        LineLoop(reader, file, notes, header, [&](QString& line, qint64, TTrValues& row) {
            return SplitDelimited(line, row, d);
        });
    } else {
        const QString q = split.Quote;
        const QString d = split.Delimiter;
        LineLoop(reader, file, notes, header, [&](QString& line, qint64, TTrValues& row) {
            return SplitQuoted(line, row, q, d);
        });
    }

    reader.UpdateFilePosition();
    if (file.Utf8ReadAsAnsiLine() > 0) {
        reader.WriteToLog(msg::kWarning, msg::Utf8ReadAsAnsi(file.Utf8ReadAsAnsiLine()));
    }
    const std::int64_t lines = file.CurrentLine();
    const bool whole = file.Eof() && !reader.Cancel();
    if (whole && file.Size() < file.SizeAtOpen()) {
        reader.WriteToLog(msg::kWarning, msg::FileGotShorter(file.SizeAtOpen(), file.Size()));
    }
    reader.SetImportFile(nullptr);
    LogNotes(reader, notes);
    // A file read to its end that has lines but gave no row says so.
    if (whole && lines > 0 && reader.CurRecNo() == 0) {
        reader.WriteToLog(msg::kWarning, msg::NoDataLines(lines, c.HeaderLines, c.FooterLines));
    }
    LogLinesRead(reader);
}

std::int32_t EstimateTextFields(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    if (c.SourceFile.isEmpty()) {
        return 4;
    }
    TImportFileScope scope{reader};
    reader.SetImportFile(OpenTextFile(reader));
    if (!reader.ImportFile()) {
        return 0;
    }
    TzubFileReader& file = *reader.ImportFile();
    // A one-character quote and delimiter split as the rows are read:
    // doubled quotes stand for one and a value may run over line ends, so
    // ""x"", y or a quoted line break adds no field.
    const QString quote = TrimQuote(c.Quote);
    const bool quoted = quote.size() == 1 && c.Delimiter.size() == 1;
    TFileNotes notes;
    TFileContinuation more(reader, file, notes);
    TTrValues row(64);
    std::int32_t result = 0;
    QString line;
    for (int k = 0; k < 100 && !file.Eof(); ++k) {
        file.ReadLine(line);
        std::int32_t last = 0;
        if (quoted) {
            bool unterminated = false;
            while (SplitCharQuoted(line, row, quote[0], c.Delimiter[0], &more, unterminated) ==
                   TLineFit::Long) {
                row.resize(row.size() * 2);
            }
            for (std::size_t i = row.size(); i > 0; --i) {
                if (!row[i - 1].ValueIsNull) {
                    last = static_cast<std::int32_t>(i);
                    break;
                }
            }
        } else {
            const StringArray values = SplitDelimitedLine(line, c.Delimiter, c.Quote);
            for (qsizetype i = values.size(); i > 0; --i) {
                if (!values[i - 1].isEmpty()) {
                    last = static_cast<std::int32_t>(i);
                    break;
                }
            }
        }
        result = std::max(result, last);
        if (result == 0) {
            result = 4;
        }
    }
    return result;
}

}  // namespace kestrava::text
