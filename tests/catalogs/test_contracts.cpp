/*
 * Checks how a contract's value and term are read, defaulted and displayed, and which contracts
 * may be added and listed. The rule tests call plain functions and need no database. The last test
 * works on the connection from DbTest, where rows inserted by SQL set up what add_contract then
 * has to respect. Refusals are compared by their full message, so a change of wording shows up
 * here.
 */
#include "catalogs/contracts.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "support.h"

namespace {

using testing_support::DbTest;
using testing_support::refusal_message;

TEST(ContractRules, TheTypedValueReadsAsEveryFigureBoxReadsOrNothing) {
    const QString not_a_number = QStringLiteral("Giá trị hợp đồng phải là số.");
    // There are three outcomes: a number, no value for blank text, or a refusal. A comma before a
    // single digit is a decimal sign, so "1,5" is 1.5, while "2e6" and "inf" are refused although
    // they are common spellings of floating-point numbers.
    const struct {
        const char* typed;  // UTF-8
        std::optional<double> value;
        bool refused;
    } cases[] = {
        {"1,500,000", 1500000.0, false},
        {" 1,500,000 ", 1500000.0, false},
        {"1.500.000", 1500000.0, false},
        // A dot before three digits groups thousands, as in every other box:
        // never 150 đồng.
        {"150.000", 150000.0, false},
        {"1\u00a0500\u00a0000", 1500000.0, false},
        {"1,5", 1.5, false},
        {"-200", -200.0, false},
        {"0", 0.0, false},
        {"1500000.75", 1500000.75, false},
        {"", std::nullopt, false},
        {"   ", std::nullopt, false},
        {"1.500.5", std::nullopt, true},
        {"2e6", std::nullopt, true},
        {"abc", std::nullopt, true},
        {"inf", std::nullopt, true},
    };
    for (const auto& c : cases) {
        std::optional<double> got;
        // When read_value throws, the assignment is not reached and got stays empty, which matches
        // the nullopt of the refused cases.
        const QString message = refusal_message([&] { got = contracts::read_value(QString::fromUtf8(c.typed)); });
        EXPECT_EQ(message, c.refused ? not_a_number : QString()) << c.typed;
        EXPECT_EQ(got, c.value) << c.typed;
    }
}

TEST(ContractRules, TheTermEndsTheSameDayAYearOn) {
    EXPECT_EQ(contracts::default_end_date(QDate(2025, 3, 1)), QDate(2026, 3, 1));
    // 2025 has no 29 February, so the term ends on the 28th and does not run over into March.
    EXPECT_EQ(contracts::default_end_date(QDate(2024, 2, 29)), QDate(2025, 2, 28));
    EXPECT_EQ(contracts::default_end_date(QDate(2027, 12, 31)), QDate(2028, 12, 31));
}

TEST(ContractRules, ListTexts) {
    EXPECT_EQ(contracts::value_text(1500000), "1,500,000");
    // Shown without decimals, so 1,500,000.75 is rounded up; a zero value looks the same as a
    // missing one.
    EXPECT_EQ(contracts::value_text(1500000.75), "1,500,001");
    EXPECT_EQ(contracts::value_text(-200), "-200");
    EXPECT_EQ(contracts::value_text(0), "");
    EXPECT_EQ(contracts::value_text(std::nullopt), "");
    EXPECT_EQ(contracts::term_text(QString("2025-03-01"), QString("2026-03-01")), "01/03/2025 - 01/03/2026");
    // Missing dates leave the separator alone.
    EXPECT_EQ(contracts::term_text(std::nullopt, std::nullopt), " - ");
}

class ContractsTest : public DbTest {};

TEST_F(ContractsTest, CodesAreUniqueOverAllContractsAndTheListShowsTheActiveOnes) {
    db::exec(conn, "INSERT INTO partners (code, name) VALUES ('KH001', 'Công ty A')");
    const qint64 partner = db::last_insert_id(conn);
    // An inactive contract: it stays off the list, yet its code remains taken.
    db::exec(conn, "INSERT INTO contracts (code, name, active) VALUES ('HD900', 'Cũ', 0)");

    EXPECT_EQ(refusal_message([&] {
                  contracts::add_contract(conn, {"HD900", "Mới"});
              }),
              "Mã hợp đồng 'HD900' đã tồn tại.");
    EXPECT_EQ(refusal_message([&] {
                  contracts::add_contract(conn, {"", "Mới"});
              }),
              "Vui lòng nhập Mã và Tên hợp đồng.");
    // Codes are compared with case, so hd900 is accepted beside HD900.
    contracts::add_contract(conn, {"hd900", "Chữ thường"});
    // The end date precedes the start date, and both are stored as given.
    contracts::add_contract(conn, {"HD2", "Hai", partner, 2e6, QString("2025-03-01"), QString("2024-01-01")});
    contracts::add_contract(conn, {"HD010", "Mười"});

    QStringList listed;
    for (const db::Row& r : contracts::list_active(conn))
        listed << r.text("code") + "|" + r.text("partner_name") + "|" +
                      (r.is_null("value") ? QString() : numtext::repr(r.real("value"))) + "|" + r.text("start_date") +
                      "|" + r.text("end_date");
    // Codes sort as text: HD010 precedes HD2 because 0 comes before 2, and lower case follows
    // upper case.
    EXPECT_EQ(listed, (QStringList{"HD010||||", "HD2|Công ty A|2000000.0|2025-03-01|2024-01-01", "hd900||||"}));
    // The inactive contract plus three added ones; the two refused calls stored nothing.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM contracts").toInt(), 4);
}

}  // namespace
