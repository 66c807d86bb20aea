// FormatSettings holds the locale-dependent values that number and date texts
// follow: separators, date and time formats in the Pascal letters, month and
// day names and the AM/PM designators.
//
// The process has one default, read once from the application's locale when
// it is first asked for (QLocale(), which is the user's locale unless the host
// changed it). Every routine that writes or reads such texts takes the
// settings as an argument defaulting to that object, so tests pass or pin
// their own and never depend on the machine.
//
// Thread safety: a FormatSettings value is plain data. The default object may
// be read from any thread; ScopedDefaultFormatSettings replaces it and must
// not run while another thread formats or parses with the default.
#pragma once

#include <QChar>
#include <QLocale>
#include <QString>
#include <array>

namespace kestrava::rtl {

struct FormatSettings {
    QChar decimalSeparator = u'.';
    QChar thousandSeparator = u',';
    // Stands in for "/" in date formats and ":" in time formats.
    QChar dateSeparator = u'/';
    QChar timeSeparator = u':';
    // Formats in the letters of FormatDateTime ("dd/mm/yyyy", "hh:nn:ss").
    QString shortDateFormat = QStringLiteral("MM/dd/yyyy");
    QString longDateFormat = QStringLiteral("dddd, dd mmmm yyyy");
    QString shortTimeFormat = QStringLiteral("hh:nn");
    QString longTimeFormat = QStringLiteral("hh:nn:ss");
    QString timeAMString = QStringLiteral("AM");
    QString timePMString = QStringLiteral("PM");
    // January first.
    std::array<QString, 12> shortMonthNames = {
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    std::array<QString, 12> longMonthNames = {
        QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
        QStringLiteral("April"),   QStringLiteral("May"),      QStringLiteral("June"),
        QStringLiteral("July"),    QStringLiteral("August"),   QStringLiteral("September"),
        QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    // Sunday first, as DayOfWeek counts.
    std::array<QString, 7> shortDayNames = {
        QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
        QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat")};
    std::array<QString, 7> longDayNames = {QStringLiteral("Sunday"),   QStringLiteral("Monday"),
                                           QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
                                           QStringLiteral("Thursday"), QStringLiteral("Friday"),
                                           QStringLiteral("Saturday")};
    // Two-digit years are read into the 100 years that start this many years
    // before the current year.
    int twoDigitYearCenturyWindow = 50;

    // English names and the separators and formats above (a default-constructed
    // object): the fixed settings tests pin.
    static FormatSettings Invariant();

    // The settings of a Qt locale, its formats translated into Pascal letters.
    // The short date and the time formats keep the locale's order,
    // separators and clock but always write four-digit years and nothing
    // StrToDateTime could not read back, so every date written as text reads
    // back as the same date.
    static FormatSettings FromLocale(const QLocale& locale);
};

// The process-wide settings (see the threading contract above).
const FormatSettings& DefaultFormatSettings();

// Puts settings in place for the lifetime of the object and restores the
// previous ones afterwards; meant for tests.
class ScopedDefaultFormatSettings {
  public:
    explicit ScopedDefaultFormatSettings(const FormatSettings& settings);
    ~ScopedDefaultFormatSettings();

    ScopedDefaultFormatSettings(const ScopedDefaultFormatSettings&) = delete;
    ScopedDefaultFormatSettings& operator=(const ScopedDefaultFormatSettings&) = delete;

  private:
    FormatSettings previous_;
};

}  // namespace kestrava::rtl
