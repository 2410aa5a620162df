/*
 * Checks the global search dialog from typing a query to opening a hit, against a database the
 * fixture fills. SetUp plants the words Thiên Long in a partner, a voucher, an item, a contract
 * and an account, so one query can reach five kinds of result. The dialog is given a set of
 * handlers and calls the one that fits the row opened; recording() supplies handlers that append
 * to opened, which the tests then compare. Message boxes are collected in prompts. A dialog run
 * modally is read and closed by a timer queued beforehand, since the opening call blocks.
 */
#include "core/errors.h"
#include "support.h"
#include "ui/shell/global_search_dialog.h"
#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using global_search::SearchResult;
using testing_support::DbTest;

namespace {

class GlobalSearchDialogTest : public DbTest {
protected:
    // Each id is read straight after its insert, because the next insert replaces the last id. The
    // partner comes first as the voucher refers to it. Account 131 is only renamed, so the
    // database must already hold it.
    void SetUp() override {
        db::exec(conn, "INSERT INTO partners (code, name) VALUES ('KH001', 'Công ty Thiên Long')");
        partner_id = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
                 "VALUES ('PT2403001', '2024-03-05', 'PT', 'Thu tiền Thiên Long', ?)",
                 {partner_id});
        voucher_id = db::last_insert_id(conn);
        db::exec(conn, "INSERT INTO items (code, name) VALUES ('HH001', 'Bút Thiên Long')");
        item_id = db::last_insert_id(conn);
        // The contract is inactive, yet the first test expects it in the results, so the search
        // must not skip inactive contracts.
        db::exec(conn, "INSERT INTO contracts (code, name, active) VALUES ('HD001', 'Hợp đồng Thiên Long', 0)");
        contract_id = db::last_insert_id(conn);
        db::exec(conn, "UPDATE accounts SET name = 'Phải thu Thiên Long' WHERE code = '131'");
    }

    // Handlers that record what was opened.
    ui::GlobalSearchHandlers recording() {
        ui::GlobalSearchHandlers h;
        // Builds a handler that notes kind, code and id, as in "account:131:0". The handlers keep
        // a pointer to the fixture, and the tag is a literal, so it outlives them.
        auto rec = [this](const char* tag) {
            return [this, tag](const SearchResult& r) { opened << QString("%1:%2:%3").arg(tag, r.code).arg(r.id); };
        };
        h.open_voucher = rec("voucher");
        h.open_partner = rec("partner");
        h.open_account = rec("account");
        h.open_item = rec("item");
        h.open_contract = rec("contract");
        return h;
    }
    // The code stands in column 1. Gives -1 when no row has it, so a caller that goes on to use
    // the row's items checks first.
    int row_of(const ui::GlobalSearchDialog& d, const QString& code) {
        for (int r = 0; r < d.results_table->rowCount(); ++r)
            if (d.results_table->item(r, 1)->text() == code) return r;
        return -1;
    }

    qint64 partner_id = 0, voucher_id = 0, item_id = 0, contract_id = 0;
    QStringList opened;
    ui::ScriptedPrompts prompts;
};

TEST_F(GlobalSearchDialogTest, TypedSearchListsEveryKindAndOpensThroughTheHandlers) {
    ui::GlobalSearchDialog d(conn, recording());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTest::keyClicks(d.search_input, "LONG");
    QTest::keyClick(d.search_input, Qt::Key_Return);

    // Fatal on a mismatch, because the loop below reads the items of five rows without a null
    // check.
    ASSERT_EQ(d.results_table->rowCount(), 5);
    EXPECT_EQ(d.status_label->text(), "Tìm thấy 5 kết quả.");
    QStringList kinds;
    for (int r = 0; r < 5; ++r) kinds << d.results_table->item(r, 0)->text();
    EXPECT_EQ(kinds, (QStringList{"Chứng từ", "Đối tượng", "Tài khoản", "Hàng hóa", "Hợp đồng"}));
    // The date is stored as 2024-03-05 and must be shown day first.
    EXPECT_EQ(d.results_table->item(0, 3)->text(), "05/03/2024");

    // double-click a row, or select it and press "Mở"
    for (const char* code : {"PT2403001", "KH001", "131", "HH001"}) {
        const int r = row_of(d, code);
        ASSERT_GE(r, 0) << code;
        const QPoint at = d.results_table->visualItemRect(d.results_table->item(r, 1)).center();
        // An item view takes a double-click only on the cell last pressed, so a plain click on the
        // same spot goes first. Both go to the viewport, whose coordinates visualItemRect uses.
        QTest::mouseClick(d.results_table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(d.results_table->viewport(), Qt::LeftButton, {}, at);
    }
    d.results_table->selectRow(row_of(d, "HD001"));
    QTest::mouseClick(d.open_button, Qt::LeftButton);
    EXPECT_EQ(opened,
              (QStringList{QString("voucher:PT2403001:%1").arg(voucher_id), QString("partner:KH001:%1").arg(partner_id),
                           "account:131:0", QString("item:HH001:%1").arg(item_id),
                           QString("contract:HD001:%1").arg(contract_id)}));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(GlobalSearchDialogTest, EmptyAndFruitlessSearches) {
    ui::GlobalSearchDialog d(conn, recording());
    QTest::mouseClick(d.search_button, Qt::LeftButton);
    EXPECT_EQ(d.results_table->rowCount(), 0);
    EXPECT_EQ(d.status_label->text(), "Nhập nội dung cần tìm.");

    // The status line must quote the query back, which tells this case apart from the empty query
    // above.
    d.search_input->setText("không có gì như thế này");
    QTest::mouseClick(d.search_button, Qt::LeftButton);
    EXPECT_EQ(d.results_table->rowCount(), 0);
    EXPECT_EQ(d.status_label->text(), "Không tìm thấy kết quả nào cho \"không có gì như thế này\".");
    QTest::mouseClick(d.open_button, Qt::LeftButton);  // nothing to open
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(GlobalSearchDialogTest, ViewerIsRefusedTheCataloguesButSeesVouchers) {
    QWidget main_window;
    QStringList catalogues;
    // The inner lambda outlives the call that makes it, so it copies name, while catalogues lives
    // in the test and is taken by reference.
    auto opener = [&](const char* name) { return [&catalogues, name] { catalogues << name; }; };
    const auto viewer = ui::main_window_handlers(conn, &main_window, "viewer", opener("partners"), opener("accounts"),
                                                 opener("items"), opener("contracts"));
    ui::GlobalSearchDialog d(conn, viewer);
    d.search_input->setText("thiên long");
    d.run_search();
    // Each refused row must give one box of its own, hence the count of four below.
    for (const char* code : {"KH001", "131", "HH001", "HD001"}) d.open_row(row_of(d, code));
    EXPECT_TRUE(catalogues.isEmpty());
    ASSERT_EQ(prompts.count("information"), 4);
    for (const auto& a : prompts.asked) {
        EXPECT_EQ(a.title, "Không đủ quyền");
        EXPECT_EQ(a.text, "Tài khoản chỉ xem báo cáo không mở được danh mục này.");
    }

    // the voucher opens its read-only view, modally
    QString seen_title;
    // Queued before open_row, which blocks while the voucher view runs. The timer fires inside
    // that modal loop and closes the view; without it the test would hang.
    QTimer::singleShot(0, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            seen_title = w->windowTitle();
            w->close();
        }
    });
    d.open_row(row_of(d, "PT2403001"));
    EXPECT_EQ(seen_title, "Chi tiết chứng từ");

    // another role opens the catalogues
    prompts.clear();
    const auto user = ui::main_window_handlers(conn, &main_window, "user", opener("partners"), opener("accounts"),
                                               opener("items"), opener("contracts"));
    ui::GlobalSearchDialog d2(conn, user);
    d2.search_input->setText("thiên long");
    d2.run_search();
    for (const char* code : {"KH001", "131", "HH001", "HD001"}) d2.open_row(row_of(d2, code));
    EXPECT_EQ(catalogues, (QStringList{"partners", "accounts", "items", "contracts"}));
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(GlobalSearchDialogTest, OpenFromTheToolbarSeedsTrimmedTextAndSearchesAtOnce) {
    // Neither expected count is -1, so a dialog that never came up cannot pass for one with no
    // rows.
    int rows = -1;
    QString field;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<ui::GlobalSearchDialog*>(QApplication::activeModalWidget())) {
            field = d->search_input->text();
            rows = d->results_table->rowCount();
            d->reject();
        }
    });
    ui::open_global_search(conn, recording(), "  KH001  ", nullptr);
    EXPECT_EQ(field, "KH001");
    EXPECT_EQ(rows, 1);

    // Set back so that the second run cannot pass on the first one's count. From here field holds
    // the status text, not the search text.
    rows = -1;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<ui::GlobalSearchDialog*>(QApplication::activeModalWidget())) {
            rows = d->results_table->rowCount();
            field = d->status_label->text();
            d->reject();
        }
    });
    ui::open_global_search(conn, recording(), "   ", nullptr);
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(field, "");  // no search ran
}

// Only the partner handler is set. Its exception must end inside open_row as a warning carrying
// the exception's own text, and a kind without a handler must be passed over silently.
TEST_F(GlobalSearchDialogTest, AFailingHandlerIsReportedNotThrown) {
    ui::GlobalSearchHandlers h;
    h.open_partner = [](const SearchResult&) { throw RefusalError("Không mở được."); };
    ui::GlobalSearchDialog d(conn, h);
    d.search_input->setText("KH001");
    d.run_search();
    d.open_row(0);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->text, "Không mở được.");
    d.search_input->setText("HH001");
    d.run_search();
    d.open_row(0);  // no item handler: nothing happens
    // Still the one warning from the partner; the item added none.
    EXPECT_EQ(prompts.asked.size(), 1u);
}

}  // namespace
