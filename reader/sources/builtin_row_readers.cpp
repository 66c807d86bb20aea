#include "reader/odbc/odbc_source.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

// Each source kind built into this module adds its registration here.
void RegisterBuiltInRowReaders(TRowReaderRegistry& registry) {
    RegisterODBCRowReader(registry);
}

}  // namespace kestrava
