/*
 * Opens a bulk-copy library at run time, shares it by counting uses, and runs copies through its
 * function table. A copy takes a use in Init and returns it in Done or Abandon; the calls between
 * rely on that use to keep the function pointers valid. The end of the file picks between this
 * client and the attribute-based one.
 */
#include "dbclients/odbc/bulk_copy_library.h"

#include <dlfcn.h>

#include "dbclients/odbc/odbc_calls.h"
#include "dbclients/odbc/odbc_messages.h"

namespace kestrava {

namespace {

// The client's option numbers and values.
constexpr int kBcpKeepIdentity = 8;
constexpr int kBcpHints = 10;
constexpr int kDirectionIn = 1;
void* const kOptionOn = reinterpret_cast<void*>(std::intptr_t(-1));

const char* OptionalText(const QByteArray& text) {
    return text.isEmpty() ? nullptr : text.constData();
}

}  // namespace

TBulkCopyLibrary::TBulkCopyLibrary(QString libraryName) : libraryName_(std::move(libraryName)) {}

// Closes the library even if uses are still counted, so no copy may outlive this object.
TBulkCopyLibrary::~TBulkCopyLibrary() {
    if (handle_) {
        dlclose(handle_);
    }
}

void TBulkCopyLibrary::Load() {
    std::lock_guard lock(mutex_);
    if (handle_) {
        ++uses_;
        return;
    }
    // Checked only when nothing is open yet, so a nameless library fails on its first use.
    if (libraryName_.isEmpty()) {
        throw ODBCLoadError(odbcmsg::kNoBulkCopyLibrary);
    }
    void* handle = OpenODBCLibrary(libraryName_);
    BulkCopyEntryPoints api;
// Expands once per entry point: for bcp_done it looks up "bcp_done" and casts the address to the
// type of api.bcp_done.
#define KESTRAVA_BCP_RESOLVE(name, result, params) \
    api.name = reinterpret_cast<decltype(api.name)>(ResolveODBCEntryPoint(handle, #name));
    KESTRAVA_BCP_ENTRY_POINTS(KESTRAVA_BCP_RESOLVE)
#undef KESTRAVA_BCP_RESOLVE
    api_ = api;
    // Members are set only after every lookup worked, so an exception leaves handle_ null and the
    // count at 0, and a later Load starts afresh.
    handle_ = handle;
    uses_ = 1;
}

void TBulkCopyLibrary::Unload() {
    std::lock_guard lock(mutex_);
    // The handle is tested first so that a surplus Unload cannot push the count below 0. With two
    // uses the first call leaves 1 and returns; the second reaches 0 and closes.
    if (!handle_ || --uses_ > 0) {
        return;
    }
    dlclose(handle_);
    handle_ = nullptr;
    uses_ = 0;
    api_ = BulkCopyEntryPoints();
}

bool TBulkCopyLibrary::IsLoaded() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

int TBulkCopyLibrary::UseCount() const {
    std::lock_guard lock(mutex_);
    return uses_;
}

TBulkCopyLibrary& BCPLibrary() {
    // The name is read once, on the first call, so the SQL Server client must be chosen before
    // that.
    static TBulkCopyLibrary library(DetectedSqlServerClient().bcpLibraryName);
    return library;
}

void LoadBCP() {
    BCPLibrary().Load();
}

void UnloadBCP() {
    BCPLibrary().Unload();
}

bool TLibraryBulkCopy::Init(SQLHDBC dbc, const QByteArray& table, const QByteArray& errorFile) {
    library_.Load();
    if (library_.Api().bcp_initA(dbc, table.constData(), nullptr, OptionalText(errorFile),
                                 kDirectionIn) != 0) {
        return true;
    }
    library_.Unload();
    return false;
}

bool TLibraryBulkCopy::Control(SQLHDBC dbc, TBcpOption option, const QByteArray& hints) {
    // Without a loaded library the table holds null pointers, so calling through it would crash.
    if (!library_.IsLoaded()) {
        return false;
    }
    switch (option) {
        case TBcpOption::KeepNulls:
            return library_.Api().bcp_control(dbc, kBcpKeepNulls, kOptionOn) != 0;
        case TBcpOption::KeepIdentity:
            return library_.Api().bcp_control(dbc, kBcpKeepIdentity, kOptionOn) != 0;
        case TBcpOption::Hints:
            return library_.Api().bcp_control(dbc, kBcpHints,
                                              const_cast<char*>(hints.constData())) != 0;
    }
    return false;
}

bool TLibraryBulkCopy::Bind(SQLHDBC dbc, const void* data, int prefixLength, int length, int type,
                            int column) {
    return library_.IsLoaded() &&
           library_.Api().bcp_bind(dbc, static_cast<const unsigned char*>(data), prefixLength,
                                   length, nullptr, 0, type, column) != 0;
}

bool TLibraryBulkCopy::SendRow(SQLHDBC dbc) {
    return library_.IsLoaded() && library_.Api().bcp_sendrow(dbc) != 0;
}

int TLibraryBulkCopy::Batch(SQLHDBC dbc) {
    return library_.IsLoaded() ? library_.Api().bcp_batch(dbc) : -1;
}

int TLibraryBulkCopy::Done(SQLHDBC dbc) {
    if (!library_.IsLoaded()) {
        return -1;
    }
    // The count is fetched before Unload, which may close the library that holds bcp_done.
    const int rows = library_.Api().bcp_done(dbc);
    library_.Unload();
    return rows;
}

void TLibraryBulkCopy::Abandon(SQLHDBC) {
    // Use this instead of Done, not after it: a second return could close the library under
    // another running copy.
    library_.Unload();
}

TBulkCopyClient& SqlServerBulkCopy() {
    if (DetectedSqlServerClient().bulkCopyByAttributes) {
        return FreeTDSBulkCopy();
    }
    static TLibraryBulkCopy client(BCPLibrary());
    return client;
}

}  // namespace kestrava
