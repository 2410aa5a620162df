/*
 * Tests the guard that replays an item's stock moves by day and refuses a change that would drive
 * the balance below zero. The fixture stores items, warehouses, vouchers and moves straight into
 * the tables, so histories the guard would refuse can be set up too. One group of cases asks the
 * replay for its first negative point; the others go through the check and compare the whole
 * refusal text. In both, a voucher can be left out, as if deleted, and proposed moves added, as if
 * already recorded.
 */
#include "core/db.h"
#include "core/errors.h"
#include "stock/stock_guard.h"
#include "support.h"

namespace {

// Two items (VT01 "Thép", VT02 "Xi măng"), two warehouses and three vouchers
// A, B, C to hang stock moves on.
class StockGuardTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        // The account may already be there, hence OR IGNORE; the items added next refer to it.
        db::exec(conn, "INSERT OR IGNORE INTO accounts (code, name, account_type) VALUES ('156', 'Hàng hóa', 1)");
        vt01 = add_item("VT01", "Thép");
        vt02 = add_item("VT02", "Xi măng");
        db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('ZW1', 'Kho 1'), ('ZW2', 'Kho 2')");
        wh1 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='ZW1'").toLongLong();
        wh2 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='ZW2'").toLongLong();
        for (const char* no : {"A", "B", "C"}) {
            db::exec(conn,
                     "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, '2024-03-01', 'PNK')",
                     {QString::fromLatin1(no)});
            // Has to be read before the next insert, which would replace the last id.
            voucher[QString::fromLatin1(no)] = db::last_insert_id(conn);
        }
    }

    // Returns the new row's id, which the tests use in place of the code.
    qint64 add_item(const QString& code, const QString& name) {
        db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES (?, ?, '156')", {code, name});
        return db::last_insert_id(conn);
    }

    // A stored move; `voucher_tag` "" for a move that belongs to no voucher.
    void move(qint64 item, const QString& date, const QString& type, double qty, const QString& voucher_tag = "",
              std::optional<qint64> warehouse = std::nullopt) {
        // Every move costs 1000 a unit, since the expectations here concern quantities and days
        // only. A missing voucher or warehouse is stored as NULL, and an unknown voucher tag
        // throws from `at` before anything is written.
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, "
                 "warehouse_id) VALUES (?, ?, ?, ?, 1000, ?, ?)",
                 {item, date, type, qty, voucher_tag.isEmpty() ? QVariant() : QVariant(voucher.at(voucher_tag)),
                  warehouse ? QVariant(*warehouse) : QVariant()});
    }

    qint64 vt01 = 0, vt02 = 0, wh1 = 0, wh2 = 0;
    // Tag to voucher row id, filled by SetUp.
    std::map<QString, qint64> voucher;
};

// The ending shared by the refusal texts, from the bracket after the day onwards.
const QString TAIL = " (hàng đã được xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu xuất liên quan trước.";

// ---------------------------------------------------------------- replay

struct StoredMove {
    QString date;
    QString type;
    // Positive for both types; it is the type that makes an OUT lower the balance.
    double qty;
    QString voucher_tag;
};

struct ReplayCase {
    const char* name;
    std::vector<StoredMove> stored;                  // all of VT01, inserted in this order
    QString exclude;                                 // voucher tag, "" for none
    std::vector<stock_guard::StockChange> proposed;  // item 0 stands for VT01, 1 for VT02
    // Day and balance of the first point below zero, or nullopt when the replay finds none.
    std::optional<std::pair<QString, double>> expected;
};

TEST_F(StockGuardTest, FirstNegativeStockReplaysTheTimeline) {
    using P = std::pair<QString, double>;
    // For "removed receipt", leaving out voucher A takes away the 10 of 1 March, so the issue of 8
    // on 3 March gives 0 - 8 = -8; the 20 received on 10 March come too late to help. The cases
    // with 5 and 3 show that order within a day matters: from 4 in stock, 5 first gives -1 at
    // once, while 3 first gives 1 and then -4.
    const std::vector<ReplayCase> cases = {
        {"same-day receipt and issue, issue stored first",
         {{"2024-03-05", "OUT", 5, ""}, {"2024-03-05", "IN", 5, ""}},
         "",
         {},
         std::nullopt},
        {"same-day receipt and issue, receipt stored first",
         {{"2024-03-05", "IN", 5, ""}, {"2024-03-05", "OUT", 5, ""}},
         "",
         {},
         std::nullopt},
        {"removed receipt: negative before a later receipt",
         {{"2024-03-01", "IN", 10, "A"}, {"2024-03-03", "OUT", 8, "B"}, {"2024-03-10", "IN", 20, "C"}},
         "A",
         {},
         P{"2024-03-03", -8}},
        {"dates compare across months",
         {{"2024-03-10", "IN", 5, ""}, {"2024-02-28", "OUT", 2, ""}},
         "",
         {},
         P{"2024-02-28", -2}},
        {"proposed receipt on the day of a stored issue counts first",
         {{"2024-03-05", "OUT", 4, ""}},
         "",
         {{0, "2024-03-05", "IN", 4}},
         std::nullopt},
        {"proposed issue on the day of a stored receipt counts after it",
         {{"2024-03-05", "IN", 4, ""}},
         "",
         {{0, "2024-03-05", "OUT", 4}},
         std::nullopt},
        {"a move without a voucher stays when a voucher is excluded",
         {{"2024-03-01", "IN", 10, ""}, {"2024-03-02", "IN", 5, "A"}, {"2024-03-03", "OUT", 12, "B"}},
         "A",
         {},
         P{"2024-03-03", -2}},
        {"only the first negative point is kept",
         {{"2024-03-02", "OUT", 3, ""}, {"2024-03-04", "OUT", 2, ""}},
         "",
         {},
         P{"2024-03-02", -3}},
        {"tolerance: -5e-07 is not negative", {{"2024-03-02", "OUT", 0.0000005, ""}}, "", {}, std::nullopt},
        {"tolerance: exactly -1e-06 is not negative", {{"2024-03-02", "OUT", 0.000001, ""}}, "", {}, std::nullopt},
        {"tolerance: -1e-05 is negative", {{"2024-03-02", "OUT", 0.00001, ""}}, "", {}, P{"2024-03-02", -0.00001}},
        {"rounding residue within the tolerance",
         {{"2024-03-01", "IN", 0.1, ""}, {"2024-03-01", "IN", 0.2, ""}, {"2024-03-02", "OUT", 0.3, ""}},
         "",
         {},
         std::nullopt},
        // Same day and type: stored by row id, then proposed in list order.
        {"stored issue before a proposed one of the same day",
         {{"2024-03-05", "IN", 4, ""}, {"2024-03-05", "OUT", 3, ""}},
         "",
         {{0, "2024-03-05", "OUT", 5}},
         P{"2024-03-05", -4}},
        {"proposed issues in list order (5 then 3)",
         {{"2024-03-05", "IN", 4, ""}},
         "",
         {{0, "2024-03-05", "OUT", 5}, {0, "2024-03-05", "OUT", 3}},
         P{"2024-03-05", -1}},
        {"proposed issues in list order (3 then 5)",
         {{"2024-03-05", "IN", 4, ""}},
         "",
         {{0, "2024-03-05", "OUT", 3}, {0, "2024-03-05", "OUT", 5}},
         P{"2024-03-05", -4}},
        {"proposed moves of other items are skipped",
         {{"2024-03-05", "IN", 4, ""}},
         "",
         {{1, "2024-03-01", "OUT", 100}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one test on one database, so the moves of the case before must go
        // first.
        db::exec(conn, "DELETE FROM inventory_moves");
        // Inserting in list order makes the row ids rise in that order, which the same-day cases
        // rely on.
        for (const auto& m : c.stored) move(vt01, m.date, m.type, m.qty, m.voucher_tag);
        auto proposed = c.proposed;
        // The table of cases writes items as 0 and 1; the copy gets the real ids, as `c` is const.
        for (auto& p : proposed) p.item_id = p.item_id == 0 ? vt01 : vt02;
        const auto exclude = c.exclude.isEmpty() ? std::nullopt : std::optional<qint64>(voucher.at(c.exclude));

        const auto got = stock_guard::_first_negative_stock(conn, vt01, exclude, proposed);
        // An ASSERT, because the lines below read both optionals and need them to agree.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->date, c.expected->first);
            EXPECT_DOUBLE_EQ(got->balance, c.expected->second);
        }
    }
}

TEST_F(StockGuardTest, AllWarehousesOfAnItemCountTogether) {
    move(vt01, "2024-03-01", "IN", 10, "A", wh1);
    move(vt01, "2024-03-02", "OUT", 10, "B", wh2);
    // 10 into one warehouse and 10 out of the other give 0 for the item. Counted by warehouse, the
    // second would stand at -10.
    EXPECT_EQ(stock_guard::_first_negative_stock(conn, vt01), std::nullopt);
    // Without voucher B only the receipt of 10 is left.
    EXPECT_NO_THROW(stock_guard::check_stock_timeline(conn, {vt01}, voucher.at("B")));
}

// ---------------------------------------------------------------- the check and its message

struct CheckCase {
    const char* name;
    std::vector<stock_guard::StockChange> proposed;  // item 0 = VT01, 1 = VT02, other = taken as is
    std::vector<qint64> items;                       // same coding
    QString action;                                  // "" = the default words
    QString expected;                                // "" = allowed
};

TEST_F(StockGuardTest, CheckStockTimelineRefusesWithTheBalanceAndDay) {
    // VT01: 10 received 1 March; VT02: 5 received 1 March.
    move(vt01, "2024-03-01", "IN", 10, "A");
    move(vt02, "2024-03-01", "IN", 5, "A");
    const QString vt01_at = "tồn kho của 'VT01 - Thép' sẽ bị ÂM (";
    // The balance is printed with six significant digits: 10 - 1234577 = -1234567 reads
    // -1.23457e+06. Issues dated 29 February come before the receipts of 1 March and so start from
    // 0, which is why an issue of 1 already gives -1. When both items fall short, the order of
    // `items` decides which one the message names.
    const std::vector<CheckCase> cases = {
        {"enough stock", {{0, "2024-03-05", "OUT", 10}}, {0}, "", ""},
        {"whole balance",
         {{0, "2024-03-05", "OUT", 18}},
         {0},
         "",
         "Không thể thay đổi này: " + vt01_at + "-8) tại ngày 05/03/2024" + TAIL},
        {"fractional balance",
         {{0, "2024-03-05", "OUT", 12.5}},
         {0},
         "bán hàng",
         "Không thể bán hàng: " + vt01_at + "-2.5) tại ngày 05/03/2024" + TAIL},
        {"large balance in exponent form",
         {{0, "2024-03-05", "OUT", 1234577}},
         {0},
         "",
         "Không thể thay đổi này: " + vt01_at + "-1.23457e+06) tại ngày 05/03/2024" + TAIL},
        {"small balance in exponent form",
         {{0, "2024-02-29", "OUT", 0.00001}},
         {0},
         "",
         "Không thể thay đổi này: " + vt01_at + "-1e-05) tại ngày 29/02/2024" + TAIL},
        {"within the tolerance", {{0, "2024-02-29", "OUT", 0.0000005}}, {0}, "", ""},
        {"issue before the receipt day",
         {{0, "2024-02-29", "OUT", 1}},
         {0},
         "",
         "Không thể thay đổi này: " + vt01_at + "-1) tại ngày 29/02/2024" + TAIL},
        {"receipt on the issue's day covers it",
         {{0, "2024-02-29", "OUT", 1}, {0, "2024-02-29", "IN", 1}},
         {0},
         "",
         ""},
        {"unlisted item not checked", {{1, "2024-03-05", "OUT", 100}}, {0}, "", ""},
        {"first refused item in the given order (VT01 first)",
         {{0, "2024-03-05", "OUT", 11}, {1, "2024-03-05", "OUT", 7}},
         {0, 1},
         "",
         "Không thể thay đổi này: " + vt01_at + "-1) tại ngày 05/03/2024" + TAIL},
        {"first refused item in the given order (VT02 first)",
         {{0, "2024-03-05", "OUT", 11}, {1, "2024-03-05", "OUT", 7}},
         {1, 0},
         "",
         "Không thể thay đổi này: tồn kho của 'VT02 - Xi măng' sẽ bị ÂM (-2) tại ngày 05/03/2024" + TAIL},
        {"missing item row: the id is the label",
         {{42, "2024-03-05", "OUT", 1}},
         {42},
         "",
         "Không thể thay đổi này: tồn kho của '42' sẽ bị ÂM (-1) tại ngày 05/03/2024" + TAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Any other number passes through unchanged, so 42 stays an id that has no item row.
        auto code = [&](qint64 i) { return i == 0 ? vt01 : i == 1 ? vt02 : i; };
        auto proposed = c.proposed;
        for (auto& p : proposed) p.item_id = code(p.item_id);
        std::vector<qint64> items;
        for (const qint64 i : c.items) items.push_back(code(i));

        QString message;
        try {
            // The action is passed only when a case gives one, so the other cases test the default
            // words as well.
            if (c.action.isEmpty())
                stock_guard::check_stock_timeline(conn, items, std::nullopt, proposed);
            else
                stock_guard::check_stock_timeline(conn, items, std::nullopt, proposed, c.action);
        } catch (const RefusalError& e) {
            // Stays empty when nothing is refused, which matches an empty `expected`. Any other
            // exception type is not caught here and fails the test.
            message = e.message();
        }
        EXPECT_EQ(message.toStdString(), c.expected.toStdString());
    }
}

TEST_F(StockGuardTest, RemovingTheOnlyReceiptGivesTheDocumentedMessage) {
    move(vt01, "2024-03-01", "IN", 10, "A");
    move(vt01, "2024-03-03", "OUT", 8, "B");
    move(vt01, "2024-03-10", "IN", 20, "C");
    try {
        // Leaving out A starts the replay at 0, so the issue of 8 gives -8 a week before the
        // receipt of 20.
        stock_guard::check_stock_timeline(conn, {vt01}, voucher.at("A"), {}, "xóa chứng từ này");
        // Without this line a check that refuses nothing would pass the test unnoticed.
        FAIL() << "not refused";
    } catch (const RefusalError& e) {
        EXPECT_EQ(e.message(),
                  "Không thể xóa chứng từ này: tồn kho của 'VT01 - Thép' sẽ bị ÂM (-8) tại ngày "
                  "03/03/2024 (hàng đã được xuất bán/sử dụng sau khi nhập). Hãy điều chỉnh các phiếu "
                  "xuất liên quan trước.");
    }
    // Removing the later receipt is fine: the balance never falls below 0.
    EXPECT_NO_THROW(stock_guard::check_stock_timeline(conn, {vt01}, voucher.at("C")));
    // Neither the refused check nor the allowed one may leave a transaction open on the
    // connection.
    EXPECT_FALSE(db::in_open_transaction(conn));
}

// A one-day shortfall in January, made good by a receipt on 20 January,
// then receipts of 1,000 in February and March.
TEST_F(StockGuardTest, AnOldShortfallDoesNotSwitchTheGuardOff) {
    move(vt01, "2024-01-05", "IN", 10, "A");
    move(vt01, "2024-01-10", "OUT", 15);        // -5 until the next receipt
    move(vt01, "2024-01-20", "IN", 10);         // 5
    move(vt01, "2024-02-01", "IN", 1000, "B");  // 1,005
    move(vt01, "2024-02-15", "OUT", 905);       // 100
    move(vt01, "2024-03-01", "IN", 1000, "C");  // 1,100
    // Makes sure the stored history is already negative with no change applied, as the cases below
    // depend on it.
    ASSERT_TRUE(stock_guard::_first_negative_stock(conn, vt01).has_value());
    const QString refused = "Không thể thay đổi này: tồn kho của 'VT01 - Thép' sẽ bị ÂM (";

    // What is refused is a shortfall that the change creates or deepens, not the -5 already there.
    // Without voucher B the balance is 5 on 20 January and 5 - 905 = -900 on 15 February, and the
    // message names that day rather than 10 January. A January receipt of 9 gives 9 - 15 = -6,
    // below the old -5, so it is refused; an extra receipt of 3 gives 13 - 15 = -2 and is allowed.
    const struct {
        const char* name;
        QString exclude;
        std::vector<stock_guard::StockChange> proposed;
        QString expected;  // "" = allowed
    } cases[] = {
        {"deleting the February receipt leaves -900", "B", {}, refused + "-900) tại ngày 15/02/2024" + TAIL},
        {"an issue after the old shortfall that the stock covers", "", {{vt01, "2024-03-02", "OUT", 1100}}, ""},
        {"an issue the stock does not cover",
         "",
         {{vt01, "2024-03-02", "OUT", 1101}},
         refused + "-1) tại ngày 02/03/2024" + TAIL},
        {"deleting the March receipt", "C", {}, ""},
        {"re-posting the January receipt unchanged", "A", {{vt01, "2024-01-05", "IN", 10}}, ""},
        {"a smaller January receipt deepens the shortfall",
         "A",
         {{vt01, "2024-01-05", "IN", 9}},
         refused + "-6) tại ngày 10/01/2024" + TAIL},
        {"an issue inside the shortfall deepens it",
         "",
         {{vt01, "2024-01-12", "OUT", 1}},
         refused + "-6) tại ngày 12/01/2024" + TAIL},
        {"the shortfall begins earlier",
         "",
         {{vt01, "2024-01-06", "OUT", 11}},
         refused + "-1) tại ngày 06/01/2024" + TAIL},
        {"a receipt that shrinks the shortfall", "", {{vt01, "2024-01-08", "IN", 3}}, ""},
        {"a receipt dated on a stored issue's day counts before it", "B", {{vt01, "2024-02-15", "IN", 900}}, ""},
    };
    // The moves are stored once for all cases, so a check that wrote to the table would upset the
    // figures of the cases after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty tag means no voucher is left out and the whole stored history is replayed.
        const auto exclude = c.exclude.isEmpty() ? std::nullopt : std::optional<qint64>(voucher.at(c.exclude));
        const QString message = testing_support::refusal_message(
            [&] { stock_guard::check_stock_timeline(conn, {vt01}, exclude, c.proposed); });
        // Compared as std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(message.toStdString(), c.expected.toStdString());
    }
}

TEST_F(StockGuardTest, EachItemIsCheckedOnceWithAllItsProposedMoves) {
    move(vt01, "2024-03-01", "IN", 10, "A");
    // Ten lines of one item: each fits alone, together they do not.
    std::vector<stock_guard::StockChange> lines(10, stock_guard::StockChange{vt01, "2024-03-05", "OUT", 1.1});
    const QString message = testing_support::refusal_message([&] {
        // The item is listed ten times as well, once per line. Setting each line alone against the
        // stock would give 10 - 1.1 = 8.9 and refuse nothing.
        stock_guard::check_stock_timeline(conn, std::vector<qint64>(10, vt01), std::nullopt, lines, "bán hàng");
    });
    EXPECT_EQ(message.toStdString(),
              ("Không thể bán hàng: tồn kho của 'VT01 - Thép' sẽ bị ÂM (-1) tại ngày 05/03/2024" + TAIL).toStdString());
}

}  // namespace
