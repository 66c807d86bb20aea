// A message box in a run that no one watches is answered at once with its
// default button, and its text reaches the log.
#include "demohost/message_boxes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "platform/rtl/format_settings.h"

namespace kestrava::demohost {
namespace {

// The log's lines give their time as the job's own lines do.
TEST(MessageBoxAnswererTest, BoxesAreAnsweredAndLogged) {
    rtl::FormatSettings fs = rtl::FormatSettings::Invariant();
    fs.shortDateFormat = QStringLiteral("yyyy/mm/dd");
    fs.dateSeparator = u'-';
    const rtl::ScopedDefaultFormatSettings pinned(fs);
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("job.log"));
    TMessageBoxAnswerer answerer(log);
    QMessageBox::critical(nullptr, QStringLiteral("Kestrava"),
                          QStringLiteral("Source File: Orders.csv not found!"));
    EXPECT_EQ(QMessageBox::question(nullptr, QStringLiteral("Kestrava"), QStringLiteral("Go on?"),
                                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No),
              QMessageBox::No);
    EXPECT_EQ(answerer.Answered(), 2);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Error\t")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("\tMessage box: Source File: Orders.csv not found!")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Information\t")));
    const QRegularExpression moment(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(moment.match(lines[0].section(u'\t', 1, 1)).hasMatch()) << lines[0].toStdString();
}

}  // namespace
}  // namespace kestrava::demohost
