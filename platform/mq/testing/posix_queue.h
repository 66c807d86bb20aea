// PosixQueue: a POSIX message queue of the test's own, named after the
// process and a serial so that tests running side by side never share one,
// and removed however the test ends.
//
// Threading: one thread.
#pragma once

#include <fcntl.h>
#include <mqueue.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <atomic>

namespace kestrava::mq::testing {

class PosixQueue {
  public:
    PosixQueue() {
        static std::atomic<int> serial{0};
        name_ = QStringLiteral("kestrava-mq-test-%1-%2").arg(getpid()).arg(++serial);
        mq_attr attr{};
        attr.mq_maxmsg = 8;
        attr.mq_msgsize = 256;
        d_ = mq_open(Path().constData(), O_CREAT | O_EXCL | O_WRONLY, 0600, &attr);
    }
    ~PosixQueue() {
        if (d_ != mqd_t(-1)) {
            mq_close(d_);
        }
        mq_unlink(Path().constData());
    }
    PosixQueue(const PosixQueue&) = delete;
    PosixQueue& operator=(const PosixQueue&) = delete;

    bool ok() const { return d_ != mqd_t(-1); }
    // Without the leading "/" of the system's name.
    const QString& name() const { return name_; }
    // Precondition: ok().
    void Send(const QByteArray& body, unsigned priority) {
        ASSERT_EQ(mq_send(d_, body.constData(), body.size(), priority), 0);
    }
    // Messages still on the queue; -1 when the queue cannot be asked.
    long Waiting() const {
        mq_attr a{};
        return mq_getattr(d_, &a) == 0 ? a.mq_curmsgs : -1;
    }

  private:
    QByteArray Path() const { return '/' + name_.toLocal8Bit(); }
    QString name_;
    mqd_t d_;
};

}  // namespace kestrava::mq::testing
