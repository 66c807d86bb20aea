#include "core/tools/text_buffer.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrava {
namespace {

TEST(CopyText, CopiesIntoABufferOfItsOwn) {
    // Every length up to and past the ones copied in steps.
    QString source;
    for (int k = 0; k < 300; ++k) {
        source += QChar(u'a' + k % 26);
    }
    for (qsizetype length = 0; length <= source.size(); ++length) {
        const QString from = source.left(length);
        QString to = QStringLiteral("previous");
        const QString sharer = to;
        CopyText(to, from);
        EXPECT_EQ(to, from);
        // Neither the string `to` shared with nor the source is touched.
        EXPECT_EQ(sharer, QStringLiteral("previous"));
        if (length > 0) {
            EXPECT_NE(to.constData(), from.constData());
        }
    }
}

TEST(CopyText, ReusesAnUnsharedBufferThatIsLargeEnough) {
    QString source;
    for (int k = 0; k < 300; ++k) {
        source += QChar(u'A' + k % 26);
    }
    // Shorter and longer than the text before, in steps and below them; the
    // text ends where a string ends, so nothing of the longer one before
    // shows.
    QString to(299, u'x');
    const QChar* buffer = to.constData();
    for (const qsizetype length : {7, 299, 0, 1, 2, 3, 4, 5, 6, 8, 9, 15, 16, 17, 64, 3}) {
        const QStringView from = QStringView(source).mid(300 - length);
        CopyText(to, from);
        EXPECT_EQ(to, from) << length;
        EXPECT_EQ(to.constData()[length], QChar(u'\0')) << length;
        EXPECT_EQ(to.constData(), buffer) << length;
        EXPECT_FALSE(to.isNull()) << length;
    }
}

TEST(CopyNumber, WritesWhatNumberGives) {
    const std::int64_t cases[] = {0,
                                  7,
                                  -1,
                                  10,
                                  -10,
                                  123456789,
                                  std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(),
                                  std::numeric_limits<std::int64_t>::min()};
    for (const std::int64_t n : cases) {
        QString to = QStringLiteral("something before");
        CopyNumber(to, n);
        EXPECT_EQ(to, QString::number(n)) << n;
    }
}

}  // namespace
}  // namespace kestrava
