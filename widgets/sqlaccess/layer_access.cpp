// The PlatformDb path: MySQL/MariaDB, PostgreSQL, InterBase/Firebird, SQLite
// and SQL Server Compact (which the layer refuses with its own text) through
// the database layer.
#include <algorithm>
#include <mutex>

#include "core/tools/paths.h"
#include "core/tools/sql_names.h"
#include "core/uni_connection.h"
#include "widgets/sqlaccess/access_paths.h"
#include "widgets/sqlaccess/sqlaccess_messages.h"

namespace kestrava::shell::detail {

namespace {

// uc_ decides whether the object is connected; live_ is a second, locked view of its session that
// exists for Cancel alone. Execute, Open and PrimaryKeyColumns connect on demand.
class TLayerAccess final : public TSqlAccess {
  public:
    explicit TLayerAccess(const TReaderConnection& c) : TSqlAccess(c) {}

    TSqlAccessPath Path() const override { return TSqlAccessPath::PlatformDb; }

    void Connect() override {
        if (uc_.isConnected()) {
            return;
        }
        // Works on a copy so that connection_ keeps its values as entered; the error text below
        // names the target after the replacement.
        TReaderConnection c = connection_;
        c.DataBase = ReplaceCommonDocumentsDir(c.DataBase);
        c.Server = ReplaceCommonDocumentsDir(c.Server);
        Guarded(sqlmsg::CannotConnect(AccessTarget(c), QString()), [&] {
            PrepareUniConnection(c, uc_);
            uc_.connect();
        });
        // Reached only when connect() has succeeded, since a failure leaves by exception; live_
        // then stays null and Cancel does nothing.
        std::lock_guard lock(liveMutex_);
        live_ = &uc_.session();
    }

    void Disconnect() override {
        {
            // live_ is cleared before the connection goes, so Cancel either finishes first or
            // finds null. The lock is released before disconnect(), which may take time.
            std::lock_guard lock(liveMutex_);
            live_ = nullptr;
        }
        uc_.disconnect();
    }

    void Cancel() override {
        // Keeping the lock during cancel() stops Disconnect from ending the session halfway
        // through the call.
        std::lock_guard lock(liveMutex_);
        if (live_)
            live_->cancel();
    }
    bool Connected() const override { return uc_.isConnected(); }

    qint64 Execute(const QString& sql, const TSqlParams& params) override {
        Connect();
        return Guarded(QString(), [&] { return Prepared(sql, params)->execute(); });
    }

    std::unique_ptr<db::Cursor> Open(const QString& sql, const TSqlParams& params) override {
        Connect();
        return Guarded(QString(), [&] {
            std::unique_ptr<db::Statement> stmt = Prepared(sql, params);
            std::unique_ptr<db::Cursor> cursor = stmt->open();
            // The statement travels with the cursor, because the cursor is closed when its
            // statement is destroyed and the caller receives only the cursor.
            return OwningCursor(std::move(stmt), std::move(cursor));
        });
    }

    QStringList PrimaryKeyColumns(const QString& table) override {
        Connect();
        return Guarded(QString(), [&] {
            QList<SqlNamePart> parts = SplitSqlName(table);
            // takeLast below needs a list with at least one part, so a name without parts ends
            // here with no key columns.
            if (parts.isEmpty()) {
                return QStringList();
            }
            for (SqlNamePart& p : parts) {
                p.text = Folded(p);
            }
            // The last part is the table and the parts before it, joined by dots, are the schema.
            // On PostgreSQL, Sales."Order Items" gives schema sales and table Order Items; a bare
            // table name gives an empty schema.
            const QString name = parts.takeLast().text;
            QStringList schema;
            for (const SqlNamePart& p : parts) {
                schema << p.text;
            }
            std::vector<db::ColumnInfo> columns = uc_.session().columns(schema.join(u'.'), name);
            // Position 0 marks a column outside the key. The rest are sorted by key position,
            // which can differ from table order: columns a, b, c with positions 2, 0, 1 give c, a.
            std::erase_if(columns, [](const db::ColumnInfo& c) { return c.keyPosition == 0; });
            std::sort(columns.begin(), columns.end(),
                      [](const auto& a, const auto& b) { return a.keyPosition < b.keyPosition; });
            QStringList keys;
            for (const db::ColumnInfo& c : columns) {
                keys << c.name;
            }
            return keys;
        });
    }

    QString QuoteIdentifier(const QString& name) const override {
        // Chosen by connection type rather than asked of the session, so quoting works before
        // Connect.
        return QuoteSqlIdentifier(name, connection_.ConnectionType == TDataSourceType::dsMySql
                                            ? QStringLiteral("`")
                                            : QStringLiteral("\""));
    }

  private:
    // An unquoted name part as the database stores it.
    QString Folded(const SqlNamePart& p) const {
        // Quotes preserve letter case, so a quoted part must reach the catalogue lookup unchanged.
        if (p.quoted) {
            return p.text;
        }
        switch (connection_.ConnectionType) {
            case TDataSourceType::dsPostgreSQL:
                return FoldLowerAscii(p.text);
            case TDataSourceType::dsInterbase:
                return FoldUpperAscii(p.text);
            // The other kinds get the name as typed; no folding is applied for them.
            default:
                return p.text;
        }
    }

    std::unique_ptr<db::Statement> Prepared(const QString& sql, const TSqlParams& params) {
        db::Session& session = uc_.session();
        // Without parameters the text is prepared with no markers, so a colon in it, as in the
        // PostgreSQL cast x::int, is not taken for a parameter name.
        if (params.empty()) {
            return session.prepare(sql, db::Markers::None);
        }
        std::unique_ptr<db::Statement> stmt = session.prepare(sql, db::Markers::Named);
        for (const TSqlParam& p : params) {
            stmt->bind(p.Name, p.Value);
        }
        return stmt;
    }

    db::Connection uc_;
    // The session Cancel may reach from another thread; null while
    // disconnected.
    std::mutex liveMutex_;
    // Points into uc_ and owns nothing; read and written under liveMutex_.
    db::Session* live_ = nullptr;
};

}  // namespace

std::unique_ptr<TSqlAccess> NewLayerAccess(const TReaderConnection& connection) {
    return std::make_unique<TLayerAccess>(connection);
}

}  // namespace kestrava::shell::detail
