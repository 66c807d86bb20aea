// The OData source's readers of what a service answers: byte 0 chooses a
// JSON answer of an entity set (even) or a metadata document (odd); the rest
// is the answer's body.
#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/rtl/exception.h"
#include "services/odata/odata_api.h"

namespace kestrava::fuzz {

void FuzzOdata(const std::uint8_t* data, std::size_t size) {
    InputBytes in(data, size);
    const bool metadata = (in.Byte() & 1) != 0;
    try {
        if (metadata) {
            const QByteArray body = in.Rest();
            const QString sets = TODATAAPI::EntitySetsOf(body);
            TODATAAPI::FieldsOf(body, sets.section(u';', 0, 0));
        } else {
            TZUBFieldDefs fields(3);
            const char* const names[] = {"ID", "Name", "value"};
            for (int i = 0; i < 3; ++i) {
                fields[size_t(i)].FieldNo = i + 1;
                fields[size_t(i)].FieldName = QString::fromLatin1(names[i]);
            }
            net::HttpResponse answer;
            answer.status = 200;
            answer.body = in.Rest();
            TODATAAPI api;
            api.onSetData = [](const TTrValues&, bool&) {};
            api.ReadRecordsPage(answer, fields);
        }
    } catch (const rtl::Exception&) {
    }
}

}  // namespace kestrava::fuzz
