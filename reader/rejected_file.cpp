// The rejected-records file: opened on the first rejected row, closed after
// every update interval of rejected rows and at the end of a read.
#include <algorithm>

#include "core/tools/paths.h"
#include "core/tools/text_buffer.h"
#include "reader/data_reader.h"
#include "reader/reader_error.h"
#include "reader/reader_messages.h"

namespace kestrava {

namespace msg = ReaderMessages;

namespace {

// Doubling the quote inside a value lets a rejected line be loaded again.
void AppendQuoted(QString& line, QStringView value, const QString& quote) {
    // Without a quote the value goes out as it is, and the delimiter alone parts the fields.
    if (quote.isEmpty()) {
        line += value;
        return;
    }
    line += quote;
    if (value.contains(quote)) {
        // With the quote '' the value a''b becomes a''''b, and the whole field ''a''''b''.
        QString inner = value.toString();
        inner.replace(quote, quote + quote);
        line += inner;
    } else {
        line += value;
    }
    line += quote;
}

}  // namespace

// The writer leaves the member before the flush, so a throwing Flush() leaves no writer in
// FTextRejectedFile, though FRejectedFile then keeps the old name. The new name takes effect at
// the next OpenRejectedFile.
void TDataReader::SetRejectedFile(const QString& value) {
    if (FTextRejectedFile) {
        std::unique_ptr<TZubFileWriter> writer = std::move(FTextRejectedFile);
        writer->Flush();
    }
    FRejectedFile = UnquoteFileName(value);
}

void TDataReader::OpenRejectedFile() {
    if (!WriteRejected) {
        return;
    }
    FTextRejectedFile.reset();
    if (FRejectedFile.isEmpty()) {
        FRejectedFile = kestrava::DefaultRejectedFile();
    }
    try {
        // Set up in a local first: FTextRejectedFile is filled once the quote and delimiter are in
        // place, so it stays null when opening throws. The read is marked aborted before the error
        // goes up as a ReaderError.
        auto writer = std::make_unique<TZubFileWriter>(FRejectedFile, TZubFileEncoding::ftUTF8,
                                                       true, TFileAccess::OwnerOnly);
        writer->SetQuote(FConnection.RQuote);
        writer->SetDelimiter(FConnection.RDelimiter);
        FTextRejectedFile = std::move(writer);
    } catch (const std::exception& e) {
        AbortExecution = true;
        throw ReaderError(msg::RejectedOpenError(FRejectedFile, QString::fromStdString(e.what())));
    }
}

void TDataReader::WriteRejectedRecord() {
    // The count goes up even when no file is written, since ProgressReport shows it.
    FRejectedRecords.store(RejectedRecords() + 1, std::memory_order_relaxed);
    if (!WriteRejected) {
        return;
    }
    if (!FTextRejectedFile) {
        OpenRejectedFile();
    }
    QString line;
    // PutRejectedLine can leave spare room behind the text and returns where the text ends; the
    // resize cuts that room off.
    line.resize(PutRejectedLine(line, 0));
    FTextRejectedFile->WriteLine(line);
    const std::int64_t sinceOpen = FBRejectedRecNo.load(std::memory_order_relaxed) + 1;
    FBRejectedRecNo.store(sinceOpen, std::memory_order_relaxed);
    // A full interval closes the file and restarts the count; the next rejected row finds no
    // writer and opens the file again.
    if (sinceOpen == UpdateFrequency()) {
        FBRejectedRecNo.store(0, std::memory_order_relaxed);
        CloseRejectedFile();
    }
}

namespace {

// The rejected line of `count` fields, `field(i)` the text of field i, into
// `text` from `at`, as PutRejectedLine describes.
template <class Field>
qsizetype PutLine(const TReaderConnection& c, QString& text, qsizetype at, std::size_t count,
                  const Field& field) {
    const QString& quote = c.RQuote;
    const QString& delimiter = c.RDelimiter;
    const QString* const name = c.RIncludeReaderName ? &c.Description : nullptr;
    // A quote of several characters does not fit the one-character pass below, so this branch
    // builds the line by string replacement.
    if (quote.size() > 1) {
        QString line;
        if (name) {
            AppendQuoted(line, *name, quote);
            line += delimiter;
        }
        for (size_t i = 0; i < count; ++i) {
            if (i > 0) {
                line += delimiter;
            }
            AppendQuoted(line, field(i), quote);
        }
        text.resize(at);
        text += line;
        return text.size();
    }
    // Written in one pass into room for the worst case (every character a
    // doubled quote); `text` grows only when that room is missing.
    const qsizetype perChar = quote.isEmpty() ? 1 : 2;
    const qsizetype values = qsizetype(count) + (name ? 1 : 0);
    // Two fields a and b" with the quote " and the delimiter ; give room 2*(1+2) + 2*1 + 2*2 = 12,
    // and "a";"b""" takes 9 of it.
    qsizetype room = values * (delimiter.size() + 2 * quote.size());
    if (name) {
        room += perChar * name->size();
    }
    for (size_t i = 0; i < count; ++i) {
        room += perChar * field(i).size();
    }
    if (text.size() < at + room) {
        // At least doubling keeps growth cheap when line after line is added to one text. The data
        // pointer is taken afterwards, because the resize may move the buffer.
        text.resize(std::max(at + room, 2 * text.size()));
    }
    QChar* const begin = text.data();
    QChar* p = begin + at;
    const QChar q = quote.isEmpty() ? QChar() : quote.front();
    const auto put = [&p](QStringView value) {
        CopyChars(p, value.constData(), value.size());
        p += value.size();
    };
    const auto putQuoted = [&](QStringView value) {
        if (quote.isEmpty()) {
            put(value);
            return;
        }
        *p++ = q;
        if (std::find(value.cbegin(), value.cend(), q) != value.cend()) {
            for (const QChar ch : value) {
                *p++ = ch;
                if (ch == q) {
                    *p++ = q;
                }
            }
        } else {
            put(value);
        }
        *p++ = q;
    };
    if (name) {
        putQuoted(*name);
        put(delimiter);
    }
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) {
            put(delimiter);
        }
        putQuoted(field(i));
    }
    return p - begin;
}

}  // namespace

// The line holds the source fields in FReadData, even when ProcessRecord handed out a bound row.
qsizetype TDataReader::PutRejectedLine(QString& text, qsizetype at) const {
    return PutLine(FConnection, text, at, FReadData.size(),
                   [this](std::size_t i) { return QStringView(FReadData[i].StrValue); });
}

// Both end lists hold running positions, not lengths. Holding the rows (ab, c) and (d, empty)
// gives chars "abcd", fieldEnds 2, 3, 4, 4 and rowEnds 2, 4; an empty field repeats the end before
// it.
void TDataReader::HoldRejectedRow(TRejectedRows& rows) const {
    qsizetype size = 0;
    for (const auto& field : FReadData) {
        size += field.StrValue.size();
    }
    const qsizetype at = rows.chars.size();
    rows.chars.resize(at + size);
    QChar* const begin = rows.chars.data();
    QChar* p = begin + at;
    for (const auto& field : FReadData) {
        // constData: utf16() would copy a field that is a view into the
        // reader's buffer.
        p = std::copy_n(field.StrValue.constData(), field.StrValue.size(), p);
        rows.fieldEnds.push_back(p - begin);
    }
    rows.rowEnds.push_back(rows.fieldEnds.size());
}

// `row` must be below rows.rows(). In the HoldRejectedRow example row 1 begins at field 2, whose
// text runs from 3 to 4. Quote and delimiter are those the connection has now, not when the row
// was held.
QString TDataReader::RejectedLineOf(const TRejectedRows& rows, std::size_t row) const {
    const std::size_t first = row == 0 ? 0 : rows.rowEnds[row - 1];
    const auto field = [&](std::size_t i) {
        const std::size_t f = first + i;
        const qsizetype from = f == 0 ? 0 : rows.fieldEnds[f - 1];
        return QStringView(rows.chars).sliced(from, rows.fieldEnds[f] - from);
    };
    QString line;
    line.resize(PutLine(FConnection, line, 0, rows.rowEnds[row] - first, field));
    return line;
}

void TRejectedRows::AppendRow(const TRejectedRows& from, std::size_t row) {
    const std::size_t first = row == 0 ? 0 : from.rowEnds[row - 1];
    const std::size_t last = from.rowEnds[row];
    const qsizetype start = first == 0 ? 0 : from.fieldEnds[first - 1];
    const qsizetype end = last == 0 ? 0 : from.fieldEnds[last - 1];
    // Moves the copied ends to their new place: taking row 1 of that example into a holder with 2
    // characters gives the shift 2 - 3 = -1, so the ends 4, 4 become 3, 3.
    const qsizetype shift = chars.size() - start;
    chars.append(QStringView(from.chars).sliced(start, end - start));
    for (std::size_t f = first; f < last; ++f) {
        fieldEnds.push_back(from.fieldEnds[f] + shift);
    }
    rowEnds.push_back(fieldEnds.size());
}

void TRejectedRows::clear() {
    chars.resize(0);  // clear() would let go of the room
    fieldEnds.clear();
    rowEnds.clear();
}

// Leaves FRejectedRecords alone, unlike WriteRejectedRecord. The file closes after the batch
// whatever the interval, so the interval count goes back to 0 as well.
void TDataReader::WriteRejectedLines(std::span<const QString> lines) {
    if (!WriteRejected || lines.empty()) {
        return;
    }
    if (!FTextRejectedFile) {
        OpenRejectedFile();
    }
    for (const QString& line : lines) {
        FTextRejectedFile->WriteLine(line);
    }
    FBRejectedRecNo.store(0, std::memory_order_relaxed);
    CloseRejectedFile();
}

void TDataReader::CloseRejectedFile() {
    if (!WriteRejected) {
        return;
    }
    if (FTextRejectedFile) {
        // Flushed here so that a failing write reaches the caller.
        std::unique_ptr<TZubFileWriter> writer = std::move(FTextRejectedFile);
        writer->Flush();
    }
}

}  // namespace kestrava
