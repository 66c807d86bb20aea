// The text forms of the values an ODBC driver hands over, against the
// slower forms they stand for. The first byte chooses: even, the rest is an
// 8-bit text that Utf8Text must decode as QString::fromUtf8 does; odd, the
// next eight bytes are a double whose text must be FloatToStr's. A text
// that differs aborts, which the fuzzer reports.
#include <QString>
#include <cstdlib>
#include <cstring>

#include "dbclients/odbc/odbc_values.h"
#include "fuzz/entries/entries.h"
#include "fuzz/entries/fuzz_input.h"
#include "platform/rtl/number_text.h"

namespace kestrava::fuzz {

void FuzzOdbcValues(const std::uint8_t* data, std::size_t size) {
    InputBytes in(data, size);
    // A buffer that held another text, as a reused field's does.
    QString text = QStringLiteral("an earlier value of the field");
    if ((in.Byte() & 1) == 0) {
        const QByteArray bytes = in.Rest();
        Utf8Text(bytes.constData(), bytes.size(), text);
        if (text != QString::fromUtf8(bytes)) {
            std::abort();
        }
        return;
    }
    std::byte number[sizeof(double)];
    for (std::byte& b : number) {
        b = std::byte(in.Byte());
    }
    double value = 0;
    std::memcpy(&value, number, sizeof value);
    BoundValueConverter(SQL_C_DOUBLE)(number, SQLLEN(sizeof number), std::int32_t(sizeof number),
                                      text);
    if (text != rtl::FloatToStr(value)) {
        std::abort();
    }
}

}  // namespace kestrava::fuzz
