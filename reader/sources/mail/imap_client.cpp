/*
 * Speaks the client side of IMAP: sends a tagged command, collects the untagged answers and picks
 * values out of them. Examine, Retrieve and List all go through Command, which stores each literal
 * apart from the text and leaves its "{size}" marker in place. FetchItems then walks that text and
 * takes the next stored literal whenever it meets a marker, so the two must stay in step. Retrieve
 * works on the mailbox that Examine opened. Mailbox names pass through ImapMailboxName on the way
 * out and ImapMailboxNameFromWire on the way in.
 */
#include "reader/sources/mail/imap_client.h"

#include <algorithm>

#include "reader/reader_error.h"
#include "reader/sources/mail/mail_messages.h"

namespace kestrava::mail {

namespace mailmsg = MailMessages;

namespace {

// The size of a literal that ends `line` ("{123}" or "{123+}"), or -1.
qsizetype LiteralSize(QByteArrayView line) {
    if (!line.endsWith('}')) {
        return -1;
    }
    const qsizetype open = line.lastIndexOf('{');
    if (open < 0) {
        return -1;
    }
    // Takes what lies between the braces: for "{123+}" that is "123+", and the "+" is cut off
    // next.
    QByteArrayView digits = line.sliced(open + 1, line.size() - open - 2);
    if (digits.endsWith('+')) {
        digits.chop(1);
    }
    bool ok = false;
    const qsizetype n = digits.toLongLong(&ok);
    // Empty braces, other text or a negative number mean that the line does not end in a literal.
    return ok && n >= 0 ? n : -1;
}

// Walks the items of a FETCH answer: "(NAME value NAME value ...)", or
// the values of another answer one by one.
class FetchItems {
  public:
    FetchItems(QByteArrayView text, const QList<QByteArray>& literals)
        : text_(text), literals_(literals) {}

    // The next item's name and value (a literal's or a quoted string's
    // content, an atom's text, a list as written); false at the end.
    bool Next(QByteArray& name, QByteArray& value) {
        SkipSpaces();
        // For "UID 7 BODY[] {5})" the calls give UID with "7", then BODY[] with the first literal,
        // and stop at the ")".
        if (at_ >= text_.size() || text_[at_] == ')') {
            return false;
        }
        name = Atom();
        SkipSpaces();
        value = Value();
        return !name.isEmpty();
    }

    void SkipSpaces() {
        while (at_ < text_.size() && text_[at_] == ' ') {
            ++at_;
        }
    }

    // A literal's or a quoted string's content, an atom's text, or a list as
    // written.
    QByteArray Value() {
        // Does not skip leading spaces; at a space it would return an empty atom. Callers run
        // SkipSpaces first.
        if (at_ >= text_.size()) {
            return {};
        }
        const char c = text_[at_];
        if (c == '"') {
            QByteArray s;
            for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
                if (text_[at_] == '\\' && at_ + 1 < text_.size()) {
                    ++at_;
                }
                s += text_[at_];
            }
            ++at_;
            return s;
        }
        if (c == '{') {
            const qsizetype close = text_.indexOf('}', at_);
            at_ = close < 0 ? text_.size() : close + 1;
            // The number in the marker is not used here, as Command has already read that many
            // bytes. Literals are matched by their order alone.
            return literal_ < literals_.size() ? literals_[literal_++] : QByteArray();
        }
        if (c == '(') {
            // A list is kept as written; literals inside it are passed over.
            const qsizetype from = at_;
            int depth = 0;
            do {
                const char d = text_[at_];
                if (d == '(') {
                    ++depth;
                } else if (d == ')') {
                    --depth;
                } else if (d == '{') {
                    // Counts the literal as used, so that a marker after the list gets its own
                    // content and not this one's.
                    ++literal_;
                } else if (d == '"') {
                    // Run only to move at_ past the quoted string, so parentheses inside it do not
                    // change the depth. The `continue` skips the step below, because at_ already
                    // stands behind the closing quote.
                    Value();
                    continue;
                }
                ++at_;
            } while (at_ < text_.size() && depth > 0);
            return text_.sliced(from, at_ - from).toByteArray();
        }
        return Atom();
    }

  private:
    // An atom, with a section in brackets ("BODY[]", "BODY[HEADER (A B)]").
    QByteArray Atom() {
        const qsizetype from = at_;
        // Spaces and parentheses end an atom only outside brackets, which keeps "BODY[HEADER (A
        // B)]" in one piece.
        int brackets = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '[') {
                ++brackets;
            } else if (c == ']') {
                --brackets;
            } else if (brackets == 0 && (c == ' ' || c == '(' || c == ')')) {
                break;
            }
            ++at_;
        }
        return text_.sliced(from, at_ - from).toByteArray();
    }

    QByteArrayView text_;
    // Both the text and this list are borrowed, so the answer they come from must outlive the
    // walker.
    const QList<QByteArray>& literals_;
    qsizetype at_ = 0;
    qsizetype literal_ = 0;
};

}  // namespace

QByteArray ImapMailboxName(const QString& name) {
    QByteArray encoded;
    QString run;
    // Writes the collected non-ASCII characters as one shift. "é" is the UTF-16 bytes 00 E9, in
    // base64 "AOk" without padding, and so "&AOk-".
    const auto flush = [&] {
        if (run.isEmpty()) {
            return;
        }
        QByteArray utf16;
        for (const QChar c : run) {
            utf16 += char(c.unicode() >> 8);
            utf16 += char(c.unicode() & 0xff);
        }
        QByteArray b64 = utf16.toBase64(QByteArray::OmitTrailingEquals);
        // Modified UTF-7 uses "," in place of "/" in its base64.
        b64.replace('/', ',');
        encoded += '&' + b64 + '-';
        run.clear();
    };
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            // "&" opens a shift, so a literal one is written as "&-".
            encoded += u == u'&' ? QByteArray("&-") : QByteArray(1, char(u));
        } else {
            run += c;
        }
    }
    // A name may end in a run that no ASCII character has flushed.
    flush();
    // Quoting comes last and works on the encoded bytes, so quotes and backslashes from the name
    // are escaped.
    QByteArray quoted = "\"";
    for (const char c : encoded) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + '"';
}

QString ImapMailboxNameFromWire(const QByteArray& name) {
    QString out;
    qsizetype at = 0;
    while (at < name.size()) {
        const char c = name[at];
        const qsizetype end = c == '&' ? name.indexOf('-', at + 1) : -1;
        // Covers ordinary characters and also an "&" with no "-" after it, which is kept as text.
        if (end < 0) {
            out += QChar::fromLatin1(c);
            ++at;
            continue;
        }
        if (end == at + 1) {
            out += u'&';
        } else {
            QByteArray b64 = name.mid(at + 1, end - at - 1);
            b64.replace(',', '/');
            const auto decoded =
                QByteArray::fromBase64Encoding(b64, QByteArray::AbortOnBase64DecodingErrors);
            // An odd number of bytes cannot be whole UTF-16 units, so such a shift is copied as it
            // came, with its "&" and "-".
            if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % 2 != 0) {
                out += QString::fromLatin1(name.mid(at, end - at + 1));
            } else {
                for (qsizetype k = 0; k + 1 < decoded.decoded.size(); k += 2) {
                    // The high byte comes first: 00 E9 gives U+00E9. Surrogate pairs come out as
                    // two units in a row.
                    out += QChar(
                        char16_t((uchar(decoded.decoded[k]) << 8) | uchar(decoded.decoded[k + 1])));
                }
            }
        }
        at = end + 1;
    }
    return out;
}

int TImapClient::Examine(const QString& mailbox) {
    // -1 stands for no EXISTS answer, since 0 is a valid count for an empty mailbox.
    int count = -1;
    for (const Untagged& u : Command("EXAMINE " + ImapMailboxName(mailbox))) {
        // "* 3 EXISTS"
        const QList<QByteArray> words = u.Text.split(' ');
        if (words.size() == 3 && words[2].compare("EXISTS", Qt::CaseInsensitive) == 0) {
            count = words[1].toInt();
        }
    }
    if (count < 0) {
        throw ReaderError(mailmsg::BadAnswer(QStringLiteral("EXAMINE")));
    }
    return count;
}

TImapMessage TImapClient::Retrieve(int n) {
    const QByteArray number = QByteArray::number(n);
    bool found = false;
    TImapMessage message;
    for (const Untagged& u : Command("FETCH " + number + " (UID BODY.PEEK[])")) {
        // "* n FETCH (...)"; other messages' answers are passed over.
        const QByteArray head = "* " + number + " FETCH ";
        // The length is capped at the text's own, because first() must not be asked for more than
        // there is.
        if (QByteArrayView(u.Text)
                .first(std::min(u.Text.size(), head.size()))
                .compare(head, Qt::CaseInsensitive) != 0) {
            continue;
        }
        // The extra 1 skips the opening parenthesis, so that Next starts at the first item's name.
        FetchItems items(QByteArrayView(u.Text).sliced(head.size() + 1), u.Literals);
        QByteArray name, value;
        while (items.Next(name, value)) {
            if (name.compare("UID", Qt::CaseInsensitive) == 0) {
                message.Uid = QString::fromLatin1(value);
            } else if (name.compare("BODY[]", Qt::CaseInsensitive) == 0) {
                message.Content = value;
                // A flag rather than a test of Content, so that a message with no bytes still
                // counts as found.
                found = true;
            }
        }
    }
    if (!found) {
        throw ReaderError(mailmsg::BadAnswer(QStringLiteral("FETCH ") + QString::number(n)));
    }
    return message;
}

QStringList TImapClient::List() {
    static const QByteArray head = "* LIST ";
    QStringList names;
    for (const Untagged& u : Command(R"(LIST "" "*")")) {
        // "* LIST (flags) delimiter name"
        if (QByteArrayView(u.Text)
                .first(std::min(u.Text.size(), head.size()))
                .compare(head, Qt::CaseInsensitive) != 0) {
            continue;
        }
        FetchItems values(QByteArrayView(u.Text).sliced(head.size()), u.Literals);
        // The flags and then the delimiter are read only to get past them. The name may come as an
        // atom, a quoted string or a literal, and Value handles all three.
        values.Value();
        values.SkipSpaces();
        values.Value();
        values.SkipSpaces();
        const QByteArray name = values.Value();
        if (name.isEmpty()) {
            throw ReaderError(mailmsg::BadAnswer(QStringLiteral("LIST")));
        }
        names << ImapMailboxNameFromWire(name);
    }
    return names;
}

QList<TImapClient::Untagged> TImapClient::Command(const QByteArray& command) {
    // A new number for each command, so an answer line can be matched to the command it ends.
    const QByteArray tag = "K" + QByteArray::number(++tag_);
    connection_.SendLine(tag + ' ' + command);
    QList<Untagged> answers;
    for (;;) {
        QByteArray line = connection_.ReadLine();
        // The space is part of the match, so the tag "K1" does not fit a line that starts with
        // "K12".
        if (line.startsWith(tag + ' ')) {
            const QByteArray status = line.mid(tag.size() + 1);
            if (!status.startsWith("OK")) {
                // "NO [reason] text": the text after the status word.
                throw ReaderError(mailmsg::ServerRefused(QString::fromUtf8(status)));
            }
            return answers;
        }
        // Neither the tagged line nor an untagged answer, for example a "+" continuation line.
        if (!line.startsWith("* ")) {
            continue;
        }
        Untagged u;
        // A literal may hold line ends, so its bytes are read by count before the next ReadLine.
        // The answer then goes on in that line, which may end in another literal: "* 1 FETCH
        // (BODY[] {5}", five bytes, then ")".
        for (qsizetype size = LiteralSize(line); size >= 0; size = LiteralSize(line)) {
            u.Text += line;
            u.Literals << connection_.ReadBytes(size);
            line = connection_.ReadLine();
        }
        // The last line has no literal at its end and closes the answer; for an answer without
        // literals it is the whole text.
        u.Text += line;
        answers << std::move(u);
    }
}

}  // namespace kestrava::mail
