// The job-script decoder on any text: the lines as the job runner reads a
// script file, decoded with and without the connection lines, then every
// field block given to a field of its name.
#include "engine/script/job_script.h"

#include <QStringDecoder>

#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/rtl/exception.h"

namespace kestrava::fuzz {

void FuzzJobScript(const std::uint8_t* data, std::size_t size) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(data, qsizetype(size)));
    text.remove(u'\r');
    const QStringList lines = text.split(u'\n');
    for (const bool parseConnection : {true, false}) {
        TJobScript job;
        try {
            DecodeJobScript(lines, parseConnection, job);
            for (const TFieldBlock& block : job.FieldBlocks) {
                TZUBFieldDef field;
                field.FieldName = block.FieldName;
                DecodeFieldBlock(job, field);
            }
        } catch (const rtl::Exception&) {
        }
    }
}

}  // namespace kestrava::fuzz
