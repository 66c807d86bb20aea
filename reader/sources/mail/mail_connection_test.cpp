/*
 * Checks the credential mask against a scripted conversation, and the conversion of IMAP mailbox
 * names to and from their quoted wire form. No server is needed: both work on plain strings.
 */
#include "reader/sources/mail/mail_connection.h"

#include <gtest/gtest.h>

#include "reader/sources/mail/imap_client.h"
#include "testing/qt_printers.h"

namespace kestrava::mail {
namespace {

// The order of the rows matters, since one mask runs through them all. After "AUTH LOGIN" the "+ "
// answers keep masking on, and "+OK logged in" ends it, so "STAT" appears in clear.
TEST(CredentialMaskTest, MasksEveryFormOfTheLogin) {
    struct Case {
        const char* sent;      // a line the client sends
        const char* answer;    // the server's answer after it, or nullptr
        const char* expected;  // as the protocol log shows it
    };
    const Case conversation[] = {
        {"USER kestrava", "+OK", "USER kestrava"},
        {"PASS secret word", "-ERR", "PASS ****"},
        {"APOP kestrava 1f2e3d", "+OK", "APOP kestrava ****"},
        {"AUTH PLAIN AGtlc3RyYXZhAHNlY3JldA==", "+OK", "AUTH PLAIN ****"},
        {"AUTH LOGIN", "+ VXNlcm5hbWU6", "AUTH LOGIN"},
        {"a2VzdHJhdmE=", "+ UGFzc3dvcmQ6", "****"},
        {"c2VjcmV0", "+OK logged in", "****"},
        {"STAT", "+OK 3 100", "STAT"},
        {"A001 LOGIN kestrava \"secret word\"", "A001 OK", "A001 LOGIN ****"},
        {"A002 AUTHENTICATE PLAIN AGtlc3RyYXZhAHNlY3JldA==", "A002 OK", "A002 AUTHENTICATE PLAIN ****"},
        {"A003 AUTHENTICATE LOGIN", "+ VXNlcm5hbWU6", "A003 AUTHENTICATE LOGIN"},
        {"a2VzdHJhdmE=", "+", "****"},
        {"c2VjcmV0", "A003 NO denied", "****"},
        {"A004 EXAMINE \"INBOX\"", nullptr, "A004 EXAMINE \"INBOX\""},
    };
    TCredentialMask mask;
    for (const Case& c : conversation) {
        EXPECT_EQ(mask.Outgoing(c.sent), QByteArray(c.expected)) << c.sent;
        if (c.answer) {
            mask.Incoming(c.answer);
        }
    }
}

// Characters outside ASCII become base64 of their UTF-16 units between "&" and "-": "ü" is 00 FC
// and gives "&APw-". A plain "&" becomes "&-", and quotes and backslashes get a backslash.
TEST(ImapMailboxNameTest, QuotedInModifiedUtf7) {
    EXPECT_EQ(ImapMailboxName(QStringLiteral("INBOX")), QByteArray("\"INBOX\""));
    EXPECT_EQ(ImapMailboxName(QStringLiteral("Entwürfe")), QByteArray("\"Entw&APw-rfe\""));
    EXPECT_EQ(ImapMailboxName(QStringLiteral("A&B")), QByteArray("\"A&-B\""));
    EXPECT_EQ(ImapMailboxName(QStringLiteral("say \"hi\"\\")), QByteArray("\"say \\\"hi\\\"\\\\\""));
    // Line ends cannot end the command: they are encoded.
    EXPECT_EQ(ImapMailboxName(QStringLiteral("x\r\nA1 DELETE y")),
              QByteArray("\"x&AA0ACg-A1 DELETE y\""));
}

TEST(ImapMailboxNameTest, DecodedFromTheWire) {
    for (const QString& name : {QStringLiteral("INBOX"), QStringLiteral("Entwürfe"),
                               QStringLiteral("A&B"), QStringLiteral("日本語 / 𝄞")}) {
        QByteArray wire = ImapMailboxName(name);
        // Strips the surrounding quotes, which the decoder does not expect.
        wire = wire.mid(1, wire.size() - 2);
        // A round trip; the last name holds a character outside the 16-bit range, which needs a
        // surrogate pair.
        EXPECT_EQ(ImapMailboxNameFromWire(wire), name);
    }
    // A shift that does not decode stays as it is.
    EXPECT_EQ(ImapMailboxNameFromWire("a&A-b&*-c&"), QStringLiteral("a&A-b&*-c&"));
}

}  // namespace
}  // namespace kestrava::mail
