/*
 * Plays a text file into a TDataReader: it refills the reader's row in place from each line and
 * then calls ProcessRecord. The registry function offers this source under the text kind,
 * registered once on first use.
 */
#include "engine/driver/testing/fake_text_source.h"

#include <QFile>

#include "reader/data_reader.h"

namespace kestrava::testing {

void FakeTextSource::Read(TDataReader& reader) {
    QFile file(reader.Connection().SourceFile);
    if (!file.open(QIODevice::ReadOnly)) {
        reader.LogSourceOpenError(file.errorString());
        return;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    reader.ResetCounters();
    std::uint32_t lineNo = 0;
    for (const QString& line : lines) {
        // The order of the two tests matters: an empty line is passed over before it is numbered.
        // With HeaderLines 1 and the lines "", "a", "b", the "a" gets number 1 and is skipped, and
        // "b" gets 2 and is read.
        if (line.isEmpty() || ++lineNo <= reader.Connection().HeaderLines) {
            continue;
        }
        if (reader.AbortExecution) {
            break;
        }
        const QStringList values = line.split(reader.Delimiter);
        TTrValues& row = reader.Row();
        for (std::size_t i = 0; i < row.size(); ++i) {
            const bool present = static_cast<qsizetype>(i) < values.size();
            row[i].StrValue = present ? values[static_cast<qsizetype>(i)] : QString();
            row[i].ValueIsNull = !present;
        }
        reader.ProcessRecord();
    }
}

TRowReaderRegistry& FakeTextRegistry() {
    static TRowReaderRegistry registry;
    static const bool registered = [] {
        registry.Register(TRowReaderId::Text, [] { return std::make_unique<FakeTextSource>(); });
        return true;
    }();
    (void)registered;
    return registry;
}

}  // namespace kestrava::testing
