// What the query builder knows of a database: its tables, views and
// procedures with their columns. A metadata provider reads them from a
// connection (the object lists through the metadata module TimpDM, the
// columns through the connection's own catalogue); the metadata container
// keeps what was read, so the builder can go on without the connection
// once every field list is loaded.
//
// Threading: main thread only; provider calls block until the server
// answers.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/reader_connection.h"
#include "platform/db/session.h"
#include "widgets/querybuilder/syntax_providers.h"

namespace kestrava::shell {

struct TMetadataObject {
    enum class TKind { Table, View, Procedure } Kind = TKind::Table;
    // The name as the metadata module lists it (quoted for its backend).
    QString ListedName;
    // The parts of the name without quotes ("schema", "table").
    QStringList NameParts;
    // An object of the server's own catalogue.
    bool System = false;
    // The database and schema the object belongs to, for grouping; empty
    // where the provider has no such level.
    QString Database;
    QString Schema;
    bool operator==(const TMetadataObject&) const = default;
};

// The parts of a possibly qualified, possibly quoted name ("a"."b c",
// [x].y, `z`), without their quotes; a doubled quote inside stands for one.
QStringList SplitQualifiedName(const QString& name);

// An object named `listed`, whose database and schema are read from the
// name: the part before the schema is the database ("db.schema.table").
TMetadataObject MetadataObjectNamed(TMetadataObject::TKind kind, const QString& listed);

// Reads the metadata of one connection.
class TQueryMetadataProvider {
  public:
    virtual ~TQueryMetadataProvider() = default;
    virtual bool Connected() const = 0;
    // Raises the reason when the connection does not open.
    virtual void Connect() = 0;
    virtual void Disconnect() = 0;
    // Precondition for both: Connected(). Raise when the server refuses.
    virtual std::vector<TMetadataObject> Objects() = 0;
    virtual QStringList Fields(const TMetadataObject& object) = 0;
};

// The provider of a connection. For the database layer's kinds (SQLite,
// PostgreSQL, MariaDB, Firebird, SQL Server Compact) objects and columns
// come from its catalogue: system objects flagged, MariaDB's other
// databases with two-part names, PostgreSQL's schemas of the connection's
// database. For the rest (Oracle, BDE, OLE DB, ODBC) objects are listed
// through TimpDM, those listed only with system tables flagged, and the
// columns come from a result without rows on the connection's SQL access.
// Not connected yet.
std::unique_ptr<TQueryMetadataProvider> CreateQueryMetadataProvider(
    const TReaderConnection& connection, TMetadataProviderKind kind);

// The objects and field lists read so far.
class TMetadataContainer {
  public:
    const std::vector<TMetadataObject>& Objects() const { return objects_; }
    // Reads the object list anew; the field lists read before are dropped.
    void Refresh(TQueryMetadataProvider& provider);
    // The object a name in a query means: its parts match the trailing
    // parts of a listed name (letter case ignored); nullptr when none does.
    const TMetadataObject* Find(const QString& name) const;
    // The fields of `object`: as read before, else from `provider` when it
    // is connected (and kept), else empty.
    QStringList Fields(const TMetadataObject& object, TQueryMetadataProvider* provider);
    // Reads every field list not read yet of the objects `wanted` takes
    // (before working offline).
    void LoadAllFields(TQueryMetadataProvider& provider,
                       const std::function<bool(const TMetadataObject&)>& wanted);
    // The fields read or set for `object`; nullptr when none are.
    const QStringList* LoadedFields(const TMetadataObject& object) const;
    // Replaces what the container holds (the metadata editor's OK); `fields`
    // by listed name, for the objects whose lists are known.
    void SetContents(std::vector<TMetadataObject> objects, std::map<QString, QStringList> fields);
    void Clear();

  private:
    std::vector<TMetadataObject> objects_;
    std::map<QString, QStringList> fields_;
};

}  // namespace kestrava::shell
