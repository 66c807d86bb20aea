// TPeerErrorLog: keeps what peers can make a listener log bounded. The first
// kInFull lines of one text are written in full; later ones are counted, and
// one line with the count is written per interval (at the next such error
// after it, or at Flush).
//
// Threading: every method from any thread; `write` is called under the
// object's lock, so it must not call back into it.
#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>
#include <mutex>

namespace kestrava::listeners {

class TPeerErrorLog {
  public:
    static constexpr int kInFull = 5;
    using Write = std::function<void(const QString& text)>;

    TPeerErrorLog(Write write, std::chrono::milliseconds interval);

    // One error a peer caused.
    void Error(const QString& text);
    // Writes the counts not yet written (at the end of a run).
    void Flush();

  private:
    struct Seen {
        int total = 0;
        int untold = 0;  // counted since the last line written
        std::chrono::steady_clock::time_point told;
    };
    void TellLocked(const QString& text, Seen& s);

    Write write_;
    std::chrono::milliseconds interval_;
    std::mutex mutex_;
    QHash<QString, Seen> seen_;
};

}  // namespace kestrava::listeners
