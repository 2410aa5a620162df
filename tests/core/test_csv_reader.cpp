// The CSV splitter: quoting, line ends, strict UTF-8 and the delimiter guess.
#include "core/csv_reader.h"
#include "support.h"

namespace {

using Records = std::vector<QStringList>;

TEST(CsvReader, SplitsRecordsAndQuotedFields) {
    struct Case {
        const char* text;
        Records records;
    };
    const Case cases[] = {
        {"a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"a,b\r\nc,d\re,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\n", {{"x,y", "say \"hi\"", "two\nlines"}}},
        {"a\n\nb\n", {{"a"}, {}, {"b"}}},  // an empty line is a record without fields
        {",\na,\n\"\",\"\"\"\"", {{"", ""}, {"a", ""}, {"", "\""}}},
        {"ab\"c,\"d\"e", {{"ab\"c", "de"}}},  // stray quotes are characters
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(csv_reader::split(QString::fromUtf8(c.text), QLatin1Char(',')), c.records) << c.text;
    EXPECT_EQ(csv_reader::split("05/03/2024;Chuyển khoản, phí;-1.500.000", QLatin1Char(';')),
              Records({{"05/03/2024", "Chuyển khoản, phí", "-1.500.000"}}));
    EXPECT_THROW(csv_reader::split("a,\"open\nb", QLatin1Char(',')), csv_reader::CsvError);
}

TEST(CsvReader, GuessesTheDelimiterFromTheHeader) {
    const std::pair<const char*, char> cases[] = {
        {"a;b;c,d", ';'},
        {"a;b,c", ','},  // a tie gives ','
        {"abc", ','},
        // The header decides, not the lines below it, whose amounts may
        // hold decimal commas...
        {"Ngày;Số tiền\n1,5;2,5;3,5,x\n", ';'},
        {"Mã,Tên\nA;B;C;D\n", ','},
        // ...nor what is quoted, nor a title above it that separates nothing.
        {"\"a;b;c\",d\n", ','},
        {"SAO KÊ THÁNG 3\n\nNgày;Diễn giải;Số tiền\n", ';'},
    };
    for (const auto& [text, delimiter] : cases)
        EXPECT_EQ(csv_reader::guess_delimiter(QString::fromUtf8(text)), QLatin1Char(delimiter)) << text;
}

TEST(CsvReader, ReadsFilesAsStrictUtf8) {
    QTemporaryDir dir;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    // The byte-order mark is not part of the first field.
    EXPECT_EQ(
        csv_reader::read_file(write(
            "bom.csv", "\xEF\xBB\xBFNg\xC3\xA0y;Di\xE1\xBB\x85n gi\xE1\xBA\xA3i;S\xE1\xBB\x91 ti\xE1\xBB\x81n\n")),
        Records({{"Ngày", "Diễn giải", "Số tiền"}}));
    EXPECT_EQ(csv_reader::read_file(write("plain.csv", "a;b,c"), QLatin1Char(';')), Records({{"a", "b,c"}}));
    try {
        // "Ngày" as Windows-1258 writes it.
        csv_reader::read_file(write("latin.csv", "Ng\xE0y,1\n"));
        ADD_FAILURE() << "no refusal";
    } catch (const csv_reader::CsvError& e) {
        EXPECT_EQ(e.message(),
                  "Tệp latin.csv không phải văn bản UTF-8 hợp lệ (có thể được lưu theo bảng mã khác như Windows-1258): "
                  "hãy lưu lại tệp dạng \"CSV UTF-8 (Comma delimited)\".");
    }
    EXPECT_THROW(csv_reader::read_file(dir.filePath("missing.csv")), csv_reader::CsvError);
    // Decomposed Vietnamese is read composed.
    const QString decomposed = QString("Xi măng,1").normalized(QString::NormalizationForm_D);
    EXPECT_EQ(csv_reader::read_file(write("nfd.csv", decomposed.toUtf8())), Records({{"Xi măng", "1"}}));
}

}  // namespace
