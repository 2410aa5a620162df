// The data checks of the registers beside the journal: books posted through
// the engines give no finding; the same books doctored as older versions
// left them (a purchase deleted or voided under its depreciation or
// allocation, an asset bought and never registered, a disposal or a handover
// dated before what followed it, a foreign voucher gone under its
// revaluation, one half of a debt offset gone) give each its finding.
#include "admin/data_check.h"
#include "assets/fixed_assets.h"
#include "books_support.h"
#include "construction/construction.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "currency/forex.h"
#include "ledger/debt_offset.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace fa = fixed_assets;

// Keeps one small company's 2025 books in SetUp and compares the complete output of the five
// register checks with exact texts. SetUp posts in the order a real year would: purchases,
// registration, monthly charges, disposals, then a project, a foreign balance and a debt offset.
// The ids it stores let the second test reach a single voucher and damage it. Each damage is done
// by direct SQL or an extra posting inside a transaction that is rolled back, so the cases share
// the books without affecting each other. Changing an amount or date in SetUp changes the figures
// quoted in the expected messages.
class RegisterChecks : public testing_support::DbTest {
protected:
    void SetUp() override {
        // The clock is fixed after the last date used below, 30/06/2025, so the results do not
        // depend on the day the tests run.
        app_clock::set_today(QDate(2025, 12, 31));
        // Two assets and two tools bought in January, each registered from
        // its purchase; TS002 sold and CC002 broken on 30/06.
        truck = post("MUA01", "2025-01-05", "211", "112", 12000000);
        const qint64 generator = post("MUA02", "2025-01-05", "211", "112", 12000000);
        // Tools are bought into 242 and drawn down by allocation, so the account should hold what
        // is still to be allocated. Here 12,000,000 is bought and two tools are charged 1,000,000
        // for six months, which leaves 0 after June.
        drill = post("MUA03", "2025-01-05", "242", "112", 6000000);
        const qint64 cutter = post("MUA04", "2025-01-05", "242", "112", 6000000);
        // The last argument ties the register entry to the voucher that bought it. The checks on
        // missing purchases depend on this link: once the voucher is deleted or voided, the entry
        // counts as having no purchase in the books.
        fa::register_asset(conn, "TS001", "Xe tải", 12000000, "2025-01-01", 12, {}, {}, {truck});
        fa::register_asset(conn, "TS002", "Máy phát", 12000000, "2025-01-01", 12, {}, {}, {generator});
        fa::register_tool(conn, "CC001", "Máy khoan", 6000000, "2025-01-01", 6, {}, {}, {drill});
        fa::register_tool(conn, "CC002", "Máy cắt", 6000000, "2025-01-01", 6, {}, {}, {cutter});
        // Months are charged in order, and for each one the preview of that month is what gets
        // posted. Each asset loses 12,000,000 / 12 = 1,000,000 a month and each tool 6,000,000 / 6
        // = 1,000,000, so by June an asset has 6,000,000 left and a tool nothing.
        for (int month = 1; month <= 6; ++month) {
            const QString period = QString("2025-%1").arg(month, 2, 10, QLatin1Char('0'));
            for (const fa::Kind kind : {fa::Kind::asset, fa::Kind::tool})
                fa::post(conn, kind, period, fa::preview(conn, kind, period));
        }
        // The disposals follow the June charge and carry June's last day, so no charge falls in a
        // later month. Only TS001 and CC001 remain in use, which is why the account findings below
        // name those two alone.
        fa::dispose_asset(conn, id_of("fixed_assets", "TS002"), "2025-06-30", QString("Bán"), "TLTS01", "Bán");
        fa::dispose_tool(conn, id_of("tools", "CC002"), "2025-06-30", QString("Hỏng"), "TLCC01", "Hỏng");

        // A project charged in March and April, handed over on the last day.
        construction::create_project(conn, "CT01", "Nhà kho", std::nullopt, "2025-03-01", 1e9);
        const qint64 project = id_of("construction_projects", "CT01");
        construction::add_other_cost(conn, project, "2025-03-05", 10000000, "334", "CPCT01", "Nhân công");
        construction::add_other_cost(conn, project, "2025-04-10", 5000000, "334", "CPCT02", "Nhân công");
        // The handover takes out everything charged so far, 10,000,000 + 5,000,000 = 15,000,000,
        // on the day of the last cost. Any earlier date would make the project's 154 negative, and
        // two cases below rely on that.
        handover = construction::close_project(conn, project, "2025-04-10", "KCCT01", "Bàn giao").voucher_id;

        // 1,000 USD received on 10/06 at 25,000, June revalued at 25,500.
        receipt = post("BC01", "2025-06-10", "1122", "411", 25000000);
        // The revaluation brings 25,000,000 up to 1,000 × 25,500 = 25,500,000 and so posts a
        // difference of 500,000. The first member of the returned pair serves as the voucher's id
        // when a case alters its journal line.
        june = forex::revalue_account(conn, "1122", "USD", "2025-06", 1000, 25500, "2025-06-30", "DGTG01", "Tháng 6")
                   .first;

        // 6,000,000 offset between a customer record and a supplier record.
        const qint64 customer = testing_support::add_partner(conn, "KH01", "Công ty An");
        // One company is kept as two partner records, so its debt as a customer and its claim as a
        // supplier lie on different partners and need an offset to meet.
        const qint64 supplier = testing_support::add_partner(conn, "NCC01", "Công ty An (NCC)");
        voucher_approval::submit_or_post(conn, "PKT", "BAN01", "2025-02-01", QString("Bán"), customer,
                                         {{"131", "511", 10000000, {}, {}}}, std::nullopt);
        voucher_approval::submit_or_post(conn, "PKT", "MUA05", "2025-02-01", QString("Mua"), supplier,
                                         {{"156", "331", 8000000, {}, {}}}, std::nullopt);
        // The 6,000,000 is within both balances, 10,000,000 on 131 and 8,000,000 on 331. It is
        // posted as two vouchers that meet on 3388: BT01 credits that account and BT01-B debits
        // it. Together they leave it at 0; with either one gone, 6,000,000 stays there.
        debt_offset::post_offset(conn, "2025-03-05", "BT01", customer, supplier, 6000000);
    }
    // The fixed date is global to the process, so it is given back here; otherwise later tests
    // would run on 31/12/2025.
    void TearDown() override { app_clock::reset(); }

    // Posts a one-line voucher with no partner and returns its id. The description is built from
    // the number, so callers supply only what the checks look at: date, accounts and amount.
    qint64 post(const QString& no, const QString& date, const QString& debit, const QString& credit, double amount) {
        return voucher_approval::submit_or_post(conn, "PKT", no, date, QString("Chứng từ ") + no, std::nullopt,
                                                {{debit, credit, amount, {}, {}}}, std::nullopt)
            .voucher_id;
    }
    qint64 id_of(const QString& table, const QString& code) {
        // The table name is spliced into the SQL because a name cannot be bound as a parameter;
        // callers pass literals. The code itself is bound.
        return db::scalar(conn, QString("SELECT id FROM %1 WHERE code = ?").arg(table), {code}).toLongLong();
    }
    // Charge vouchers get their numbers from the program, so the expected messages look them up by
    // type and month, for example KH in "2025-04". This works because SetUp posts one voucher of
    // each kind a month.
    QString no_of(const QString& type, const QString& period) {
        return db::scalar(conn,
                          "SELECT voucher_no FROM vouchers WHERE voucher_type = ? AND substr(voucher_date, 1, 7) = ?",
                          {type, period})
            .toString();
    }
    // Every finding of the five checks, as "category|message".
    QStringList findings() {
        // The order of the checks in the loop below is the order of the lines in the result. The
        // expected lists are compared in that order, so moving a check means moving its texts too.
        QStringList out;
        for (const auto check : {&data_check::check_charges_after_disposal, &data_check::check_asset_and_tool_accounts,
                                 &data_check::check_project_work_in_progress, &data_check::check_revaluations,
                                 &data_check::check_debt_offsets})
            for (const CheckIssue& i : check(conn)) out << i.category + "|" + i.message;
        return out;
    }

    // Voucher ids set by SetUp for the cases that delete, void, redate or alter one voucher. The
    // remaining vouchers are reached by number or code.
    qint64 truck = 0, drill = 0, handover = 0, receipt = 0, june = 0;
};

// The baseline for the cases below: if the sound books gave a finding of their own, a doctored
// case could not show what its damage caused. The full run is held to less, since a finding below
// "error" is tolerated there.
TEST_F(RegisterChecks, BooksPostedThroughTheEnginesGiveNoFinding) {
    EXPECT_EQ(findings(), QStringList{});
    // Nor do the other checks find anything in these registers.
    for (const CheckIssue& i : data_check::run_checks(conn))
        EXPECT_FALSE(i.severity == "error") << i.category.toStdString() << ": " << i.message.toStdString();
}

TEST_F(RegisterChecks, EachDoctoredRegisterIsNamed) {
    const QString revaluation_head = "Đánh giá lại ngoại tệ|Đánh giá lại tỷ giá TK 1122 kỳ 06/2025 (chứng từ DGTG01)";
    // Builds the finding for a 1122 balance that no longer equals the 25,500,000 the revaluation
    // worked out. Without the receipt just the difference is left, 500,000; with the difference
    // cut to 400,000 the account holds 25,000,000 + 400,000 = 25,400,000. Two cases pass these
    // figures in.
    const auto book_balance = [&](const QString& book) {
        return revaluation_head +
               " đã tính số dư ngoại tệ 1,000.00 × tỷ giá 25,500.00 = 25,500,000 đồng, nhưng số dư TK 1122 đến ngày "
               "30/06/2025 trên sổ nay là " +
               book +
               ": chênh lệch tỷ giá đã ghi vào TK 413 không còn khớp với số ngoại tệ thực có. Có thể chứng từ ngoại tệ "
               "của kỳ đã bị xóa, sửa hoặc ghi thêm sau khi đánh giá lại: hãy xóa chứng từ đánh giá lại (và các kỳ "
               "sau của TK 1122), kiểm tra lại chứng từ rồi đánh giá lại.";
    };
    // Each case pairs one kind of damage with the complete list of findings it must give. In the
    // first, 211 took in 24,000,000 and lost 12,000,000 with TS002; without MUA01 it stands at 0,
    // while 214 still holds the 6,000,000 charged on TS001. That one deletion therefore shows up
    // three times: depreciation above cost, cost missing from 211, and an asset with no purchase.
    const struct {
        const char* name;
        std::function<void()> doctor;
        QStringList expected;
    } cases[] = {
        {"an asset's purchase deleted under its depreciation",
         [&] { db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {truck}); },
         {"Khấu hao vượt nguyên giá|Hao mòn lũy kế trên sổ (TK 214, dư Có 6,000,000) vượt nguyên giá trên sổ (TK "
          "211, dư Nợ 0) 6,000,000. Tài sản đang khấu hao trên các TK này: TS001 - Xe tải (nguyên giá 12,000,000, "
          "đã khấu hao 6,000,000). Có thể chứng từ ghi tăng (mua) tài sản đã bị xóa hoặc hủy sau khi trích khấu "
          "hao: hãy ghi lại chứng từ đó, hoặc xóa các chứng từ khấu hao của tài sản không còn.",
          "Nguyên giá TSCĐ|Số dư TK 211 là 0, ít hơn nguyên giá 12,000,000 của các tài sản đang dùng trong sổ tài "
          "sản (thiếu 12,000,000): sổ tài sản giữ một giá trị không có trên sổ sách, và vẫn trích khấu hao trên "
          "đó. Tài sản không có chứng từ mua trong sổ: TS001 - Xe tải (nguyên giá 12,000,000, còn lại 6,000,000, "
          "bắt đầu 01/01/2025). Cách xử lý: xem mục \"Tài sản chưa có chứng từ mua\".",
          "Tài sản chưa có chứng từ mua|Tài sản đang dùng không có chứng từ mua trong sổ (chưa chọn, hoặc chứng từ "
          "mua đã bị xóa hay hủy): TS001 - Xe tải (nguyên giá 12,000,000, còn lại 6,000,000, bắt đầu 01/01/2025). "
          "Nếu tài sản được mua bằng một chứng từ còn trong sổ, hãy chọn chứng từ đó làm chứng từ mua (Tài sản, "
          "công cụ, chi phí > Sửa tài sản: chọn tài sản, bấm \"Sửa tài sản đã chọn\" rồi chọn ở \"Chứng từ "
          "mua\"); nếu chứng từ mua đã bị xóa nhầm, hãy ghi lại chứng từ đó rồi chọn nó; tài sản có từ trước khi "
          "dùng chương trình thì chọn \"Có từ trước khi dùng chương trình (số dư đầu kỳ)\". Nếu công ty không có "
          "tài sản đó (mua nhầm, đã trả lại người bán), hãy xóa các chứng từ khấu hao của nó rồi xóa nó khỏi sổ "
          "(Tài sản, công cụ, chi phí > Sửa tài sản: chọn tài sản rồi bấm \"Xóa tài sản khỏi sổ\"), rồi trích lại "
          "khấu hao các kỳ đó cho các tài sản còn lại."}},
        {"a tool's purchase voided with its allocation running",
         [&] {
             // As an older version let it go: the link is refused now.
             db::exec(conn, "UPDATE tools SET purchase_voucher_id = NULL WHERE code = 'CC001'");
             // The link is off only for this call and is put back on the next line, so the
             // register points at a voucher that is now voided. The void takes 6,000,000 out of
             // 242: 12,000,000 bought, less 12,000,000 allocated, less 6,000,000 gives the
             // -6,000,000 in the finding.
             general_ledger_extras::void_voucher(conn, drill, "2025-06-30", db::next_voucher_no(conn, "HDH"), "Sai");
             db::exec(conn, "UPDATE tools SET purchase_voucher_id = ? WHERE code = 'CC001'", {drill});
         },
         {"Chi phí trả trước|Số dư TK 242 là -6,000,000, ít hơn giá trị còn lại 0 của các công cụ đang dùng trong "
          "sổ công cụ (thiếu 6,000,000): sổ công cụ giữ một giá trị không có trên sổ sách, và vẫn phân bổ trên đó. "
          "Công cụ không có chứng từ mua trong sổ: CC001 - Máy khoan (nguyên giá 6,000,000, còn lại 0, bắt đầu "
          "01/01/2025). Cách xử lý: xem mục \"Công cụ chưa có chứng từ mua\".",
          "Công cụ chưa có chứng từ mua|Công cụ đang dùng không có chứng từ mua trong sổ (chưa chọn, hoặc chứng từ "
          "mua đã bị xóa hay hủy): CC001 - Máy khoan (nguyên giá 6,000,000, còn lại 0, bắt đầu 01/01/2025). Nếu "
          "công cụ được mua bằng một chứng từ còn trong sổ, hãy chọn chứng từ đó làm chứng từ mua (Tài sản, công "
          "cụ, chi phí > Sửa công cụ, chi phí: chọn công cụ, bấm \"Sửa công cụ đã chọn\" rồi chọn ở \"Chứng từ "
          "mua\"); nếu chứng từ mua đã bị xóa nhầm, hãy ghi lại chứng từ đó rồi chọn nó; công cụ có từ trước khi "
          "dùng chương trình thì chọn \"Có từ trước khi dùng chương trình (số dư đầu kỳ)\". Nếu công ty không có "
          "công cụ đó (mua nhầm, đã trả lại người bán), hãy xóa các chứng từ phân bổ của nó rồi xóa nó khỏi sổ "
          "(Tài sản, công cụ, chi phí > Sửa công cụ, chi phí: chọn công cụ rồi bấm \"Xóa công cụ khỏi sổ\"), rồi "
          "phân bổ lại các kỳ đó cho các công cụ còn lại."}},
        {"a tool's purchase dated after the months it was allocated",
         [&] {
             // The closing balance of 242 is still right, so only a check that follows the account
             // through time can see this. On 31 January two tools are charged 1,000,000 each with
             // nothing bought yet, hence -2,000,000 from that day.
             db::exec(conn, "UPDATE vouchers SET voucher_date = '2025-03-15' WHERE voucher_no IN ('MUA03', 'MUA04')");
         },
         {"Chi phí trả trước âm|TK 242 âm 2,000,000 từ ngày 31/01/2025: chi phí trả trước đã phân bổ nhiều hơn số "
          "đã ghi vào tài khoản. Công cụ phân bổ trên TK này: CC001 - Máy khoan (nguyên giá 6,000,000, đã phân bổ "
          "6,000,000). Có thể chứng từ mua công cụ đã bị xóa hoặc hủy trong khi công cụ vẫn được phân bổ: hãy ghi "
          "lại chứng từ đó, hoặc xóa các chứng từ phân bổ của công cụ không còn."}},
        {"an asset bought and never registered",
         [&] { post("MUA06", "2025-02-10", "211", "112", 5000000); },
         {"Nguyên giá TSCĐ|Số dư TK 211 là 17,000,000, nhiều hơn nguyên giá 12,000,000 của các tài sản đang dùng "
          "trong sổ tài sản (chênh 5,000,000): có thể có tài sản đã mua mà chưa đăng ký, nên chưa được trích khấu "
          "hao. Chứng từ ghi Nợ TK 211 chưa gắn hết với tài sản nào: MUA06 ngày 10/02/2025 (còn 5,000,000). Hãy "
          "đăng ký tài sản từ chứng từ đó (Tài sản, công cụ, chi phí > Đăng ký tài sản: chọn chứng từ ở \"Chứng từ "
          "mua\")."}},
        {"disposals dated back before months charged",
         [&] {
             // April, May and June now come after the disposal month, giving 3 × 1,000,000 =
             // 3,000,000 charged too late. March, the month of the disposal itself, is not
             // counted.
             db::exec(conn, "UPDATE fixed_assets SET disposal_date = '2025-03-15' WHERE code = 'TS002'");
             db::exec(conn, "UPDATE vouchers SET voucher_date = '2025-03-15' WHERE voucher_no = 'TLTS01'");
             // For the tool only the register's date moves. The finding quotes 10/02/2025 although
             // the voucher TLCC01 keeps its June date, so the check goes by the register. March to
             // June make 4 × 1,000,000 = 4,000,000.
             db::exec(conn, "UPDATE tools SET disposal_date = '2025-02-10' WHERE code = 'CC002'");
         },
         {QString("Khấu hao sau thanh lý|Tài sản TS002 - Máy phát đã thanh lý ngày 15/03/2025 (chứng từ TLTS01) "
                  "nhưng vẫn được trích khấu hao 3,000,000 của các kỳ sau tháng thanh lý: kỳ 04/2025 (chứng từ %1), "
                  "05/2025 (chứng từ %2), 06/2025 (chứng từ %3). Hãy xóa chứng từ thanh lý (Tài sản, công cụ, chi "
                  "phí > Sửa tài sản: chọn tài sản ở \"Tài sản đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\"), xóa "
                  "các chứng từ khấu hao đó (Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn kỳ "
                  "rồi bấm \"Xóa chứng từ khấu hao kỳ này\"), thanh lý lại rồi trích lại khấu hao các kỳ đó cho các "
                  "tài sản còn lại.")
              .arg(no_of("KH", "2025-04"), no_of("KH", "2025-05"), no_of("KH", "2025-06")),
          QString("Phân bổ sau thanh lý|Công cụ CC002 - Máy cắt đã thanh lý ngày 10/02/2025 (chứng từ TLCC01) nhưng "
                  "vẫn được phân bổ 4,000,000 của các kỳ sau tháng thanh lý: kỳ 03/2025 (chứng từ %1), 04/2025 "
                  "(chứng từ %2), 05/2025 (chứng từ %3), 06/2025 (chứng từ %4). Hãy xóa chứng từ thanh lý (Tài sản, "
                  "công cụ, chi phí > Sửa công cụ, chi phí: chọn công cụ ở \"Công cụ đã thanh lý\" rồi bấm \"Xóa "
                  "chứng từ thanh lý\"), xóa các chứng từ phân bổ đó (Tài sản, công cụ, chi phí > Chứng từ phân bổ > "
                  "Phân bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ phân bổ kỳ này\"), thanh lý lại rồi phân bổ lại các "
                  "kỳ đó cho các công cụ còn lại.")
              .arg(no_of("PBCC", "2025-03"), no_of("PBCC", "2025-04"), no_of("PBCC", "2025-05"),
                   no_of("PBCC", "2025-06"))}},
        {"a handover dated back before the project's own costs",
         [&] { db::exec(conn, "UPDATE vouchers SET voucher_date = '2025-03-31' WHERE id = ?", {handover}); },
         {"Chi phí công trình|Công trình CT01 - Nhà kho: chi phí dở dang (TK 154) của công trình âm 5,000,000 từ "
          "ngày 31/03/2025. Chứng từ bàn giao KCCT01 ngày 31/03/2025 đã kết chuyển cả chi phí ghi đến ngày "
          "10/04/2025: hãy xóa chứng từ bàn giao đó rồi bàn giao lại từ ngày 10/04/2025."}},
        {"the same, closed by a version that kept no link to its handover",
         [&] {
             // The handover removes 15,000,000 on 31 March, when only the 10,000,000 of 5 March
             // has been charged. The project stands at -5,000,000 until the cost of 10 April
             // arrives.
             db::exec(conn, "UPDATE vouchers SET voucher_date = '2025-03-31' WHERE id = ?", {handover});
             // With no link the check still sees the negative balance but cannot tell which
             // voucher closed the project. The expected text therefore stops after the date and
             // names no handover to delete.
             db::exec(conn, "UPDATE construction_projects SET handover_voucher_id = NULL");
         },
         {"Chi phí công trình|Công trình CT01 - Nhà kho: chi phí dở dang (TK 154) của công trình âm 5,000,000 từ "
          "ngày 31/03/2025."}},
        {"a foreign receipt deleted under its revaluation",
         [&] { db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {receipt}); },
         {book_balance("500,000")}},
        {"a revaluation's difference changed",
         [&] { db::exec(conn, "UPDATE journal_lines SET amount = 400000 WHERE voucher_id = ?", {june}); },
         {revaluation_head + " ghi nhận chênh lệch 500,000 nhưng chứng từ ghi vào TK 413 400,000. Hãy xóa chứng từ "
                             "đánh giá lại đó (và các kỳ sau của TK 1122) rồi đánh giá lại.",
          book_balance("25,400,000")}},
        {"the second half of an offset gone",
         [&] { db::exec(conn, "DELETE FROM vouchers WHERE voucher_no = 'BT01-B'"); },
         {"Công nợ|Chứng từ bù trừ công nợ BT01 ngày 05/03/2025 (Nợ 331 / Có 3388 6,000,000) không còn chứng từ "
          "BT01-B đi cùng: TK 3388 đang giữ 6,000,000 không thuộc đối tượng nào. Hãy xóa chứng từ BT01 rồi lập lại "
          "bút toán bù trừ."}},
        {"the first half of an offset gone",
         [&] { db::exec(conn, "DELETE FROM vouchers WHERE voucher_no = 'BT01'"); },
         {"Công nợ|Chứng từ bù trừ công nợ BT01-B ngày 05/03/2025 (Nợ 3388 / Có 131 6,000,000) không còn chứng từ "
          "BT01 đi cùng: TK 3388 đang giữ 6,000,000 không thuộc đối tượng nào. Hãy xóa chứng từ BT01-B rồi lập lại "
          "bút toán bù trừ."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db::Tx doctored(conn);  // rolled back: every case starts from the sound books
        // The damage and the checks run on the same connection, so findings() sees the changes
        // although they are not committed.
        c.doctor();
        // The whole list is compared, so an extra finding fails the case just as a missing one
        // does. The actual findings are printed on failure because the texts are long.
        EXPECT_EQ(findings(), c.expected) << findings().join("\n").toStdString();
    }
    // Shows that the last rollback really restored the books and that no case left damage behind.
    EXPECT_EQ(findings(), QStringList{});
}

}  // namespace
