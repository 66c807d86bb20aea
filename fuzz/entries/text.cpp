// The text source on any file with any settings a job script can give it.
// The input starts with the settings:
//   byte 0   bit 0 delimited, bits 1-3 the file encoding, bit 4 read all
//            records (else 3)
//   byte 1   the delimiter: below 0x80 one of the usual ones, else the next
//            1 to 4 bytes as Latin-1 characters
//   byte 2   the quote, in the same way
//   byte 3   the line terminators, one bit each
//   byte 4   header lines (low nibble) and footer lines (high nibble), 0 to 3
//   byte 5   the number of fields, 1 to 8, each then with two signed bytes:
//            its fixed-width start and end positions
// and the rest is the file.
#include <initializer_list>
#include <memory>

#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "reader/data_reader.h"

namespace kestrava::fuzz {

namespace {

QString Choice(InputBytes& in, std::initializer_list<const char*> usual) {
    const std::uint8_t b = in.Byte();
    if (b < 0x80) {
        return QString::fromLatin1(usual.begin()[b % usual.size()]);
    }
    QString text;
    for (int i = 0; i <= (b & 3); ++i) {
        text += QChar(char16_t(in.Byte()));
    }
    return text;
}

}  // namespace

void FuzzText(const std::uint8_t* data, std::size_t size) {
    InputBytes in(data, size);
    TReaderConnection c;
    c.ConnectionType = TDataSourceType::dsText;
    const std::uint8_t flags = in.Byte();
    c.Delimited = (flags & 1) != 0;
    c.FileEncoding = static_cast<TZubFileEncoding>((flags >> 1 & 7) % 7);
    c.ReadAllData = (flags & 0x10) != 0;
    c.NoOfRecordsToRead = 3;
    c.Delimiter = Choice(in, {",", ";", "TAB", "SPACE", "CR+LF", "LF", "CR", "|", "ab"});
    c.Quote = Choice(in, {"", "\"", "'", "\"\"", "<>"});
    const std::uint8_t eol = in.Byte();
    QStringList terminators;
    const char* const tokens[] = {"{CR}+{LF}", "{LF}", "{CR}", "{LF}+{CR}", "{EOF}", "x"};
    for (int i = 0; i < 6; ++i) {
        if (eol >> i & 1) {
            terminators << QString::fromLatin1(tokens[i]);
        }
    }
    if (eol & 0x40) {
        terminators << QString(QChar(0));
    }
    c.LineTerminator = terminators.join(u',');
    const std::uint8_t lines = in.Byte();
    c.HeaderLines = (lines & 0xF) % 4;
    c.FooterLines = (lines >> 4) % 4;
    const int count = in.Byte() % 8 + 1;
    auto fields = std::make_shared<TFieldMaps>(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TFieldMap& f = (*fields)[static_cast<size_t>(i)];
        f.FieldName = QStringLiteral("F%1").arg(i + 1);
        f.StartPos = static_cast<std::int8_t>(in.Byte());
        f.EndPos = static_cast<std::int8_t>(in.Byte());
    }
    const QByteArray file = in.Rest();
    c.SourceFile =
        InputFile(QStringLiteral("t.txt"), reinterpret_cast<const std::uint8_t*>(file.constData()),
                  size_t(file.size()));

    TDataReader reader;
    reader.SetonWriteToLog([](const TLogMessage&) {});
    reader.onSetData = [](const TTrValues&) {};
    try {
        reader.SetConnection(c);
        reader.SetSourceFields(fields);
        reader.ReadData();
        reader.EstimateNumberOfDelimiters();
    } catch (const rtl::Exception&) {
    }
}

}  // namespace kestrava::fuzz
