// TConnectionList: the list of a connection's box (its databases or its
// tables), read off the window's thread. A listing runs on a worker of its
// own with a time limit on the connect; the list ends itself a second past
// that limit when the driver does not keep it, and the worker is left to end
// on its own, unheard. The box, when there is one, gets the list (its text
// kept); Listed hands it to the owner in any case. The status label beside
// the box says what is going on or why the list failed. No box ever waits:
// a newer listing makes an older one's result moot, and a worker still
// running when the owner goes never touches it.
//
// Threading: created and used on the main thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/reader_connection.h"

class QComboBox;
class QLabel;
class QTimer;

namespace kestrava {
class TimpDM;
}

namespace kestrava::editor {

class TConnectionList : public QObject {
    Q_OBJECT
  public:
    // `box` may be null: the owner takes the names from Listed.
    TConnectionList(QComboBox* box, QLabel* status, QObject* parent);
    ~TConnectionList() override;

    // A hidden label for the status under a box, its text selectable.
    static QLabel* NewStatusLabel(const char* objectName);

    // The connect limit in seconds of a connection that sets none; 15 unless
    // changed (tests shorten it). Returns the previous value.
    static int SetDefaultTimeLimit(int seconds);
    static int DefaultTimeLimit();

    void ListDatabases(const TReaderConnection& source);
    void ListTables(const TReaderConnection& source, bool showSystemTables, bool showViews);
    // A running listing's result is dropped and its status hidden.
    void Drop();
    bool Running() const { return running_; }

  signals:
    // The names of a listing that succeeded, before its Finished.
    void Listed(const QStringList& names);
    // After each listing that was not superseded; `error` empty on success.
    void Finished(const QString& error);

  private:
    // Runs on the worker with a metadata module of its own; throws or sets
    // `error` on failure.
    using TLister = std::function<void(TimpDM&, const TReaderConnection&, QStringList&, QString&)>;
    struct TShared;
    void List(const TReaderConnection& source, const QString& listing, TLister lister);
    void Done(int generation, const QStringList& names, const QString& error);
    void Finish(const QStringList& names, const QString& error);

    QComboBox* box_;
    QLabel* status_;
    std::shared_ptr<TShared> shared_;
    QTimer* watch_;  // our own limit on a listing
    int watchSeconds_ = 0;
    int generation_ = 0;
    bool running_ = false;
};

}  // namespace kestrava::editor
