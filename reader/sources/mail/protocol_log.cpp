/*
 * Writes the bytes of a mail conversation to a file as whole lines marked with their direction.
 * Record gathers bytes in partial_ until a line feed completes a line, which WriteLine then puts
 * out through the descriptor opened by Activate. While that descriptor is negative, Record drops
 * what it is given.
 */
#include "reader/sources/mail/protocol_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "reader/reader_error.h"
#include "reader/sources/mail/mail_messages.h"

namespace kestrava::mail {

TProtocolLog::~TProtocolLog() {
    Deactivate();
}

void TProtocolLog::Activate() {
    if (Active()) {
        return;
    }
    QDir().mkpath(QFileInfo(fileName_).absolutePath());
    const QByteArray path = QFile::encodeName(fileName_);
    fd_ = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        throw ReaderError(
            MailMessages::ProtocolLogOpen(fileName_, QString::fromLocal8Bit(std::strerror(errno))));
    }
    partial_.clear();
}

void TProtocolLog::Deactivate() {
    if (!Active()) {
        return;
    }
    // A last line without its line end is still written, which has to happen before the descriptor
    // is closed.
    if (!partial_.isEmpty()) {
        WriteLine(partial_);
        partial_.clear();
    }
    ::close(fd_);
    fd_ = -1;
}

void TProtocolLog::Record(bool sent, QByteArrayView bytes) {
    if (!Active() || bytes.isEmpty()) {
        return;
    }
    // Comes before partialSent_ changes, since WriteLine takes the prefix from it: a received
    // "+OK" still pending when "STAT" is sent goes out as "Recv: +OK".
    if (!partial_.isEmpty() && sent != partialSent_) {
        WriteLine(partial_);
        partial_.clear();
    }
    partialSent_ = sent;
    partial_.append(bytes);
    qsizetype from = 0;
    for (qsizetype lf = partial_.indexOf('\n'); lf >= 0; lf = partial_.indexOf('\n', from)) {
        QByteArrayView line(partial_.constData() + from, lf - from);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        WriteLine(line);
        from = lf + 1;
    }
    // Of "a\r\nb", "a" has been written and from is 3, so "b" waits for the next call.
    partial_.remove(0, from);
}

void TProtocolLog::WriteLine(QByteArrayView line) {
    Write(partialSent_ ? "Sent: " : "Recv: ");
    Write(line);
    Write("\r\n");
}

void TProtocolLog::Write(QByteArrayView bytes) {
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // A full disk loses protocol lines, never the read.
            return;
        }
        p += n;
        left -= n;
    }
}

QString ProtocolLogFileName(const QString& suffix) {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative path counts as unset, as it would make the place depend on the working directory.
    if (state.isEmpty() || QDir::isRelativePath(state)) {
        state = QDir::homePath() + QStringLiteral("/.local/state");
    }
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString program = QFileInfo(exe.symLinkTarget()).completeBaseName();
    return state + u'/' + (program.isEmpty() ? QStringLiteral("kestrava") : program) + suffix;
}

}  // namespace kestrava::mail
