#!/usr/bin/env python3
"""Writes the .eml files of the test mailbox (services.d/60-dovecot fills a
Maildir from them, in name order). Run from anywhere; the files land beside
this script. The output is committed, so the server starts without Python."""
from email.message import EmailMessage
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.headerregistry import Address
from email.header import Header
from email import policy
import pathlib

here = pathlib.Path(__file__).resolve().parent


def write(name, msg):
    # CRLF line ends, as a mail server stores them; the legacy messages keep
    # their header texts as written.
    legacy = not isinstance(msg, EmailMessage)
    crlf = policy.compat32.clone(linesep="\r\n") if legacy else policy.SMTP
    (here / name).write_bytes(msg.as_bytes(policy=crlf))


# 1: no parts; an encoded subject and sender name; X-Priority 1.
m = EmailMessage()
m["From"] = Address(display_name="Jürgen Weiß", addr_spec="juergen@example.org")
m["To"] = "kestrava@example.org"
m["Subject"] = "Grüße aus Köln"
m["Date"] = "Mon, 06 Jan 2025 10:15:30 +0100"
m["Message-ID"] = "<plain-1@example.org>"
m["X-Priority"] = "1 (Highest)"
m.set_content("Erste Zeile\nZweite Zeile: äöü\n", charset="iso-8859-1", cte="quoted-printable")
write("01-plain.eml", m)

# 2: a text part and an HTML alternative; X-Priority 5.
m = EmailMessage()
m["From"] = "Ann Lee <ann@example.org>, bob@example.org"
m["To"] = "kestrava@example.org"
m["Subject"] = "Two bodies"
m["Date"] = "Tue, 07 Jan 2025 23:59:59 -0500"
m["Message-ID"] = "<alternative-2@example.org>"
m["X-Priority"] = "5"
m.set_content("Plain body\n")
m.add_alternative("<html><body><p>HTML body €</p></body></html>\n", subtype="html")
m.set_boundary("kestrava-alternative")
write("02-alternative.eml", m)

# 3: a body and twelve attachments: a binary one, a name encoded by RFC 2047,
# one by RFC 2231 with continuations in the content type only, text in
# Latin-1; Importance instead of X-Priority.
outer = MIMEMultipart()
outer["From"] = "Reports <reports@example.org>"
outer["To"] = "kestrava@example.org"
outer["Subject"] = Header("Zwölf Anhänge", "utf-8").encode()
outer["Date"] = "Wed, 08 Jan 2025 08:00:00 +0000"
outer["Message-ID"] = "<attachments-3@example.org>"
outer["Importance"] = "low"
outer.attach(MIMEText("See the attachments.\n", "plain", "utf-8"))

binary = MIMEApplication(bytes(range(256)), "octet-stream")
binary.add_header("Content-Disposition", "attachment", filename="bytes.bin")
outer.attach(binary)

encoded = MIMEText("Größe\n", "plain", "iso-8859-1")
encoded.add_header("Content-Disposition", "attachment",
                   filename=Header("Übersicht.txt", "utf-8").encode())
outer.attach(encoded)

continued = MIMEApplication(b"continued name\n", "octet-stream")
del continued["Content-Type"]
continued["Content-Type"] = ("application/octet-stream; name*0*=utf-8''%C3%84rger-;"
                             ' name*1="name.dat"')
outer.attach(continued)

for k in range(4, 13):
    part = MIMEText(f"attachment {k}\n", "plain", "us-ascii")
    part.add_header("Content-Disposition", "attachment", filename=f"file{k:02d}.txt")
    outer.attach(part)
outer.set_boundary("kestrava-attachments")
write("03-attachments.eml", outer)
