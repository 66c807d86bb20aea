// TProtocolLog: the file that records a mail client's conversation, one line
// per protocol line, "Sent: " or "Recv: " in front, each ended by CR LF, so
// the reader's line reader gives it back line by line.
//
// The file is created with mode 0600 (it holds message contents) and
// appended to; links are not followed. Credentials are masked by the client
// before they get here.
//
// Threading: one owner, one thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kestrava::mail {

class TProtocolLog {
  public:
    TProtocolLog() = default;
    TProtocolLog(const TProtocolLog&) = delete;
    TProtocolLog& operator=(const TProtocolLog&) = delete;
    ~TProtocolLog();

    const QString& FileName() const { return fileName_; }
    // Precondition: not active.
    void SetFileName(const QString& fileName) { fileName_ = fileName; }
    // Opens the file for appending, creating it and its folder. Throws
    // ReaderError when it cannot.
    void Activate();
    // Closes the file; nothing is recorded until the next Activate.
    void Deactivate();
    bool Active() const { return fd_ >= 0; }

    // Records bytes in the direction given; a line cut between two calls
    // goes on, a change of direction starts a new line.
    void Sent(QByteArrayView bytes) { Record(true, bytes); }
    void Received(QByteArrayView bytes) { Record(false, bytes); }

  private:
    void Record(bool sent, QByteArrayView bytes);
    void WriteLine(QByteArrayView line);
    void Write(QByteArrayView bytes);

    QString fileName_;
    int fd_ = -1;
    // The start of a line whose end has not come yet.
    QByteArray partial_;
    bool partialSent_ = false;
};

// "<state folder>/<host program name>" + suffix ("_pop.log", "_imap.log"):
// the user's state folder ($XDG_STATE_HOME, else ~/.local/state) and the
// running program's file name without its extension.
QString ProtocolLogFileName(const QString& suffix);

}  // namespace kestrava::mail
