// Serial day numbers of workbooks and rtl::TDateTime.
//
// In the 1900 date system serial 1 is 1900-01-01 and serial 60 the day the
// application counts as 1900-02-29, which never was; from serial 61 on the
// serial equals the TDateTime. In the 1904 date system serial 0 is
// 1904-01-01. Pure functions; thread-safe.
#pragma once

#include <QStringView>
#include <optional>

#include "platform/rtl/date_time.h"

namespace kestrava::workbook {

// Days from 1899-12-30 to 1904-01-01: what a 1904-system serial adds.
inline constexpr double k1904Offset = 1462.0;

// Serials from 1 to 59 move one day on, so they show their true date;
// serial 60 gives 1900-02-28, the day before the leap day that does not
// exist. Below 1 a serial is a time of day alone and stays as it is.
rtl::TDateTime SerialToDateTime(double serial, bool date1904);

// The 1900-system serial of a TDateTime, the inverse of SerialToDateTime
// except for serial 60 and for 1899-12-31, which no serial gives.
double DateTimeToSerial(rtl::TDateTime value);

// An ISO 8601 date, date and time, or time ("2024-01-15", "2024-01-15T10:30:00.5",
// "T10:30:00", "10:30"); a zone designator ("Z", "+01:00") is read and
// ignored. Empty when the text is none of these.
std::optional<rtl::TDateTime> ParseIsoDateTime(QStringView text);

}  // namespace kestrava::workbook
