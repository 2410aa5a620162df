/*
 * Checks the lookup that fills a partner's name and address from the tax code, first on three bare
 * fields and then behind the buttons of both partner forms. A test server plays the public
 * service: a test sets its reply, starts the lookup, and then compares the fields, the messages
 * and the requests that arrived. The fixture stores the server's address in the settings before
 * each test, so the lookup goes there and not to the default service. The reply must be set before
 * the lookup starts.
 */
#include "catalogs/tax_lookup.h"
#include "core/app_branding.h"
#include "support.h"
#include "tax_lookup_test_server.h"
#include "ui/catalogs/partners_tab.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/catalogs/tax_lookup_helper.h"
#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using testing_support::DbTest;
namespace srv = tax_lookup_test;

// The path the lookup must ask for once its blanks are removed from the typed code; replies are
// registered under it.
const QString CODE_PATH = QStringLiteral("/v2/business/0101243150");

// The three line edits stand in for a form, so the helper is tested without the rest of a dialog.
class TaxLookupForm : public DbTest {
protected:
    void SetUp() override { db::set_setting(conn, tax_lookup::LOOKUP_URL_SETTING, server.url_template()); }
    // Runs the lookup over the three fields as they are typed.
    std::optional<tax_lookup::TaxCodeInfo> run(const QString& tax, const QString& name, const QString& address) {
        // All three fields are set on each run, so nothing is left over from an earlier lookup in
        // the same test.
        tax_input.setText(tax);
        name_input.setText(name);
        address_input.setText(address);
        auto result = ui::fill_from_tax_code(conn, &parent, &tax_input, &name_input, &address_input);
        // Checked after every run, because a failed lookup must restore the cursor just as a
        // successful one does.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the wait cursor is gone
        return result;
    }
    QStringList fields() const { return {tax_input.text(), name_input.text(), address_input.text()}; }

    srv::Server server;
    ui::ScriptedPrompts prompts;
    QWidget parent;
    QLineEdit tax_input, name_input, address_input;
};

TEST_F(TaxLookupForm, TheDefaultAddressIsThePublicServiceOverHttps) {
    // Removes the address set for the test server, which brings the built-in default back. This
    // test only reads the options and sends no request.
    db::set_setting(conn, tax_lookup::LOOKUP_URL_SETTING, std::nullopt);
    EXPECT_EQ(ui::tax_lookup_options(conn).url_template, "https://api.vietqr.io/v2/business/{mst}");
    EXPECT_EQ(ui::tax_lookup_options(conn).timeout_ms, 8000);
}

TEST_F(TaxLookupForm, EachFailureIsAWarningAndChangesNoField) {
    const QString NO_CODE = QStringLiteral(
        "Dịch vụ tra cứu trả lời không kèm mã số thuế (mã đã hỏi: 0101243150): kết quả không được dùng. Bạn có thể "
        "nhập tay.");
    const struct {
        const char* name;
        const char* typed;
        srv::Reply reply;
        QString message;
    } cases[] = {
        {"malformed", "0101 24315", srv::found("0101243150", "A", "B"),
         QStringLiteral("Mã số thuế gồm 10 số (hoặc 13 số cho đơn vị phụ thuộc, 12 số định danh cá nhân cho cá nhân và "
                        "hộ kinh doanh). Vui lòng kiểm tra lại.")},
        {"empty", "", srv::found("0101243150", "A", "B"),
         QStringLiteral("Mã số thuế gồm 10 số (hoặc 13 số cho đơn vị phụ thuộc, 12 số định danh cá nhân cho cá nhân và "
                        "hộ kinh doanh). Vui lòng kiểm tra lại.")},
        {"HTTP 404", " 0101243150", srv::status(404),
         QStringLiteral("Không tra cứu được (máy chưa có mạng hoặc dịch vụ tra cứu đang bận). Bạn có thể nhập tay.")},
        {"JSON array", " 0101243150", srv::json("[]"), QStringLiteral("Dịch vụ tra cứu trả về dữ liệu không hợp lệ.")},
        {"not found", " 0101243150", srv::not_found(),
         QStringLiteral("Không tìm thấy mã số thuế này trong dữ liệu của Tổng cục Thuế. Hãy kiểm tra lại mã số "
                        "thuế hoặc nhập tay.")},
        // An answer that does not name the code asked exactly once may be
        // about any company: another's name and address are never filled in.
        {"no id", " 0101243150", srv::found("", "Công ty Khác", "TP HCM"), NO_CODE},
        {"blank id", " 0101243150", srv::json(R"({"code":"00","data":{"id":"  ","name":"Công ty Khác"}})"), NO_CODE},
        {"id twice", " 0101243150",
         srv::json(R"({"code":"00","data":{"id":"0309999999","i\u0064":"0101243150","name":"Công ty Khác"}})"),
         QStringLiteral("Dịch vụ tra cứu trả về dữ liệu không hợp lệ.")},
        {"id a number", " 0101243150", srv::json(R"({"code":"00","data":{"id":101243150,"name":"Công ty Khác"}})"),
         QStringLiteral("Dịch vụ tra cứu trả về dữ liệu không hợp lệ.")},
        {"deep", " 0101243150", srv::json(QByteArray(20000, '[') + QByteArray(20000, ']')),
         QStringLiteral("Dịch vụ tra cứu trả về dữ liệu không hợp lệ.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.answer(CODE_PATH.toLatin1(), c.reply);
        // Drops the message of the case before, so the count of one below belongs to this case
        // alone.
        prompts.clear();
        // The address is left empty on purpose: a field that is free to be filled would show at
        // once if a rejected reply were used.
        EXPECT_FALSE(run(QString::fromLatin1(c.typed), QStringLiteral("Tên gõ tay"), QString()));
        ASSERT_EQ(prompts.asked.size(), 1u);
        EXPECT_EQ(prompts.last()->kind, "warning");
        EXPECT_EQ(prompts.last()->title, "Tra cứu mã số thuế");
        EXPECT_EQ(prompts.last()->text, c.message);
        // The tax code also keeps its leading blank, as it is rewritten only after a lookup that
        // succeeded.
        EXPECT_EQ(fields(), (QStringList{c.typed, "Tên gõ tay", ""}));
    }
    // Ten cases, of which the first two fail the check of the typed code before anything is sent.
    EXPECT_EQ(server.requests.size(), 8u);  // the malformed and empty codes sent nothing
}

TEST_F(TaxLookupForm, FillsOnlyEmptyFieldsAndRewritesTheTaxCode) {
    server.answer(CODE_PATH.toLatin1(), srv::found("0101243150", "Công ty Thiên Long", "Hà Nội", "Đang hoạt động"));
    // A name made of blanks counts as empty and is replaced, whereas the typed address wins over
    // "Hà Nội" from the reply.
    EXPECT_TRUE(run(QStringLiteral(" 0101 243150 "), QStringLiteral("   "), QStringLiteral("Địa chỉ gõ tay")));
    EXPECT_EQ(fields(), (QStringList{"0101243150", "Công ty Thiên Long", "Địa chỉ gõ tay"}));
    EXPECT_TRUE(prompts.asked.empty());  // active: no warning

    // The typed code is kept without its blanks.
    server.answer(CODE_PATH.toLatin1(), srv::found("0101243150", "", "Huế"));
    // The reply has no name here. The lookup still succeeds, fills the address and leaves the name
    // empty.
    EXPECT_TRUE(run(QStringLiteral("0101 243 150"), QString(), QString()));
    EXPECT_EQ(fields(), (QStringList{"0101243150", "", "Huế"}));

    // One request for each lookup. The path shows that the blanks were removed before the code
    // went into the address.
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].path, CODE_PATH.toLatin1());
    EXPECT_EQ(server.requests[0].headers.value("user-agent"),
              ("PALVERO/" + app_branding::APP_VERSION + " (Linux)").toUtf8());
    EXPECT_EQ(server.requests[0].headers.value("accept"), "application/json");
}

TEST_F(TaxLookupForm, AnInactiveBusinessIsWarnedAboutAfterTheFieldsAreFilled) {
    server.answer(CODE_PATH.toLatin1(), srv::found("0101243150", "Công ty cũ", "Đà Nẵng", "NNT ngừng hoạt động"));
    QStringList at_warning;
    // Created after the fixture's prompts, this object receives the messages while it lives. It
    // calls on_warning before recording, which allows a look at the fields at the moment the
    // warning appears.
    struct Watch : ui::ScriptedPrompts {
        std::function<void()> on_warning;
        void warning(QWidget* p, const QString& title, const QString& text) override {
            on_warning();
            ScriptedPrompts::warning(p, title, text);
        }
    } watch;
    // Must be set before the lookup, since calling an empty std::function throws.
    watch.on_warning = [&] { at_warning = fields(); };
    const auto info = run(QStringLiteral("0101243150"), QStringLiteral("Tên đã có"), QStringLiteral("Địa chỉ đã có"));
    // An inactive business is still a successful lookup: the result is returned with active set to
    // false, and the warning comes on top of it.
    ASSERT_TRUE(info);
    EXPECT_FALSE(info->active);
    ASSERT_EQ(watch.asked.size(), 1u);
    EXPECT_EQ(watch.asked[0].title, "Lưu ý: doanh nghiệp không còn hoạt động");
    EXPECT_EQ(watch.asked[0].text,
              "Theo dữ liệu Tổng cục Thuế, mã số thuế này đang ở trạng thái: NNT ngừng hoạt động.\n\nHóa đơn đầu "
              "vào từ đơn vị này có thể không hợp lệ để khấu trừ thuế - hãy cân nhắc trước khi giao dịch.");
    EXPECT_EQ(at_warning, (QStringList{"0101243150", "Tên đã có", "Địa chỉ đã có"}));
}

TEST_F(TaxLookupForm, BothPartnerFormsLookUpFromTheirButton) {
    server.answer(CODE_PATH.toLatin1(), srv::found("0101243150", "Công ty Thiên Long", "Hà Nội"));

    ui::QuickAddPartnerDialog dialog(conn, QStringLiteral("Tên từ phiếu"), QStringLiteral("customer"));
    dialog.tax_input->setText(QStringLiteral(" 0101243150 "));
    // Remembered to show that the lookup leaves the proposed partner code alone.
    const QString code = dialog.code_input->text();
    QTest::mouseClick(dialog.lookup_button, Qt::LeftButton);
    EXPECT_EQ(dialog.tax_input->text(), "0101243150");
    // The name passed in when the dialog was opened counts as typed, so only the empty address is
    // filled.
    EXPECT_EQ(dialog.name_input->text(), "Tên từ phiếu");
    EXPECT_EQ(dialog.address_input->text(), "Hà Nội");
    EXPECT_EQ(dialog.code_input->text(), code);
    EXPECT_EQ(dialog.lookup_button->text(), "Tra cứu MST");

    ui::PartnersTab tab(conn);
    tab.tax_input->setText(QStringLiteral("0101243150"));
    // The tick and the type are set to other than their starting values, so a lookup that reset
    // either of them would be noticed.
    tab.individual_check->setChecked(true);
    tab.type_input->setCurrentIndex(2);
    QTest::mouseClick(tab.lookup_button, Qt::LeftButton);
    EXPECT_EQ(tab.name_input->text(), "Công ty Thiên Long");
    EXPECT_EQ(tab.address_input->text(), "Hà Nội");
    EXPECT_TRUE(tab.individual_check->isChecked());
    EXPECT_EQ(tab.type_input->currentIndex(), 2);
    EXPECT_EQ(tab.lookup_button->toolTip(), "Điền tên và địa chỉ từ mã số thuế (cần có mạng).");
    EXPECT_TRUE(prompts.asked.empty());
    // One request from each form, so a click starts a single lookup.
    EXPECT_EQ(server.requests.size(), 2u);
}

}  // namespace
