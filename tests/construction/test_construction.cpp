/*
 * Checks how costs are collected on construction projects and taken off them again. The tests post
 * material issues and returns, direct costs and allocations through the project writers, then read
 * back the vouchers, journal lines, stock moves and cost entries these leave. A refusal is
 * compared by its full message, and a snapshot of row counts and statuses taken before the call
 * shows that nothing was written. Costs need an open project; the handover moves the collected
 * amount from 154 to 632 and closes it, and deleting the handover voucher opens it again. Amounts
 * are small round numbers, so each expected total can be worked out by hand.
 */
#include "construction/construction.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "ledger/financial_statements.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace ct = construction;

// Projects CT001 (investor KH01), CT002 and CT003 open, CT009 closed; VT01
// (152) and HH01 (156) as materials.
class ConstructionTest : public testing_support::DbTest {
protected:
    // The partner has to exist before CT001, which takes its id as investor. The other projects
    // get no partner, and the last handover test relies on that for CT002.
    void SetUp() override {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Chủ đầu tư A', 'customer')");
        investor = db::last_insert_id(conn);
        vt = add_item("VT01", "Xi măng", "152");
        hh = add_item("HH01", "Gạch", "156");
        p1 = project("CT001", investor);
        p2 = project("CT002");
        p3 = project("CT003");
        closed = project("CT009");
        // Set by a plain UPDATE and not by a handover, so CT009 is closed without any handover
        // voucher. That is why its refusals carry the short text, and why delete_handover answers
        // that no voucher is left to delete.
        db::exec(conn, "UPDATE construction_projects SET status='closed' WHERE id=?", {closed});
    }
    // The id must be read straight after the insert: another insert on the same connection would
    // replace it.
    qint64 add_item(const QString& code, const QString& name, const QString& account) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'kg', ?)",
                 {code, name, account});
        return db::last_insert_id(conn);
    }
    // Reads the id back by code. The comparison is on the exact text, letter case included, so
    // project("ct001") gives the new row and not the one of CT001.
    qint64 project(const QString& code, std::optional<qint64> partner = std::nullopt) {
        ct::create_project(conn, code, "Công trình " + code, partner, "2025-01-01", 1e9);
        return db::scalar(conn, "SELECT id FROM construction_projects WHERE code=?", {code}).toLongLong();
    }
    // The voucher number is made from the date, for example PNK-2025-01-06, so a second receipt in
    // one test gets its own number by taking another date. The credit goes to 331, and a partner
    // is passed with it.
    void receive(qint64 item, double qty, double cost, const QString& date = "2025-01-01") {
        inventory::record_import(conn, item, date, qty, cost, "331", "PNK-" + date, "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
    }
    QString status(qint64 id) {
        return db::scalar(conn, "SELECT status FROM construction_projects WHERE id=?", {id}).toString();
    }
    // The rows of every table a project writer touches, and the statuses.
    QString counts() {
        // Gives four row counts and then the statuses, such as "0 0 0 0 open,open,open,closed".
        // Two equal texts mean that no rows were gained or lost and no status changed; an amount
        // altered in place would not show here.
        QStringList out;
        // A table name cannot be a bound parameter in SQL, so it is joined into the text from this
        // fixed list.
        for (const char* table : {"vouchers", "journal_lines", "inventory_moves", "project_cost_entries"})
            out << QString::number(db::scalar(conn, QString("SELECT COUNT(*) FROM ") + table).toInt());
        out << db::scalar(conn, "SELECT group_concat(status) FROM construction_projects").toString();
        return out.join(' ');
    }
    // Ordered by id, so the index in the result follows the order in which the lines were
    // inserted; the tests on allocations compare lines by that position.
    std::vector<db::Row> lines(qint64 voucher) {
        return db::query(conn,
                         "SELECT debit_account, credit_account, amount, note FROM journal_lines WHERE voucher_id=? "
                         "ORDER BY id",
                         {voucher});
    }

    // Filled by SetUp. GoogleTest builds a new fixture object for each test, so no id carries over
    // from one to the next.
    qint64 investor = 0, vt = 0, hh = 0, p1 = 0, p2 = 0, p3 = 0, closed = 0;
};

// Turns a refusal into a text that can be compared in one EXPECT_EQ. Only RefusalError is caught:
// a database error or another exception goes on to GoogleTest and fails the test.
std::string refusal_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RefusalError& e) {
        return e.message().toStdString();
    }
    // A marker and not an empty text, so that a call that went through shows clearly in a failed
    // comparison. Some tests also expect it, to say that a posting was accepted.
    return "(no refusal)";
}

// Codes are compared as exact text: a second CT001 is refused and leaves nothing, while ct001
// becomes a project of its own.
TEST_F(ConstructionTest, ProjectsAreUniqueByTheirExactCodeAndLookedUpOpenOnly) {
    const QString before = counts();
    EXPECT_EQ(refusal_of([&] { ct::create_project(conn, "CT001", "Khác", std::nullopt, "2025-01-01", {}); }),
              "Mã công trình 'CT001' đã tồn tại.");
    EXPECT_EQ(counts(), before);
    const qint64 lower = project("ct001");
    EXPECT_NE(lower, p1);
    EXPECT_EQ(status(lower), "open");
    EXPECT_EQ(ct::project_total_cost(conn, lower), 0);
    // An id without a project also sums to 0, so a zero total does not prove that the project
    // exists. _get_project is the call that tells a missing project from a closed one.
    EXPECT_EQ(ct::project_total_cost(conn, 9999), 0);
    EXPECT_EQ(refusal_of([&] { ct::_get_project(conn, 9999); }), "Không tìm thấy công trình.");
    EXPECT_EQ(refusal_of([&] { ct::_get_project(conn, closed); }),
              "Công trình đã nghiệm thu, không thể phát sinh thêm chi phí.");
    QStringList open;
    for (const db::Row& r : ct::list_open_projects(conn)) open << r.text("code");
    // CT009 is left out because it is closed. The lower-case code comes last both by character
    // order and by order of creation.
    EXPECT_EQ(open, QStringList({"CT001", "CT002", "CT003", "ct001"}));
}

// Follows one item through two issues and a return, checking the journal, the stock move and the
// cost entry at each stage, and then the limit on what can still be returned.
TEST_F(ConstructionTest, MaterialIssuedAndReturnedMakesTheCollectedCost) {
    receive(vt, 10, 5000);
    // Takes the whole stock of 10 at 5,000, so 50,000 goes from 152 to 154 and the stock is empty
    // before the next receipt.
    const auto issue = ct::issue_material_to_project(conn, p1, vt, 10, "2025-01-05", "PXK1", "Xuất");
    EXPECT_EQ(issue.unit_cost, 5000);
    const auto issue_lines = lines(issue.voucher_id);
    ASSERT_EQ(issue_lines.size(), 1u);
    EXPECT_EQ(issue_lines[0].text("debit_account"), "154");
    EXPECT_EQ(issue_lines[0].text("credit_account"), "152");
    EXPECT_EQ(issue_lines[0].real("amount"), 50000);
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {issue.voucher_id}).toString(), "PXK");
    // SQLite writes a REAL with its decimal point when it is joined to text, hence "50000.0" and
    // not "50000".
    EXPECT_EQ(db::scalar(conn, "SELECT amount || ' ' || source FROM project_cost_entries WHERE voucher_id=?",
                         {issue.voucher_id})
                  .toString(),
              "50000.0 material");

    // Issues of 10 at 5,000 and 10 at 6,000: returns are priced at 5,500.
    receive(vt, 10, 6000, "2025-01-06");
    // Only the receipt at 6,000 is in stock by now, so this issue costs 60,000. Together the
    // project has had 20 for 110,000, which is 5,500 each.
    ct::issue_material_to_project(conn, p1, vt, 10, "2025-01-07", "PXK2", "Xuất");
    // 5 at 5,500 makes 27,500, posted the other way round from an issue: debit 152, credit 154.
    const qint64 ret = ct::return_material_from_project(conn, p1, vt, 5, "2025-01-07", "NL1", "Trả");
    const auto ret_lines = lines(ret);
    ASSERT_EQ(ret_lines.size(), 1u);
    EXPECT_EQ(ret_lines[0].text("debit_account"), "152");
    EXPECT_EQ(ret_lines[0].text("credit_account"), "154");
    EXPECT_EQ(ret_lines[0].real("amount"), 27500);
    EXPECT_EQ(ret_lines[0].text("note"), "Nhập lại NVL thừa công trình");
    const db::Row move = *db::query_one(conn, "SELECT * FROM inventory_moves WHERE voucher_id=?", {ret});
    EXPECT_EQ(move.text("move_type"), "IN");
    EXPECT_EQ(move.real("quantity"), 5);
    EXPECT_EQ(move.real("unit_cost"), 5500);
    // The return is stored as a negative entry, so adding up the entries gives the net cost:
    // 50,000 + 60,000 - 27,500 = 82,500.
    EXPECT_EQ(db::scalar(conn, "SELECT amount FROM project_cost_entries WHERE voucher_id=?", {ret}).toDouble(), -27500);
    const auto used = ct::material_issued_and_returned(conn, p1, vt);
    EXPECT_EQ(used.issued_qty, 20);
    EXPECT_EQ(used.issued_value, 110000);
    EXPECT_EQ(used.returned_qty, 5);
    EXPECT_EQ(ct::project_total_cost(conn, p1), 82500);

    // What is left to return: 15, within the tolerance, never more.
    const QString before = counts();
    EXPECT_EQ(refusal_of([&] { ct::return_material_from_project(conn, p1, vt, 16, "2025-01-08", "NL2", "x"); }),
              "Số lượng nhập lại (16.0) vượt quá số đã xuất còn có thể trả (15.0).");
    // CT002 never had this item, and the message then shows a bare 0. Where the project has issues
    // but holds nothing on the day, as in a later test, it shows 0.0.
    EXPECT_EQ(refusal_of([&] { ct::return_material_from_project(conn, p2, vt, 5, "2025-01-08", "NL2", "x"); }),
              "Số lượng nhập lại (5.0) vượt quá số đã xuất còn có thể trả (0).");
    EXPECT_EQ(counts(), before);
    // Over the remaining 15 by 0.0000005 and still accepted, so that small errors in
    // floating-point quantities do not block a full return.
    ct::return_material_from_project(conn, p1, vt, 15.0000005, "2025-01-08", "NL2", "x");
    EXPECT_NEAR(ct::material_issued_and_returned(conn, p1, vt).returned_qty, 20, 1e-6);
}

// An issue of 1,000,000 less a return of 250,000 leaves 750,000, and the opening balance of
// 100,000 brings the total to 850,000. The opening balance thus counts like any other cost of the
// project.
TEST_F(ConstructionTest, CollectedCostSumsEverySource) {
    receive(vt, 100, 10000);
    ct::issue_material_to_project(conn, p2, vt, 100, "2025-01-05", "PXK1", "Xuất");
    ct::return_material_from_project(conn, p2, vt, 25, "2025-01-06", "NL1", "Trả");
    EXPECT_EQ(ct::project_total_cost(conn, p2), 750000);
    opening_balance::set_project_opening_balance(conn, p2, 100000, "2024-12-31");
    EXPECT_EQ(ct::project_total_cost(conn, p2), 850000);
}

// Several cases are wrong in more than one way, and the expected message shows which check comes
// first. Issues, returns, direct costs and handovers look at the project, then the locked period,
// then the quantity or amount. Allocations look at the date first, then the amounts, then the
// projects.
TEST_F(ConstructionTest, EveryWriterRefusesInItsOrderAndWritesNothing) {
    // Dated 01/01, inside the period locked on the next line, so the receipt has to be posted
    // before the lock is set.
    receive(vt, 10, 1000);
    // Locks everything up to 31/01: the cases dated 15/01 fall inside the locked period and those
    // dated 15/02 outside it.
    db::set_locked_until(conn, "2025-01-31");
    const QString locked = "Ngày 15/01/2025 nằm trong kỳ đã khóa sổ.";
    const QString closed_text = "Công trình đã nghiệm thu, không thể phát sinh thêm chi phí.";
    // The calls are kept as functions so that none runs before the snapshot is taken; the loop
    // below makes them one at a time.
    const struct {
        const char* name;
        std::function<void()> post;
        QString message;
    } cases[] = {
        {"issue to a closed project, locked",
         [&] { ct::issue_material_to_project(conn, closed, vt, 1, "2025-01-15", "X", "x"); }, closed_text},
        {"issue on a locked date", [&] { ct::issue_material_to_project(conn, p1, vt, 1, "2025-01-15", "X", "x"); },
         locked},
        {"issue above the stock", [&] { ct::issue_material_to_project(conn, p1, vt, 10.01, "2025-02-15", "X", "x"); },
         "Số lượng xuất (10.01) vượt quá tồn kho hiện có tại ngày 15/02/2025 (10.0)."},
        {"return to a closed project",
         [&] { ct::return_material_from_project(conn, closed, vt, 0, "2025-01-15", "X", "x"); }, closed_text},
        {"return on a locked date", [&] { ct::return_material_from_project(conn, p1, vt, 0, "2025-01-15", "X", "x"); },
         locked},
        {"return of nothing", [&] { ct::return_material_from_project(conn, p1, vt, 0, "2025-02-15", "X", "x"); },
         "Số lượng nhập lại phải lớn hơn 0."},
        {"direct cost to a missing project",
         [&] {
             // Wrong in three ways: no such project, a locked date and an amount of 0. The missing
             // project is what gets reported.
             ct::add_other_cost(conn, 9999, "2025-01-15", 0, "331", "X", "x", "other",
                                testing_support::any_partner(conn));
         },
         "Không tìm thấy công trình."},
        {"direct cost on a locked date",
         [&] {
             ct::add_other_cost(conn, p1, "2025-01-15", 0, "331", "X", "x", "other",
                                testing_support::any_partner(conn));
         },
         locked},
        {"direct cost of nothing",
         [&] {
             ct::add_other_cost(conn, p1, "2025-02-15", 0, "331", "X", "x", "other",
                                testing_support::any_partner(conn));
         },
         "Số tiền phải lớn hơn 0."},
        {"allocation on a locked date",
         [&] {
             // The project is closed as well, but an allocation reports the locked date before it
             // looks at the projects.
             ct::allocate_cost(conn, {{closed, 5.0}}, "2025-01-15", "331", "X", "x", "ratio",
                               testing_support::any_partner(conn));
         },
         locked},
        {"allocation of nothing",
         [&] {
             // Zero, absent and negative shares all count as nothing to allocate; with no positive
             // share left the whole call is refused.
             ct::allocate_cost(conn, {{p1, 0.0}, {p2, std::nullopt}, {p3, -5.0}}, "2025-02-15", "331", "X", "x",
                               "ratio", testing_support::any_partner(conn));
         },
         "Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một công trình."},
        {"allocation naming a closed project second",
         [&] {
             // The first share is valid on its own. The closed project in second place must still
             // stop the whole allocation, with no entry left for CT001.
             ct::allocate_cost(conn, {{p1, 5.0}, {closed, 5.0}}, "2025-02-15", "331", "X", "x", "ratio",
                               testing_support::any_partner(conn));
         },
         closed_text},
        {"handover of a closed project", [&] { ct::close_project(conn, closed, "2025-01-15", "X", "x"); }, closed_text},
        {"handover on a locked date", [&] { ct::close_project(conn, p1, "2025-01-15", "X", "x"); }, locked},
        {"handover without cost", [&] { ct::close_project(conn, p1, "2025-02-15", "X", "x"); },
         "Công trình chưa phát sinh chi phí nào để kết chuyển."},
    };
    // One snapshot serves the whole loop, since no case may change anything.
    const QString before = counts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.post), c.message.toStdString());
        EXPECT_EQ(counts(), before);
    }
}

// Makes the database refuse an insert in the middle of each writer, after the voucher has been
// written, and checks that the earlier rows are undone with it.
TEST_F(ConstructionTest, AFailureHalfWayThroughAPostingLeavesNothing) {
    receive(vt, 10, 1000);
    // CT002 needs material to give back and a cost to hand over, or two of the cases would be
    // refused before they reach the insert that is meant to fail.
    ct::issue_material_to_project(conn, p2, vt, 5, "2025-01-02", "PXK0", "x");
    const struct {
        const char* table;  // the insert that fails, after the voucher and its lines
        std::function<void()> post;
    } cases[] = {
        {"project_cost_entries", [&] { ct::issue_material_to_project(conn, p1, vt, 1, "2025-01-03", "F", "x"); }},
        {"inventory_moves", [&] { ct::return_material_from_project(conn, p2, vt, 1, "2025-01-03", "F", "x"); }},
        {"project_cost_entries",
         [&] {
             ct::add_other_cost(conn, p1, "2025-01-03", 5, "331", "F", "x", "other",
                                testing_support::any_partner(conn));
         }},
        {"project_cost_entries",
         [&] {
             ct::allocate_cost(conn, {{p1, 5.0}, {p3, 6.0}}, "2025-01-03", "331", "F", "x", "coefficient",
                               testing_support::any_partner(conn));
         }},
        {"journal_lines", [&] { ct::close_project(conn, p2, "2025-01-03", "F", "x"); }},
    };
    int commits = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // Taken anew in each pass, because the project created at the end of the previous pass
        // adds a status to the text.
        const QString before = counts();
        // The trigger aborts any insert into the table while it exists. Being TEMP it belongs to
        // this connection alone, and it has to be dropped before the next pass creates it again
        // under the same name.
        db::exec(conn, QString("CREATE TEMP TRIGGER fail_here BEFORE INSERT ON %1 "
                               "BEGIN SELECT RAISE(ABORT, 'forced failure'); END")
                           .arg(c.table));
        // The error comes from the database and is no refusal, so any std::exception will do.
        EXPECT_THROW(c.post(), std::exception);
        db::exec(conn, "DROP TRIGGER fail_here");
        EXPECT_EQ(counts(), before);
        // Nothing of it is stored by the next commit either.
        project(QString("X%1").arg(++commits));
        // If a writer had left its transaction open, the project just created could have carried
        // the leftover voucher into the database. Each case numbers its voucher F, so one count
        // covers them.
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no='F'").toInt(), 0);
    }
}

// Amounts are rounded to whole đồng before they are written, so that the cost entries and the
// journal lines agree.
TEST_F(ConstructionTest, DirectCostsAndAllocationsChargeWholeDongEntries) {
    const qint64 direct = ct::add_other_cost(conn, p1, "2025-01-05", 5000000, "331", "CPCT1", "Chi phí công trình",
                                             "direct_alloc", testing_support::any_partner(conn));
    const auto direct_lines = lines(direct);
    ASSERT_EQ(direct_lines.size(), 1u);
    EXPECT_EQ(direct_lines[0].text("debit_account") + "/" + direct_lines[0].text("credit_account"), "154/331");
    EXPECT_EQ(direct_lines[0].real("amount"), 5000000);
    EXPECT_EQ(direct_lines[0].text("note"), "Chi phí công trình");
    // Given neither source nor partner: the source becomes "other", and 3,333,333.33 is written as
    // 3,333,333.
    ct::add_other_cost(conn, p2, "2025-01-05", 3333333.33, "111", "CPCT2", "Khác");
    EXPECT_EQ(db::scalar(conn, "SELECT source FROM project_cost_entries WHERE project_id=?", {p2}).toString(), "other");
    // Each entry equals its journal line.
    EXPECT_EQ(ct::project_total_cost(conn, p2), 3333333);

    // A share that rounds to no đồng writes neither an entry nor a line.
    const QString before = counts();
    // 0.4 rounds to 0 and the other share is 0, so nothing is left and the refusal is the same as
    // for an allocation without amounts.
    EXPECT_EQ(refusal_of([&] {
                  ct::allocate_cost(conn, {{p1, 0.4}, {p2, 0.0}}, "2025-01-06", "334", "PB0", "x", "other");
              }),
              "Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một công trình.");
    EXPECT_EQ(counts(), before);
    // The 0.4 for CT002 is dropped while the rest goes through, which gives two lines and not
    // three. Each line's note is the description followed by the project code.
    const qint64 alloc = ct::allocate_cost(conn, {{p1, 6000000.0}, {p2, 0.4}, {p3, 4000000.0}}, "2025-01-06", "334",
                                           "PBCP1", "Chi phí máy thi công", "coefficient");
    const auto alloc_lines = lines(alloc);
    ASSERT_EQ(alloc_lines.size(), 2u);
    EXPECT_EQ(alloc_lines[0].text("note"), "Chi phí máy thi công - CT001");
    EXPECT_EQ(alloc_lines[1].text("note"), "Chi phí máy thi công - CT003");
    EXPECT_EQ(alloc_lines[1].real("amount"), 4000000);
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {alloc}).toString(), "PBCP");

    // The allocation list: its four sources only, the newest first.
    QStringList listed;
    // CPCT2 is missing because its source is "other". Within PBCP1 the entry of CT003 comes before
    // that of CT001, as it was written later.
    for (const db::Row& r : ct::list_allocation_entries(conn))
        listed << r.text("voucher_no") + " " + r.text("source") + " " + r.text("project_code") + " " +
                      r.text("description");
    EXPECT_EQ(listed, QStringList({"PBCP1 coefficient CT003 Chi phí máy thi công",
                                   "PBCP1 coefficient CT001 Chi phí máy thi công",
                                   "CPCT1 direct_alloc CT001 Chi phí công trình"}));
    // Deleting a voucher takes its entries along.
    stock_guard::delete_voucher(conn, direct);
    // CT001 stood at 5,000,000 direct plus 6,000,000 allocated; only the allocated part is left.
    EXPECT_EQ(ct::project_total_cost(conn, p1), 6000000);
}

// What a project gives back is what it holds on the return's day and keeps
// holding after it.
TEST_F(ConstructionTest, AReturnCountsWhatTheProjectHoldsFromItsDate) {
    receive(vt, 100, 1000);
    ct::issue_material_to_project(conn, p1, vt, 10, "2025-01-10", "PX1", "Xuất");
    // The quantity and the date are what matter here. The voucher number is made from the date, so
    // each return has its own.
    const auto give_back = [&](double quantity, const QString& date) {
        return refusal_of([&] { ct::return_material_from_project(conn, p1, vt, quantity, date, "NL" + date, "Trả"); });
    };
    // The first issue is on 10/01, so on 05/01 the project holds nothing yet.
    EXPECT_EQ(give_back(5, "2025-01-05"), "Số lượng nhập lại (5.0) vượt quá số đã xuất còn có thể trả (0.0).");
    EXPECT_EQ(give_back(10, "2025-01-20"), "(no refusal)");
    ct::issue_material_to_project(conn, p1, vt, 10, "2025-01-25", "PX2", "Xuất");
    // On 15/01 the project holds 10, but the return of 20/01 already takes all of them. Another 5
    // given back on the 15th would leave it at -5 from the 20th, and the issue of 25/01 comes too
    // late to help.
    EXPECT_EQ(give_back(5, "2025-01-15"), "Số lượng nhập lại (5.0) vượt quá số đã xuất còn có thể trả (0.0).");
    EXPECT_EQ(give_back(4, "2025-01-26"), "(no refusal)");
    // 20 issued less 10 and 4 returned leaves 6, at 1,000 each.
    EXPECT_EQ(ct::project_total_cost(conn, p1), 6000);
}

// A handover takes the whole collected cost off 154 on its date: dated
// before a cost of the project (10,000,000 on 05/03, 5,000,000 on 10/04,
// handed over on 31/03) it would leave 154 at -5,000,000 on 31/03 and an
// April cost in March's cost of sales. Refused naming the last cost's day;
// a cost after the handover is refused naming the handover to delete, and
// that way round goes: the handover deleted, the cost posted, the project
// handed over again with every cost.
TEST_F(ConstructionTest, AHandoverBeforeTheProjectsOwnCostsIsRefused) {
    ct::add_other_cost(conn, p1, "2025-03-05", 10000000, "334", "CPCT1", "Nhân công", "other");
    ct::add_other_cost(conn, p1, "2025-04-10", 5000000, "334", "CPCT2", "Nhân công", "other");
    const QString before = counts();
    EXPECT_EQ(refusal_of([&] { ct::close_project(conn, p1, "2025-03-31", "KCCT1", "Bàn giao"); }),
              "Công trình còn phát sinh chi phí đến ngày 10/04/2025, không thể bàn giao (kết chuyển giá thành) vào "
              "ngày 31/03/2025 trước đó.");
    EXPECT_EQ(counts(), before);
    EXPECT_EQ(status(p1), "open");

    // On the day of the last cost it goes, with all 15,000,000.
    const ct::Handover handover = ct::close_project(conn, p1, "2025-04-10", "KCCT1", "Bàn giao");
    EXPECT_EQ(handover.total_cost, 15000000);
    // Taken after the handover, so it includes the voucher KCCT1 and the closed status; the
    // refusals and the check that follow must leave it as it is.
    const QString closed_books = counts();
    EXPECT_EQ(refusal_of([&] { ct::add_other_cost(conn, p1, "2025-04-20", 1000000, "334", "CPCT3", "x"); }),
              "Công trình đã nghiệm thu, không thể phát sinh thêm chi phí. Nếu cần ghi thêm chi phí cho công trình "
              "CT001, hãy xóa chứng từ bàn giao KCCT1 trước (Kế toán công trình > Kết chuyển giá thành, nút \"Xóa bàn "
              "giao\"; công trình được mở lại), ghi chi phí rồi bàn giao lại.");
    EXPECT_EQ(counts(), closed_books);

    const auto balance = [&](const QString& account, const QString& date) {
        return financial_statements::account_balance_as_of(conn, {account}, date);
    };
    // CT002 is still open, whereas CT009 is closed but has no handover voucher. The two get
    // different messages.
    EXPECT_EQ(refusal_of([&] { ct::delete_handover(conn, p2); }),
              "Công trình CT002 chưa bàn giao (kết chuyển giá thành).");
    EXPECT_EQ(refusal_of([&] { ct::delete_handover(conn, closed); }),
              "Công trình CT009 không còn chứng từ bàn giao để xóa.");
    // Answers with the same voucher number that delete_handover gives afterwards, but writes
    // nothing: the snapshot is unchanged and the handover still stands.
    const ct::HandoverVoucher checked = ct::check_handover_deletion(conn, p1);
    EXPECT_EQ(checked.voucher_no, "KCCT1");
    EXPECT_EQ(checked.total_cost, 15000000);
    EXPECT_EQ(counts(), closed_books);
    EXPECT_EQ(ct::delete_handover(conn, p1).voucher_no, "KCCT1");
    EXPECT_EQ(status(p1), "open");
    ct::add_other_cost(conn, p1, "2025-04-20", 1000000, "334", "CPCT3", "x");
    // The limit follows the costs now on the project: 10/04 was accepted before, but the cost
    // added on 20/04 moves the earliest handover day to the 20th.
    EXPECT_EQ(refusal_of([&] { ct::close_project(conn, p1, "2025-04-10", "KCCT2", "Bàn giao"); }),
              "Công trình còn phát sinh chi phí đến ngày 20/04/2025, không thể bàn giao (kết chuyển giá thành) vào "
              "ngày 10/04/2025 trước đó.");
    EXPECT_EQ(ct::close_project(conn, p1, "2025-04-20", "KCCT2", "Bàn giao").total_cost, 16000000);
    EXPECT_EQ(status(p1), "closed");
    // At the end of March only the first cost is on 154. By the end of April 10,000,000 +
    // 5,000,000 + 1,000,000 has come in and gone out again to 632.
    EXPECT_EQ(balance("154", "2025-03-31"), 10000000);
    EXPECT_EQ(balance("632", "2025-03-31"), 0);
    EXPECT_EQ(balance("154", "2025-04-30"), 0);
    EXPECT_EQ(balance("632", "2025-04-30"), 16000000);
}

// 1,000 issued at 50,000 less 40 returned makes 48,000,000, and 12,000,000 of labour brings it to
// the 60,000,000 handed over.
TEST_F(ConstructionTest, HandoverMovesTheCostToCostOfSalesAndItsDeletionReopens) {
    receive(hh, 1000, 50000);
    ct::issue_material_to_project(conn, p1, hh, 1000, "2025-02-01", "PXK1", "Xuất");
    ct::return_material_from_project(conn, p1, hh, 40, "2025-02-02", "NL1", "Trả");
    ct::add_other_cost(conn, p1, "2025-02-03", 12000000, "334", "CPCT1", "Nhân công");
    const ct::Handover handover = ct::close_project(conn, p1, "2025-03-01", "KCCT1", "Nghiệm thu");
    EXPECT_EQ(handover.total_cost, 60000000);
    const db::Row voucher = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {handover.voucher_id});
    EXPECT_EQ(voucher.text("voucher_type"), "KCCT");
    // The partner is not passed to close_project; it comes from the investor of the project.
    EXPECT_EQ(voucher.integer("partner_id"), investor);
    const auto handover_lines = lines(handover.voucher_id);
    ASSERT_EQ(handover_lines.size(), 1u);
    EXPECT_EQ(handover_lines[0].text("debit_account") + "/" + handover_lines[0].text("credit_account"), "632/154");
    EXPECT_EQ(handover_lines[0].real("amount"), 60000000);
    EXPECT_EQ(handover_lines[0].text("note"), "Kết chuyển giá thành công trình CT001");
    EXPECT_EQ(status(p1), "closed");
    // The entries stay after the handover, so this total is the cost ever collected and not what
    // is still on 154.
    EXPECT_EQ(ct::project_total_cost(conn, p1), 60000000);
    EXPECT_EQ(refusal_of([&] { ct::close_project(conn, p1, "2025-03-02", "KCCT2", "x"); }),
              "Công trình đã nghiệm thu, không thể phát sinh thêm chi phí. Nếu cần ghi thêm chi phí cho công trình "
              "CT001, hãy xóa chứng từ bàn giao KCCT1 trước (Kế toán công trình > Kết chuyển giá thành, nút \"Xóa bàn "
              "giao\"; công trình được mở lại), ghi chi phí rồi bàn giao lại.");
    // Un-approval cannot carry the project it closed.
    EXPECT_TRUE(db::owned_rows_label(conn, handover.voucher_id));

    // Deleting the handover reopens the project, whose cost can go again.
    stock_guard::delete_voucher(conn, handover.voucher_id);
    EXPECT_EQ(status(p1), "open");
    // The entries outlived both the handover and its deletion, so the second handover moves the
    // same 60,000,000.
    const ct::Handover again = ct::close_project(conn, p1, "2025-03-03", "KCCT3", "x");
    EXPECT_EQ(again.total_cost, 60000000);

    // Without an investor the voucher has no partner.
    ct::add_other_cost(conn, p2, "2025-02-03", 1234567.4, "334", "CPCT2", "x");
    // CT002 was created without a partner. Its cost of 1,234,567.4 was already rounded when
    // posted, and the handover moves exactly that whole amount.
    const ct::Handover bare = ct::close_project(conn, p2, "2025-03-01", "KCCT4", "x");
    EXPECT_TRUE(db::scalar(conn, "SELECT partner_id FROM vouchers WHERE id=?", {bare.voucher_id}).isNull());
    EXPECT_EQ(bare.total_cost, 1234567);
}

// Each writer must be able to run inside a transaction that is already open, without making its
// own part final.
TEST_F(ConstructionTest, WritersNestInAnOuterTransaction) {
    {
        // Never committed: leaving the block destroys it, and both postings have to go with it,
        // the closing of the project included.
        db::Tx outer(conn);
        ct::add_other_cost(conn, p1, "2025-01-02", 1000, "331", "CP1", "x", "other",
                           testing_support::any_partner(conn));
        ct::close_project(conn, p1, "2025-01-02", "KC1", "x");
    }  // rolled back
    EXPECT_EQ(status(p1), "open");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 0);
}

}  // namespace
