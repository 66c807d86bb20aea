// TSourceFieldsCheck: the part of "Check Script" that holds the job's
// SourceFields against the names the source gives its fields, as the job's
// start does (reader/sources/source_field_names.h). A fixed layout is known
// at once; a database source is opened on a worker of its own, its connect
// and statement bounded by the connection's TimeOut (DefaultTimeLimit when
// it sets none), and the window's own limit ends the wait should the source
// not honour it. No window ever waits: a newer Start makes an older check
// moot, and a check still running when the owner goes ends on its own
// without touching it.
//
// Threading: created and used on the main thread.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "core/reader_connection.h"

namespace kestrava::editor {

class TSourceFieldsCheck : public QObject {
    Q_OBJECT
  public:
    explicit TSourceFieldsCheck(QObject* parent = nullptr);
    ~TSourceFieldsCheck() override;

    // Seconds; 15 unless changed (tests shorten it). Returns the previous
    // value.
    static int SetDefaultTimeLimit(int seconds);
    static int DefaultTimeLimit();

    // Checks `listed` against the fields of `source` (each problem one
    // line). Gives the problems when they are known at once (a fixed
    // layout, nothing listed, a kind whose fields have no names to check);
    // else none, and Finished brings them, unless a newer Start comes first.
    std::optional<QStringList> Start(const TReaderConnection& source, const QStringList& listed);
    bool Running() const { return running_; }

  signals:
    // The problems of a source opened to name its fields; empty when its
    // fields match.
    void Finished(const QStringList& problems);

  private:
    struct TShared;
    void Done(int generation, const QStringList& problems);

    std::shared_ptr<TShared> shared_;
    QTimer limit_;
    int generation_ = 0;
    bool running_ = false;
};

}  // namespace kestrava::editor
