// TMailRowReader: the row reader of the mail sources, POP3 (dsEmail) and
// IMAP4 (dsImap): one row of 28 fields per message of the mailbox (number,
// UID, date, sender, priority, subject, body text, attachment count and ten
// attachment name and content slots). The conversation with the server is
// recorded in a protocol log that is copied into the job log when the read
// ends. Messages stay on the server unchanged.
//
// The data reader runs Connect (the connect step: ConnectPOP3 or
// ConnectIMAP) and then Read (ReadMessages). Failures are written as Error
// lines and noted in the data reader's ErrorSeen; they never raise.
//
// Threading: used by the thread of its data reader's read; the clients block
// while they wait for the server.
#pragma once

#include <cstdint>

#include "reader/sources/mail/imap_client.h"
#include "reader/sources/mail/pop3_client.h"
#include "reader/sources/mail/protocol_log.h"
#include "reader/sources/row_reader.h"

namespace kestrava {

class TMailRowReader : public TRowReader {
  public:
    static constexpr int kFieldCount = 28;
    static constexpr int kAttachmentSlots = 10;

    void Connect(TDataReader& reader) override;
    void Read(TDataReader& reader) override { ReadMessages(reader); }
    void Disconnect(TDataReader& reader) override;

    // The connect steps: lay out the row, connect, log in and count the
    // messages (of the mailbox named by Connection().DataBase for IMAP4).
    void ConnectPOP3(TDataReader& reader);
    void ConnectIMAP(TDataReader& reader);
    // Retrieves the first messages (all or Connection().NoOfTablesToRead of
    // them) and hands each on as a row; then disconnects and flushes the
    // protocol log.
    void ReadMessages(TDataReader& reader);
    static void DefineMailFields(TDataReader& reader);
    // Copies the protocol log into the job log and deletes it; without a log
    // event the file stays.
    void FlushProtocolLog(TDataReader& reader);

    std::int32_t MessagesOnTheServer() const { return FMessagesOnTheServer; }

  private:
    void ConnectStep(TDataReader& reader, bool imap);
    void FillRow(TDataReader& reader, int n, const QString& uid, const QByteArray& raw);

    mail::TProtocolLog FIdLogFile;
    mail::TPop3Client FPOP3{FIdLogFile};
    mail::TImapClient FIMAP{FIdLogFile};
    std::int32_t FMessagesOnTheServer = 0;
};

void RegisterMailRowReader(TRowReaderRegistry& registry);

}  // namespace kestrava
