// The trading posting engine on a small set of books that each test writes.
#include "trading/trading_vouchers.h"
#include "support.h"

#include <gtest/gtest.h>

namespace tv = trading_vouchers;

namespace {

// Checks the two searches for a purchase invoice that may already be booked: one by number,
// partner and serial, the other by number and journal total. The fixture writes partners and
// vouchers into the test database, and the tests keep the returned ids. A table of cases then
// states which id a search must give back, with nullopt for no match. Booking order matters: where
// several vouchers fit, the expected one is the one booked last.
class TradingTest : public testing_support::DbTest {
protected:
    qint64 partner(const QString& code) {
        db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, ?)", {code, code});
        return db::last_insert_id(conn);
    }
    // A voucher of the type with the invoice number and serial and a journal
    // total of `total` (no line at 0).
    qint64 booked(std::optional<qint64> partner_id, const QString& invoice_no, std::optional<QString> serial,
                  double total = 1000000, const QString& type = "PNM") {
        tv::VoucherHeader h;
        h.invoice_no = invoice_no;
        h.invoice_serial = serial;
        // The counter runs across types, so the sale booked sixth in the first test becomes HDBH6.
        // The date is the same for each voucher and cannot decide which one is the latest.
        const qint64 id = tv::_create_voucher(conn, type + QString::number(++seq), "2025-03-01", type,
                                              QStringLiteral("Nhập"), partner_id, h);
        tv::_add_line(conn, id, "156", "331", total, "x");
        return id;
    }
    int seq = 0;
};

// Turns a missing row into nullopt, so a search without a match compares directly with an expected
// nullopt.
std::optional<qint64> id_of(const std::optional<db::Row>& row) {
    return row ? std::optional<qint64>(row->integer("id")) : std::nullopt;
}

TEST_F(TradingTest, ExactDuplicateSearchMatchesNumberPartnerAndSerial) {
    const qint64 a = partner("A");
    const qint64 b = partner("B");
    const qint64 v12 = booked(a, "12", "C25TAA");
    // Without leading zeros this is the same number as "12", and the serial differs from the first
    // only in case. A search without a serial therefore finds this later voucher.
    const qint64 v012 = booked(a, "012", "c25taa");
    const qint64 v0012 = booked(b, "0012", std::nullopt);
    // Booked after the "012" voucher on purpose: if the stored blank were trimmed, the "partner a"
    // case would return this one instead.
    const qint64 blank12 = booked(a, " 12", "C25TAA");
    const qint64 zeros = booked(a, "", std::nullopt);
    // Same partner, number and serial as the first voucher and booked last, so only the list of
    // types keeps it out of the PNM cases.
    const qint64 sale = booked(a, "12", "C25TAA", 1000000, "HDBH");

    struct Case {
        const char* name;
        std::optional<qint64> partner;
        std::optional<QString> number;
        std::optional<QString> serial;
        std::optional<qint64> exclude;
        QStringList types;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"any partner, no serial: the latest", std::nullopt, " 0012 ", std::nullopt, std::nullopt, {"PNM"}, v0012},
        {"partner a", a, "0012", std::nullopt, std::nullopt, {"PNM"}, v012},
        {"serial exact in case", a, "12", " C25TAA ", std::nullopt, {"PNM"}, v12},
        {"serial only lower case", std::nullopt, "12", "c25taa", std::nullopt, {"PNM"}, v012},
        {"edited voucher left out", b, "12", std::nullopt, v0012, {"PNM"}, std::nullopt},
        {"blank number", a, "   ", std::nullopt, std::nullopt, {"PNM"}, std::nullopt},
        {"no number", a, std::nullopt, std::nullopt, std::nullopt, {"PNM"}, std::nullopt},
        {"only zeros matches the empty number", a, "000", std::nullopt, std::nullopt, {"PNM"}, zeros},
        {"no types", a, "12", std::nullopt, std::nullopt, {}, std::nullopt},
        {"sales type", a, "12", std::nullopt, std::nullopt, {"HDBH"}, sale},
    };
    for (const Case& c : cases)
        EXPECT_EQ(id_of(tv::find_duplicate_purchase_invoice(conn, c.partner, c.number, c.serial, c.exclude, c.types)),
                  c.expected)
            << c.name;
    (void)blank12;  // stored with a leading blank: never found by "12"
    EXPECT_NE(id_of(tv::find_duplicate_purchase_invoice(conn, a, "12", "C25TAA")), blank12);
}

TEST_F(TradingTest, DuplicateSearchByNumberAndTotalWithinTheTolerance) {
    const qint64 a = partner("A");
    const qint64 b = partner("B");
    // The two totals separate the tolerance of 5. A search for 1000000 fits both, while 1000010 is
    // 5 from this one but 7 from the second, so the older voucher is found.
    const qint64 first = booked(a, "77", "AA", 1000005);
    const qint64 second = booked(b, "077", "BB", 1000003);
    const qint64 empty = booked(a, "88", std::nullopt, 0);  // no journal line: total 0

    struct Case {
        const char* name;
        QString number;
        std::optional<double> total;
        std::optional<qint64> exclude;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {"both match: the latest", "77", 1000000, std::nullopt, second},
        {"the latest excluded", "77", 1000000, second, first},
        {"7 from the first", "77", 999998, second, std::nullopt},
        {"below within 5", "77", 1000010, std::nullopt, first},
        {"total 0 asks nothing", "77", 0, std::nullopt, std::nullopt},
        {"no total", "77", std::nullopt, std::nullopt, std::nullopt},
        {"blank number", "  ", 1000000, std::nullopt, std::nullopt},
        {"voucher without lines counts as 0", "88", 5, std::nullopt, empty},
        {"voucher without lines against 6", "88", 6, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(id_of(tv::find_possible_duplicate_purchase_invoice(conn, c.number, c.total, c.exclude)), c.expected)
            << c.name;
    // The row carries more than the id: the second voucher's own total, not the one searched for,
    // and its serial.
    const auto row = tv::find_possible_duplicate_purchase_invoice(conn, "77", 1000000);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->real("total_amt"), 1000003);
    EXPECT_EQ(row->text("invoice_serial"), "BB");
}

}  // namespace
