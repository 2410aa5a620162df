// Hostile bank statements through the statement import: each refuses the
// whole import with a message naming the file and the row, or is read whole;
// a refused file stores nothing.
#include "cash/bank_reconciliation.h"
#include "hostile_corpus.h"
#include "support.h"

#include <QFileInfo>

namespace {

using testing_support::refusal_message;

class BankStatementCorpus : public testing_support::DbTest {
protected:
    int stored() { return db::scalar(conn, "SELECT COUNT(*) FROM bank_statement_lines").toInt(); }

    // Imports the file and checks the refusal (empty: none) and how many
    // lines are stored after it.
    void expect(const QString& path, const QString& refusal, int lines) {
        SCOPED_TRACE(QFileInfo(path).fileName().toStdString());
        db::exec(conn, "DELETE FROM bank_statement_lines");
        if (refusal.isEmpty())
            EXPECT_EQ(bank_reconciliation::import_statement_file(conn, "1121", path), lines);
        else
            EXPECT_EQ(refusal_message([&] { bank_reconciliation::import_statement_file(conn, "1121", path); }),
                      refusal);
        EXPECT_EQ(stored(), lines);
    }
};

TEST_F(BankStatementCorpus, EachFileIsRefusedNamingItsRowOrReadWhole) {
    const QString bad_date =
        QStringLiteral("Dòng %1 của file sao kê %2: ngày \"%3\" không phải ngày hợp lệ (dd/MM/yyyy hoặc yyyy-MM-dd).");
    const QString bad_amount = QStringLiteral(
        "Dòng 2 của file sao kê %1: số tiền \"%2\" không đọc được (viết dạng 1.234.567,50; âm là tiền ra).");
    const std::map<QString, std::pair<QString, int>> expected = {
        // A header-less file whose first date is no day: not a header.
        {"bad_first_day.csv", {bad_date.arg(1).arg("bad_first_day.csv", "31/02/2024"), 0}},
        // A bare serial in column A of the first row: a line whose date does not read.
        {"serial_first_row.xlsx", {bad_date.arg(1).arg("serial_first_row.xlsx", "45356"), 0}},
        // A comma before three digits may group thousands: no guess.
        {"comma_thousands.csv", {bad_amount.arg("comma_thousands.csv", "250,000"), 0}},
        {"comma_thousands_negative.csv", {bad_amount.arg("comma_thousands_negative.csv", "-1,000"), 0}},
        {"short_row.csv",
         {"Dòng 2 của file sao kê short_row.csv thiếu ngày hoặc số tiền (cần 3 cột: ngày, diễn giải, số tiền).", 0}},
        // Two lines and an empty cell at the sheet's far corner.
        {"corner_cell.xlsx", {{}, 2}},
    };
    QStringList names;
    for (const auto& [name, e] : expected) names << name;
    for (const QString& path : hostile_corpus::files("bank_statement", names)) {
        const auto& [refusal, lines] = expected.at(QFileInfo(path).fileName());
        expect(path, refusal, lines);
    }
}

TEST_F(BankStatementCorpus, AFileOverTheBoundIsRefusedBeforeItIsRead) {
    // Made here, as files of zeros without blocks on disk.
    for (const QString name : {"lon.csv", "lon.xlsx"}) {
        QFile file(tmp.path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(bank_reconciliation::MAX_STATEMENT_BYTES + 1));
        file.close();
        expect(file.fileName(),
               QStringLiteral("File sao kê %1 lớn hơn 20 MB, không đọc được; hãy tách sao kê thành nhiều file nhỏ hơn.")
                   .arg(name),
               0);
    }
}

}  // namespace
