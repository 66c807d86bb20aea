/*
 * Connects the OLE DB and BDE sources and passes each one's session, cursor and settings to
 * ReadDataSetSource. Connect must come before Read, and it disconnects first, so one reader can be
 * connected again with other settings.
 */
#include "reader/sources/database/dbaccess_sources.h"

#include "core/tools/system.h"
#include "reader/data_reader.h"
#include "reader/sources/database/data_set_source.h"

namespace kestrava {

TOleDbRowReader::TOleDbRowReader() {
    // These settings live as long as the reader, so a time-out set by one table's count also holds
    // for later tables.
    read_.commandTimeout = dbaccess::AdoConnection::kDefaultCommandTimeout;
    read_.countSetsTimeOut = true;
    read_.positionOffset = 1;
}

void TOleDbRowReader::Connect(TDataReader& reader) {
    connection_.disconnect();
    connection_.setConnectionString(reader.Connection().Server);
    connection_.connect();
}

void TOleDbRowReader::Disconnect(TDataReader&) {
    connection_.disconnect();
}

void TOleDbRowReader::ReadOleDbSource(TDataReader& reader) {
    // dataSet_ is looked up when the step runs, by which time ReadDataSetSource has opened the
    // cursor into it.
    ReadDataSetSource(reader, connection_.session(), read_, dataSet_,
                      [&] { ReadDataSetRecord(reader, *dataSet_); });
}

TBDERowReader::TBDERowReader() {
    database_.setDatabaseName(QStringLiteral("Reader") + GetNewBDEDatabaseName());
}

void TBDERowReader::Connect(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    database_.disconnect();
    database_.setDriverName(c.BDEDriver);
    database_.setParameterText(c.BDEParameters);
    database_.connect();
}

void TBDERowReader::Disconnect(TDataReader&) {
    database_.disconnect();
}

void TBDERowReader::ReadBDESource(TDataReader& reader) {
    // A new struct for each read: time-out 0, not changed by a count, and no position offset.
    TDataSetRead read;
    ReadDataSetSource(reader, database_.session(), read, query_, [&] { ReadBDERecord(reader); });
}

void TBDERowReader::ReadBDERecord(TDataReader& reader) {
    ReadDataSetRecord(reader, *query_);
}

void RegisterDataAccessRowReaders(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::OleDb, [] { return std::make_unique<TOleDbRowReader>(); });
    registry.Register(TRowReaderId::BDE, [] { return std::make_unique<TBDERowReader>(); });
}

}  // namespace kestrava
