/*
 * Checks text collection against a prepared file, then that external entities stay unread and that
 * malformed input is reported. Each test parses its own document and walks it from the root
 * element.
 */
#include "core/xml/xml_tools.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kestrava {
namespace {

// Finds the first direct child element of that name. A null parent gives null, so a missing root
// ends in the caller's assertion rather than a crash.
const xmlNode* Child(const xmlNode* parent, const char* name) {
    for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next) {
        if (n->type == XML_ELEMENT_NODE && xmlStrcmp(n->name, BAD_CAST name) == 0)
            return n;
    }
    return nullptr;
}

TEST(XmlNodeTextTest, JoinsTextAndCdataChildren) {
    QFile f(KESTRAVA_TESTDATA_DIR "/xml/node_text.xml");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString error;
    XmlDocPtr doc = ParseXmlDocument(f.readAll(), &error);
    ASSERT_TRUE(doc) << error.toStdString();
    const xmlNode* root = xmlDocGetRootElement(doc.get());

    // "nested" expects nothing because text below a child element does not count, and the blanks
    // in "commented" stay because nothing is trimmed.
    const struct {
        const char* element;
        QString text;
    } cases[] = {
        {"plain", "abc"},      {"mixed", "ab <not markup> &amp;c"},
        {"nested", ""},        {"commented", " one  two "},
        {"instruction", "pq"}, {"escaped", QString::fromUtf8("<\xe2\x82\xac> caf\xc3\xa9")},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        const xmlNode* node = Child(root, c.element);
        ASSERT_NE(node, nullptr) << c.element;
        EXPECT_EQ(GetXMLNodeText(node), c.text) << c.element;
    }
    EXPECT_EQ(GetXMLNodeText(nullptr), QString());
}

TEST(XmlNodeTextTest, ExternalEntitiesAreNotRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile secret(dir.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    secret.close();

    // Declares one entity for a file that does exist and one for a network address, so both ways
    // of loading are tried.
    const QByteArray xml =
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file://" +
        QFile::encodeName(dir.filePath("secret.txt")) +
        "\"> <!ENTITY net SYSTEM \"http://127.0.0.1:9/x\">]>\n"
        "<r>before&ext;&net;after</r>";
    XmlDocPtr doc = ParseXmlDocument(xml);
    ASSERT_TRUE(doc);
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    // The two entity references are neither text nor CDATA nodes, so the text around them joins
    // up.
    EXPECT_EQ(GetXMLNodeText(root), "beforeafter");
    const xmlEntity* ext = xmlGetDocEntity(doc.get(), BAD_CAST "ext");
    ASSERT_NE(ext, nullptr);
    // The text alone could hide a loaded entity, since references are skipped anyway; an entity
    // without children shows that its content was not read.
    EXPECT_EQ(ext->children, nullptr);
}

TEST(XmlNodeTextTest, MalformedTextGivesTheParserMessage) {
    QString error;
    EXPECT_FALSE(ParseXmlDocument("<a><b></a>", &error));
    EXPECT_FALSE(error.isEmpty());
    // Empty input fails too, and leaving out the second argument exercises the path without an
    // error text.
    EXPECT_FALSE(ParseXmlDocument(QByteArray()));
}

}  // namespace
}  // namespace kestrava
