// Error: the failure of a database call. Carries the server's or client
// library's own message, unchanged apart from trailing white space, and the
// SQLSTATE or native code when the backend gives one.
//
// Thread-safety: a value type.
#pragma once

#include <QString>
#include <exception>
#include <string>
#include <utility>

namespace kestrava::db {

class Error : public std::exception {
  public:
    explicit Error(QString message, QString sqlState = {}, int nativeCode = 0);

    const QString& message() const { return message_; }
    // Five-character SQLSTATE ("23505"), empty when the backend has none.
    const QString& sqlState() const { return sqlState_; }
    // The backend's own error number (MariaDB errno, Firebird SQLCODE,
    // SQLite result code), 0 when it has none.
    int nativeCode() const { return nativeCode_; }
    // The database has no room left for the data (SQLite SQLITE_FULL,
    // PostgreSQL 53100, MariaDB "disk full" or "table is full").
    bool diskFull() const { return diskFull_; }
    Error& setDiskFull(bool value) {
        diskFull_ = value;
        return *this;
    }
    // The database refuses every write: a read-only database, file or
    // transaction (SQLite SQLITE_READONLY, PostgreSQL 25006, MariaDB 1036,
    // 1290 or 1792, Firebird SQLCODE -817).
    bool refusesWrites() const { return refusesWrites_; }
    Error& setRefusesWrites(bool value) {
        refusesWrites_ = value;
        return *this;
    }

    // The connection to the server is gone (the server went away or
    // stopped, the network failed): nothing more goes through the session,
    // and a statement sent last may or may not have run.
    bool connectionLost() const { return connectionLost_; }
    Error& setConnectionLost(bool value) {
        connectionLost_ = value;
        return *this;
    }

    // The row of a bulk load the database refused, from 1 in the order the
    // rows were put since begin(); 0 when the database does not name it
    // (PostgreSQL's COPY and MariaDB's arrays name it).
    qint64 loadRow() const { return loadRow_; }
    Error& setLoadRow(qint64 row) {
        loadRow_ = row;
        return *this;
    }

    // The rows of a bulk load since begin() that went in before the failure
    // and stay in the session's transaction (the statements the server took
    // before the one it refused), and the rows of the refused statement,
    // which follow them and among which the refused row is; both 0 when the
    // load keeps none (MariaDB's arrays name them, and PostgreSQL's copies
    // once the loader had a refused row).
    // What the refused row (loadRow) put alone into the same state would
    // give, when the row itself is at fault (a data exception or a
    // constraint it breaks): its message as the first row of a load. Empty
    // when only the row loaded again can tell (a timeout, a lock).
    const QString& loadRowMessage() const { return loadRowMessage_; }
    Error& setLoadRowMessage(QString message) {
        loadRowMessage_ = std::move(message);
        return *this;
    }

    qint64 loadKept() const { return loadKept_; }
    qint64 loadRefusedAmong() const { return loadRefusedAmong_; }
    Error& setLoadKept(qint64 kept, qint64 refusedAmong) {
        loadKept_ = kept;
        loadRefusedAmong_ = refusedAmong;
        return *this;
    }

    const char* what() const noexcept override { return utf8_.c_str(); }

  private:
    QString message_;
    QString sqlState_;
    int nativeCode_;
    bool diskFull_ = false;
    bool refusesWrites_ = false;
    bool connectionLost_ = false;
    qint64 loadRow_ = 0;
    QString loadRowMessage_;
    qint64 loadKept_ = 0;
    qint64 loadRefusedAmong_ = 0;
    std::string utf8_;
};

}  // namespace kestrava::db
