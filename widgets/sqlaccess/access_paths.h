// The access paths behind TSqlAccess::Create, one file each, and the cursor
// that keeps its statement alive.
//
// Threading: as TSqlAccess.
#pragma once

#include <memory>

#include "widgets/sqlaccess/sql_access.h"

namespace kestrava::shell::detail {

std::unique_ptr<TSqlAccess> NewLayerAccess(const TReaderConnection& connection);
std::unique_ptr<TSqlAccess> NewDbAccessAccess(const TReaderConnection& connection,
                                              TSqlAccessPath path);
std::unique_ptr<TSqlAccess> NewOracleAccess(const TReaderConnection& connection);

// A cursor that owns the statement it came from: the layers close a cursor
// when its statement goes, and the caller holds only the cursor.
template <class StatementPtr>
class TOwningCursor final : public db::Cursor {
  public:
    TOwningCursor(StatementPtr statement, std::unique_ptr<db::Cursor> cursor)
        : statement_(std::move(statement)), cursor_(std::move(cursor)) {
        columns_ = cursor_->columns();
    }
    ~TOwningCursor() override { cursor_.reset(); }
    bool next() override { return cursor_->next(); }
    bool isNull(int i) const override { return cursor_->isNull(i); }
    QString text(int i) const override { return cursor_->text(i); }
    QByteArray bytes(int i) const override { return cursor_->bytes(i); }
    void close() override { cursor_->close(); }

  private:
    StatementPtr statement_;
    std::unique_ptr<db::Cursor> cursor_;
};

template <class StatementPtr>
std::unique_ptr<db::Cursor> OwningCursor(StatementPtr statement,
                                         std::unique_ptr<db::Cursor> cursor) {
    return std::make_unique<TOwningCursor<StatementPtr>>(std::move(statement), std::move(cursor));
}

}  // namespace kestrava::shell::detail
