// The SQL Server bulk-copy library: the client library whose bcp_* functions
// take an ODBC connection (Microsoft's drivers ship them in the driver's own
// library). It is opened by name at run time and never linked, and its
// entry points are resolved into one table.
//
// Uses are counted: the first Load opens the library, the Unload of the last
// use closes it again, so a copy that ends (or fails) leaves nothing behind
// once no other copy runs.
//
// TLibraryBulkCopy is the TBulkCopyClient over such a library. Its Init takes
// one use of the library and Done or Abandon gives it back, Done also when
// bcp_done fails; a failed bcp_init gives it back at once.
//
// Threading: Load and Unload serialise on an internal mutex; a connection is
// used by one thread at a time.
#pragma once

#include <QString>
#include <cstdint>
#include <mutex>

#include "dbclients/odbc/bulk_copy_client.h"

namespace kestrava {

// Every bulk-copy entry point the system resolves, in resolution order, with
// its type (the client's declarations).
#define KESTRAVA_BCP_ENTRY_POINTS(X)                                                           \
    X(bcp_batch, std::int32_t, (SQLHDBC))                                                      \
    X(bcp_bind, int,                                                                           \
      (SQLHDBC, const unsigned char*, int, std::int32_t, const unsigned char*, int, int, int)) \
    X(bcp_colfmt, int,                                                                         \
      (SQLHDBC, int, unsigned char, int, std::int32_t, const unsigned char*, int, int))        \
    X(bcp_colptr, int, (SQLHDBC, const unsigned char*, int))                                   \
    X(bcp_columns, int, (SQLHDBC, int))                                                        \
    X(bcp_control, int, (SQLHDBC, int, void*))                                                 \
    X(bcp_done, std::int32_t, (SQLHDBC))                                                       \
    X(bcp_exec, int, (SQLHDBC, std::int32_t*))                                                 \
    X(bcp_initA, int, (SQLHDBC, const char*, const char*, const char*, int))                   \
    X(bcp_moretext, int, (SQLHDBC, std::int32_t, const unsigned char*))                        \
    X(bcp_readfmtA, int, (SQLHDBC, const char*))                                               \
    X(bcp_sendrow, int, (SQLHDBC))                                                             \
    X(bcp_writefmtA, int, (SQLHDBC, const char*))

struct BulkCopyEntryPoints {
#define KESTRAVA_BCP_MEMBER(name, result, params) result(*name) params = nullptr;
    KESTRAVA_BCP_ENTRY_POINTS(KESTRAVA_BCP_MEMBER)
#undef KESTRAVA_BCP_MEMBER
};

class TBulkCopyLibrary {
  public:
    explicit TBulkCopyLibrary(QString libraryName);
    ~TBulkCopyLibrary();
    TBulkCopyLibrary(const TBulkCopyLibrary&) = delete;
    TBulkCopyLibrary& operator=(const TBulkCopyLibrary&) = delete;

    // Counts one use; the first opens the library and resolves every entry
    // point. Throws ODBCLoadError with the loader's text when the library is
    // missing, or "Error Getting adress for " + name + "\r" + the loader's
    // text when an entry point is; the library is then closed again and the
    // use is not counted. A library without a name (FreeTDS's client) raises
    // as well.
    void Load();
    // Gives one use back; the last closes the library. Nothing when no use is
    // held.
    void Unload();

    bool IsLoaded() const;
    int UseCount() const;

    // Precondition: IsLoaded().
    const BulkCopyEntryPoints& Api() const { return api_; }

  private:
    mutable std::mutex mutex_;
    const QString libraryName_;
    void* handle_ = nullptr;
    int uses_ = 0;
    BulkCopyEntryPoints api_;
};

// The library of the SQL Server client chosen at start
// (DetectedSqlServerClient().bcpLibraryName).
TBulkCopyLibrary& BCPLibrary();
// One use more or less of BCPLibrary(); LoadBCP throws as Load does.
void LoadBCP();
void UnloadBCP();

class TLibraryBulkCopy final : public TBulkCopyClient {
  public:
    explicit TLibraryBulkCopy(TBulkCopyLibrary& library) : library_(library) {}

    // Throws ODBCLoadError when the library cannot be loaded.
    bool Init(SQLHDBC dbc, const QByteArray& table, const QByteArray& errorFile) override;
    bool Control(SQLHDBC dbc, TBcpOption option, const QByteArray& hints = {}) override;
    bool Bind(SQLHDBC dbc, const void* data, int prefixLength, int length, int type,
              int column) override;
    bool SendRow(SQLHDBC dbc) override;
    int Batch(SQLHDBC dbc) override;
    int Done(SQLHDBC dbc) override;
    // Gives the library use back; the library is not called.
    void Abandon(SQLHDBC dbc) override;

  private:
    TBulkCopyLibrary& library_;
};

// The bulk-copy client of the SQL Server client chosen at start: FreeTDS's
// connection attributes, or the bcp_* functions of BCPLibrary().
TBulkCopyClient& SqlServerBulkCopy();

}  // namespace kestrava
