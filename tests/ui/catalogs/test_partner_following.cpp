// A partner no longer followed, through the screens: the choosers of new
// records leave it out, an old voucher of it is corrected on it, and the
// books and reports keep showing its figures.
#include "catalogs/partners.h"
#include "ledger/opening_balance.h"
#include "ui/catalogs/contracts_tab.h"
#include "ui/construction/projects_tab.h"
#include "ui/ledger/opening_screens.h"
#include "ui/ledger/voucher_form_support.h"
#include "ui/reports/reports_tab.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Sets up one followed partner, A, and one no longer followed, B, which still has a voucher. Each
// test opens its own screens on this data, so they read B in its final state when they are built.
class PartnerFollowing : public testing_support::VoucherFormTest {
protected:
    void SetUp() override {
        // The base set-up must come first, because the helpers used below to add partners and post
        // the voucher belong to it.
        VoucherFormTest::SetUp();
        a = partner("KH001", "Công ty A");
        b = partner("KH002", "Công ty B");
        // Booked while B was followed: a service bought on credit.
        old_id = post("PKT2404009", "2024-04-21", {{"642", "331", 300000, std::nullopt, {}}},
                      QStringLiteral("Phí dịch vụ"), b);
        // Switched off after posting, so the voucher is already on the books when B leaves the
        // choosers.
        partners::set_active(conn, b, false);
    }
    // Gives the entries in display order, blank first entry included, so comparing the whole list
    // also catches an extra, missing or misplaced one.
    static QStringList texts(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }

    qint64 a = 0, b = 0, old_id = 0;
};

TEST_F(PartnerFollowing, TheChoosersOfNewRecordsLeaveItOut) {
    ui::VoucherFormTab form(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    EXPECT_EQ(texts(form.partner_input), (QStringList{"(Không có)", "KH001 - Công ty A"}));
    // The combo is created without a parent, so the test has to own it and delete it.
    std::unique_ptr<QComboBox> trading(trading_tab::make_partner_combo(conn));
    EXPECT_EQ(texts(trading.get()), (QStringList{"", "KH001 - Công ty A"}));
    ui::ContractsTab contracts(conn);
    EXPECT_EQ(texts(contracts.partner_combo), (QStringList{"(Không có)", "KH001 - Công ty A"}));
    ui::construction_tab::ProjectsTab projects(conn);
    EXPECT_EQ(texts(projects.partner_combo), (QStringList{"(Không có)", "KH001 - Công ty A"}));

    // The openings list it only where it holds one.
    ui::PartnerOpeningTab openings(conn);
    // Reads the table anew at each call, so the same lambda serves before and after the reload.
    const auto codes = [&] {
        QStringList out;
        for (int r = 0; r < openings.table->rowCount(); ++r) out << openings.table->item(r, 0)->text();
        return out;
    };
    EXPECT_EQ(codes(), (QStringList{"KH001"}));
    opening_balance::set_partner_opening_balance(conn, b, "131", 500000, 0, "2023-12-31");
    // The balance was written straight to the database, so the open tab has to read it again
    // before B's row can appear.
    openings.reload();
    EXPECT_EQ(codes(), (QStringList{"KH001", "KH002"}));
}

TEST_F(PartnerFollowing, AnOldVoucherOfItIsCorrectedOnIt) {
    ui::VoucherFormTab form(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    form.edit_voucher(old_id);
    EXPECT_EQ(form.partner_input->currentData().toLongLong(), b);
    // Loading the voucher brings B back into this chooser with a suffix marking its state. Without
    // that entry the form could not keep the voucher on its partner.
    EXPECT_EQ(form.partner_input->currentText(), "KH002 - Công ty B (ngừng theo dõi)");
    amount(form, 0)->setValue(350000);
    form.save_voucher();
    expect_prompt("information", "Thành công", "Đã cập nhật chứng từ PKT2404009.");
    const db::Row saved = *db::query_one(conn, "SELECT id, partner_id FROM vouchers WHERE voucher_no='PKT2404009'");
    // A correction replaces the voucher: the number stays but the id changes, so an id held from
    // before the save no longer leads to it.
    EXPECT_NE(saved.integer("id"), old_id);
    EXPECT_EQ(saved.integer("partner_id"), b);
    // The sum is 350000 and not 650000, which shows that the old 300000 line went away with the
    // replaced voucher.
    EXPECT_EQ(count("SELECT SUM(amount) FROM journal_lines WHERE credit_account='331'"), 350000);

    // Back to a new voucher, the form offers it no longer.
    EXPECT_EQ(form.partner_input->currentIndex(), 0);
    EXPECT_EQ(texts(form.partner_input), (QStringList{"(Không có)", "KH001 - Công ty A"}));
}

TEST_F(PartnerFollowing, ItsBookStillReadsItsFigures) {
    ui::PartnerLedgerReport ledger(conn);
    // A report looks back at past figures, so its chooser lists both partners, B without the
    // suffix.
    EXPECT_EQ(texts(ledger.partner_combo), (QStringList{"KH001 - Công ty A", "KH002 - Công ty B"}));
    ledger.partner_combo->setCurrentIndex(ledger.partner_combo->findData(b));
    ledger.account_combo->setCurrentIndex(ledger.account_combo->findData("331"));
    ledger.from_date->setDate(QDate(2024, 4, 1));
    ledger.to_date->setDate(QDate(2024, 4, 30));
    QTest::mouseClick(ledger.filter_button, Qt::LeftButton);
    // The label is read only after this call, which completes the load that the click began.
    ledger.finish_load();
    // The closing balance is opening plus debit less credit: 0 + 0 - 300,000 = -300,000. A credit
    // balance is thus shown as negative.
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 0    Phát sinh Có: 300,000    Dư cuối kỳ: -300,000");
}

}  // namespace
