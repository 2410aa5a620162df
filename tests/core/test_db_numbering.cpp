/*
 * Pins down how the db functions pick the next voucher number and the next catalogue code from
 * what is already stored. The table tests empty their tables, store a set of numbers, ask for the
 * next one and compare text, so each case stands alone on a shared connection. Voucher numbers
 * depend on three inputs: the app clock, the stored numbers and an optional floor per type and
 * period, so the clock must be set before asking. Catalogue codes depend on a prefix and a minimum
 * width, with separate rules for numbering by value and for quick-add suggestions. One test also
 * traces SQLite itself, to check that the voucher lookup does not walk a table.
 */
#include "core/app_clock.h"
#include "core/db.h"
#include "core/db_numbering.h"
#include "core/errors.h"
#include "support.h"

#include <sqlite3.h>

using testing_support::DbTest;

namespace {

// The defaults stay the same whatever the number says: a PC2403500 row is still stored with type
// PT and date 2024-03-01. The expected results therefore hold only if the lookup goes by the text
// of voucher_no, not by the type or date columns.
void add_voucher(db::Connection& conn, const QString& no, const QString& date = "2024-03-01",
                 const QString& type = "PT") {
    db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, ?)", {no, date, type});
}

// The lowest sequence to hand out for one type and period (yyMM). The larger of next_seq and
// highest stored + 1 wins: with 41 stored, a floor of 50 gives 050 and a floor of 30 gives 042.
struct Floor {
    QString type;
    QString period;
    qint64 next_seq;
};

// ---------------------------------------------------------------- voucher numbers

struct VoucherNoCase {
    const char* name;
    // Supplies the yyMM part of the expected number; the date of the stored vouchers plays no part
    // in it.
    QDate today;
    QStringList stored;
    std::vector<Floor> floors;
    QString type;
    QString expected;
};

TEST_F(DbTest, NextVoucherNoFollowsTheHighestNumericTail) {
    const QDate march2(2024, 3, 2);
    // A number is type, yyMM and a sequence padded to at least three digits. Tails are compared as
    // numbers: 0045 is 45 and beats 044, so 046 follows, and 1000 beats 999 although it sorts
    // lower as text. A tail that is not all digits, such as 005-B or one with a space in it, is
    // passed over rather than read in part.
    const std::vector<VoucherNoCase> cases = {
        {"nothing stored", march2, {}, {}, "PT", "PT2403001"},
        {"other types and months do not count",
         march2,
         {"PT2403041", "PKT2403077", "PT2402099", "PC2403500"},
         {},
         "PT",
         "PT2403042"},
        {"floor above the sequence", march2, {"PT2403041"}, {{"PT", "2403", 50}}, "PT", "PT2403050"},
        {"floor below the sequence", march2, {"PT2403041"}, {{"PT", "2403", 30}}, "PT", "PT2403042"},
        {"floor 0 is no floor", march2, {"PT2403041"}, {{"PT", "2403", 0}}, "PT", "PT2403042"},
        {"floor equal to the sequence", march2, {"PT2403041"}, {{"PT", "2403", 42}}, "PT", "PT2403042"},
        {"floor with nothing stored", march2, {}, {{"PT", "2403", 50}}, "PT", "PT2403050"},
        {"floor of another period or type",
         march2,
         {"PT2403041"},
         {{"PT", "2402", 500}, {"PC", "2403", 500}},
         "PT",
         "PT2403042"},
        {"past 999", march2, {"PT2403998", "PT2403999"}, {}, "PT", "PT24031000"},
        {"past 1000 never repeats", march2, {"PT2403999", "PT24031000"}, {}, "PT", "PT24031001"},
        {"four digits among three", march2, {"PT24031000", "PT2403999", "PT2403500"}, {}, "PT", "PT24031001"},
        {"debt offset tail passed over", march2, {"PKT2403005", "PKT2403005-B"}, {}, "PKT", "PKT2403006"},
        {"only a debt offset tail", march2, {"PKT2403005-B"}, {}, "PKT", "PKT2403001"},
        {"other non-numeric tails", march2, {"PT2403007", "PT2403ABC", "PT2403", "PT2403 12"}, {}, "PT", "PT2403008"},
        {"branch import with a higher number", march2, {"PT2403041", "PT2403120"}, {}, "PT", "PT2403121"},
        {"leading zeros read by value", march2, {"PT24030045", "PT2403044"}, {}, "PT", "PT2403046"},
        {"period is today, not the voucher date", march2, {"PT2402005"}, {}, "PT", "PT2403001"},
        {"new month starts again", QDate(2024, 4, 1), {"PT2403041"}, {}, "PT", "PT2404001"},
        {"new year", QDate(2025, 1, 15), {"PT2412300"}, {}, "PT", "PT2501001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM vouchers");
        // Floors live in their own table, so clearing the vouchers alone would let one case's
        // floor raise the result of the next.
        db::exec(conn, "DELETE FROM voucher_number_settings");
        app_clock::set_today(c.today);
        for (const auto& no : c.stored) add_voucher(conn, no);
        for (const auto& f : c.floors) db::set_voucher_number_override(conn, f.type, f.period, f.next_seq);

        const QString got = db::next_voucher_no(conn, c.type);
        EXPECT_EQ(got, c.expected);
        // Whatever the stored numbers, the result is free.
        EXPECT_FALSE(c.stored.contains(got));
    }
}

TEST_F(DbTest, NextVoucherNoReservesNothingAndSeesTheNumberOfItsOwnTransaction) {
    app_clock::set_today(QDate(2024, 3, 2));
    EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2403001");
    EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2403001");  // a proposal only
    // Asking twice must not leave a settings row behind either; only storing a voucher moves the
    // sequence on.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM voucher_number_settings").toInt(), 0);

    // A posting reads its number inside the transaction that stores it: the
    // next posting of the same unit sees it at once.
    {
        db::Tx tx(conn);
        add_voucher(conn, db::next_voucher_no(conn, "PT"));
        add_voucher(conn, db::next_voucher_no(conn, "PT"));
        EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2403003");
        // destroyed without commit: both numbers come back
    }
    // The rollback removed 001 and 002, and since the sequence is worked out from stored rows, it
    // starts at 001 again.
    EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2403001");

    // Long runs go on past 999 without a repeat.
    {
        db::Tx tx(conn);
        // The floor decides only the first number, 998. Once that is stored, highest + 1 exceeds
        // the floor and carries the run to 999 and 1000.
        db::set_voucher_number_override(conn, "PT", "2403", 998);
        QStringList taken;
        for (int i = 0; i < 5; ++i) {
            const QString no = db::next_voucher_no(conn, "PT");
            // ASSERT rather than EXPECT, so the test ends at the first repeat instead of storing
            // the same number again.
            ASSERT_FALSE(taken.contains(no)) << no.toStdString();
            taken << no;
            add_voucher(conn, no);
        }
        EXPECT_EQ(taken, QStringList({"PT2403998", "PT2403999", "PT24031000", "PT24031001", "PT24031002"}));
    }
}

// Each statement that ends on the connection, with the rows it read by
// walking a whole table or index.
class ScanWatch {
public:
    explicit ScanWatch(db::Connection& conn) : conn_(conn) {
        // SQLite keeps this pointer as the callback's context, so the watcher must stay at its
        // address while registered. A connection holds one trace callback, so a second watcher on
        // it would replace the first.
        sqlite3_trace_v2(conn_.getHandle(), SQLITE_TRACE_PROFILE, &ScanWatch::on_statement, this);
    }
    // Unregisters the callback; otherwise the next statement on the connection would write into a
    // destroyed object. The connection must therefore outlive the watcher.
    ~ScanWatch() { sqlite3_trace_v2(conn_.getHandle(), 0, nullptr, nullptr); }
    std::vector<std::pair<QString, int>> statements;

private:
    // Static, because SQLite takes a plain C function pointer; the object comes back through the
    // context argument. For a profile event the third argument is the statement that has just
    // finished.
    static int on_statement(unsigned, void* self, void* stmt, void*) {
        auto* s = static_cast<sqlite3_stmt*>(stmt);
        // The SQL text keeps its ? placeholders. The final 0 reads the counter without resetting
        // it, so a prepared statement that is run again reports its steps added up.
        static_cast<ScanWatch*>(self)->statements.emplace_back(
            QString::fromUtf8(sqlite3_sql(s)), sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0));
        return 0;
    }
    db::Connection& conn_;
};

TEST_F(DbTest, NextVoucherNoReadsOnlyTheNumbersOfItsPrefix) {
    app_clock::set_today(QDate(2024, 3, 2));
    // The 300 rows of another prefix give a full scan something to step over, so it would show up
    // as a count above zero.
    db::in_transaction(conn, [&] {
        for (int i = 1; i <= 300; ++i) add_voucher(conn, QStringLiteral("PC2402%1").arg(i, 3, 10, QLatin1Char('0')));
        add_voucher(conn, "PT2403007");
    });
    // Created after the inserts, so that only the statements of the lookup are recorded.
    ScanWatch watch(conn);
    EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2403008");
    bool read_vouchers = false;
    for (const auto& [sql, scanned] : watch.statements) {
        if (!sql.contains("FROM vouchers")) continue;
        read_vouchers = true;
        // Zero full-scan steps means the rows were reached by an index search on the prefix.
        EXPECT_EQ(scanned, 0) << sql.toStdString();
    }
    // Without this check the test would pass with nothing verified if no recorded statement
    // matched the text filter.
    EXPECT_TRUE(read_vouchers);
}

// Setting 70 after 50 replaces the value instead of adding a row, and a period without a row reads
// as nullopt, not 0.
TEST_F(DbTest, VoucherNumberOverrideIsOneRowPerTypeAndPeriod) {
    EXPECT_EQ(db::get_voucher_number_override(conn, "PT", "2403"), std::nullopt);
    db::set_voucher_number_override(conn, "PT", "2403", 50);
    db::set_voucher_number_override(conn, "PT", "2403", 70);
    db::set_voucher_number_override(conn, "PC", "2403", 5);
    EXPECT_EQ(db::get_voucher_number_override(conn, "PT", "2403"), 70);
    EXPECT_EQ(db::get_voucher_number_override(conn, "PC", "2403"), 5);
    EXPECT_EQ(db::get_voucher_number_override(conn, "PT", "2404"), std::nullopt);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM voucher_number_settings WHERE voucher_type='PT'").toInt(), 1);
    EXPECT_FALSE(db::in_open_transaction(conn));  // committed
}

// ---------------------------------------------------------------- catalogue codes

class CodeNumberingTest : public DbTest {
protected:
    // Items refer to account 156, so it has to exist before add_item runs. OR IGNORE keeps a row
    // that is already there.
    void SetUp() override {
        db::exec(conn, "INSERT OR IGNORE INTO accounts (code, name, account_type) VALUES ('156', 'Hàng hóa', 1)");
    }
    void add_item(const QString& code) {
        db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES (?, 'x', '156')", {code});
    }
    void add_partner(const QString& code) {
        db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, 'x')", {code});
    }
};

struct CodeCase {
    const char* name;
    QStringList codes;
    QString prefix;
    // The minimum number of digits: shorter numbers are padded with zeros, longer ones are never
    // cut.
    int width;
    QString expected;
};

TEST_F(CodeNumberingTest, NextItemCodeTakesTheHighestNumberByValue) {
    // The width shapes only the result, not what is read: VT007 counts as 7 and yields VT08. In
    // the last case an underscore acting as a LIKE wildcard would let VX05 match and give V_06
    // instead of V_04.
    const std::vector<CodeCase> cases = {
        {"none yet", {}, "VT", 2, "VT01"},
        {"by value, not by text", {"VT9", "VT10"}, "VT", 2, "VT11"},
        {"more digits than the width", {"VT99"}, "VT", 2, "VT100"},
        {"non-numeric tail ignored", {"VT05", "VT-OLD"}, "VT", 2, "VT06"},
        {"the bare prefix adds nothing", {"VT"}, "VT", 2, "VT01"},
        {"wider code than the width", {"VT007"}, "VT", 2, "VT08"},
        {"lower-case code counts", {"vt07"}, "VT", 2, "VT08"},
        {"other prefixes do not count", {"HH50", "VT03"}, "VT", 2, "VT04"},
        {"wildcards in the prefix are literal", {"VX05", "V_03"}, "V_", 2, "V_04"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM items");
        for (const auto& code : c.codes) add_item(code);
        EXPECT_EQ(db::next_item_code(conn, c.prefix, c.width), c.expected);
    }
    db::exec(conn, "DELETE FROM items");
    add_item("VT9");
    EXPECT_EQ(db::next_item_code(conn, "VT"), "VT10");  // default width 2
}

TEST_F(CodeNumberingTest, NextPartnerCode) {
    // KHACH01 does begin with KH, but its tail ACH01 is not a number, so only KH003 counts.
    const std::vector<CodeCase> cases = {
        {"none yet", {}, "NCC", 3, "NCC001"},
        {"past 999", {"KH999"}, "KH", 3, "KH1000"},
        {"a longer prefix is not a number", {"KHACH01", "KH003"}, "KH", 3, "KH004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM partners");
        for (const auto& code : c.codes) add_partner(code);
        EXPECT_EQ(db::next_partner_code(conn, c.prefix, c.width), c.expected);
    }
    db::exec(conn, "DELETE FROM partners");
    // A partner may have no code at all; such a row must not break the lookup or count as a
    // number.
    db::exec(conn, "INSERT INTO partners (code, name) VALUES (NULL, 'không mã')");
    EXPECT_EQ(db::next_partner_code(conn, "NCC"), "NCC001");  // default width 3
}

// Needs no database: rows are built by hand, so their order is under the test's control.
TEST(NextCode, RowsInAnyOrder) {
    auto rows = [](const QStringList& codes) {
        // One shared list of column names serves all the rows built in a call.
        auto names = std::make_shared<const QStringList>(QStringList{"code"});
        std::vector<db::Row> out;
        for (const auto& c : codes) out.emplace_back(names, std::vector<QVariant>{c});
        return out;
    };
    EXPECT_EQ(db::_next_code({}, "HH", 4), "HH0001");
    // The highest number comes first here and last in the next check, so taking just the first or
    // just the last row would fail one of them.
    EXPECT_EQ(db::_next_code(rows({"HH10", "HH9", "HH2"}), "HH", 2), "HH11");
    EXPECT_EQ(db::_next_code(rows({"HH2", "HH9", "HH10"}), "HH", 2), "HH11");
}

// The quick-add suggestion: longest code wins, its digits joined.
TEST_F(CodeNumberingTest, QuickAddCodeSuggestion) {
    // Length decides before value, unlike the item and partner codes. KHO-TONG is longer than
    // KHO001 and has no digits, so counting starts at 1. HD2024-07 is read as 202407, which gives
    // HD202408 without the hyphen.
    const std::vector<CodeCase> cases = {
        {"empty table", {}, "HD", 3, "HD001"},
        {"equal lengths", {"HD009", "HD010"}, "HD", 3, "HD011"},
        {"the longer code wins", {"HD9", "HD010"}, "HD", 3, "HD011"},
        {"longest code without digits", {"KHO001", "KHO-TONG"}, "KHO", 3, "KHO001"},
        {"digits are joined", {"HD2024-07"}, "HD", 3, "HD202408"},
        {"width is a minimum", {"HD999"}, "HD", 3, "HD1000"},
        {"lower-case code found", {"kho005"}, "KHO", 3, "KHO006"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::exec(conn, "DELETE FROM contracts");
        for (const auto& code : c.codes) db::exec(conn, "INSERT INTO contracts (code, name) VALUES (?, 'x')", {code});
        EXPECT_EQ(db::next_quick_add_code(conn, "contracts", c.prefix, c.width), c.expected);
    }
    // This table is not emptied first, so the check uses a prefix of its own. Asking for the same
    // prefix in departments then gives 01, which shows that each table is numbered apart.
    db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('ZQ07', 'Kho thử')");
    EXPECT_EQ(db::next_quick_add_code(conn, "warehouses", "ZQ", 2), "ZQ08");
    EXPECT_EQ(db::next_quick_add_code(conn, "departments", "ZQ", 2), "ZQ01");
}

TEST_F(CodeNumberingTest, QuickAddCodeRefusesTablesOutsideTheCatalogues) {
    // A table name cannot be bound as a ? parameter, so it has to match a known name exactly. Real
    // tables outside the catalogues, the empty name and a different letter case are all refused.
    for (const QString table : {"vouchers", "users", "contracts; DROP TABLE items", "", "CONTRACTS"}) {
        SCOPED_TRACE(table.toStdString());
        EXPECT_THROW(db::next_quick_add_code(conn, table, "HD", 3), RefusalError);
    }
    // Shows that the DROP carried in the table name was never run.
    EXPECT_TRUE(db::table_exists(conn, "items"));
}

}  // namespace
