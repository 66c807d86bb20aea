#include "core/tools/text_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>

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

// From a string: inline where both buffers have the room of its steps, else
// the general way; either way `to` holds the text, ended, and no other
// string changes.
TEST(CopyText, FromAStringWhateverTheBuffersHold) {
    QString letters;
    for (int k = 0; k < 80; ++k) {
        letters += QChar(u'a' + k % 26);
    }
    const auto roomy = [](const QString& text, qsizetype room) {
        QString s;
        s.reserve(room);
        s.append(text);
        return s;
    };
    const auto exact = [](const QString& text) {
        QString s(text.size(), Qt::Uninitialized);
        std::copy(text.begin(), text.end(), s.begin());
        s.squeeze();
        return s;
    };
    // The text 3 units into its buffer.
    const auto behind = [&](const QString& text) {
        QString s = roomy(QStringLiteral("~~~") + text, 80);
        s.remove(0, 3);
        return s;
    };
    for (qsizetype length = 0; length <= 40; ++length) {
        const QString text = letters.left(length);
        struct Source {
            const char* name;
            QString s;
        };
        const Source sources[] = {
            {"roomy", roomy(text, 80)},
            {"exact", exact(text)},
            {"offset", behind(text)},
            {"raw", QString::fromRawData(letters.constData(), length)},
        };
        for (const Source& from : sources) {
            struct Target {
                const char* name;
                QString s;
                bool shared;
            };
            Target targets[] = {
                {"null", QString(), false},
                {"roomy", roomy(QStringLiteral("an older and longer value"), 80), false},
                {"small", exact(QStringLiteral("old")), false},
                {"shared", roomy(QStringLiteral("shared value"), 80), true},
            };
            for (Target& t : targets) {
                SCOPED_TRACE(std::string(from.name) + " into " + t.name + ", length " +
                             std::to_string(length));
                const QString sharer = t.shared ? t.s : QString();
                CopyText(t.s, from.s);
                EXPECT_EQ(t.s, text);
                EXPECT_EQ(t.s.constData()[length], QChar(u'\0'));
                EXPECT_EQ(from.s, text);
                if (t.shared) {
                    EXPECT_EQ(sharer, QStringLiteral("shared value"));
                }
                if (length > 0) {
                    EXPECT_NE(t.s.constData(), from.s.constData());
                }
            }
        }
    }
}

// A value copied row after row keeps its buffer once it has grown.
TEST(CopyText, FromAStringKeepsTheBufferItGrew) {
    QString to;
    CopyText(to, QStringLiteral("first value").repeated(1));
    const QChar* buffer = to.constData();
    for (const qsizetype length : {3, 16, 17, 32, 0, 1, 9}) {
        QString from(length, u'v');
        from.reserve(64);
        CopyText(to, from);
        EXPECT_EQ(to, from) << length;
        EXPECT_EQ(to.constData(), buffer) << length;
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
