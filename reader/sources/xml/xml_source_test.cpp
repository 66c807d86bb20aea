/*
 * Writes small XML documents to files, reads them through the data reader and compares what comes
 * out with the expected fields, rows, nulls, counts and messages. The results lie in members of
 * the fixture's base, such as rows_ and nulls_, and a test that reads more than once expects them
 * to hold the latest read alone, so what it needs of an earlier read it copies first. Settings
 * made on reader_ stay in force for the later reads of the same test. Documents go in as plain
 * files or through a stylesheet, and several tests hold one way of reading against another.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QUrl>

#include "reader/reader_error.h"
#include "reader/sources/database/testing/database_test_env.h"
#include "reader/sources/formats/testing/source_fixture.h"
#include "testing/qt_printers.h"
#include "testing/scoped_drop.h"

namespace kestrava {
namespace {

using K = TDataSourceType;

// Each record lacks an element the other has, so both rows hold one null. The id attribute must
// not turn into a field.
const QByteArray kOrders =
    "<?xml version=\"1.0\"?>\n<Orders>\n  <Order id=\"5\"><Id>1</Id><Name>A</Name></Order>\n"
    "  <Order><Id>2</Id><Note>x</Note></Order>\n</Orders>\n";

// ReadText uses the one name t.xml, so within a test each call replaces the document of the call
// before.
class XmlSourceTest : public testing::FormatSourceTest {
  protected:
    // WriteOnly truncates, so a name used again gets the new bytes only. The bytes are on disk
    // when the caller has the name, as f is closed on return. A failed open marks the test as
    // failed but does not stop it.
    QString File(const QString& name, const QByteArray& bytes) {
        QFile f(Path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // With `ignore` true the fields are the elements below the record and the records are counted.
    // With false the table and record elements become fields too and the tables are counted.
    TReaderConnection Xml(const QString& file, const QString& table = QStringLiteral("Orders"),
                          const QString& record = QStringLiteral("Order"), bool ignore = true) {
        TReaderConnection c = Connection(K::dsXML);
        c.SourceFile = file;
        c.XMLTableTag = table;
        c.XMLRecordTag = record;
        c.XMLIgnoreTags = ignore;
        return c;
    }

    // Reads `text` as the file t.xml.
    void ReadText(const QByteArray& text, const QString& table = QStringLiteral("Orders"),
                  const QString& record = QStringLiteral("Order"), bool ignore = true) {
        Read(Xml(File(QStringLiteral("t.xml"), text), table, record, ignore));
    }

    // `c` with a stylesheet that copies the document.
    static TReaderConnection Copied(TReaderConnection c) {
        // The copy equals its input, so a document tried as a plain file can be tried again on the
        // transformation path. The connection comes by value and the caller's own stays without a
        // stylesheet.
        c.XMLTransformationType = TXMLTransformationType::xttXSLT;
        c.XMLTransformation = QStringLiteral(
            "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template match=\"/\"><xsl:copy-of select=\".\"/></xsl:template>"
            "</xsl:stylesheet>");
        return c;
    }

    // A read that succeeds gives "no error", which matches none of the expected messages, so a
    // missing error fails the test with a readable text. Rows handed on before the throw stay in
    // rows_ for the caller to check.
    QString ReadError(const TReaderConnection& c) {
        try {
            Read(c);
        } catch (const ReaderError& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    }
};

TEST_F(XmlSourceTest, RecordsAndTheirTags) {
    ReadText(kOrders);
    EXPECT_EQ(FieldNames(), (QStringList{"[Id]", "[Name]", "[Note]"}));
    // rows_ shows a null as an empty text; nulls_ is what tells the two apart.
    EXPECT_EQ(rows_, (QList<QStringList>{{"1", "A", ""}, {"2", "", "x"}}));
    EXPECT_EQ(nulls_, (QList<QList<bool>>{{false, false, true}, {false, true, false}}));
    EXPECT_EQ(reader_.StatusInfo().Max, 2);
    EXPECT_EQ(reader_.FieldDescs[0].DataType, QStringLiteral("STRING"));
    EXPECT_EQ(reader_.FieldDescs[0].Length, 40);

    // Every element name of the table's subtree; tables are counted.
    ReadText(kOrders, "Orders", "Order", false);
    // The names come in the order first met in the document, so Note, found only in the second
    // record, is last.
    EXPECT_EQ(FieldNames(), (QStringList{"[Orders]", "[Order]", "[Id]", "[Name]", "[Note]"}));
    EXPECT_EQ(rows_, (QList<QStringList>{{"", "", "1", "A", ""}, {"", "", "2", "", "x"}}));
    // The text Orders has of its own is line breaks and blanks, and Order has none; both read as
    // null.
    EXPECT_TRUE(nulls_[0][0] && nulls_[0][1]);
    // There is one Orders element, so the count is 1 although two rows were read.
    EXPECT_EQ(reader_.StatusInfo().Max, 1);

    reader_.KeepFieldNames = true;
    ReadText(kOrders);
    EXPECT_EQ(FieldNames(), (QStringList{"Id", "Name", "Note"}));
}

TEST_F(XmlSourceTest, TheNodeModel) {
    struct Case {
        const char* what;
        QByteArray text;
        QStringList fields;
        QList<QStringList> rows;
    };
    // In the text case B stops at the child <i/>, C joins x, y and z but loses the w after the
    // comment, and D starts after its leading child. In the nested cases Name and A are
    // grandchildren of the record: they become fields, yet their texts reach no row. In the last
    // case the second Order lies outside Orders and makes no row.
    const Case cases[] = {
        {"a record without children is a row of nulls",
         "<Orders><Order><Id>1</Id></Order><Order/><Order>  </Order></Orders>",
         {"[Id]"},
         {{"1"}, {""}, {""}}},
        {"only the record's own children give values",
         "<Orders><Order><Customer><Name>B</Name></Customer></Order></Orders>",
         {"[Customer]", "[Name]"},
         {{"", ""}}},
        {"names that differ in case are one field",
         "<Orders><Order><id>1</id></Order><Order><ID>2</ID></Order></Orders>",
         {"[id]"},
         {{"1"}, {"2"}}},
        {"the first run of text and CDATA, up to a child element",
         "<Orders><Order><A><![CDATA[<c>]]></A><B>Hello <i/>more</B>"
         "<C>x<![CDATA[y]]>z<!--n-->w</C><D><i/> late</D></Order></Orders>",
         {"[A]", "[B]", "[i]", "[C]", "[D]"},
         {{"<c>", "Hello ", "", "xyz", " late"}}},
        {"entities are expanded",
         "<!DOCTYPE Orders [<!ENTITY co \"Company &amp; Co\">]>"
         "<Orders><Order><A>&co; &lt;&#x20AC;&gt;</A></Order></Orders>",
         {"[A]"},
         {{"Company & Co <\u20AC>"}}},
        {"prefixed names as written",
         "<Orders xmlns:p=\"urn:p\"><Order><p:A>1</p:A></Order></Orders>",
         {"[p:A]"},
         {{"1"}}},
        {"a record inside a record is not one",
         "<Orders><Order><Order><A>1</A></Order></Order></Orders>",
         {"[Order]", "[A]"},
         {{"", ""}}},
        {"the table element is found at any depth, records below it",
         "<doc><Orders><x><Order><A>1</A></Order></x></Orders><Order><A>2</A></Order></doc>",
         {"[A]"},
         {{"1"}}},
    };
    for (const Case& k : cases) {
        // One reader serves all the cases, so a name or value left over from the case before would
        // show up here.
        ReadText(k.text);
        EXPECT_EQ(FieldNames(), k.fields) << k.what;
        EXPECT_EQ(rows_, k.rows) << k.what;
    }
}

// The record and its ancestors up to the table give values too; later ones
// win, and an ancestor's text may follow its records.
TEST_F(XmlSourceTest, AncestorValues) {
    ReadText("<Orders>batch<Group><Order>own<Id>1</Id><Group>child</Group></Order>"
             "<Order><Id>2</Id></Order>g2</Group></Orders>",
             "Orders", "Order", false);
    EXPECT_EQ(FieldNames(), (QStringList{"[Orders]", "[Group]", "[Order]", "[Id]"}));
    // Group of the first row is "child", as the record's own child comes later than the ancestor
    // and wins. The second record has no such child and gets "g2", the outer Group's first text,
    // which follows both records. The second Order has no text of its own, so nothing of "own" may
    // remain.
    EXPECT_EQ(rows_, (QList<QStringList>{{"batch", "child", "own", "1"},
                                        {"batch", "g2", "", "2"}}));
}

// A field keeps its value from record to record only while the text is the
// same: a record without it clears it, and a tag of another letter case that
// shares its field replaces it. Texts of every UTF-8 length read back whole.
TEST_F(XmlSourceTest, RepeatedAndWideTexts) {
    // Sequences of two, three and four bytes stand between ASCII runs of ten, eight and eight
    // letters.
    const QByteArray wide = "abcdefghij\xC3\xA9klmnopqr\xE2\x82\xAC\xF0\x9F\x98\x80stuvwxyz";
    ReadText("<Orders><Order><A>same</A><B>x</B></Order><Order><A>same</A></Order>"
             "<Order><a>other</a><B>x</B></Order><Order><A>same</A><B>" +
             wide + "</B></Order><Order><A>same</A><B>" + wide + "</B></Order></Orders>");
    const QString w = QString::fromUtf8(wide);
    EXPECT_EQ(FieldNames(), (QStringList{"[A]", "[B]"}));
    EXPECT_EQ(rows_, (QList<QStringList>{
                         {"same", "x"}, {"same", ""}, {"other", "x"}, {"same", w}, {"same", w}}));
    // B is null in the second record even though A repeats its text, so an unchanged A must not
    // keep the whole row as it was.
    EXPECT_EQ(nulls_[1], (QList<bool>{false, true}));
    // The 35 bytes become 30 UTF-16 units: 26 letters, one unit each for the next two characters
    // and a surrogate pair for the last.
    EXPECT_EQ(w.size(), 30);

    // Short and long, ASCII at either end or none, each length of sequence.
    const QByteArray texts[] = {
        "\xC3\xA9",
        "\xF0\x9F\x98\x80" "abc",
        "12345678",
        "123456789",
        "1234567890123456",
        "abcdefgh\xE2\x82\xAC",
        "Stra\xC3\x9F" "e 12, Z\xC3\xBC" "rich",
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
    };
    for (const QByteArray& t : texts) {
        ReadText("<Orders><Order><A>" + t + "</A></Order></Orders>");
        // Ends the test on a wrong count, since the next line indexes the first row.
        ASSERT_EQ(rows_.size(), 1);
        EXPECT_EQ(rows_[0][0], QString::fromUtf8(t)) << t.toHex().constData();
    }
}

// A read of all data parses once and hands the rows on after it; a read of
// the first records finds the tags first and stops at the last one. Both
// give the same fields, rows, nulls, positions and count, also where a tag
// is first met after records were read, an ancestor's text follows its
// records, or a record's own name becomes a tag later on.
TEST_F(XmlSourceTest, OnePassAndTwoPassesReadAlike) {
    QByteArray many = "<Orders>";
    // The letter of A changes with each record, so a text taken from a neighbouring record would
    // be noticed. B starts with a two-byte character and carries the record's number. The A texts
    // alone come to 2.1 million bytes.
    for (int i = 0; i < 3000; ++i) {
        many += "<Order><A>" + QByteArray(700, char('a' + i % 26)) + "</A><B>\xC3\xA9" +
                QByteArray::number(i) + "</B></Order>";
    }
    // C is first met after 3000 records, which all must get a null for it, and its single value is
    // 1.5 million bytes long.
    many += "<Order><C>" + QByteArray(1500000, 'c') + "</C></Order></Orders>";
    const struct {
        const char* what;
        QByteArray text;
        bool ignore;
    } cases[] = {
        {"a tag first met in the last record",
         "<Orders><Order><A>1</A></Order><Order/><Order><B>2</B></Order></Orders>", true},
        {"an ancestor's text after its records",
         "<Orders><Group><Order>own<Id>1</Id></Order>g<Order><Id>2</Id></Order></Group>"
         "tail</Orders>",
         false},
        {"the record's own name a tag only later",
         "<Orders><Order>own<A>1</A></Order><Order><Order>inner</Order><A/></Order></Orders>",
         true},
        {"values across the spill's buffers", many, true},
    };
    for (const auto& k : cases) {
        TReaderConnection c = Xml(File(QStringLiteral("t.xml"), k.text), "Orders", "Order", k.ignore);
        Read(c);
        // Copies of the first read's results, as the second read below replaces them.
        const QStringList fields = FieldNames();
        const QList<QStringList> rows = rows_;
        const QList<QList<bool>> nulls = nulls_;
        const auto positions = positions_;
        const auto max = reader_.StatusInfo().Max;
        EXPECT_FALSE(rows.isEmpty()) << k.what;
        // From here the same file is read by its first records. The limit is far above the 3001
        // records of the largest document, so nothing is cut off and the two results must be
        // equal.
        c.ReadAllData = false;
        c.NoOfRecordsToRead = 1000000;
        Read(c);
        EXPECT_EQ(FieldNames(), fields) << k.what;
        // Compared as a bool, so a failure does not print the rows, which run to millions of
        // characters in the last case.
        EXPECT_TRUE(rows_ == rows) << k.what;
        EXPECT_EQ(nulls_, nulls) << k.what;
        EXPECT_EQ(positions_, positions) << k.what;
        EXPECT_EQ(reader_.StatusInfo().Max, max) << k.what;
    }
    // rows_ still holds the last case, so `many` has to stay at the end of the list. Its last row
    // is the record with C, its last field, and row 1 has "é1" in B.
    EXPECT_EQ(rows_.back().back(), QString(1500000, u'c'));
    EXPECT_EQ(rows_[1][1], QStringLiteral("\u00e91"));
}

// A table or record tag the document lacks is an error naming it and the
// elements the document has; a table without elements is an empty table.
TEST_F(XmlSourceTest, TagsTheDocumentLacksAndTheSameTagForBoth) {
    const QString file = File(QStringLiteral("t.xml"), kOrders);
    // The message lists every element name in the order first met, the table and record tags
    // included, although the connection ignores them as fields.
    const QString has = QStringLiteral("; it has: Orders, Order, Id, Name, Note");
    EXPECT_EQ(ReadError(Xml(file, "Nothing", "Order")),
              "The tag \"Nothing\" is not in " + file + has);
    EXPECT_EQ(ReadError(Xml(file, "Orders", "Row")), "The tag \"Row\" is not in " + file + has);
    EXPECT_TRUE(rows_.isEmpty());
    // The record tag is absent here as well, but the table element holds nothing, so the read ends
    // without rows and without an error.
    ReadText("<Orders/>", "Orders", "Order");
    EXPECT_TRUE(rows_.isEmpty());
    EXPECT_EQ(noData_, 1);
    // Records are looked for below the table element. The tag exists, so there is no error, but no
    // Order lies inside another and no row comes out.
    ReadText(kOrders, "Order", "Order");
    EXPECT_TRUE(rows_.isEmpty());
}

TEST_F(XmlSourceTest, TheRecordLimitEndsTheFileLoop) {
    QByteArray five = "<Orders>";
    for (int i = 1; i <= 5; ++i) {
        five += "<Order><Id>" + QByteArray::number(i) + "</Id></Order>";
    }
    five += "</Orders>";
    for (const char* name : {"a.xml", "b.xml", "c.xml"}) {
        File(QString::fromLatin1(name), five);
    }
    TReaderConnection c = Xml(Path(QStringLiteral("a.xml")));
    c.UseFilesMask = true;
    c.FilesMask = QStringLiteral("*.xml");
    c.ReadAllData = false;
    c.NoOfRecordsToRead = 2;
    Read(c);
    EXPECT_EQ(rows_, (QList<QStringList>{{"1"}, {"2"}}));
    EXPECT_EQ(log_.filter("Read first 2 records/lines/messages").size(), 1);
    // The limit is reached in the first file. The rows alone would not show a further file that
    // was opened but gave none; a second log line would.
    EXPECT_EQ(log_.filter("Source File: ").size(), 1);
}

// kOrders has two records. Although the whole file is parsed before the first row goes out, the
// second row must not follow once the stop is asked for.
TEST_F(XmlSourceTest, StopFlag) {
    stopAfter_ = 1;
    ReadText(kOrders);
    EXPECT_EQ(rows_.size(), 1);
}

TEST_F(XmlSourceTest, Encodings) {
    const QString text = QStringLiteral("<Orders><Order><A>Grüße €</A></Order></Orders>");
    QByteArray utf16 = "\xFF\xFE";
    // Little-endian UTF-16 behind its byte order mark: the low byte of each code unit goes first,
    // so € (U+20AC) is written as AC 20.
    for (const QChar ch : QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + text) {
        utf16 += char(ch.unicode() & 0xFF);
        utf16 += char(ch.unicode() >> 8);
    }
    // The literal is split after \xDF because a hex escape takes all hex digits that follow, and
    // the letter e would be read as one of them.
    QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Orders><Order><A>Gr\xFC\xDF"
                        "e</A></Order></Orders>";
    // Undeclared and not UTF-8: the ANSI code page (Windows-1252 here).
    QByteArray ansi = "<Orders><Order><A>Gr\xFC\xDF" "e \x80</A></Order></Orders>";
    // Byte 80 is € in Windows-1252. ISO-8859-1 has no €, so the value of that case is shorter than
    // the others.
    const std::pair<QByteArray, QString> cases[] = {
        {utf16, QStringLiteral("Grüße €")},
        {text.toUtf8(), QStringLiteral("Grüße €")},
        {"\xEF\xBB\xBF" + text.toUtf8(), QStringLiteral("Grüße €")},
        {latin1, QStringLiteral("Grüße")},
        {ansi, QStringLiteral("Grüße €")},
    };
    for (const auto& [bytes, value] : cases) {
        ReadText(bytes);
        EXPECT_EQ(rows_, QList<QStringList>{{value}}) << bytes.toHex().toStdString();
    }
}

TEST_F(XmlSourceTest, BadInputEndsTheReadWithTheParsersMessage) {
    const QString broken = File(QStringLiteral("broken.xml"), "<Orders>\n<Order>\n</Orders>\n");
    const QString error = ReadError(Xml(broken));
    EXPECT_TRUE(error.startsWith("XML error in " + broken + " at line 3: ")) << error.toStdString();

    // The entity points to a file that exists and can be read, so the error must come from the
    // refusal and not from a failed open.
    const QString secret = File(QStringLiteral("secret.txt"), "SECRET");
    const QString entity = File(
        QStringLiteral("entity.xml"),
        "<!DOCTYPE Orders [<!ENTITY e SYSTEM \"" + QUrl::fromLocalFile(secret).toEncoded() +
            "\">]><Orders><Order><A>&e;</A></Order></Orders>");
    EXPECT_EQ(ReadError(Xml(entity)),
              "XML error in " + entity + ": the external entity e is not allowed");
    EXPECT_TRUE(rows_.isEmpty());
    // The transformation path parses the document by itself and must refuse the entity too; its
    // message is only searched for the reason.
    const TReaderConnection c = Copied(Xml(entity));
    EXPECT_TRUE(ReadError(c).contains("the external entity e is not allowed"));
}

// One entity of 100,000 characters used 1,000 times would expand into 100
// million characters: the read stops at the bound and names the entity, in
// the walk; the document a stylesheet gets is refused as well.
TEST_F(XmlSourceTest, EntityExpansionIsBounded) {
    QByteArray text = "<!DOCTYPE Orders [<!ENTITY big \"" + QByteArray(100000, 'A') +
                      "\">]><Orders><Order><A>";
    // The bound is crossed at the 672nd use: 671 of them give 67,100,000 characters, still below
    // 67,108,864.
    for (int i = 0; i < 1000; ++i) {
        text += "&big;";
    }
    text += "</A></Order></Orders>";
    const QString file = File(QStringLiteral("laughs.xml"), text);
    const QString expected = "XML error in " + file +
                             ": the entity big expands beyond 67108864 characters in all";
    EXPECT_EQ(ReadError(Xml(file)), expected);
    EXPECT_TRUE(rows_.isEmpty());
    const TReaderConnection c = Copied(Xml(file));
    // The document is built by libxml2's tree builder, whose own bound may
    // come first.
    const QString dom = ReadError(c);
    EXPECT_TRUE(dom.contains("the entity big expands beyond") ||
                dom.contains("Detected an entity reference loop"))
        << dom.toStdString();
    EXPECT_TRUE(rows_.isEmpty());

    // Below the bound the same entity is text like any other.
    QByteArray fits = "<!DOCTYPE Orders [<!ENTITY big \"" + QByteArray(100000, 'A') +
                      "\">]><Orders><Order><A>&big;&big;</A></Order></Orders>";
    // Both expansions join into one text run, so the value is 200,000 characters long.
    ReadText(fits);
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0][0], QString(200000, u'A'));
}

// An element's text beyond the reader's MaxValueSize fails the read, naming
// the element; text up to it reads.
TEST_F(XmlSourceTest, TextBeyondTheValueSizeFailsTheRead) {
    // Counted in bytes here, whereas the options named in the message take MiB. It holds for both
    // reads below, which differ by one byte: 1001 fails and 1000 still reads.
    reader_.MaxValueSize = 1000;
    // A short element precedes the long one, so the message has to name B and not simply the first
    // child.
    const auto document = [](int size) {
        return "<Orders><Order><A>a</A><B>" + QByteArray(size, 'b') + "</B></Order></Orders>";
    };
    EXPECT_EQ(ReadError(Xml(File(QStringLiteral("long.xml"), document(1001)))),
              "The text of the XML element B holds more than 1000 bytes, the most a read "
              "takes (raise it with the job script's MaxValueSize=MiB or run_job "
              "--max-value-size MiB)");
    EXPECT_TRUE(rows_.isEmpty());
    ReadText(document(1000));
    ASSERT_EQ(rows_.size(), 1);
    EXPECT_EQ(rows_[0][1], QString(1000, u'b'));
}

// Turns Orders into Table, Order into Row and any other element into F_ plus its name, holding its
// text. The pattern * matches Order as well, but a named pattern has the higher default priority
// and wins. Key is an attribute and therefore must give no field.
const QString kRename = QStringLiteral(
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
    "<xsl:output indent=\"yes\"/>"
    "<xsl:template match=\"/Orders\"><Table><xsl:apply-templates/></Table></xsl:template>"
    "<xsl:template match=\"Order\"><Row Key=\"{@id}\"><xsl:apply-templates/></Row></xsl:template>"
    "<xsl:template match=\"*\"><xsl:element name=\"F_{local-name()}\">"
    "<xsl:value-of select=\".\"/></xsl:element></xsl:template>"
    "</xsl:stylesheet>");

// The transformed document reads as xsltproc's output of the same stylesheet
// reads as a file.
TEST_F(XmlSourceTest, AStylesheetGivesXsltprocsDocument) {
    const QString input = File(QStringLiteral("in.xml"), kOrders);
    const QString style = File(QStringLiteral("rename.xsl"), kRename.toUtf8());
    QProcess xsltproc;
    xsltproc.start(QStringLiteral("xsltproc"),
                   {QStringLiteral("-o"), Path(QStringLiteral("out.xml")), style, input});
    // False as well when xsltproc cannot be started, for example because it is not installed.
    ASSERT_TRUE(xsltproc.waitForFinished()) << "xsltproc (scripts/packages.d/xml.txt)";
    ASSERT_EQ(xsltproc.exitCode(), 0);
    Read(Xml(Path(QStringLiteral("out.xml")), "Table", "Row"));
    const QStringList fields = FieldNames();
    const QList<QStringList> rows = rows_;
    // Pins the names themselves, since two reads that both found nothing would otherwise count as
    // equal.
    ASSERT_EQ(fields, (QStringList{"[F_Id]", "[F_Name]", "[F_Note]"}));

    TReaderConnection c = Xml(input, "Table", "Row");
    c.XMLTransformationType = TXMLTransformationType::xttXSLT;
    c.XMLTransformation = kRename;
    Read(c);
    EXPECT_EQ(FieldNames(), fields);
    EXPECT_EQ(rows_, rows);
    // Table and Row exist only in the stylesheet's output, so the estimate must run the
    // transformation too; it counts the three F_ elements.
    reader_.SetConnection(c);
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 3);
}

TEST_F(XmlSourceTest, AStylesheetMayNotWrite) {
    const QString written = Path(QStringLiteral("written.txt"));
    struct Case {
        const char* what;
        QString stylesheet;
    };
    // The first two stylesheets try to write a file in two ways and also output <Orders/>. Were
    // the write let through or merely ignored, that output would read as an empty table and
    // ReadError would give "no error". The third is well-formed XML that is no stylesheet and
    // fails with the same opening words.
    const Case cases[] = {
        {"exsl:document",
         "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
         "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
         "<xsl:template match=\"/\"><exsl:document href=\"" +
             written +
             "\" method=\"text\"><xsl:text>x</xsl:text></exsl:document><Orders/></xsl:template>"
             "</xsl:stylesheet>"},
        {"xsl:document",
         "<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:template match=\"/\"><xsl:document href=\"" +
             written +
             "\" method=\"text\"><xsl:text>x</xsl:text></xsl:document><Orders/></xsl:template>"
             "</xsl:stylesheet>"},
        {"not a stylesheet", "<Orders/>"},
    };
    for (const Case& k : cases) {
        TReaderConnection c = Xml(File(QStringLiteral("in.xml"), kOrders));
        c.XMLTransformationType = TXMLTransformationType::xttXSLT;
        c.XMLTransformation = k.stylesheet;
        EXPECT_TRUE(ReadError(c).startsWith("XSLT transformation failed: ")) << k.what;
        // Checked besides the error, since a read could fail after the file had already been
        // written.
        EXPECT_FALSE(QFile::exists(written)) << k.what;
    }
}

TEST_F(XmlSourceTest, FieldCountEstimate) {
    reader_.SetConnection(Xml(File(QStringLiteral("t.xml"), kOrders)));
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 3);
    // Uses the t.xml written above. Orders and Order now count as fields, which makes five instead
    // of three.
    reader_.SetConnection(Xml(Path(QStringLiteral("t.xml")), "Orders", "Order", false));
    EXPECT_EQ(reader_.EstimateNumberOfDelimiters(), 5);
}

// PostgreSQL's table_to_xml, nulls as xsi:nil, reads back value for value;
// an empty text reads as null.
TEST_F(XmlSourceTest, PostgresTableToXmlReadsBack) {
    auto pg = testing::TestDatabaseSource(testing::TestDatabase::PostgreSql);
    if (!pg) {
        // Without a server the test is skipped, unless the environment variable demands one; then
        // it fails, so a run meant to cover the servers cannot pass by skipping.
        if (qEnvironmentVariableIsSet("KESTRAVA_REQUIRE_SERVERS")) {
            FAIL() << testing::kNoTestDatabase;
        }
        GTEST_SKIP() << testing::kNoTestDatabase;
    }
    const TReaderConnection server = *pg;
    // Set up before the table is created, so an ASSERT that leaves the test early still has the
    // table dropped. The lambda holds its own copy of the connection.
    const testing::ScopedDrop drop(
        [server](const QStringList& s) { testing::ExecOn(server, s); },
        {"DROP TABLE IF EXISTS pg_export_t"});
    // The drop in front clears a table that an interrupted run may have left. The rows cover
    // markup characters, a null, an empty text, non-ASCII text and blanks at both ends.
    testing::ExecOn(*pg, {"DROP TABLE IF EXISTS pg_export_t",
                          "CREATE TABLE pg_export_t (id integer, name text, note varchar(20))",
                          "INSERT INTO pg_export_t VALUES (1, 'A & <B>', NULL), "
                          "(2, 'Grüße €', ''), (3, NULL, '  spaced  ')"});
    TReaderConnection q = *pg;
    q.IsTable = false;
    // The first flag has nulls written as elements with xsi:nil, so each row names all three
    // columns; the second puts all rows under one root element named after the table.
    q.SelectStatement = QStringLiteral(
        "select table_to_xml('pg_export_t', true, false, '')::text as x");
    Read(q);
    ASSERT_EQ(rows_.size(), 1);
    const QString xml = rows_[0][0];
    TReaderConnection t = *pg;
    t.Tables = QStringLiteral("pg_export_t");
    t.SelectStatement = QStringLiteral("select * from pg_export_t order by id");
    t.IsTable = false;
    Read(t);
    // The rows read straight from the table are what the XML must give back; they are copied
    // because the next read replaces them.
    QList<QStringList> expected = rows_;
    QList<QList<bool>> expectedNulls;
    for (QStringList& row : expected) {
        QList<bool> n;
        for (const QString& v : row) {
            // Taken from the texts and not from nulls_: the empty note of row 2 is no null on the
            // server but reads as one from XML. The note with blanks around it is not empty and
            // must keep them.
            n << v.isEmpty();
        }
        expectedNulls << n;
    }

    // The XML read starts with an empty set of source fields, not with what the two database reads
    // left in the reader.
    reader_.SetSourceFields(std::make_shared<TFieldMaps>());
    Read(Xml(File(QStringLiteral("pg.xml"), xml.toUtf8()), "pg_export_t", "row"));
    EXPECT_EQ(FieldNames(), (QStringList{"[id]", "[name]", "[note]"}));
    EXPECT_EQ(rows_, expected);
    EXPECT_EQ(nulls_, expectedNulls);
}

}  // namespace
}  // namespace kestrava
