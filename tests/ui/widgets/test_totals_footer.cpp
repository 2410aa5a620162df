// The totals panel: grid positions, texts, read-only boxes, set_value by key.
#include "ui/widgets/totals_footer.h"

#include <gtest/gtest.h>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// Null when the footer has no layout or one that is not a grid; the first test asserts this before
// it reads the grid's settings.
QGridLayout* grid_of(ui::TotalsFooter& f) { return qobject_cast<QGridLayout*>(f.layout()); }

// Looks a widget up by its grid cell, so a test pins the position along with the content. Null
// stands both for an empty cell and for a widget that is not a W.
template <class W>
W* at(ui::TotalsFooter& f, int row, int column) {
    QLayoutItem* item = grid_of(f)->itemAtPosition(row, column);
    return item ? qobject_cast<W*>(item->widget()) : nullptr;
}

}  // namespace

TEST(TotalsFooter, FiveFieldsInThreeColumnsMakeTwoRows) {
    ui::TotalsFooter footer({{"goods", "Tiền hàng"},
                             {"vat", "Thuế GTGT"},
                             {"total", "Tổng thanh toán"},
                             {"discount", "Chiết khấu"},
                             {"paid", "Đã trả"}});
    QGridLayout* grid = grid_of(footer);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->contentsMargins(), QMargins(4, 4, 4, 4));
    EXPECT_EQ(grid->horizontalSpacing(), 12);
    EXPECT_EQ(grid->verticalSpacing(), 4);
    // Three fields to a row by default: fields 0 to 2 fill row 0, fields 3 and 4 go to row 1.
    EXPECT_EQ(grid->rowCount(), 2);

    const char* labels[] = {"Tiền hàng:", "Thuế GTGT:", "Tổng thanh toán:", "Chiết khấu:", "Đã trả:"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Each field takes two grid columns, label then box. For i = 4 ("paid") that is row 1,
        // label in column 2, box in column 3.
        auto* label = at<QLabel>(footer, i / 3, 2 * (i % 3));
        auto* box = at<QLineEdit>(footer, i / 3, 2 * (i % 3) + 1);
        ASSERT_TRUE(label && box);
        // The colon comes from the footer: the field was given as "Tiền hàng" and its label reads
        // "Tiền hàng:".
        EXPECT_EQ(label->text(), QString::fromUtf8(labels[i]));
        EXPECT_EQ(box->text(), "0");
        EXPECT_TRUE(box->isReadOnly());
        EXPECT_EQ(box->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    }
    EXPECT_EQ(grid->itemAtPosition(1, 4), nullptr);  // third slot of the second row stays empty
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(grid->columnStretch(2 * s), 0);
        EXPECT_EQ(grid->columnStretch(2 * s + 1), 1);  // also the empty slot's value column
    }

    // "vat" is field 1, so its box is in row 0, column 3; "paid" is field 4, in row 1, column 3.
    // The unknown key must be ignored, and the untouched boxes keep their "0".
    footer.set_value("vat", "100,000");
    footer.set_value("paid", "");
    footer.set_value("unknown", "5");
    EXPECT_EQ(at<QLineEdit>(footer, 0, 3)->text(), "100,000");
    EXPECT_EQ(at<QLineEdit>(footer, 1, 3)->text(), "");  // no fall-back to "0"
    EXPECT_EQ(at<QLineEdit>(footer, 0, 1)->text(), "0");
    EXPECT_EQ(at<QLineEdit>(footer, 0, 5)->text(), "0");
}

TEST(TotalsFooter, ColumnsArgumentAndEmptyFieldList) {
    // With two columns the second field still fits in row 0, and its box in grid column 3 is the
    // last to stretch.
    ui::TotalsFooter two({{"debit", "Tổng Nợ"}, {"credit", "Tổng Có"}}, 2);
    EXPECT_EQ(grid_of(two)->rowCount(), 1);
    EXPECT_EQ(at<QLabel>(two, 0, 2)->text(), "Tổng Có:");
    EXPECT_EQ(grid_of(two)->columnStretch(3), 1);

    // No fields means no items, yet the value columns 1, 3 and 5 still stretch: that setting
    // follows the column count, not the fields.
    ui::TotalsFooter empty({});
    EXPECT_EQ(grid_of(empty)->count(), 0);
    for (int s = 0; s < 3; ++s) EXPECT_EQ(grid_of(empty)->columnStretch(2 * s + 1), 1);
}

// Both fields get a box, but the key leads to the one added last; the first stays at its initial
// "0".
TEST(TotalsFooter, RepeatedKeyReachesOnlyTheLaterBox) {
    ui::TotalsFooter footer({{"total", "Tổng"}, {"total", "Tổng cộng"}});
    footer.set_value("total", "1,500");
    EXPECT_EQ(at<QLineEdit>(footer, 0, 1)->text(), "0");
    EXPECT_EQ(at<QLineEdit>(footer, 0, 3)->text(), "1,500");
}

TEST(TotalsFooter, BoxesAreReadOnlyButSelectable) {
    ui::TotalsFooter footer({{"total", "Tổng"}});
    // Read-only stops the user's typing, not text set by the program.
    footer.set_value("total", "2,000,000");
    footer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&footer));
    auto* box = at<QLineEdit>(footer, 0, 1);
    box->setFocus();
    QTest::keyClicks(box, "99");
    EXPECT_EQ(box->text(), "2,000,000");
    EXPECT_NE(box->focusPolicy(), Qt::NoFocus);
    // Selecting by keyboard must keep working, which is why the box may not refuse focus.
    QTest::keySequence(box, QKeySequence::SelectAll);
    EXPECT_EQ(box->selectedText(), "2,000,000");
}
