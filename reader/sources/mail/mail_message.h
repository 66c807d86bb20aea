// TMailMessage: one mail message as the mail sources deliver it, parsed from
// its RFC 5322 text by GMime: sender, subject and names decoded (RFC 2047,
// RFC 2231), transfer encodings undone, text converted from its charset.
//
// Every leaf of the MIME tree is one part: a leaf with a file name or an
// attachment disposition is an attachment, another text/* leaf is a text
// part, the rest is ignored. A message that is not multipart is one leaf.
//
// Threading: ParseMailMessage may run in any thread.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

namespace kestrava::mail {

struct TMailPart {
    bool IsAttachment = false;
    QString FileName;    // attachments
    QByteArray Content;  // attachments: the decoded bytes
    QString Text;        // text parts
};

struct TMailMessage {
    QDateTime Date;  // local time; not valid when the message has none
    QString From;    // "Name <address>, ..."
    int Priority = 2;  // 0 highest ... 4 lowest
    QString Subject;
    std::vector<TMailPart> Parts;
};

// Throws ReaderError when the text is no message.
TMailMessage ParseMailMessage(const QByteArray& raw);

// The priority of the header values: X-Priority 1 to 5 gives 0 to 4, else
// Importance high / low gives 1 / 3, else 2.
int MailPriority(const QByteArray& xPriority, const QByteArray& importance);

}  // namespace kestrava::mail
