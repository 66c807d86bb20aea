// The process-wide 8-bit "ANSI code page": the single-byte encoding that 8-bit
// texts (files written as ASCII, 8-bit driver texts, delimiters) are read and
// written in. Windows-1252 unless the host chooses another; Windows-1250 and
// Windows-1251 are available too.
//
// Each page maps every one of the 256 bytes to a character (bytes the page
// leaves unassigned map to the control character of the same number), so a
// byte string read and written back is unchanged.
//
// Thread-safe: the setting is atomic; conversions running while it changes
// use either the old or the new page.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

namespace kestrava::rtl {

// Chooses the page by its Windows number; false (and no change) for a page
// that is not available.
bool SetAnsiCodePage(int codePage);
int AnsiCodePage();

QString AnsiToString(QByteArrayView bytes);

// Characters the page cannot show become "?" (one per character, also for
// characters outside the 16-bit range); `replaced`, when given, gets their
// number added.
QByteArray StringToAnsi(QStringView text, qint64* replaced = nullptr);

// The bytes a text that carries bytes stands for, whichever way they were
// put into it: a character up to U+00FF is that byte (as byte columns of a
// database are read), any other the page's byte for it (as files and
// attachments are read). No page puts a character of U+0080-U+00FF
// anywhere but at its own number, so the two ways never disagree. Empty
// when a character is in neither.
std::optional<QByteArray> TextBytes(QStringView text);

}  // namespace kestrava::rtl
