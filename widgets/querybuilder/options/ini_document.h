// A small INI file as the query builder's options keep it: "[Section]" lines
// and "Key=Value" lines below them. Sections and keys match without regard
// to letter case; blanks around keys and values are dropped, and so is one
// pair of double quotes around a value. Lines starting with ";" are comments.
// Writing a value keeps every other line of the file as it was.
//
// Threading: a plain value; one object per thread.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kestrava::shell {

class TIniDocument {
  public:
    // Reads `fileName`; a missing file gives an empty document. Returns
    // false (and leaves the document empty) when the file exists but
    // cannot be read.
    bool Load(const QString& fileName);
    // Writes the whole document to `fileName` (as a new file that replaces
    // the old one); `error` gets the reason of a failure.
    bool Save(const QString& fileName, QString* error = nullptr) const;

    std::optional<QString> Value(const QString& section, const QString& key) const;
    // Replaces the first `key` of `section`, or adds it at the end of the
    // section (a missing section is added at the end of the file).
    void SetValue(const QString& section, const QString& key, const QString& value);

    // What a Pascal ini reader gives: the value as an integer (decimal, or
    // hexadecimal after "$" or "0x"), else `fallback`; a Boolean is true for
    // any non-zero number.
    int ReadInteger(const QString& section, const QString& key, int fallback) const;
    bool ReadBool(const QString& section, const QString& key, bool fallback) const;
    QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
    void WriteInteger(const QString& section, const QString& key, int value);
    // Written as 1 or 0.
    void WriteBool(const QString& section, const QString& key, bool value);
    void WriteString(const QString& section, const QString& key, const QString& value);

  private:
    // The line index of the section header, or -1.
    int SectionLine(const QString& section) const;
    QStringList lines_;
};

}  // namespace kestrava::shell
