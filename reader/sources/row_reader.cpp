/*
 * Turns a source kind into a row reader object. RowReaderFor gives the id for a kind, and the
 * registry's Create runs the factory stored under that id. The factory table is shared by the
 * whole process, so each registry method takes the mutex before touching it. The base class
 * supplies do-nothing Connect and Disconnect, so a row reader overrides only what its kind needs.
 */
#include "reader/sources/row_reader.h"

#include "reader/data_reader.h"

namespace kestrava {

// A kind without a case of its own falls through to ODBC, so a kind newly added to the enum still
// compiles and is read as ODBC until it gets a case here.
TRowReaderId RowReaderFor(TDataSourceType kind) {
    using K = TDataSourceType;
    switch (kind) {
        case K::dsText:
            return TRowReaderId::Text;
        case K::dsExcel:
            return TRowReaderId::Excel;
        case K::dsOracle:
            return TRowReaderId::Oracle;
        case K::dsMySql:
        case K::dsPostgreSQL:
        case K::dsInterbase:
        case K::dsSqLite:
        case K::dsSqlServerCE:
            return TRowReaderId::UniDAC;
        case K::dsOleDb:
            return TRowReaderId::OleDb;
        case K::dsBDE:
            return TRowReaderId::BDE;
        case K::dsEmail:
        case K::dsImap:
            return TRowReaderId::Mail;
        case K::dsHL7:
            return TRowReaderId::HL7;
        case K::dsHTTP:
            return TRowReaderId::HTTP;
        case K::dsGoogleSpreadsheet:
            return TRowReaderId::GoogleSpreadsheet;
        case K::dsSalesForce:
            return TRowReaderId::SalesForce;
        case K::dsODATA:
            return TRowReaderId::OData;
        case K::dsSlemma:
            return TRowReaderId::Slemma;
        case K::dsJDBC:
            return TRowReaderId::JDBC;
        case K::dsClarion:
            return TRowReaderId::Clarion;
        case K::dsDbf:
            return TRowReaderId::Dbf;
        case K::dsMQ:
            return TRowReaderId::MQ;
        case K::dsActiveDirectory:
            return TRowReaderId::ActiveDirectory;
        case K::dsXML:
            return TRowReaderId::XML;
        case K::dsQVX:
            return TRowReaderId::QVX;
        case K::dsQVD:
            return TRowReaderId::QVD;
        case K::dsFileSystem:
            return TRowReaderId::FileSystem;
        case K::dsRSS:
            return TRowReaderId::RSS;
        case K::dsEventLog:
            return TRowReaderId::EventLog;
        case K::dsBrightPearl:
            return TRowReaderId::BrightPearl;
        case K::dsApplication:
            return TRowReaderId::Application;
        default:
            return TRowReaderId::ODBC;
    }
}

void TRowReader::Connect(TDataReader&) {}

void TRowReader::Disconnect(TDataReader&) {}

int TRowReader::EstimateFields(TDataReader&) {
    return 4;
}

QString TRowReader::TableInStatement(const TDataReader& reader) {
    return reader.Connection().Table;
}

TRowReaderRegistry& TRowReaderRegistry::Global() {
    // The lambda runs once, on the first call, and the language makes other threads wait for it.
    // The object is never deleted, so it stays usable while other statics are destroyed. The
    // built-in readers are registered on r directly, because calling Global() from there would
    // re-enter this initialisation.
    static TRowReaderRegistry* registry = [] {
        auto* r = new TRowReaderRegistry;
        RegisterBuiltInRowReaders(*r);
        return r;
    }();
    return *registry;
}

void TRowReaderRegistry::Register(TRowReaderId id, TRowReaderFactory factory) {
    std::lock_guard lock(mutex_);
    // The id is the array index, and the array is sized from Application, so Application must stay
    // the last enumerator. Storing an empty factory makes the id count as unregistered again.
    factories_[static_cast<size_t>(id)] = std::move(factory);
}

bool TRowReaderRegistry::IsRegistered(TRowReaderId id) const {
    std::lock_guard lock(mutex_);
    return static_cast<bool>(factories_[static_cast<size_t>(id)]);
}

std::unique_ptr<TRowReader> TRowReaderRegistry::Create(TRowReaderId id) const {
    TRowReaderFactory factory;
    {
        std::lock_guard lock(mutex_);
        // The factory is copied under the lock and run after it is released. A factory that calls
        // back into the registry therefore does not deadlock on the non-recursive mutex, and a
        // slow one does not hold up other threads.
        factory = factories_[static_cast<size_t>(id)];
    }
    return factory ? factory() : nullptr;
}

}  // namespace kestrava
