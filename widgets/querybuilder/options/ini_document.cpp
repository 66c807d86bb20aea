/*
 * Keeps an INI file as its list of text lines and interprets them anew on each lookup, which is
 * how comments and unknown lines survive a rewrite. Typed readers go through Value and typed
 * writers through SetValue, so matching rules live in one place. Changes stay in memory until
 * Save.
 */
#include "widgets/querybuilder/options/ini_document.h"

#include <QFile>
#include <QSaveFile>

#include "platform/rtl/number_text.h"

namespace kestrava::shell {
namespace {

// Both brackets are required, so "[Main] ; note" is not a header. A match has at least two
// characters, which SectionName relies on when it cuts off both ends.
bool IsSectionHeader(const QString& trimmed) {
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

QString SectionName(const QString& trimmed) {
    return trimmed.mid(1, trimmed.size() - 2).trimmed();
}

// The key of a "Key=Value" line, or a null text for other lines.
QString LineKey(const QString& line) {
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(u';') || IsSectionHeader(trimmed))
        return {};
    // The first "=" divides the line: "A=B=C" has the key A and the value B=C. Position 0 means an
    // empty key and -1 no "=" at all; neither line counts as an entry.
    const qsizetype eq = trimmed.indexOf(u'=');
    return eq <= 0 ? QString() : trimmed.left(eq).trimmed();
}

QString LineValue(const QString& line) {
    QString value = line.mid(line.indexOf(u'=') + 1).trimmed();
    // The length check stops a lone quote from counting as a pair. Blanks inside the quotes stay,
    // as they are trimmed only outside.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool TIniDocument::Load(const QString& fileName) {
    // Cleared first, so a failed load cannot leave an earlier file's lines behind.
    lines_.clear();
    QFile file(fileName);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    // A byte order mark left in front would keep the first line from being recognised as a header.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines_ = text.split(u'\n');
    // A final line break yields an empty last piece, which Save would otherwise write out as an
    // extra blank line.
    if (!lines_.isEmpty() && lines_.last().isEmpty())
        lines_.removeLast();
    return true;
}

bool TIniDocument::Save(const QString& fileName, QString* error) const {
    // QSaveFile remembers a failed write and makes commit fail, so the single writes need no check
    // and the old file stays in place.
    QSaveFile file(fileName);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QString& line : lines_) {
            file.write(line.toUtf8());
            file.write("\n");
        }
        if (file.commit())
            return true;
    }
    if (error)
        *error = file.errorString();
    return false;
}

// With duplicate sections the first one wins, for reading and writing alike.
int TIniDocument::SectionLine(const QString& section) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const QString trimmed = lines_[i].trimmed();
        if (IsSectionHeader(trimmed) && SameName(SectionName(trimmed), section))
            return i;
    }
    return -1;
}

// Tells a missing key from an empty one: "Key=" gives an empty text, not nullopt.
std::optional<QString> TIniDocument::Value(const QString& section, const QString& key) const {
    const int header = SectionLine(section);
    if (header < 0)
        return std::nullopt;
    for (int i = header + 1; i < lines_.size(); ++i) {
        if (IsSectionHeader(lines_[i].trimmed()))
            break;
        if (SameName(LineKey(lines_[i]), key))
            return LineValue(lines_[i]);
    }
    return std::nullopt;
}

void TIniDocument::SetValue(const QString& section, const QString& key, const QString& value) {
    // A line break in a value would start a line of its own.
    QString flat = value;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    const QString line = key + u'=' + flat;
    const int header = SectionLine(section);
    if (header < 0) {
        // Sets a new section apart with a blank line, unless the file is empty or already ends in
        // one.
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_.append(QString());
        lines_.append(u'[' + section + u']');
        lines_.append(line);
        return;
    }
    int end = header + 1;
    for (; end < lines_.size() && !IsSectionHeader(lines_[end].trimmed()); ++end) {
        if (SameName(LineKey(lines_[end]), key)) {
            lines_[end] = line;
            return;
        }
    }
    // New keys go after the section's last entry, before the blank lines
    // that separate it from the next section.
    while (end > header + 1 && lines_[end - 1].trimmed().isEmpty())
        --end;
    // With the header at 0, an entry at 1, a blank at 2 and the next header at 3, end drops from 3
    // to 2 and the blank line stays below the new key.
    lines_.insert(end, line);
}

int TIniDocument::ReadInteger(const QString& section, const QString& key, int fallback) const {
    const std::optional<QString> text = Value(section, key);
    std::int32_t value = 0;
    return text && rtl::TryStrToInt(*text, value) ? value : fallback;
}

bool TIniDocument::ReadBool(const QString& section, const QString& key, bool fallback) const {
    // Text that is not a number gives the fallback, even a word such as "true".
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

QString TIniDocument::ReadString(const QString& section, const QString& key,
                                 const QString& fallback) const {
    // An empty value counts as present, so the fallback is not used for it.
    return Value(section, key).value_or(fallback);
}

void TIniDocument::WriteInteger(const QString& section, const QString& key, int value) {
    SetValue(section, key, QString::number(value));
}

void TIniDocument::WriteBool(const QString& section, const QString& key, bool value) {
    SetValue(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniDocument::WriteString(const QString& section, const QString& key, const QString& value) {
    SetValue(section, key, value);
}

}  // namespace kestrava::shell
