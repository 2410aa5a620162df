// The e-invoice service's settings screen, and the publication of a sales
// invoice from the sales invoice list against a service on 127.0.0.1.
#include "core/db_credentials.h"
#include "core/db_voucher_delete.h"
#include "core/secure_storage.h"
#include "einvoice/viettel_einvoice.h"
#include "key_home.h"
#include "stock/stock_guard.h"
#include "support.h"
#include "table_texts.h"
#include "trading/trading_books.h"
#include "trading/trading_vouchers.h"
#include "ui/einvoice/viettel_einvoice_settings_tab.h"
#include "ui/shell/screen_factory.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/widgets/prompts.h"
#include "viettel_test_service.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

using nlohmann::ordered_json;
using testing_support::button_with_text;
using testing_support::expect_prompt;
namespace tv = trading_vouchers;

// ---------------------------------------------------------------- settings

class ViettelSettingsScreen : public testing_support::DbTest {
protected:
    // The override outlives the test that sets it, so it is lifted here; TearDown also runs when a
    // fatal assertion has cut the test short, and the next test then sees the real state of the
    // library again.
    void TearDown() override { viettel_einvoice::_set_dependencies_available(std::nullopt); }
    ui::ScriptedPrompts prompts;
};

TEST_F(ViettelSettingsScreen, LoadsAndSaves) {
    QWidget* built = ui::screens::viettel_einvoice_settings(conn, "Hóa đơn điện tử Viettel");
    // The factory hands back a plain pointer. It is owned before the cast is checked, so the
    // screen is freed even if the assertion on its type ends the test.
    std::unique_ptr<QWidget> owner(built);
    auto* screen = dynamic_cast<ui::ViettelEInvoiceSettingsTab*>(built);
    ASSERT_TRUE(screen);
    for (QLineEdit* field : {screen->username_input, screen->password_input, screen->supplier_tax_code_input,
                             screen->template_code_input, screen->invoice_series_input})
        EXPECT_EQ(field->text(), "");
    // With nothing stored the address alone has a fallback; the other fields open empty.
    EXPECT_EQ(screen->base_url_input->text(), db::VIETTEL_DEFAULT_BASE_URL);
    EXPECT_EQ(screen->password_input->echoMode(), QLineEdit::Password);
    EXPECT_EQ(screen->supplier_tax_code_input->placeholderText(), "VD: 0100109106-503");
    EXPECT_FALSE(screen->missing_label);  // the TLS library is installed here

    // The inputs carry blanks and a tab at either end. They are trimmed before they are stored,
    // except in the password, where a space may be a real character: " mk bí mật " has to come
    // back with both its outer spaces.
    screen->username_input->setText("  0101234567-999 ");
    screen->password_input->setText(" mk bí mật ");
    screen->supplier_tax_code_input->setText(" 0100109106-503");
    screen->template_code_input->setText("1/0173 ");
    screen->invoice_series_input->setText("\tK24TJS");
    screen->base_url_input->setText(" https://api.vi.vn/ ");
    screen->save_btn->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lưu cấu hình kết nối Viettel S-Invoice.");
    const db::ViettelSettings kept = db::get_viettel_einvoice_settings(conn);
    EXPECT_EQ(kept.username, "0101234567-999");
    EXPECT_EQ(kept.password, " mk bí mật ");
    EXPECT_EQ(kept.supplier_tax_code, "0100109106-503");
    EXPECT_EQ(kept.template_code, "1/0173");
    EXPECT_EQ(kept.invoice_series, "K24TJS");
    EXPECT_EQ(kept.base_url, "https://api.vi.vn/");

    // A second screen on the same connection has no link to the first one's widgets, so what it
    // shows comes from the database.
    ui::ViettelEInvoiceSettingsTab again(conn);
    EXPECT_EQ(again.password_input->text(), " mk bí mật ");
    EXPECT_EQ(again.base_url_input->text(), "https://api.vi.vn/");

    // Everything empty: stored so, the address as the default.
    for (QLineEdit* field : {again.username_input, again.password_input, again.supplier_tax_code_input,
                             again.template_code_input, again.invoice_series_input, again.base_url_input})
        field->clear();
    again.save_btn->click();
    EXPECT_EQ(prompts.last()->title, "Thành công");
    // The default address is supplied when the settings are read. Saving does not write it back
    // into the field, which stays empty on this screen while the read below returns the default.
    EXPECT_EQ(again.base_url_input->text(), "");
    const db::ViettelSettings cleared = db::get_viettel_einvoice_settings(conn);
    EXPECT_EQ(cleared.username, "");
    EXPECT_EQ(cleared.password, "");
    EXPECT_EQ(cleared.base_url, db::VIETTEL_DEFAULT_BASE_URL);
}

TEST_F(ViettelSettingsScreen, TellsWhatCannotWork) {
    // The override comes before the screen is built, because the warning label is made for a
    // screen without the library; in LoadsAndSaves the same pointer is null.
    viettel_einvoice::_set_dependencies_available(false);
    ui::ViettelEInvoiceSettingsTab screen(conn);
    ASSERT_TRUE(screen.missing_label);
    EXPECT_TRUE(screen.missing_label->text().startsWith("⚠ "));
    EXPECT_EQ(screen.missing_label->styleSheet(), "color: #b30000;");

    // A password that cannot be protected here is said so; the rest is kept.
    testing_support::KeyHome keys;
    // Blocked just for the save: the user name must still be stored, the password must not be
    // stored in any form, and the prompt is a warning instead of the usual success.
    keys.block();
    screen.username_input->setText("u");
    screen.password_input->setText("mk");
    screen.save_btn->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Chưa lưu được mật khẩu");
    EXPECT_TRUE(prompts.last()->text.contains("không lưu được mật khẩu"));
    keys.unblock();
    EXPECT_EQ(db::get_viettel_einvoice_settings(conn).username, "u");
    EXPECT_EQ(db::get_viettel_einvoice_settings(conn).password, "");
    // The label speaks of a stored password that can no longer be read. Here none was stored, so
    // it stays hidden.
    EXPECT_TRUE(screen.lost_label->isHidden());

    // A stored password whose key file is gone: entered again, as it says.
    screen.password_input->setText("mk");
    // With the keys usable again this save stores the password and leaves a key file behind;
    // removing the file returns false if there is none, so the next assertion also proves that it
    // was made.
    screen.save_btn->click();
    ASSERT_TRUE(QFile::remove(secure_storage::key_file_path()));
    ui::ViettelEInvoiceSettingsTab reopened(conn);
    EXPECT_EQ(reopened.password_input->text(), "");
    // isHidden() and not isVisible(): the screen is never shown in this test, and a child of a
    // window that is not shown counts as not visible whatever its own state.
    EXPECT_FALSE(reopened.lost_label->isHidden());
    EXPECT_EQ(reopened.lost_label->text(), secure_storage::lost_message("Viettel"));
}

// ---------------------------------------------------------------- publication

// A sales invoice of three lines for a customer with a tax code, the
// service's settings pointing at the test's service, the company of the
// logged-in administrator.
class PublishFromTheList : public testing_support::TradingBooksTest {
protected:
    void SetUp() override {
        // The date is fixed before the base set-up, so everything after it works with 10 June 2025
        // as today, later than the purchase of 1 June and the sales of 5 June.
        app_clock::set_today(QDate(2025, 6, 10));
        TradingBooksTest::SetUp();
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type, tax_code, address) VALUES "
                 "('KH01', 'Công ty An', 'customer', '0309876543', '5 Lê Lợi')");
        // Read straight after the insert, since the purchase below inserts rows of its own and
        // would change the last id.
        customer = db::last_insert_id(conn);
        // A hundred pieces in stock before the first sale: the tests sell a few at a time from
        // them, at most ten in one test.
        tv::purchase_in_multi(conn, {{.item_id = hh, .quantity = 100, .unit_price = 5000}},
                              testing_support::any_partner(conn), "2025-06-01", "PNM2506001", QStringLiteral("Nhập"));
        // The seller on the invoice sent is the company of the current user, so the name set here
        // and the row updated below must belong to the same user.
        db::set_current_username(conn, "admin");
        db::exec(conn,
                 "UPDATE users SET company_name = 'Công ty Bán', tax_code = '0100109106', address = 'Hà Nội' "
                 "WHERE username = 'admin'");
        ASSERT_TRUE(db::set_viettel_einvoice_settings(conn, "0100109106-999", "mk", "0100109106-503", "1/0173",
                                                      "K24TJS", service.base_url()));
        // The first line gives 3 × 111,111 = 333,333 of revenue and 33,333.3 of VAT, kept as
        // 33,333; dividing back no longer gives exactly 10 %. The second gives 30,000 at 0 %.
        invoice = sell("HDBH2506001", {{.item_id = hh, .quantity = 3, .unit_price = 111111, .vat_rate = 10},
                                       {.item_id = hh, .quantity = 2, .unit_price = 15000, .vat_rate = 0}});
        form = std::make_unique<ui::SalesInvoiceTab>(conn);
        list = std::make_unique<ui::SalesInvoiceRecentTab>(form.get());
    }
    void TearDown() override {
        // The list was built on a raw pointer to the form, so it has to go before the form does.
        list.reset();
        form.reset();
    }
    // Returns the voucher's id, which the tests use to read the row back. The number must differ
    // from sale to sale, as select() finds its row by it.
    qint64 sell(const QString& no, const std::vector<tv::TradingLine>& lines) {
        return tv::sales_invoice_multi(conn, lines, customer, "2025-06-05", no, QStringLiteral("Bán hàng"));
    }
    void select(const QString& no) {
        // Reloading first brings in sales and states written since the list was last read. Column
        // 1 holds the voucher number.
        list->reload();
        for (int r = 0; r < list->master_table->rowCount(); ++r)
            if (list->master_table->item(r, 1)->text() == no) list->master_table->selectRow(r);
    }
    // The whole publication, its prompts and its requests included, is over when this returns, so
    // answers have to be queued before it and results can be checked right after it.
    void click() { button_with_text(list.get(), "Phát hành hóa đơn điện tử (Viettel)...")->click(); }
    // The voucher must still exist: the result of the query is dereferenced without a check.
    db::Row stored(qint64 id) { return *db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {id}); }

    viettel_test::Service service;
    ui::ScriptedPrompts prompts;
    qint64 customer = 0, invoice = 0;
    std::unique_ptr<ui::SalesInvoiceTab> form;
    std::unique_ptr<ui::SalesInvoiceRecentTab> list;
};

TEST_F(PublishFromTheList, PublishesAndRecordsTheAnswer) {
    select("HDBH2506001");
    // Queued ahead because the question is asked in the middle of the click.
    prompts.answer(true);
    click();
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(prompts.asked[0].title, "Xác nhận phát hành");
    EXPECT_EQ(prompts.asked[0].text,
              "Phát hành hóa đơn điện tử cho 'HDBH2506001' - khách hàng 'Công ty An' qua Viettel "
              "S-Invoice?\n\nThao tác này gửi dữ liệu THẬT lên hệ thống hóa đơn điện tử, không "
              "thể hoàn tác.");
    expect_prompt(prompts, "information", "Đã gửi phát hành",
                  "Đã gửi phát hành hóa đơn HDBH2506001 qua Viettel S-Invoice.\nSố hóa đơn: K24TJS00000012\nMã giao "
                  "dịch: TX-1");
    const db::Row v = stored(invoice);
    EXPECT_EQ(v.text("einvoice_status"), "sent");
    EXPECT_EQ(v.text("einvoice_transaction_id"), "TX-1");
    EXPECT_EQ(v.text("einvoice_reservation_code"), "RC-9");
    EXPECT_EQ(v.text("einvoice_code_of_tax"), "M1-24");
    EXPECT_EQ(v.text("invoice_no"), "K24TJS00000012");

    // What went out: each issue with its own revenue and VAT, the rate snapped.
    ASSERT_EQ(service.requests.size(), 2u);
    // Publishing took two requests, and the invoice is the body of the second. The ordered JSON
    // type keeps the keys as they were sent, so comparing the dumped text below also checks their
    // order, which the plain type would lose by sorting them.
    const ordered_json sent = ordered_json::parse(service.requests[1].body.toStdString());
    EXPECT_EQ(sent["sellerInfo"].dump(),
              R"({"sellerLegalName":"Công ty Bán","sellerTaxCode":"0100109106","sellerAddressLine":"Hà Nội"})");
    EXPECT_EQ(sent["buyerInfo"]["buyerLegalName"], "Công ty An");
    EXPECT_EQ(sent["buyerInfo"]["buyerTaxCode"], "0309876543");
    EXPECT_EQ(sent["generalInvoiceInfo"]["invoiceNote"], "Bán hàng");
    ASSERT_EQ(sent["itemInfo"].size(), 2u);
    const ordered_json& first = sent["itemInfo"][0];
    EXPECT_EQ(first["itemCode"], "HH01");
    EXPECT_EQ(first["itemName"], "Bút bi");
    EXPECT_EQ(first["unitName"], "cái");
    EXPECT_EQ(first["quantity"].get<double>(), 3);
    EXPECT_EQ(first["itemTotalAmountWithoutTax"].get<double>(), 333333);
    EXPECT_EQ(first["taxAmount"].get<double>(), 33333);  // whole đồng: 9.99991 %, sent as 10
    EXPECT_EQ(first["taxPercentage"].get<double>(), 10);
    EXPECT_EQ(first["unitPrice"].get<double>(), 111111);
    const ordered_json& free_of_vat = sent["itemInfo"][1];
    EXPECT_EQ(free_of_vat["itemTotalAmountWithoutTax"].get<double>(), 30000);
    EXPECT_EQ(free_of_vat["taxAmount"].get<double>(), 0);
    EXPECT_EQ(free_of_vat["taxPercentage"].get<double>(), 0);

    // A second publication is asked about; No sends nothing.
    prompts.clear();
    select("HDBH2506001");
    // No answer has been queued since clear(), and the scripted question then gives no consent:
    // the service's count stays at the two requests of the first publication.
    click();
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(prompts.asked[0].title, "Hóa đơn đã từng phát hành");
    // The transaction in the question is the one recorded on the voucher by the first publication.
    EXPECT_TRUE(
        prompts.asked[0].text.startsWith("Hóa đơn HDBH2506001 đã được phát hành qua Viettel S-Invoice trước "
                                         "đó (mã giao dịch: TX-1)."));
    EXPECT_EQ(service.requests.size(), 2u);
}

TEST_F(PublishFromTheList, RefusalsKeepTheVoucherAsItWas) {
    // The service refuses: the status is put back.
    service.create = viettel_test::json(R"({"code":400,"message":"Sai ký hiệu hóa đơn"})", 400);
    select("HDBH2506001");
    prompts.answer(true);
    click();
    expect_prompt(prompts, "warning", "Không phát hành được hóa đơn", "Sai ký hiệu hóa đơn");
    // A readable refusal that names no invoice means none was made, so the status goes back to
    // null and the sale can be tried again. Answers that leave this open are treated otherwise, in
    // AnAnswerThatDoesNotTellLeavesTheInvoiceSending.
    EXPECT_TRUE(stored(invoice).is_null("einvoice_status"));
    EXPECT_TRUE(stored(invoice).is_null("invoice_no"));

    // Settings left incomplete: refused after the question, nothing sent.
    service.requests.clear();
    db::set_viettel_einvoice_settings(conn, "", "mk", "0100109106-503", "1/0173", "K24TJS", service.base_url());
    prompts.answer(true);
    click();
    EXPECT_TRUE(prompts.last()->text.endsWith("thiếu Tên đăng nhập."));
    EXPECT_TRUE(service.requests.empty());

    // Nothing selected; a voucher gone since the list was read.
    prompts.clear();
    list->master_table->clearSelection();
    // Clearing the selection leaves the current cell where it was; moving it to -1, -1 takes that
    // away too, so no row is chosen by either measure.
    list->master_table->setCurrentCell(-1, -1);
    click();
    expect_prompt(prompts, "information", "Chưa chọn hóa đơn", "Vui lòng chọn 1 hóa đơn trong danh sách phía trên.");
    select("HDBH2506001");
    // Deleted behind the list's back, after select() has reloaded it: the row is still shown and
    // selected, and the click has to find out from the database that the voucher is gone.
    db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {invoice});
    click();
    expect_prompt(prompts, "warning", "Không tìm thấy", "Chứng từ không còn tồn tại (có thể đã bị xóa).");
    EXPECT_EQ(prompts.count("question"), 0);
}

TEST_F(PublishFromTheList, LinesThatCannotBePairedStopThePublication) {
    // A revenue line added by hand: the lines no longer pair with the issues.
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) "
             "VALUES (?, '131', '511', 1000, 'Doanh thu bán hàng: Bút bi')",
             {invoice});
    // Two issues now face three revenue lines. The pairing is checked before anything is asked, so
    // no answer is queued and no question is expected.
    select("HDBH2506001");
    click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không phát hành được hóa đơn");
    EXPECT_TRUE(prompts.last()->text.startsWith("Không ghép được các dòng doanh thu, thuế GTGT"));
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(PublishFromTheList, AnAnswerThatDoesNotTellLeavesTheInvoiceSending) {
    // No answer, a gateway's error page, a success naming no invoice.
    const struct {
        viettel_test::Reply reply;
        const char* begins;
    } cases[] = {
        {viettel_test::dropped(), "Không kết nối được tới "},
        {viettel_test::Reply{502, "<html>Bad Gateway</html>", "text/html"}, "Cổng kết nối tới Viettel S-Invoice"},
        {viettel_test::json("{}"), "Viettel S-Invoice trả lời không kèm số hóa đơn"},
        // A success that cannot be read may have made the invoice all the
        // same: a number too long to read, a lone surrogate, bytes after the
        // document, a body cut short, a list, a page.
        {viettel_test::json(R"({"code":200,"result":{"invoiceNo":"K1","transactionID":"T1"},"n":)" +
                            QByteArray(10000, '9') + "}"),
         "Viettel S-Invoice báo thành công (HTTP 200) nhưng phản hồi không đọc được: "},
        {viettel_test::json(R"({"code":200,"result":{"invoiceNo":"\ud800","transactionID":"T1"}})"),
         "Viettel S-Invoice báo thành công (HTTP 200) nhưng phản hồi không đọc được: "},
        {viettel_test::json(R"({"code":200,"result":{"invoiceNo":"K1","transactionID":"T1"}} rác)"),
         "Viettel S-Invoice báo thành công (HTTP 200) nhưng phản hồi không đọc được: "},
        {viettel_test::json(R"({"code":200,"result":{"invoiceNo":"K1","transac)"),
         "Viettel S-Invoice báo thành công (HTTP 200) nhưng phản hồi không đọc được: "},
        {viettel_test::json(R"([{"code":200,"result":{"invoiceNo":"K1","transactionID":"T1"}}])"),
         "Viettel S-Invoice báo thành công (HTTP 200) nhưng phản hồi không đọc được: "},
        {viettel_test::Reply{201, "<html>Đã tạo</html>", "text/html"},
         "Viettel S-Invoice báo thành công (HTTP 201) nhưng phản hồi không đọc được: <html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.begins);
        // Each case leaves the voucher as "sending". Without this reset the next click would meet
        // the question about an invoice already published, as the last check of this test shows,
        // and not the plain confirmation.
        db::exec(conn, "UPDATE vouchers SET einvoice_status = NULL WHERE id = ?", {invoice});
        service.create = c.reply;
        select("HDBH2506001");
        prompts.answer(true);
        click();
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Không phát hành được hóa đơn");
        EXPECT_TRUE(prompts.last()->text.startsWith(QString::fromUtf8(c.begins))) << prompts.last()->text.toStdString();
        EXPECT_TRUE(prompts.last()->text.contains("trạng thái đang gửi"));
        // The status stays because the service may hold an invoice for this sale; going back to
        // null would let the next click make a second one. No number is stored either, not even
        // where the unreadable body shows one.
        EXPECT_EQ(stored(invoice).text("einvoice_status"), "sending");
        EXPECT_TRUE(stored(invoice).is_null("invoice_no"));
    }

    // It counts as sent: no deletion, and a new attempt is asked about.
    EXPECT_TRUE(testing_support::refusal_message([&] {
                    stock_guard::delete_voucher(conn, invoice);
                }).startsWith("Hóa đơn này đã được phát hành hóa đơn điện tử"));
    prompts.clear();
    // The row is still selected from the last case, and the voucher is still "sending", which is
    // enough for the question about an earlier publication.
    click();
    ASSERT_TRUE(prompts.last("question"));
    EXPECT_EQ(prompts.last("question")->title, "Hóa đơn đã từng phát hành");
}

// An answer naming the invoice made is never a failure that puts the voucher
// back unpublished (a second click would make a second invoice): a success
// written as a code records it; beside an error code it stays being sent.
TEST_F(PublishFromTheList, AnAnswerNamingAnInvoiceIsNeverAFailure) {
    // The codes "200" and "00", a null code and an empty one all count as success when an invoice
    // number comes with them. The last two cases carry a real error code, one beside an invoice
    // number and one beside a transaction alone, and either is enough to keep the voucher from
    // going back to unpublished.
    const struct {
        QByteArray body;
        const char* status;  // what the voucher keeps
        // Null where the voucher must stay without a number.
        const char* invoice_no;
    } cases[] = {
        {R"({"errorCode":"200","description":"Thành công","result":{"invoiceNo":"K24TJS00000020","transactionID":"TX-20"}})",
         "sent", "K24TJS00000020"},
        {R"({"code":"00","message":"Success","result":{"invoiceNo":"K24TJS00000021","transactionID":"TX-21"}})", "sent",
         "K24TJS00000021"},
        {R"({"errorCode":null,"description":null,"result":{"invoiceNo":"K24TJS00000024","transactionID":"TX-24"}})",
         "sent", "K24TJS00000024"},
        {R"({"errorCode":"","description":"","result":{"invoiceNo":"K24TJS00000025","transactionID":"TX-25"}})", "sent",
         "K24TJS00000025"},
        {R"({"errorCode":"E42","description":"Lỗi ký số","result":{"invoiceNo":"K24TJS00000022","transactionID":"TX-22"}})",
         "sending", nullptr},
        {R"({"code":500,"message":"Lỗi hệ thống","result":{"transactionID":"TX-23"}})", "sending", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        // All three columns are reset, since a success fills them. Otherwise the number
        // K24TJS00000025 of the fourth case would still be there in the fifth, which expects none.
        db::exec(conn,
                 "UPDATE vouchers SET einvoice_status = NULL, einvoice_transaction_id = NULL, invoice_no = NULL "
                 "WHERE id = ?",
                 {invoice});
        service.create = viettel_test::json(c.body);
        prompts.clear();
        select("HDBH2506001");
        prompts.answer(true);
        click();
        EXPECT_EQ(stored(invoice).text("einvoice_status"), c.status);
        if (c.invoice_no) {
            EXPECT_EQ(prompts.last()->title, "Đã gửi phát hành");
            EXPECT_EQ(stored(invoice).text("invoice_no"), c.invoice_no);
        } else {
            EXPECT_EQ(prompts.last()->title, "Không phát hành được hóa đơn");
            EXPECT_TRUE(prompts.last()->text.startsWith("Viettel S-Invoice trả lời (HTTP 200) có "))
                << prompts.last()->text.toStdString();
            EXPECT_TRUE(prompts.last()->text.contains("trạng thái đang gửi"));
            // The number beside an error code is not taken over, even though the answer names it.
            EXPECT_TRUE(stored(invoice).is_null("invoice_no"));
        }
    }
}

// Each line goes out with the rate or mark its sale recorded, never one
// guessed from its amounts (15 đồng at 5 % carries 1 đồng of VAT, 6.7 %),
// KCT as -2 and KKKNT as -1 of the service's format, each with its own
// group; the test's service takes only what the format takes.
TEST_F(PublishFromTheList, EachLineGoesOutAtTheRateOrMarkItsSaleRecorded) {
    const qint64 mixed =
        sell("HDBH2506002", {{.item_id = hh, .quantity = 2, .unit_price = 15000, .vat_mark = QStringLiteral("KCT")},
                             {.item_id = hh, .quantity = 1, .unit_price = 15, .vat_rate = 5},
                             {.item_id = hh, .quantity = 1, .unit_price = 20000, .vat_mark = QStringLiteral("KKKNT")}});
    select("HDBH2506002");
    prompts.answer(true);
    click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Đã gửi phát hành") << prompts.last()->text.toStdString();
    EXPECT_EQ(stored(mixed).text("einvoice_status"), "sent");
    // The last request is the invoice just sent; counting from the front would depend on how many
    // came before it.
    const ordered_json sent = ordered_json::parse(service.requests.back().body.toStdString());
    // Each item becomes "rate revenue VAT", so one comparison covers values and order. Numbers are
    // written with six significant digits, enough for these amounts; a million would turn into
    // 1e+06.
    QStringList items;
    for (const ordered_json& item : sent["itemInfo"])
        items << QString("%1 %2 %3")
                     .arg(item["taxPercentage"].get<double>())
                     .arg(item["itemTotalAmountWithoutTax"].get<double>())
                     .arg(item["taxAmount"].get<double>());
    EXPECT_EQ(items, QStringList({"-2 30000 0", "5 15 1", "-1 20000 0"}));
    // The groups come as -2, -1, 5, not in the order of the lines. The expected text is parsed and
    // dumped again so that its layout does not matter, while key order and number form still do.
    EXPECT_EQ(sent["taxBreakdowns"].dump(), ordered_json::parse(R"([
        {"taxPercentage":-2.0,"taxableAmount":30000.0,"taxAmount":0.0},
        {"taxPercentage":-1.0,"taxableAmount":20000.0,"taxAmount":0.0},
        {"taxPercentage":5.0,"taxableAmount":15.0,"taxAmount":1.0}])")
                                                .dump());

    // A sale stored before its issues kept their rates goes out at the one
    // rate the register holds for it; one of several rates is not guessed.
    const qint64 older = sell("HDBH2506003", {{.item_id = hh, .quantity = 1, .unit_price = 15, .vat_rate = 5}});
    // Both sales lose the rates of their issues. The register then decides: the older one has 5 %
    // alone, the fixture's invoice has 10 % and 0 %, which does not tell which line bears which.
    db::exec(conn, "UPDATE inventory_moves SET vat_rate = NULL WHERE voucher_id IN (?, ?)", {older, invoice});
    select("HDBH2506003");
    prompts.answer(true);
    click();
    EXPECT_EQ(prompts.last()->title, "Đã gửi phát hành");
    // 5 and not 6.7: the rate is taken from the register, not from 1 đồng on 15.
    EXPECT_EQ(ordered_json::parse(service.requests.back().body.toStdString())["itemInfo"][0]["taxPercentage"], 5.0);
    // Earlier publications in this test have already added requests, so the refusal is measured
    // against the count at this point.
    const size_t sent_before = service.requests.size();
    select("HDBH2506001");
    // Consent is queued, so that what stops this publication is the missing rates and not a No.
    prompts.answer(true);
    click();
    expect_prompt(
        prompts, "warning", "Không phát hành được hóa đơn",
        "Hóa đơn này được lập trước khi phần mềm ghi thuế suất của từng dòng hàng, và sổ hóa đơn GTGT của nó không "
        "cho biết dòng nào chịu thuế suất nào. Hãy mở hóa đơn để sửa, kiểm tra thuế suất từng dòng, lưu lại rồi "
        "phát hành.");
    EXPECT_EQ(service.requests.size(), sent_before);
    // The status is still null, which leaves the invoice open to the correction the message asks
    // for.
    EXPECT_TRUE(stored(invoice).is_null("einvoice_status"));
}

}  // namespace
