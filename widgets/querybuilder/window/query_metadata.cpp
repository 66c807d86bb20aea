/*
 * Finds out which objects and columns a connection offers and keeps them for the query builder. A
 * provider made by CreateQueryMetadataProvider asks the database; the container holds the object
 * list and the field lists read so far. Refresh fills the objects and forgets the field lists,
 * which Fields then reads one at a time and keeps. The listed name ties these together: it is the
 * key of the field lists, and SplitQualifiedName turns it into the parts that Find compares.
 */
#include "widgets/querybuilder/window/query_metadata.h"

#include <QSet>

#include "core/uni_connection.h"
#include "engine/metadata/listed_names.h"
#include "engine/metadata/timp_dm.h"
#include "widgets/sqlaccess/sql_access.h"

namespace kestrava::shell {

// Splits at dots outside double quotes, brackets or backticks, and drops the quotes. The name
// "a.b".[c]]d] gives a.b and c]d: the first dot lies inside quotes, and the doubled bracket stands
// for one. An empty name gives one empty part, so the result has at least one entry.
QStringList SplitQualifiedName(const QString& name) {
    QStringList parts;
    QString part;
    qsizetype i = 0;
    const qsizetype n = name.size();
    while (i < n) {
        const QChar c = name[i];
        const QChar close = c == u'"' ? u'"' : c == u'[' ? u']' : c == u'`' ? u'`' : QChar();
        if (!close.isNull()) {
            ++i;
            while (i < n) {
                if (name[i] == close) {
                    if (i + 1 < n && name[i + 1] == close) {
                        part += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                part += name[i++];
            }
        } else if (c == u'.') {
            parts << part;
            part.clear();
            ++i;
        } else {
            part += c;
            ++i;
        }
    }
    parts << part;
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

// Places are counted from the right: in shop.dbo.orders the schema is dbo and the database shop,
// in dbo.orders the database stays empty. Further parts on the left stay in NameParts only.
TMetadataObject MetadataObjectNamed(TMetadataObject::TKind kind, const QString& listed) {
    TMetadataObject o;
    o.Kind = kind;
    o.ListedName = listed;
    o.NameParts = SplitQualifiedName(listed);
    const qsizetype n = o.NameParts.size();
    if (n >= 2)
        o.Schema = o.NameParts[n - 2];
    if (n >= 3)
        o.Database = o.NameParts[n - 3];
    return o;
}

namespace {

// The tables, views and procedures the metadata module lists for `c`; what
// it lists only when asked for system tables is flagged as system.
std::vector<TMetadataObject> ListedObjects(TReaderConnection c) {
    TimpDM dm;
    c.TableType = TTargetTableType::ttTable;
    QStringList tables;
    QStringList withViews;
    QStringList withSystem;
    // The lists carry names only, so the kind comes from comparing them. With A in tables, A and V
    // in withViews, and A, V and S in withSystem, A becomes a table, V a view and S a system
    // table.
    dm.GetTablesListR(c, tables, false, false);
    dm.GetTablesListR(c, withViews, false, true);
    dm.GetTablesListR(c, withSystem, true, true);
    QStringList procedures;
    // The connection is a copy, so switching its table type does not reach the caller's.
    c.TableType = TTargetTableType::ttStoredProcedure;
    dm.GetTablesListR(c, procedures, false, false);
    std::vector<TMetadataObject> objects;
    const QSet<QString> tableSet(tables.begin(), tables.end());
    const QSet<QString> userSet(withViews.begin(), withViews.end());
    const auto add = [&](TMetadataObject::TKind kind, const QString& listed, bool system) {
        objects.push_back(MetadataObjectNamed(kind, listed));
        objects.back().System = system;
    };
    for (const QString& t : tables)
        add(TMetadataObject::TKind::Table, t, false);
    for (const QString& v : withViews) {
        if (!tableSet.contains(v))
            add(TMetadataObject::TKind::View, v, false);
    }
    for (const QString& s : withSystem) {
        if (!userSet.contains(s))
            add(TMetadataObject::TKind::Table, s, true);
    }
    for (const QString& p : procedures)
        add(TMetadataObject::TKind::Procedure, p, false);
    return objects;
}

// The objects of a database layer session's catalogue, named as the
// metadata module names them.
std::vector<TMetadataObject> CatalogueObjects(const TReaderConnection& c, db::Session& session) {
    using K = TDataSourceType;
    const K kind = c.ConnectionType;
    const bool mysql = kind == K::dsMySql;
    const bool postgres = kind == K::dsPostgreSQL;
    const TListedDialect dialect = mysql                 ? TListedDialect::MySql
                                   : kind == K::dsSqLite ? TListedDialect::SQLite
                                                         : TListedDialect::Plain;
    std::vector<TMetadataObject> objects;
    const auto add = [&](TMetadataObject::TKind objectKind, const QString& schema,
                         const QString& name, bool system) {
        TMetadataObject o;
        o.Kind = objectKind;
        o.System = system;
        if (postgres) {
            o.ListedName = ListedPostgresName(schema) + u'.' + ListedPostgresName(name);
            o.Database = c.DataBase;
            o.Schema = schema;
        } else if (mysql) {
            // A MariaDB schema is a database; the connection's own objects
            // keep their one-part names.
            o.ListedName = schema.compare(c.DataBase, Qt::CaseInsensitive) == 0
                               ? ListedName(name, dialect)
                               : ListedName(schema, dialect) + u'.' + ListedName(name, dialect);
            // Filled for the connection's own objects as well, although their listed name does not
            // show it.
            o.Database = schema;
        } else {
            o.ListedName = ListedName(name, dialect);
        }
        // Split from the listed name like the names given to Find, so both sides of its comparison
        // follow the same rules.
        o.NameParts = SplitQualifiedName(o.ListedName);
        objects.push_back(std::move(o));
    };
    db::TableQuery query;
    query.views = true;
    query.systemTables = true;
    for (const db::TableInfo& t : session.tables(query)) {
        using TK = db::TableKind;
        const bool view = t.kind == TK::View || t.kind == TK::SystemView;
        add(view ? TMetadataObject::TKind::View : TMetadataObject::TKind::Table, t.schema, t.name,
            t.kind == TK::SystemTable || t.kind == TK::SystemView);
    }
    // SQLite and SQL Server Compact have no stored routines.
    if (kind != K::dsSqLite && kind != K::dsSqlServerCE) {
        for (const db::ProcedureInfo& p : session.procedures({})) {
            add(TMetadataObject::TKind::Procedure, p.schema, p.name, p.system);
        }
    }
    return objects;
}

// The kinds of the database layer: columns from its catalogue.
class TPlatformDbMetadataProvider final : public TQueryMetadataProvider {
  public:
    explicit TPlatformDbMetadataProvider(const TReaderConnection& c) : fConnection(c) {}

    bool Connected() const override { return fDb.isConnected(); }

    void Connect() override {
        if (fDb.isConnected())
            return;
        PrepareUniConnection(fConnection, fDb);
        fDb.connect();
    }

    void Disconnect() override { fDb.disconnect(); }

    std::vector<TMetadataObject> Objects() override {
        return CatalogueObjects(fConnection, fDb.session());
    }

    QStringList Fields(const TMetadataObject& object) override {
        if (object.Kind == TMetadataObject::TKind::Procedure)
            return {};
        const QString table = object.NameParts.value(object.NameParts.size() - 1);
        // The qualifier comes from the name parts, not from object.Schema, which CatalogueObjects
        // leaves empty for MySQL. A one-part name passes an empty schema.
        const QString schema = object.NameParts.size() > 1
                                   ? object.NameParts.value(object.NameParts.size() - 2)
                                   : QString();
        QStringList fields;
        for (const db::ColumnInfo& column : fDb.session().columns(schema, table))
            fields << column.name;
        return fields;
    }

  private:
    TReaderConnection fConnection;
    db::Connection fDb;
};

// Oracle, BDE and OLE DB: the columns of a result without rows on the
// connection's SQL access.
class TAccessMetadataProvider final : public TQueryMetadataProvider {
  public:
    explicit TAccessMetadataProvider(const TReaderConnection& c)
        : fConnection(c), fAccess(TSqlAccess::Create(c)) {}

    bool Connected() const override { return fAccess->Connected(); }
    void Connect() override { fAccess->Connect(); }
    void Disconnect() override { fAccess->Disconnect(); }
    std::vector<TMetadataObject> Objects() override { return ListedObjects(fConnection); }

    QStringList Fields(const TMetadataObject& object) override {
        if (object.Kind == TMetadataObject::TKind::Procedure)
            return {};
        // The listed name is quoted for a statement by the metadata module.
        const auto cursor = fAccess->Open(QStringLiteral("SELECT * FROM ") + object.ListedName +
                                          QStringLiteral(" WHERE 1=0"));
        QStringList fields;
        for (const db::Column& column : cursor->columns())
            fields << column.name;
        return fields;
    }

  private:
    TReaderConnection fConnection;
    std::unique_ptr<TSqlAccess> fAccess;
};

}  // namespace

// Only mpPlatformDb gets the database layer; each other kind goes to the SQL access. Neither
// provider's constructor calls Connect, so that is left to the caller.
std::unique_ptr<TQueryMetadataProvider> CreateQueryMetadataProvider(
    const TReaderConnection& connection, TMetadataProviderKind kind) {
    if (kind == TMetadataProviderKind::mpPlatformDb) {
        return std::make_unique<TPlatformDbMetadataProvider>(connection);
    }
    return std::make_unique<TAccessMetadataProvider>(connection);
}

// Objects() runs first, so if it throws, the old objects and field lists both stay. The field
// lists are dropped because they were read for the previous objects.
void TMetadataContainer::Refresh(TQueryMetadataProvider& provider) {
    objects_ = provider.Objects();
    fields_.clear();
}

// Compares from the right and without regard to case: orders matches dbo.orders with offset 1, but
// an object listed as plain orders, with offset 0, is preferred wherever it stands. Among partial
// matches the first one counts. The pointer leads into objects_ and is valid until Refresh,
// SetContents or Clear.
const TMetadataObject* TMetadataContainer::Find(const QString& name) const {
    const QStringList parts = SplitQualifiedName(name);
    const TMetadataObject* found = nullptr;
    for (const TMetadataObject& o : objects_) {
        if (parts.size() > o.NameParts.size())
            continue;
        bool same = true;
        const qsizetype offset = o.NameParts.size() - parts.size();
        for (qsizetype k = 0; k < parts.size() && same; ++k) {
            same = parts[k].compare(o.NameParts[offset + k], Qt::CaseInsensitive) == 0;
        }
        if (!same)
            continue;
        // An exact match wins over one that only matches the trailing parts.
        if (offset == 0)
            return &o;
        if (!found)
            found = &o;
    }
    return found;
}

QStringList TMetadataContainer::Fields(const TMetadataObject& object,
                                       TQueryMetadataProvider* provider) {
    const auto it = fields_.find(object.ListedName);
    if (it != fields_.end())
        return it->second;
    // Nothing is stored here, so a later call with a connection can still read the list; an empty
    // list that was read is stored and not asked for again.
    if (!provider || !provider->Connected())
        return {};
    QStringList fields = provider->Fields(object);
    fields_[object.ListedName] = fields;
    return fields;
}

// Lists known already are not read again. A throwing read ends the loop, and those read before it
// stay stored.
void TMetadataContainer::LoadAllFields(TQueryMetadataProvider& provider,
                                       const std::function<bool(const TMetadataObject&)>& wanted) {
    for (const TMetadataObject& o : objects_) {
        if (wanted(o))
            Fields(o, &provider);
    }
}

// Null means the list is unread, while a pointer to an empty list means the object is known to
// have no fields. The pointer leads into fields_, so it must not be kept across Refresh,
// SetContents or Clear.
const QStringList* TMetadataContainer::LoadedFields(const TMetadataObject& object) const {
    const auto it = fields_.find(object.ListedName);
    return it == fields_.end() ? nullptr : &it->second;
}

// The keys of the field map have to be the ListedName of the objects; an object without a key
// counts as unread. Nothing is merged with the old contents.
void TMetadataContainer::SetContents(std::vector<TMetadataObject> objects,
                                     std::map<QString, QStringList> fields) {
    objects_ = std::move(objects);
    fields_ = std::move(fields);
}

void TMetadataContainer::Clear() {
    objects_.clear();
    fields_.clear();
}

}  // namespace kestrava::shell
