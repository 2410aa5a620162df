// Quick answers: the normalised question, the period it names, the partner or
// item it names, and the answers on small books.
#include "books_support.h"
#include "core/app_clock.h"
#include "insights/qa_assistant.h"
#include "insights/smart_assistant.h"
#include "support.h"

#include <gtest/gtest.h>

namespace qa = qa_assistant;
using testing_support::book;
using testing_support::Line;

namespace {

// "đ" has no Unicode decomposition, so dropping combining marks alone would leave it in place;
// "ĐẶNG đức" pins that it still becomes "dang duc".
TEST(QuestionText, NormalisedWithoutAccentsCaseOrExtraBlanks) {
    // A no-break space counts as a blank, runs of blanks, tabs and line ends shrink to one, and
    // text that is already normalised comes back unchanged, so normalising twice does no harm.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"  Doanh THU\tTháng  này\n", "doanh thu thang nay"},
        {"ĐẶNG đức", "dang duc"},
        {"ắằẳẵặ ấầẩẫậ ếềểễệ ốồổỗộ ớờởỡợ ứừửữự ýỳỷỹỵ", "aaaaa aaaaa eeeee ooooo ooooo uuuuu yyyyy"},
        {"a\u00a0b", "a b"},
        {"doanh thu thang nay", "doanh thu thang nay"},
    };
    for (const auto& [text, norm] : cases) EXPECT_EQ(qa::_norm(QString::fromUtf8(text)), norm) << text;
    // Typed with combining marks, the same.
    EXPECT_EQ(qa::_norm(QStringLiteral("Lợi nhuận").normalized(QString::NormalizationForm_D)), "loi nhuan");
    // The search is for a substring, not a word: "quy" is found inside "quyet". One key of the
    // list is enough.
    EXPECT_TRUE(qa::_has("quyet toan", {"x", "quy"}));
    // The keys are compared as given: the accented "doanh thú" misses, so callers must pass keys
    // already lower-case and without accents.
    EXPECT_FALSE(qa::_has("doanh thu", {"doanh thú"}));
    EXPECT_FALSE(qa::_has("doanh thu", {}));
}

// Where a question names two periods, the narrower one wins here: today over this year, and last
// month over this year. Text without a known period falls back to the current month.
TEST(QuestionPeriods, ByKeywordThenThisMonth) {
    const QDate thursday(2025, 5, 15);
    struct Case {
        const char* question;
        QDate d1, d2;
        const char* label;
    };
    // A period still running ends on the given day, not on its calendar end: the second quarter is
    // 1 April to 15 May. Last month is whole, 1 to 30 April. "7 ngày" means the week since Monday
    // the 12th, not seven days back.
    const Case cases[] = {
        {"doanh thu hôm nay năm nay", thursday, thursday, "hôm nay"},
        {"hom qua", QDate(2025, 5, 14), QDate(2025, 5, 14), "hôm qua"},
        {"tuần này", QDate(2025, 5, 12), thursday, "tuần này"},
        {"7 ngày", QDate(2025, 5, 12), thursday, "tuần này"},
        {"lãi tháng trước năm nay", QDate(2025, 4, 1), QDate(2025, 4, 30), "tháng 4/2025"},
        {"quý này", QDate(2025, 4, 1), thursday, "quý 2/2025"},
        {"quý trước", QDate(2025, 4, 1), thursday, "quý 2/2025"},
        {"năm nay", QDate(2025, 1, 1), thursday, "năm 2025"},
        {"tuần trước", QDate(2025, 5, 1), thursday, "tháng 5/2025"},
        {"", QDate(2025, 5, 1), thursday, "tháng 5/2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const auto p = qa::period_from_text(QString::fromUtf8(c.question), thursday);
        EXPECT_EQ(p.d1, c.d1);
        EXPECT_EQ(p.d2, c.d2);
        EXPECT_EQ(p.label, QString::fromUtf8(c.label));
    }
    // A week begun in the previous month; last month asked in January and in
    // a leap March.
    EXPECT_EQ(qa::period_from_text("tuan nay", QDate(2024, 3, 1)).d1, QDate(2024, 2, 26));
    // Stepping back from January must change the year too, in both the dates and the label.
    const auto january = qa::period_from_text("thang truoc", QDate(2025, 1, 20));
    EXPECT_EQ(january.d1, QDate(2024, 12, 1));
    EXPECT_EQ(january.d2, QDate(2024, 12, 31));
    EXPECT_EQ(january.label, "tháng 12/2024");
    EXPECT_EQ(qa::period_from_text("thang truoc", QDate(2024, 3, 5)).d2, QDate(2024, 2, 29));
}

// Each test writes its own small books through these helpers and then asks in plain Vietnamese;
// the expected sums follow from the rows posted in the test.
class QuickAnswers : public testing_support::DbTest {
protected:
    // quick_answer is given no date, so the clock has to be pinned before a question is asked; the
    // overdue days and the 30-day sales window are counted from it.
    void SetUp() override { app_clock::set_today(today); }
    // The code comes from the counter shared with the vouchers, so tests need only care about
    // names. The id must be read right after the insert, before another row is written.
    qint64 partner(const QString& name) {
        db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, ?)", {QStringLiteral("P%1").arg(++seq), name});
        return db::last_insert_id(conn);
    }
    // An empty unit is stored as NULL rather than as empty text.
    qint64 item(const QString& code, const QString& name, const QString& unit = QString(), bool active = true) {
        db::exec(conn, "INSERT INTO items (code, name, unit, active) VALUES (?, ?, ?, ?)",
                 {code, name, unit.isEmpty() ? QVariant() : QVariant(unit), active ? 1 : 0});
        return db::last_insert_id(conn);
    }
    // The voucher number is the type followed by the shared counter. The due date is written by a
    // separate update after booking, and without one the column is left as booking set it.
    qint64 post(const QString& type, const QString& date, const std::vector<Line>& lines,
                std::optional<qint64> partner_id = std::nullopt, const QString& due = QString()) {
        const qint64 id = book(conn, type, QStringLiteral("%1%2").arg(type).arg(++seq), date, lines, partner_id);
        if (!due.isEmpty()) db::exec(conn, "UPDATE vouchers SET due_date=? WHERE id=?", {due, id});
        return id;
    }
    // Writes the stock side only. Nothing ties quantity and cost to the voucher's posted amounts,
    // which is why the stock test can use vouchers of 1 đồng.
    void move(qint64 item_id, qint64 voucher_id, const QString& date, const char* type, double qty, double cost) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, voucher_id, move_date, move_type, quantity, unit_cost) "
                 "VALUES (?,?,?,?,?,?)",
                 {item_id, voucher_id, date, QString::fromLatin1(type), qty, cost});
    }
    // An empty optional means that no topic was recognised; a topic without data still gives a
    // sentence.
    std::optional<QString> ask(const char* question) { return qa::quick_answer(conn, QString::fromUtf8(question)); }
    // The placeholder makes a missing answer show up as a readable mismatch instead of an access
    // to an empty optional.
    std::string ask_text(const char* question) { return ask(question).value_or("(none)").toStdString(); }
    std::optional<QString> find_partner(const char* question) {
        // The partner search takes the question both as typed and normalised, while the item
        // search below takes the normalised form alone.
        const auto found = qa::_find_partner(conn, QString::fromUtf8(question), qa::_norm(QString::fromUtf8(question)));
        return found ? std::optional<QString>(found->name) : std::nullopt;
    }
    std::optional<QString> find_item(const char* question) {
        const auto found = qa::_find_item(conn, qa::_norm(QString::fromUtf8(question)));
        return found ? std::optional<QString>(found->name) : std::nullopt;
    }
    const QDate today{2025, 5, 15};
    int seq = 0;
};

// Names are found as whole words: a partner "An" is not in "khách hàng".
TEST_F(QuickAnswers, PartnersAndItemsNamedByTheQuestion) {
    partner("An");
    partner("Anh Ba");
    // "An" is not a whole word of "anh Ba", so only the longer name fits; in the next case the
    // question mark does not hide the name.
    EXPECT_EQ(find_partner("công nợ anh Ba"), "Anh Ba");
    EXPECT_EQ(find_partner("công nợ An?"), "An");
    EXPECT_EQ(find_partner("khách hàng nợ nhiều"), std::nullopt);
    partner("Nguyễn Văn Hùng");
    // A given name alone is enough while one partner bears it. Once Trần Hùng exists the same
    // question finds nobody rather than a guess, and "Văn Hùng" settles it again.
    EXPECT_EQ(find_partner("công nợ Hùng"), "Nguyễn Văn Hùng");
    partner("Trần Hùng");
    EXPECT_EQ(find_partner("công nợ Hùng"), std::nullopt);
    EXPECT_EQ(find_partner("công nợ Văn Hùng"), "Nguyễn Văn Hùng");

    item("G1", "Gạo");
    item("G2", "Gạo ST25");
    item("N1", "Nếp ST25");
    item("VT001", "Bột mì");
    item("X1", "Muối", QString(), false);
    // Both "Gạo" and "Gạo ST25" occur in this question, and the longer name wins. "ST25" alone
    // belongs to two items and finds none.
    EXPECT_EQ(find_item("tồn kho gạo ST25"), "Gạo ST25");
    EXPECT_EQ(find_item("tồn kho gạo"), "Gạo");
    EXPECT_EQ(find_item("tồn kho ST25"), std::nullopt);
    // An item is also found by its code, whatever the case it is typed in.
    EXPECT_EQ(find_item("tồn kho vt001"), "Bột mì");
    EXPECT_EQ(find_item("tồn kho muối"), std::nullopt);
}

TEST_F(QuickAnswers, AnswersByTopic) {
    const qint64 an = partner("An");
    const qint64 ba = partner("Anh Ba");
    const qint64 son = partner("Sơn");
    // Cash becomes 1,500,000 + 99,999 = 1,599,999 with the receipt below; the bank stays at
    // 2,000,000, so the total is 3,599,999.
    post("SDDK", "2025-01-01", {{"1111", "000", 1500000}, {"1121", "000", 2000000}});
    // Five days overdue on 15 May. May profit is 300,000 + 200,000 of revenue less this cost of
    // 120,000, giving 380,000.
    post("HDBH", "2025-05-02", {{"131", "511", 300000}, {"632", "156", 120000}}, an, "2025-05-10");
    post("HDBH", "2025-05-03", {{"131", "511", 200000}}, ba, "2025-05-30");
    post("HDBH", "2025-04-10", {{"131", "511", 100000}}, ba, "2025-04-20");
    post("PT", "2025-05-04", {{"1111", "131", 99999}}, ba);  // 1 left on the April invoice, overdue
    post("PNM", "2025-05-05", {{"156", "331", 70000}}, son, "2025-06-01");
    // The closing entry debits 511 with all revenue so far. Counted as a reduction, it would turn
    // the 500,000 of May into -100,000.
    post("KC", "2025-05-06", {{"511", "911", 600000}});

    struct Case {
        const char* question;
        const char* answer;  // nullptr: no answer
    };
    // Some questions touch two topics, and these pin which one answers: revenue before cash and
    // before profit, and the supplier list before the partner named, so "nợ nhà cung cấp An" lists
    // Sơn.
    const Case cases[] = {
        {"", nullptr},
        {"   ", nullptr},
        {"thời tiết hôm nay", nullptr},
        {"số dư tiền", "Tiền mặt: 1,599,999đ\nTiền gửi ngân hàng: 2,000,000đ\nTổng: 3,599,999đ"},
        {"SO DU TIEN", "Tiền mặt: 1,599,999đ\nTiền gửi ngân hàng: 2,000,000đ\nTổng: 3,599,999đ"},
        {"doanh thu tiền mặt tháng này", "Doanh thu thuần tháng 5/2025: 500,000đ"},
        {"doanh thu lợi nhuận tháng trước", "Doanh thu thuần tháng 4/2025: 100,000đ"},
        {"lợi nhuận tháng này", "Lãi tháng 5/2025: 380,000đ (trước thuế, tính nhanh từ số liệu đã nhập)"},
        {"lãi lỗ hôm qua", "Lãi hôm qua: 0đ (trước thuế, tính nhanh từ số liệu đã nhập)"},
        {"nợ nhà cung cấp An", "Nợ nhà cung cấp nhiều nhất:\n1. Sơn: 70,000đ"},
        {"ai nợ nhiều nhất",
         "Khách nợ nhiều nhất:\n1. An: 300,000đ (quá hạn 300,000đ)\n2. Anh Ba: 200,001đ (quá hạn 1đ)"},
        {"công nợ anh Ba", "Anh Ba: Khách đang nợ bạn 200,001đ (quá hạn 1đ, lâu nhất 25 ngày)"},
        {"công nợ Sơn", "Sơn: Bạn đang nợ nhà cung cấp 70,000đ"},
        {"hàng bán chạy", "Chưa có hàng nào được bán trong 30 ngày qua."},
        {"sắp hết hàng", "Chưa thấy mặt hàng nào sắp hết theo tốc độ bán 30 ngày qua."},
        {"tồn kho gì đó", "Mình chưa tìm thấy mặt hàng này. Hãy gõ rõ tên hàng, ví dụ: tồn kho gạo ST25."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        const auto answer = ask(c.question);
        // A mismatch ends the test here, so the text below is compared only where an answer is
        // both expected and given.
        ASSERT_EQ(answer.has_value(), c.answer != nullptr);
        if (answer) {
            EXPECT_EQ(answer->toStdString(), c.answer);
        }
    }

    // Paid up, the April invoice is no longer overdue; a loss shows without
    // its sign.
    post("PT", "2025-05-07", {{"1111", "131", 1}}, ba);
    // The last đồng clears April, leaving 200,000 on the invoice due 30 May, hence no overdue part
    // for Anh Ba.
    EXPECT_EQ(ask_text("khach no"), "Khách nợ nhiều nhất:\n1. An: 300,000đ (quá hạn 300,000đ)\n2. Anh Ba: 200,000đ");
    post("PC", "2025-05-14", {{"811", "1111", 1000}});
    // The word follows the sign of the result: a profit of zero was "Lãi" above, while -1,000
    // becomes "Lỗ" with a positive amount.
    EXPECT_EQ(ask_text("lỗ bao nhiêu hôm qua"), "Lỗ hôm qua: 1,000đ (trước thuế, tính nhanh từ số liệu đã nhập)");
}

// Debts kept on a sub-account of 131 or 331 are debts all the same, in the
// answers, the debt note and the balances of the credit limit.
TEST_F(QuickAnswers, DebtsOnSubAccountsAreDebts) {
    // The sub-accounts are opened under their parents first, so that the postings below can use
    // them.
    testing_support::add_account(conn, "1311", "131");
    testing_support::add_account(conn, "3311", "331");
    const qint64 an = partner("An");
    const qint64 son = partner("Sơn");
    post("HDBH", "2025-05-02", {{"1311", "511", 300000}}, an, "2025-05-10");
    post("PT", "2025-05-03", {{"1111", "1311", 100000}}, an);
    post("PNM", "2025-05-05", {{"156", "3311", 70000}}, son, "2025-06-01");
    // 300,000 less the 100,000 received leaves 200,000, due on 10 May and so five days late.
    EXPECT_EQ(ask_text("ai nợ nhiều nhất"), "Khách nợ nhiều nhất:\n1. An: 200,000đ (quá hạn 200,000đ)");
    EXPECT_EQ(ask_text("công nợ An"), "An: Khách đang nợ bạn 200,000đ (quá hạn 200,000đ, lâu nhất 5 ngày)");
    EXPECT_EQ(ask_text("nợ nhà cung cấp"), "Nợ nhà cung cấp nhiều nhất:\n1. Sơn: 70,000đ");
    EXPECT_EQ(smart_assistant::receivable_balance(conn, an), 200000);
    EXPECT_EQ(smart_assistant::payable_balance(conn, son), 70000);
}

TEST_F(QuickAnswers, StockAnswers) {
    const qint64 rice = item("G1", "Gạo", "kg");
    const qint64 salt = item("M1", "Muối");
    // The amount of 1 is a filler: the quantities and values in the answers come from the
    // inventory moves.
    const qint64 in = post("PNM", "2025-04-01", {{"156", "331", 1}});
    move(rice, in, "2025-04-01", "IN", 100, 20000);
    move(salt, in, "2025-04-01", "IN", 10.5, 5000);
    const qint64 sale = post("HDBH", "2025-05-01", {{"131", "511", 1}});
    // 90 sold over 30 days is 3 a day; the 5 kg left after the issue below last 1.67 days, shown
    // as 2.
    move(rice, sale, "2025-05-01", "OUT", 90, 20000);
    move(salt, sale, "2025-04-16", "OUT", 10.5, 5000);  // the first day of the window
    const qint64 old = post("HDBH", "2025-04-15", {{"131", "511", 1}});
    move(salt, old, "2025-04-15", "OUT", 1, 5000);  // the day before: not counted
    const qint64 issue = post("PX", "2025-05-02", {{"632", "156", 1}});
    move(rice, issue, "2025-05-02", "OUT", 5, 20000);  // not a sale

    EXPECT_EQ(ask_text("tồn kho gạo"), "Gạo: tồn 5 kg, giá trị 100,000đ");
    // 10.5 in and 11.5 out leaves -1, and the stock is reported as negative instead of being cut
    // to zero. Without a unit the blank before the comma remains.
    EXPECT_EQ(ask_text("muối còn bao nhiêu"), "Muối: tồn -1 , giá trị -5,000đ");
    EXPECT_EQ(ask_text("hàng bán chạy"), "Hàng bán chạy nhất 30 ngày qua:\n1. Gạo: 90\n2. Muối: 10.5");
    // Naming an item does not narrow this list. Salt, with nothing left, comes before rice.
    EXPECT_EQ(ask_text("sắp hết hàng gạo"),
              "Hàng sắp hết (theo tốc độ bán 30 ngày):\n- Muối: ĐÃ HẾT HÀNG\n- Gạo: còn 5, đủ bán khoảng 2 ngày");
    // A voided invoice sold nothing.
    const qint64 voided = post("HDBH", "2025-05-03", {{"131", "511", 1}});
    move(salt, voided, "2025-05-03", "OUT", 200, 5000);
    const qint64 hdh = post("HDH", "2025-05-04", {{"511", "131", 1}});
    move(salt, hdh, "2025-05-04", "IN", 200, 5000);
    // The link sits on the reversing voucher and points to the invoice it cancels. Were the
    // cancelled sale counted, salt would lead with 210.5.
    db::exec(conn, "UPDATE vouchers SET voided_voucher_id = ? WHERE id = ?", {voided, hdh});
    EXPECT_EQ(ask_text("hàng bán chạy"), "Hàng bán chạy nhất 30 ngày qua:\n1. Gạo: 90\n2. Muối: 10.5");
}

TEST_F(QuickAnswers, ProfitOfAPeriodLeavesOutClosingsAndIncomeTax) {
    const QDate d(2025, 5, 10);
    // Empty books give zero, not a missing value. Both ends of the range are included, so the same
    // day twice means that one day.
    EXPECT_EQ(qa::profit_between(conn, d, d), 0);
    post("BH", "2025-05-10", {{"131", "511", 10000}});
    post("GG", "2025-05-10", {{"521", "131", 300}});
    post("KC", "2025-05-10", {{"511", "911", 9700}});
    // The second line moves 500 between two accounts of group 642, so it cancels out and only the
    // 1,000 on 632 lowers the profit.
    post("PKT", "2025-05-10", {{"632", "156", 1000}, {"6421", "6422", 500}});
    post("PT", "2025-05-10", {{"1121", "515", 1000}, {"1111", "711", 100}});
    // The 40 on 821 is the income tax and must not appear in the sum below, which comes to 9,550.
    post("PC", "2025-05-10", {{"635", "1111", 200}, {"811", "1111", 50}, {"821", "3334", 40}});
    post("BH", "2025-05-11", {{"131", "511", 777}});  // the day after
    EXPECT_EQ(qa::profit_between(conn, d, d), 10000 - 300 - 1000 + 1000 + 100 - 200 - 50);
}

TEST(QuickAnswerHelp, ListsTheExamples) {
    EXPECT_EQ(qa::help_text(),
              "Mình hiểu các câu hỏi như: doanh thu tháng này; lợi nhuận tháng trước; ai nợ nhiều nhất; nợ nhà cung "
              "cấp; công nợ của <tên khách>; tồn kho <tên hàng>; số dư tiền; hàng bán chạy; sắp hết hàng.");
}

}  // namespace
