/*
 * Checks header parameter parsing and the cutting of form bodies on small inputs written out in
 * place. The header cases run from a table through ParseHeaderValue, one parameter looked up in
 * each. The form cases pass whole bodies to ParseFormData and look at both its result and the
 * parts it appends.
 */
#include "reader/sources/listeners/multipart.h"

#include <gtest/gtest.h>

#include "testing/qt_printers.h"

namespace kestrava::listeners {
namespace {

TEST(HeaderValueTest, ParametersInEveryForm) {
    const struct {
        const char* header;
        const char* param;
        QString value;
    } cases[] = {
        {"multipart/form-data; boundary=abc", "boundary", "abc"},
        {"Multipart/Form-Data; BOUNDARY=\"a;b c\"", "boundary", "a;b c"},
        {"form-data; name=\"say \\\"hi\\\"\"", "name", "say \"hi\""},
        {"form-data; filename*=UTF-8''%C3%A9t%C3%A9.txt", "filename", QStringLiteral("été.txt")},
        {"form-data; filename*=iso-8859-1'en'%E9t%E9", "filename", QStringLiteral("été")},
        {"form-data; filename*0*=UTF-8''%C3%A9; filename*1=t.txt", "filename",
         QStringLiteral("ét.txt")},
        // The extended form wins over the plain one.
        {"form-data; filename=\"plain\"; filename*=UTF-8''%C3%A9", "filename", QStringLiteral("é")},
        {"form-data; filename=\"\"", "filename", ""},
    };
    for (const auto& c : cases) {
        const THeaderValue v = ParseHeaderValue(c.header);
        // The header is printed on failure, since the table rows have no names.
        EXPECT_EQ(v.params.value(c.param), c.value) << c.header;
    }
    EXPECT_EQ(ParseHeaderValue(" Text/XML ; charset=utf-8").value, "text/xml");
}

TEST(FormDataTest, PartsEndOnlyAtWholeBoundaryLines) {
    QList<TFormPart> parts;
    // Kept in a named variable because the parts hold views into it. The "--bx" line begins like
    // the boundary "b" but goes on, so it must stay in the first part's body.
    const QByteArray body =
        "preamble\r\n--b\r\n"
        "Content-Disposition: form-data; name=\"a\"\r\n\r\n"
        "1\r\n--bx not a boundary\r\n--b\r\n"
        "Content-Disposition: form-data; name=\"f\"; filename=\"f.bin\"\r\n"
        "Content-Type: text/plain; charset=iso-8859-1\r\n\r\n"
        "\xe9\r\n--b--\r\nepilogue";
    ASSERT_EQ(ParseFormData(body, "b", parts), TFormResult::Parts);
    // ASSERT rather than EXPECT, as the lines below index into the list.
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].name, "a");
    EXPECT_EQ(parts[0].body, "1\r\n--bx not a boundary");
    EXPECT_FALSE(parts[0].hasFileName);
    EXPECT_EQ(parts[1].fileName, "f.bin");
    EXPECT_EQ(parts[1].charset, "iso-8859-1");
    EXPECT_EQ(parts[1].body, "\xe9");

    // ParseFormData appends, so the two old parts would spoil the count below. The next two calls
    // return before reading a part and leave the list empty.
    parts.clear();
    EXPECT_EQ(ParseFormData("--b--\r\n--b\r\n\r\nx\r\n", "b", parts), TFormResult::ClosingFirst);
    EXPECT_EQ(ParseFormData("no lines of the boundary", "b", parts), TFormResult::NoBoundary);
    // A body cut short ends its last part where it ends.
    EXPECT_EQ(
        ParseFormData("--b\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\ncut", "b", parts),
        TFormResult::Parts);
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].body, "cut");
}

}  // namespace
}  // namespace kestrava::listeners
