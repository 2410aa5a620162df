// The byte scan every reader of XML from outside runs first, and the cutting
// of over-long pieces of text behind the workbook reader.
#include "core/xml_bounds.h"

#include <gtest/gtest.h>

#include <QXmlStreamReader>

namespace {

using xml_bounds::Excess;

// The bytes `xml` leaves once cut at `max` characters a piece, handed in
// pieces of `chunk` bytes.
QByteArray cut(const QByteArray& xml, qsizetype max, qsizetype chunk) {
    xml_bounds::PieceCutter cutter(max);
    QByteArray out;
    for (qsizetype i = 0; i < xml.size(); i += chunk)
        cutter.feed(xml.constData() + i, std::min(chunk, xml.size() - i), out);
    cutter.finish(out);
    return out;
}

// The texts of the elements of a document as the XML reader reads them.
QStringList texts(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    QStringList out;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("t")) out << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString() << ": " << xml.toStdString();
    return out;
}

TEST(PieceCutter, APieceStopsAtItsBoundAndTheMarkupStaysWhole) {
    struct Case {
        QByteArray xml;
        QByteArray kept;  // at 5 characters a piece
    };
    const Case cases[] = {
        // Within the bound, nothing changes, whatever the markup holds.
        {R"(<?xml version="1.0"?><r a="x>y" b='&lt;&amp;'><t>abcde</t><!-- a comment --><t/></r>)",
         R"(<?xml version="1.0"?><r a="x>y" b='&lt;&amp;'><t>abcde</t><!-- a comment --><t/></r>)"},
        // Plain text, references counting one character each.
        {"<r><t>abcdefgh</t><t>a&amp;b&#x1EA0;cdef</t></r>", "<r><t>abcde</t><t>a&amp;b&#x1EA0;c</t></r>"},
        // Vietnamese letters are one character each, their bytes kept whole;
        // one outside the BMP counts two.
        {"<r><t>Ánh Dương</t><t>😀😀😀</t></r>", "<r><t>Ánh D</t><t>😀😀😀</t></r>"},
        // A CDATA section keeps its end; comments past the bound go.
        {"<r><t>ab<![CDATA[cd]e]]>fg<!--x--><![CDATA[h]]></t></r>", "<r><t>ab<![CDATA[cd]]]></t></r>"},
        {"<r><t>abc<!--x--><?p y?>defg</t></r>", "<r><t>abc<!--x--><?p y?>de</t></r>"},
        // CR LF is one line break, and so is a lone CR, as the reader reads
        // them: a CR counts unless an LF follows it.
        {"<r><t>a\r\nb\r\nc</t></r>", "<r><t>a\r\nb\r\nc</t></r>"},
        {"<r><t>a\rb\rc\rd</t></r>", "<r><t>a\rb\rc</t></r>"},
        {"<r><t>\r\r\n\r\r\r\r</t></r>", "<r><t>\r\r\n\r\r\r</t></r>"},
        {"<r><t>abcd\r\nx</t></r>", "<r><t>abcd\r\n</t></r>"},
        // The text between elements is a piece too.
        {"<r>          <t>a</t></r>", "<r>     <t>a</t></r>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml.toStdString());
        EXPECT_EQ(cut(c.xml, 5, c.xml.size()), c.kept);
        EXPECT_EQ(cut(c.xml, 5, 1), c.kept);  // however the bytes come
        EXPECT_EQ(cut(c.xml, 5, 3), c.kept);
        texts(c.kept);  // well-formed
    }
    // What is kept of a piece cut is its first characters as the reader
    // counts them, so that a bound of one more than a cell holds leaves a
    // text the reader refuses, never a shortened one it would take.
    const QByteArray long_text = "<r><t>" + QByteArray("&amp;\r\nx").repeated(50) + "</t></r>";
    EXPECT_EQ(texts(cut(long_text, 40, 7)).value(0).size(), 40);
    const QByteArray lone_crs = "<r><t>" + QByteArray("\r\rx").repeated(50) + "</t></r>";
    EXPECT_EQ(texts(cut(lone_crs, 40, 7)).value(0), QString("\n\nx").repeated(14).left(40));
}

TEST(PieceCutter, CountsTheNodesOfMarkupAsTheBytesCome) {
    xml_bounds::PieceCutter cutter(5);
    QByteArray out;
    const QByteArray xml = "<?xml version=\"1.0\"?><r a=\"<b/>\"><!-- <c/> --><t>x<![CDATA[<d/>]]></t><e/></r>";
    for (const char c : xml) cutter.feed(&c, 1, out);
    // The declaration, r, the comment, t, the CDATA section and e; no end tag.
    EXPECT_EQ(cutter.nodes(), 6);
}

TEST(XmlBounds, DepthNamespacesAndTheDeclarationAreBounded) {
    const auto nested = [](int depth, const QByteArray& inner = {}) {
        return QByteArray("<a>").repeated(depth - 1) + "<b>" + inner + "</b>" + QByteArray("</a>").repeated(depth - 1);
    };
    // Empty elements count as a level of their own; closed ones no more.
    EXPECT_EQ(xml_bounds::excess(nested(255, "<c/>")), std::nullopt);
    EXPECT_EQ(xml_bounds::excess(nested(256) + nested(256)), std::nullopt);
    const std::optional<Excess> deep = xml_bounds::excess("<?xml version=\"1.0\"?>\n" + nested(256, "<c/>"));
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->kind, Excess::Kind::depth);
    EXPECT_EQ(deep->description, "có các phần tử XML lồng nhau quá sâu (trên 256 cấp) (dòng 2)");

    // Declarations in force at once, over the levels, and in all.
    const auto declaring = [](int first, int count) {
        QByteArray element = "<a";
        for (int i = first; i < first + count; ++i) element += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
        return element + ">";
    };
    const QByteArray sixty_four = "<r xmlns=\"m\">" + declaring(0, 31) + declaring(31, 32) + "<x/></a></a></r>";
    EXPECT_EQ(xml_bounds::excess(sixty_four), std::nullopt);
    const std::optional<Excess> open =
        xml_bounds::excess("<r xmlns=\"m\">" + declaring(0, 31) + declaring(31, 32) + "<x xmlns:q=\"v\"/></a></a></r>");
    ASSERT_TRUE(open);
    EXPECT_EQ(open->kind, Excess::Kind::bound);
    EXPECT_EQ(open->description,
              "tài liệu XML khai báo quá nhiều không gian tên (xmlns: hơn 64 cùng lúc hoặc hơn "
              "65,536 trong cả tài liệu) (dòng 1)");
    // An attribute named like a declaration is none; siblings close theirs.
    EXPECT_EQ(xml_bounds::excess("<r>" + QByteArray("<a xmlnsx=\"1\" xmlns:p=\"u\"/>").repeated(1000) + "</r>"),
              std::nullopt);
    EXPECT_TRUE(xml_bounds::excess("<r>" + QByteArray("<a xmlns:p=\"u\"/>").repeated(65537) + "</r>"));

    // A pseudo-attribute given twice: the scan would read one, the reader the other.
    for (const QByteArray& declaration : {QByteArray(R"(<?xml version="1.0" encoding="UTF-8" encoding="ISO-8859-1"?>)"),
                                          QByteArray(R"(<?xml version="1.0" version='1.0' encoding="UTF-8"?>)")}) {
        const std::optional<Excess> twice = xml_bounds::excess(declaration + "<r>Ánh Dương</r>");
        ASSERT_TRUE(twice) << declaration.toStdString();
        EXPECT_EQ(twice->kind, Excess::Kind::encoding);
        EXPECT_TRUE(twice->description.startsWith("tài liệu XML ghi \"")) << twice->description.toStdString();
        EXPECT_TRUE(twice->description.endsWith("\" hai lần trong phần khai báo (dòng 1)"));
    }
    // The word inside a value is no pseudo-attribute.
    EXPECT_EQ(xml_bounds::excess(R"(<?xml version="1.0" standalone="yes" encoding='utf-8'?><r/>)"), std::nullopt);
}

}  // namespace
