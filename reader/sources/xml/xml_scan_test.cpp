/*
 * Checks the light XML scan against the parser's walk, taking the walk as the reference. Both feed
 * the same kind of recording sink, and the recorded events are compared as lists of lines, for
 * short texts, for a long one and with children unwanted below a named element. Texts the scan
 * must leave to the parser are checked by the returned false, and a file that cannot be read by
 * its exception. Each text goes to a new temporary file, which must be written and closed before
 * it is read.
 */
#include "reader/sources/xml/xml_scan.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "reader/reader_error.h"

namespace kestrava::xml_source {
namespace {

// Every event as a line; with `quietBelow`, no children are wanted inside
// elements of that name, as the tag pass wants none inside records.
class TRecorder : public TXmlEventSink {
  public:
    explicit TRecorder(QString quietBelow = {}) : quietBelow_(std::move(quietBelow)) {}
    void StartElement(const xmlChar* prefix, const xmlChar* local) override {
        const QString name = ElementName(prefix, local);
        lines_ << "<" + name;
        open_ << name;
    }
    void EndElement() override {
        lines_ << QStringLiteral(">");
        // Needs a start before every end, so a scan that reported an unmatched end tag would break
        // the list here.
        open_.removeLast();
    }
    void Text(const char* utf8, int length) override {
        lines_ << "T" + QString::fromUtf8(utf8, length);
    }
    void OtherChild() override { lines_ << QStringLiteral("O"); }
    bool WantsChildren() const override {
        // Looks at every open element, not just the innermost, so children stay unwanted at any
        // depth below the named one until it closes.
        return quietBelow_.isEmpty() || !open_.contains(quietBelow_);
    }
    // Text runs of one node may come in pieces from the parser.
    QStringList Lines() const {
        QStringList merged;
        for (const QString& line : lines_) {
            // Of the recorded lines just those of text start with T, so "T1" and "T2" in a row
            // become "T12", while any line between two runs keeps them apart.
            if (line.startsWith(u'T') && !merged.isEmpty() && merged.last().startsWith(u'T')) {
                merged.last() += line.mid(1);
            } else {
                merged << line;
            }
        }
        return merged;
    }

  private:
    QString quietBelow_;
    QStringList lines_;
    QStringList open_;
};

// Each test gets its own fixture, so the directory and the file counter start anew and the files
// go when the test ends.
class XmlScanTest : public ::testing::Test {
  protected:
    QString File(const QByteArray& bytes) {
        QFile f(dir_.filePath(QStringLiteral("t%1.xml").arg(++files_)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The file is closed, and its bytes flushed, as `f` leaves scope, before the caller can
        // open the path.
        return f.fileName();
    }

    QTemporaryDir dir_;
    int files_ = 0;
};

// The scan reports what the parser's walk does, from a file and from bytes.
TEST_F(XmlScanTest, ReportsWhatTheWalkDoes) {
    // The literal is split after \x9F because the hex escape would otherwise take in the following
    // "e". Of the two declarations of `co` the first is binding in XML, so the text of `two` holds
    // its value twice.
    const QByteArray texts[] = {
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- head -->\n<a>\n  <b x='1' y = \"2>3\">"
        "t</b>\n  <c/><d></d>\n</a>\n<!-- tail --><?pi tail?>\n",
        "<a>x &lt;&gt;&amp;&apos;&quot; &#65;&#x20AC;&#x1F600; y<b/>z</a>",
        "<a>  <![CDATA[ <c> ]]>  <![CDATA[]]>t<!--c-->u<?p?>v</a>",
        "<a>line\r\nnext\rlast<![CDATA[c\r\nd]]></a>",
        "\xEF\xBB\xBF<a>Gr\xC3\xBC\xC3\x9F" "e</a>",
        "<!DOCTYPE a [\n <!ELEMENT a (b)*>\n <!ATTLIST a k CDATA \"v>w\">\n <!-- x ] -->\n"
        " <!ENTITY co \"Kestrava &amp; S\xC3\xB6hne\">\n <!ENTITY co 'second'>\n"
        " <!ENTITY two \"&co; and &co;\">\n]>\n<a><b>&two;</b><c>&#32;</c><d>&co;</d></a>",
        "<!DOCTYPE a><a/>",
        "<p:a xmlns:p=\"urn:p\" xmlns=\"urn:d\"><p:b xml:lang=\"de\" p:k=\"1\">1</p:b>"
        "<q:c xmlns:q=\"urn:q\"/></p:a>",
        "<a><b>  </b><b> x </b><b>\n</b></a>",
    };
    for (const QByteArray& text : texts) {
        for (const QString& quiet : {QString(), QStringLiteral("b")}) {
            TRecorder walked(quiet);
            Walk(File(text), walked);
            TRecorder scanned(quiet);
            // Starts as Detect so that the check for AsDeclared below proves that the scan set it.
            TXmlEncoding encoding = TXmlEncoding::Detect;
            EXPECT_TRUE(Scan(File(text), scanned, encoding)) << text.toStdString();
            EXPECT_EQ(encoding, TXmlEncoding::AsDeclared);
            EXPECT_EQ(scanned.Lines(), walked.Lines()) << text.toStdString();
            TRecorder fromBytes(quiet);
            encoding = TXmlEncoding::Detect;
            EXPECT_TRUE(ScanBytes(text, fromBytes, encoding));
            EXPECT_EQ(fromBytes.Lines(), walked.Lines()) << text.toStdString();
        }
    }
}

// A text longer than the scan's window, with a name and a text across its
// edges.
TEST_F(XmlScanTest, LongTexts) {
    // Records take 31 to 39 bytes, 29 plus twice the digits of the number, so the tags fall at
    // shifting offsets over nearly seven million bytes.
    QByteArray text = "<a><long>" + QByteArray(3'000'000, 'x') + "</long>";
    for (int i = 0; i < 100'000; ++i) {
        text += "<record n=\"" + QByteArray::number(i) + "\"><v>" + QByteArray::number(i) +
                "</v></record>";
    }
    text += "<tail>t</tail></a>";
    const QString path = File(text);
    TRecorder walked;
    Walk(path, walked);
    TRecorder scanned;
    TXmlEncoding encoding = TXmlEncoding::Detect;
    // Stops the test here on failure, as the events of a scan that gave up are incomplete and not
    // worth comparing.
    ASSERT_TRUE(Scan(path, scanned, encoding));
    EXPECT_EQ(scanned.Lines(), walked.Lines());
}

// What the scan leaves to the parser: other encodings, external or parameter
// entities, entities that could hold markup, and faults.
TEST_F(XmlScanTest, GivesUpOnWhatOnlyTheParserKnows) {
    // Built byte by byte because a QByteArray made from a plain literal would end at its first
    // zero byte. After the mark, "<" becomes 3C 00, giving ten bytes in all.
    QByteArray utf16 = "\xFF\xFE";
    for (const char c : QByteArray("<a/>")) {
        utf16 += c;
        utf16 += '\0';
    }
    // In the entity `m` written with &#60; the reference is resolved as the entity is declared, so
    // its value holds a real "<" and is markup when used.
    const QByteArray texts[] = {
        utf16,
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xFC</a>",
        "<a>Gr\xFC\xDF" "e</a>",
        "<!DOCTYPE a SYSTEM \"a.dtd\"><a/>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY % p \"x\">]><a/>",
        "<!DOCTYPE a [<!ENTITY m \"<b/>\">]><a>&m;</a>",
        "<!DOCTYPE a [<!ENTITY m \"&#60;b/>\">]><a>&m;</a>",
        "<a>&unknown;</a>",
        "<a>&#0;</a>",
        "<a><b></a></b>",
        "<a><b></bb></a>",
        "<a>",
        "<a/><b/>",
        "text<a/>",
        "",
        "<p:a/>",
        "<a p:k=\"1\"/>",
        "<a:b:c xmlns:a=\"urn:a\"/>",
        "<a x=\"1\"y=\"2\"/>",
        "<a x=\"<\"/>",
        "<a>]]></a>",
    };
    for (const QByteArray& text : texts) {
        TRecorder sink;
        TXmlEncoding encoding = TXmlEncoding::Detect;
        EXPECT_FALSE(Scan(File(text), sink, encoding)) << text.toStdString();
    }
    TRecorder sink;
    TXmlEncoding encoding = TXmlEncoding::Detect;
    EXPECT_THROW(Scan(dir_.filePath(QStringLiteral("missing.xml")), sink, encoding), ReaderError);
}

}  // namespace
}  // namespace kestrava::xml_source
