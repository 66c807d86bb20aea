// TDatabaseList: the database list of a connection's database box, read off
// the window's thread. Refresh() starts a listing on a worker of its own
// with a time limit on the connect; the box gets the list (its text kept)
// and the status label beside it says what is going on or why the list
// failed. No box ever waits: a newer Refresh() makes an older listing's
// result moot, and a listing still running when the owner goes ends on its
// own within the limit without touching it.
//
// Threading: created and used on the main thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

#include "core/reader_connection.h"

class QComboBox;
class QLabel;

namespace kestrava::editor {

class TDatabaseList : public QObject {
    Q_OBJECT
  public:
    TDatabaseList(QComboBox* box, QLabel* status, QObject* parent);
    ~TDatabaseList() override;

    // The connect limit in seconds of a connection that sets none; 15 unless
    // changed (tests shorten it). Returns the previous value.
    static int SetDefaultTimeLimit(int seconds);
    static int DefaultTimeLimit();

    void Refresh(const TReaderConnection& source);
    bool Running() const { return running_; }

  signals:
    // After each listing that was not superseded; `error` empty on success.
    void Finished(const QString& error);

  private:
    struct TShared;
    void Done(int generation, const QStringList& names, const QString& error);

    QComboBox* box_;
    QLabel* status_;
    std::shared_ptr<TShared> shared_;
    int generation_ = 0;
    bool running_ = false;
};

}  // namespace kestrava::editor
