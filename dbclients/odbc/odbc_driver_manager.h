// The ODBC driver manager, loaded at run time and never linked: the library is
// opened by name with dlopen and its entry points are resolved into one table
// of function pointers.
//
// Threading: Load and Unload may be called from any thread (they serialise on
// an internal mutex); the entry points themselves are used by one thread at a
// time per handle, as ODBC requires.
//
// Once loaded the library stays loaded for the life of the process: drivers
// register exit handlers and thread-local state that do not survive an unload
// and reload, so Unload is only counted.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <QString>
#include <mutex>
#include <stdexcept>

namespace kestrava {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "ODBC wide text must be UTF-16");
static_assert(sizeof(SQLLEN) == 8 && sizeof(SQLULEN) == 8, "64-bit ODBC lengths expected");

// Every driver-manager entry point the system resolves, in resolution order.
#define KESTRAVA_ODBC_ENTRY_POINTS(X)                                                          \
    X(SQLAllocHandle)                                                                          \
    X(SQLSetEnvAttr)                                                                           \
    X(SQLFreeHandle)                                                                           \
    X(SQLBrowseConnect)                                                                        \
    X(SQLDisconnect)                                                                           \
    X(SQLSetConnectAttrW)                                                                      \
    X(SQLDataSourcesW)                                                                         \
    X(SQLConnectW)                                                                             \
    X(SQLTablesW)                                                                              \
    X(SQLProceduresW)                                                                          \
    X(SQLBindCol)                                                                              \
    X(SQLFetch)                                                                                \
    X(SQLDriverConnectW)                                                                       \
    X(SQLExecDirectW) X(SQLGetDiagRecW) X(SQLColAttributeW) X(SQLGetData) X(SQLCloseCursor)    \
        X(SQLPrimaryKeysW) X(SQLPrepareW) X(SQLExecute) X(SQLBindParameter) X(SQLFreeStmt)     \
            X(SQLDescribeColW) X(SQLFetchScroll) X(SQLSetStmtAttrW) X(SQLSetPos) X(SQLEndTran) \
                X(SQLParamData) X(SQLPutData) X(SQLColumnsW) X(SQLProcedureColumnsW)           \
                    X(SQLDriversW) X(SQLMoreResults) X(SQLGetInfoW) X(SQLRowCount)             \
                        X(SQLNumResultCols) X(SQLGetDiagFieldW) X(SQLCancel)

// The resolved entry points; every member is set while the library is loaded.
struct ODBCEntryPoints {
#define KESTRAVA_ODBC_MEMBER(name) decltype(&::name) name = nullptr;
    KESTRAVA_ODBC_ENTRY_POINTS(KESTRAVA_ODBC_MEMBER)
#undef KESTRAVA_ODBC_MEMBER
};

// Raised only when the library cannot be opened or lacks an entry point; every
// other ODBC failure is reported as a Boolean and an error text.
class ODBCLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Opens a library for its entry points; throws ODBCLoadError with the
// loader's text when it cannot be opened.
void* OpenODBCLibrary(const QString& name);
// The address of entry point `name` of an opened library. When it is missing
// the library is closed and ODBCLoadError "Error Getting adress for " + name +
// "\r" + the loader's text is thrown.
void* ResolveODBCEntryPoint(void* library, const char* name);

// One loadable driver manager. The process-wide instance is ODBCManager();
// tests create their own to exercise load failures.
class ODBCDriverManager {
  public:
    static constexpr const char* kDefaultLibrary = "libodbc.so.2";

    explicit ODBCDriverManager(QString libraryName = kDefaultLibrary);
    ~ODBCDriverManager();
    ODBCDriverManager(const ODBCDriverManager&) = delete;
    ODBCDriverManager& operator=(const ODBCDriverManager&) = delete;

    // Opens the library and resolves every entry point; does nothing when it is
    // loaded. Throws ODBCLoadError with the loader's text when the library is
    // missing, or "Error Getting adress for " + name + "\r" + the loader's text
    // when an entry point is; the library is then released again, so no later
    // call can reach a half-resolved table.
    void Load();

    // Counts an unload request and keeps the library loaded (see above).
    void Unload();

    bool IsLoaded() const;
    int UnloadRequests() const;

    // Precondition: IsLoaded().
    const ODBCEntryPoints& Api() const { return api_; }

  private:
    mutable std::mutex mutex_;
    const QString libraryName_;
    void* handle_ = nullptr;
    int unloadRequests_ = 0;
    ODBCEntryPoints api_;
};

// The process-wide driver manager that every ODBC operation uses.
ODBCDriverManager& ODBCManager();

// LoadODBC loads ODBCManager() (throws ODBCLoadError as Load does); UnloadODBC
// records an unload request. ODBC() is the entry-point table; precondition:
// LoadODBC has succeeded.
void LoadODBC();
void UnloadODBC();
inline const ODBCEntryPoints& ODBC() {
    return ODBCManager().Api();
}

}  // namespace kestrava
