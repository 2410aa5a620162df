// The voucher picker: its first search, searching on "Tìm" only, and the
// pick by current row or double click.
#include "../ledger/voucher_form_support.h"
#include "modal_watcher.h"
#include "ui/widgets/pick_voucher_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class Picker : public testing_support::VoucherFormTest {};

TEST_F(Picker, SearchesOnItsButtonAndPicksTheCurrentRow) {
    post("PKT2404001", "2024-04-01", {{"642", "111", 1, {}, {}}}, QStringLiteral("Tiền điện tháng 3"));
    const qint64 water = post("PKT2404002", "2024-04-02", {{"642", "111", 1, {}, {}}}, QStringLiteral("Tiền nước"));
    post("PKT2404003", "2024-04-03", {{"642", "111", 1, {}, {}}});
    post("PC2404001", "2024-04-04", {{"642", "111", 1, {}, {}}}, QStringLiteral("Tiền điện"), std::nullopt, "PC");

    ui::PickVoucherDialog d(conn, "PKT");
    EXPECT_EQ(d.windowTitle(), "Sao chép từ chứng từ đã có");
    ASSERT_EQ(d.table->rowCount(), 3);
    EXPECT_EQ(testing_support::row_texts(d.table, 0), QStringList({"PKT2404003", "PKT", "03/04/2024", ""}));
    EXPECT_FALSE(d.selected_voucher_id());

    // Typing alone changes nothing; "Tìm" searches.
    d.search_input->setText("  nước ");
    EXPECT_EQ(d.table->rowCount(), 3);
    d.findChild<QPushButton*>()->click();
    ASSERT_EQ(d.table->rowCount(), 1);
    EXPECT_EQ(d.rows.size(), 1u);
    d.table->setCurrentCell(0, 0);
    EXPECT_EQ(d.selected_voucher_id(), water);

    // Every type when the picker has none.
    ui::PickVoucherDialog all(conn);
    EXPECT_EQ(all.table->rowCount(), 4);

    // A double click accepts with that row current.
    testing_support::ModalWatcher watcher([](QWidget* w) {
        auto* picker = qobject_cast<ui::PickVoucherDialog*>(w);
        picker->table->setCurrentCell(1, 0);
        emit picker->table->cellDoubleClicked(1, 0);
    });
    ui::PickVoucherDialog modal(conn, "PKT");
    EXPECT_EQ(modal.exec(), QDialog::Accepted);
    EXPECT_EQ(modal.selected_voucher_id(), water);
}

}  // namespace
