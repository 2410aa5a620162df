// The partner debt summaries: one grouped read per account, balances in the
// account's own sense, movements as the plain sums of each side.
#include "reports/debt_reports.h"
#include "support.h"

namespace {

using debt_reports::PartnerDebtRow;

class DebtSummaries : public testing_support::DbTest {
protected:
    qint64 partner(const QString& name, const QString& type, const QVariant& code = QVariant(),
                   const QVariant& email = QVariant()) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type, email) VALUES (?, ?, ?, ?)",
                 {code, name, type, email});
        return db::last_insert_id(conn);
    }
    void line(const QVariant& partner_id, const QString& date, const QString& debit, const QString& credit,
              double amount) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id) VALUES ('X', ?, 'PKT', ?)",
                 {date, partner_id});
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {db::last_insert_id(conn), debit, credit, amount});
    }
    static QStringList names(const std::vector<PartnerDebtRow>& rows) {
        QStringList out;
        for (const auto& r : rows) out << r.name;
        return out;
    }
    static std::vector<double> figures(const PartnerDebtRow& r) {
        return {r.opening, r.debit_period, r.credit_period, r.closing};
    }
};

TEST_F(DebtSummaries, PayablesShowWhatIsOwedAndReceivablesWhatIsDue) {
    const qint64 supplier = partner("Công ty Ánh Dương", "supplier", "NCC001", "ketoan@anhduong.vn");
    line(supplier, "2025-03-05", "156", "331", 10000000);
    line(supplier, "2025-03-20", "331", "1121", 4000000);
    const qint64 paid_off = partner("Bình Minh", "supplier");
    line(paid_off, "2025-02-10", "156", "331", 3000000);
    line(paid_off, "2025-03-15", "331", "111", 3000000);

    const qint64 customer = partner("Cửa hàng Hoa", "customer", "KH001");
    line(customer, "2025-02-01", "131", "511", 5000000);
    line(customer, "2025-03-02", "1121", "131", 5200000);
    const qint64 quiet = partner("An Phú", "customer");  // an opening and no movement
    line(quiet, "2025-01-01", "131", "511", 700000);
    const qint64 settled = partner("Zeta", "customer");  // nets to zero before the range
    line(settled, "2025-01-05", "131", "511", 100);
    line(settled, "2025-01-06", "111", "131", 100);
    line(settled, "2025-04-01", "131", "511", 900);  // after the range

    // What must never count: the other account of the summary, vouchers
    // without partner. A sub-account counts as its parent.
    db::exec(conn, "INSERT INTO accounts (code, name, parent_code, account_type) VALUES ('1311', 'Con', '131', 1)");
    line(customer, "2025-03-06", "1311", "511", 1);
    line(QVariant(), "2025-03-06", "131", "511", 1);
    line(QVariant(), "2025-03-06", "156", "331", 1);

    const auto payables = debt_reports::payable_summary(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(names(payables), QStringList({"Bình Minh", "Công ty Ánh Dương"}));
    EXPECT_EQ(figures(payables[0]), std::vector<double>({3000000, 3000000, 0, 0}));
    EXPECT_FALSE(std::signbit(payables[0].closing));  // a plain zero, never -0
    EXPECT_EQ(figures(payables[1]), std::vector<double>({0, 4000000, 10000000, 6000000}));
    EXPECT_EQ(payables[1].code, "NCC001");
    EXPECT_EQ(payables[1].email, "ketoan@anhduong.vn");
    EXPECT_FALSE(payables[0].code);
    EXPECT_FALSE(payables[0].email);

    const auto [receivables, payables_again] = debt_reports::debt_balance_overview(conn, "2025-03-01", "2025-03-31");
    // Byte order: plain Latin before Vietnamese letters, upper before lower.
    ASSERT_EQ(names(receivables), QStringList({"An Phú", "Cửa hàng Hoa"}));
    EXPECT_EQ(figures(receivables[0]), std::vector<double>({700000, 0, 0, 700000}));
    EXPECT_EQ(figures(receivables[1]), std::vector<double>({5000000, 1, 5200000, -199999}));
    EXPECT_EQ(payables_again.size(), 2u);
}

// A summary of an account lists every partner with a balance or a movement
// on it, whatever its type: the customer the company also buys from, the
// supplier that also buys, an employee's advance, another party.
TEST_F(DebtSummaries, EveryPartnerTypeCountsOnEitherAccount) {
    const qint64 customer = partner("Khách mua", "customer");
    const qint64 supplier = partner("Nhà cung cấp", "supplier");
    const qint64 employee = partner("Nhân viên", "employee");
    const qint64 other = partner("Khác", "other");
    line(customer, "2025-03-05", "156", "331", 1100000);
    line(supplier, "2025-03-06", "131", "511", 660000);
    line(employee, "2025-03-07", "131", "111", 5);
    line(other, "2025-03-08", "156", "331", 7);

    const auto payables = debt_reports::payable_summary(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(names(payables), QStringList({"Khác", "Khách mua"}));
    EXPECT_EQ(payables[0].closing, 7);
    EXPECT_EQ(payables[1].closing, 1100000);
    const auto receivables = debt_reports::receivable_summary(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(names(receivables), QStringList({"Nhà cung cấp", "Nhân viên"}));
    EXPECT_EQ(receivables[0].closing, 660000);
    EXPECT_EQ(receivables[1].closing, 5);
}

TEST_F(DebtSummaries, RangeEdges) {
    const qint64 customer = partner("Hoa", "customer");
    line(customer, "2025-03-10", "131", "511", 1000);
    line(customer, "2025-03-11", "131", "511", 20);

    // One day: that day's lines are movements.
    EXPECT_EQ(figures(debt_reports::receivable_summary(conn, "2025-03-10", "2025-03-10").at(0)),
              std::vector<double>({0, 1000, 0, 1000}));
    // From after to: no movement, every line up to `to` in the opening.
    EXPECT_EQ(figures(debt_reports::receivable_summary(conn, "2025-03-12", "2025-03-11").at(0)),
              std::vector<double>({1020, 0, 0, 1020}));
    EXPECT_TRUE(debt_reports::receivable_summary(conn, "2025-03-01", "2025-03-09").empty());
    // A line with the account on both sides counts on both.
    line(customer, "2025-03-12", "131", "131", 5);
    EXPECT_EQ(figures(debt_reports::receivable_summary(conn, "2025-03-12", "2025-03-12").at(0)),
              std::vector<double>({1020, 5, 5, 1020}));
}

}  // namespace
