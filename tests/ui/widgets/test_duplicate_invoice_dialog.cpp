// The question about an invoice booked before, with the real Qt boxes.
#include "modal_watcher.h"
#include "support.h"
#include "ui/widgets/duplicate_invoice_dialog.h"
#include "ui/widgets/voucher_detail_dialog.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <deque>

namespace {

// Puts the duplicate-invoice question on screen with real Qt boxes and answers it from a script. A
// voucher is stored first, then ask() starts the question; the watcher's callback presses the next
// scripted button or key in each message box and notes what the box showed. The tests compare
// these notes with the answer returned.
class DuplicateInvoiceQuestion : public testing_support::DbTest {
protected:
    void SetUp() override {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, invoice_no) "
                 "VALUES ('PNM2503001', '2025-03-01', 'PNM', '0000123')");
        existing = db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='PNM2503001'");
    }

    // Answers each box by the next step: a button's text, or a key.
    bool ask(std::deque<QString> steps) {
        // A detail window only has its voucher number noted and uses up no step, so steps counts
        // answers to the question alone.
        testing_support::ModalWatcher watcher([&](QWidget* dialog) {
            if (auto* detail = qobject_cast<ui::VoucherDetailDialog*>(dialog)) {
                shown << detail->header_value("Số chứng từ:");
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_TRUE(box);
            // The buttons as they stand, left to right.
            QList<QAbstractButton*> standing = box->buttons();
            // Positions are mapped into the box because x() counts from a button's own parent,
            // which need not be the box.
            std::sort(standing.begin(), standing.end(), [box](const QAbstractButton* a, const QAbstractButton* b) {
                return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
            });
            QStringList texts;
            for (const QAbstractButton* b : standing) texts << b->text();
            // Overwritten each time the question appears, so buttons, default_button and text
            // describe its last showing, while shown keeps growing.
            buttons = texts;
            default_button = box->defaultButton() ? box->defaultButton()->text() : QString();
            text = box->text();
            // A question asked more often than scripted fails here instead of reading an empty
            // deque.
            ASSERT_FALSE(steps.empty());
            const QString step = steps.front();
            steps.pop_front();
            if (step == "Enter")
                QTest::keyClick(box, Qt::Key_Return);
            else if (step == "Esc")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == step) b->click();
        });
        const bool answer = ui::confirm_continue_despite_duplicate(nullptr, conn, *existing, "Hóa đơn 123 đã nhập");
        titles = watcher.titles;
        return answer;
    }

    std::optional<db::Row> existing;
    QStringList titles, buttons, shown;
    QString default_button, text;
};

TEST_F(DuplicateInvoiceQuestion, LooksAsOftenAsWantedThenGoesOn) {
    EXPECT_TRUE(ask({"Xem phiếu đã có...", "Xem phiếu đã có...", "Vẫn tiếp tục"}));
    const QString q = "Hóa đơn có thể đã được nhập trước đó";
    // Two looks and one go-on make five windows: question, detail, question, detail, question.
    EXPECT_EQ(titles, QStringList({q, "Chi tiết chứng từ", q, "Chi tiết chứng từ", q}));
    EXPECT_EQ(shown, QStringList({"PNM2503001", "PNM2503001"}));
    EXPECT_EQ(text, "Hóa đơn 123 đã nhập");
    // In the order the question offers them, whatever the desktop's order of
    // button roles.
    EXPECT_EQ(buttons, QStringList({"Xem phiếu đã có...", "Vẫn tiếp tục", "Hủy"}));
    EXPECT_EQ(default_button, "Hủy");
}

TEST_F(DuplicateInvoiceQuestion, EverythingButGoingOnCancels) {
    for (const QString step : {"Hủy", "Enter", "Esc"}) {
        EXPECT_FALSE(ask({step})) << step.toStdString();
        // ask() replaces titles on each call, so the count is 1 per answer, not a running sum.
        EXPECT_EQ(titles.size(), 1) << step.toStdString();
    }
}

}  // namespace
