// The BDE and OLE DB paths: the data-access stand-ins of dbclients/dbaccess. The
// BDE database reaches InterBase/Firebird through the database layer and the
// BDE's ODBC drivers through the ODBC call layer; the OLE DB connection takes
// the record's OLE DB connection string and reaches the ODBC data source or
// driver it names through the ODBC call layer.
#include <mutex>

#include "core/connection/connection_strings.h"
#include "core/tools/sql_names.h"
#include "core/tools/system.h"
#include "dbclients/dbaccess/ado_connection.h"
#include "dbclients/dbaccess/bde_database.h"
#include "dbclients/odbc/odbc_calls.h"
#include "widgets/sqlaccess/access_paths.h"
#include "widgets/sqlaccess/sqlaccess_messages.h"

namespace kestrava::shell::detail {

namespace {

// Holds both client objects but connects just the one that path_ selects. session_ points into
// that object and also serves as the connected flag, so it must be cleared before the object is
// disconnected.
class TDbAccessAccess final : public TSqlAccess {
  public:
    TDbAccessAccess(const TReaderConnection& c, TSqlAccessPath path) : TSqlAccess(c), path_(path) {}

    TSqlAccessPath Path() const override { return path_; }

    void Connect() override {
        if (session_) {
            return;
        }
        Guarded(sqlmsg::CannotConnect(AccessTarget(connection_), QString()), [&] {
            dbaccess::Session* session = nullptr;
            if (path_ == TSqlAccessPath::BDE) {
                // An earlier attempt can have failed after the database was opened, with session_
                // still null; disconnecting first lets the new settings start from a closed
                // database.
                bde_.disconnect();
                bde_.setDatabaseName(QStringLiteral("SQL") + GetNewBDEDatabaseName());
                bde_.setDriverName(connection_.BDEDriver);
                bde_.setParameterText(connection_.BDEParameters);
                session = &bde_.session();
            } else {
                adc_.disconnect();
                adc_.setConnectionString(GetADOConnectionStringR(
                    connection_, SQLServerDriver(), QString::fromLatin1(kSQLServerOleDbProvider)));
                session = &adc_.session();
            }
            // Asked before session_ is set: if this call throws, the object still counts as not
            // connected and the next Connect starts over. The quote is kept so that
            // QuoteIdentifier needs no session.
            quote_ = session->identifierQuote();
            // Only a session that answered counts as connected.
            std::lock_guard lock(liveMutex_);
            session_ = session;
        });
    }

    void Disconnect() override {
        {
            // Clearing the pointer under the lock waits for a Cancel in progress and makes later
            // ones do nothing. The lock ends with this block, so the disconnects below do not hold
            // up Cancel.
            std::lock_guard lock(liveMutex_);
            session_ = nullptr;
        }
        bde_.disconnect();
        adc_.disconnect();
    }

    bool Connected() const override { return session_ != nullptr; }

    void Cancel() override {
        // Held during cancel() too, so that Disconnect cannot close the session while it is being
        // used here.
        std::lock_guard lock(liveMutex_);
        if (session_) {
            session_->cancel();
        }
    }

    qint64 Execute(const QString& sql, const TSqlParams& params) override {
        // Connect returns at once when connected and reports failure with its own text, so it
        // stays outside the Guarded call below.
        Connect();
        return Guarded(QString(), [&] { return Prepared(sql, params)->execute(); });
    }

    std::unique_ptr<db::Cursor> Open(const QString& sql, const TSqlParams& params) override {
        Connect();
        return Guarded(QString(), [&] {
            std::unique_ptr<dbaccess::Statement> stmt = Prepared(sql, params);
            std::unique_ptr<db::Cursor> cursor = stmt->open();
            // The statement is local to this lambda, so it is handed over with the cursor;
            // otherwise it would be destroyed on return, and the cursor closed with it.
            return OwningCursor(std::move(stmt), std::move(cursor));
        });
    }

    QStringList PrimaryKeyColumns(const QString& table) override {
        Connect();
        return Guarded(QString(), [&] { return session_->keyColumns(table); });
    }

    QString QuoteIdentifier(const QString& name) const override {
        // Double quotes stand in when the session reports no quote, and also before the first
        // Connect, when quote_ is still empty.
        return QuoteSqlIdentifier(name, quote_.isEmpty() ? QStringLiteral("\"") : quote_);
    }

  private:
    // Precondition: session_ is set, which callers ensure through Connect. Throws db::Error for a
    // parameter that the statement does not contain; a placeholder without a parameter is not
    // checked here.
    std::unique_ptr<dbaccess::Statement> Prepared(const QString& sql, const TSqlParams& params) {
        std::unique_ptr<dbaccess::Statement> stmt = session_->prepare(sql);
        for (const TSqlParam& p : params) {
            bool bound = false;
            // The loop goes on after a match, since a name can occur more than once: with
            // placeholders X and x at 0 and 1, one parameter X sets both.
            for (int i = 0; i < stmt->paramCount(); ++i) {
                if (stmt->paramName(i).compare(p.Name, Qt::CaseInsensitive) == 0) {
                    stmt->setValue(i, p.Value);
                    bound = true;
                }
            }
            if (!bound) {
                throw db::Error(sqlmsg::NoSuchParameter(p.Name));
            }
        }
        return stmt;
    }

    TSqlAccessPath path_;
    dbaccess::BdeDatabase bde_;
    dbaccess::AdoConnection adc_;
    // Cancel reaches the session from another thread; null while
    // disconnected.
    std::mutex liveMutex_;
    dbaccess::Session* session_ = nullptr;
    QString quote_;
};

}  // namespace

// Any path other than BDE takes the OLE DB branch in Connect. The object is returned unconnected.
std::unique_ptr<TSqlAccess> NewDbAccessAccess(const TReaderConnection& connection,
                                              TSqlAccessPath path) {
    return std::make_unique<TDbAccessAccess>(connection, path);
}

}  // namespace kestrava::shell::detail
