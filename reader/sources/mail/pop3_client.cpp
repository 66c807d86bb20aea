/*
 * Carries on a POP3 conversation over a TMailConnection and keeps the count and identifiers that
 * Connect gathers. Command turns any answer but "+OK" into a ReaderError; where more lines follow,
 * ReadLines must take them all, or the rest would pass for the answer to the next command.
 */
#include "reader/sources/mail/pop3_client.h"

#include "reader/reader_error.h"
#include "reader/sources/mail/mail_messages.h"

namespace kestrava::mail {

namespace mailmsg = MailMessages;

void TPop3Client::Connect(const TMailAccount& account) {
    count_ = 0;
    uids_.clear();
    connection_.Open(account);
    // "+OK count size"
    const QList<QByteArray> stat = Command("STAT").split(' ');
    bool ok = false;
    // "+OK 3 300" gives 3; if the count is missing or not a number, ok stays false and Connect
    // throws.
    count_ = stat.size() > 1 ? stat[1].toInt(&ok) : 0;
    if (!ok) {
        throw ReaderError(mailmsg::BadAnswer(QString::fromLatin1(stat.join(' '))));
    }
    connection_.SendLine("UIDL");
    const QByteArray answer = connection_.ReadLine();
    if (!answer.startsWith("+OK")) {
        // An optional command: the messages then have no identifiers.
        return;
    }
    for (const QByteArray& line : ReadLines()) {
        // "n identifier"
        const qsizetype space = line.indexOf(' ');
        bool numbered = false;
        const int n = line.left(space).toInt(&numbered);
        if (space < 0 || !numbered || n < 1 || n > count_) {
            continue;
        }
        // Numbers may be skipped: after 1 and 3, message 2 has an empty entry, so uids_[n - 1]
        // always belongs to message n.
        while (uids_.size() < n) {
            uids_ << QString();
        }
        uids_[n - 1] = QString::fromLatin1(line.mid(space + 1).trimmed());
    }
}

QString TPop3Client::Uid(int n) const {
    return n >= 1 && n <= uids_.size() ? uids_[n - 1] : QString();
}

QByteArray TPop3Client::Retrieve(int n) {
    Command("RETR " + QByteArray::number(n));
    QByteArray message;
    for (const QByteArray& line : ReadLines()) {
        message += line;
        message += "\r\n";
    }
    return message;
}

QByteArray TPop3Client::Command(const QByteArray& command) {
    connection_.SendLine(command);
    QByteArray answer = connection_.ReadLine();
    if (!answer.startsWith("+OK")) {
        throw ReaderError(mailmsg::ServerRefused(QString::fromUtf8(answer)));
    }
    return answer;
}

QList<QByteArray> TPop3Client::ReadLines() {
    QList<QByteArray> lines;
    for (;;) {
        QByteArray line = connection_.ReadLine();
        // Tested before unstuffing, because a message line "." arrives as ".." and must not end
        // the answer.
        if (line == ".") {
            return lines;
        }
        if (line.startsWith('.')) {
            line.remove(0, 1);
        }
        lines << std::move(line);
    }
}

}  // namespace kestrava::mail
