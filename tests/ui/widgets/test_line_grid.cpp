// The columns of a line grid: names read whole where there is room, share
// the room by what they need where there is not, and follow what is picked;
// figures read whole.
#include "key_typing.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/number_box.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QString ITEM = QStringLiteral("HH01 - Gạo thơm ST25 đặc sản Sóc Trăng túi 5kg");
const QString WAREHOUSE = QStringLiteral("KHO01 - Kho hàng hóa Bình Dương");

// A grid of one line: the item (the column taking the rest), the warehouse
// (a catalogue's combo), the VAT rate (a list of choices) and a button.
struct Grid {
    QTableWidget table{1, 4};
    QComboBox* item = new QComboBox;
    QComboBox* warehouse = new QComboBox;
    QComboBox* vat = new QComboBox;

    explicit Grid(int width) {
        table.setHorizontalHeaderLabels({"Vật tư/Hàng hóa", "Kho", "Thuế suất", QString()});
        item->setEditable(true);
        item->addItems({QString(), QStringLiteral("HH02 - Vở"), ITEM});
        warehouse->setProperty("catalog", QStringLiteral("warehouse"));
        warehouse->addItems({QStringLiteral("KHO02 - Kho A"), WAREHOUSE});
        vat->addItems({QStringLiteral("10%"), QStringLiteral("KCT (Không chịu thuế)")});
        table.setCellWidget(0, 0, item);
        table.setCellWidget(0, 1, warehouse);
        table.setCellWidget(0, 2, vat);
        table.setCellWidget(0, 3, new QPushButton(QStringLiteral("Thêm mới hàng hóa...")));
        ui::make_line_grid(&table);
        table.resize(width, 400);
        table.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
        QApplication::processEvents();
    }
    int width(int column) const { return table.columnWidth(column); }
    int whole(const QComboBox* combo) const {
        return combo->fontMetrics().horizontalAdvance(combo->currentText()) + 30;
    }
    int lines_width() const {
        int sum = 0;
        for (int c = 0; c < table.columnCount(); ++c) sum += table.columnWidth(c);
        return sum;
    }
};

}  // namespace

TEST(LineGrid, NamesReadWholeWhereThereIsRoomAndShareItWhereThereIsNot) {
    {
        Grid wide(1200);
        wide.item->setCurrentIndex(2);
        wide.warehouse->setCurrentIndex(1);
        QApplication::processEvents();
        EXPECT_GE(wide.width(0), wide.whole(wide.item));
        EXPECT_GE(wide.width(1), wide.whole(wide.warehouse));
        EXPECT_LT(wide.width(2), ui::LINE_GRID_COMBO_WIDTH);  // "10%" needs less than a combo's room
        EXPECT_LE(wide.lines_width(), wide.table.viewport()->width());

        // Another rate picked: its column follows what it shows.
        const int narrow_vat = wide.width(2);
        wide.vat->setCurrentIndex(1);
        EXPECT_GT(wide.width(2), narrow_vat);
    }
    {
        Grid narrow(560);
        narrow.item->setCurrentIndex(2);
        narrow.warehouse->setCurrentIndex(1);
        QApplication::processEvents();
        // Too little room for both names: each keeps a combo's room at
        // least, the longer name gets more, the button stays whole, nothing
        // runs out of view.
        EXPECT_GE(narrow.width(1), ui::LINE_GRID_COMBO_WIDTH);
        EXPECT_GT(narrow.width(0), narrow.width(1));
        EXPECT_LT(narrow.width(0), narrow.whole(narrow.item));
        EXPECT_GE(narrow.width(3), narrow.table.cellWidget(0, 3)->sizeHint().width());
        EXPECT_LE(narrow.lines_width(), narrow.table.viewport()->width());
        // Its whole name is the warehouse's to show: a short one takes less.
        const int long_name = narrow.width(1);
        narrow.warehouse->setCurrentIndex(0);
        EXPECT_LT(narrow.width(1), long_name);
    }
}

// A figure cell (a price, a quantity, an amount) as wide as the figure it
// shows, whatever its size: a price of ten billion reads whole, never
// "10,598,00…" cut, and the column narrows again for a small one.
TEST(LineGrid, AFigureCellIsAsWideAsItsFigure) {
    QTableWidget table(1, 4);
    table.setHorizontalHeaderLabels({"Vật tư/Hàng hóa", "Đơn giá", "Số lượng", "Thành tiền"});
    auto* price = new ui::NumberBox;
    price->setDecimals(4);
    price->setMaximum(1e12);
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* quantity = new ui::NumberBox;
    quantity->setDecimals(2);
    quantity->setMaximum(1e9);
    auto* amount = new ui::AmountBox;
    table.setCellWidget(0, 0, new QComboBox);
    table.setCellWidget(0, 1, price);
    table.setCellWidget(0, 2, quantity);
    table.setCellWidget(0, 3, amount);
    ui::make_line_grid(&table);
    table.resize(1000, 300);
    table.show();
    table.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    // The figure reads whole when, the cursor after its last digit, its
    // first digit is in view too.
    const auto whole = [](QLineEdit* edit) {
        edit->end(false);
        edit->repaint();  // where the line edit scrolls its text to
        return edit->cursorPositionAt(QPoint(1, edit->height() / 2)) == 0;
    };
    const int narrow = table.columnWidth(1);
    struct Case {
        QWidget* cell;
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {price, "10598000000", "10,598,000,000"},
        {quantity, "123456789.25", "123,456,789.25"},
        {amount, "450460000000", "450,460,000,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        QLineEdit* edit = qobject_cast<QLineEdit*>(c.cell);
        if (!edit) edit = c.cell->findChild<QLineEdit*>();
        c.cell->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        testing_support::keys(edit, QString::fromLatin1(c.typed));
        table.setFocus(Qt::TabFocusReason);  // the cell left
        QApplication::processEvents();
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown));
        EXPECT_TRUE(whole(edit)) << edit->width();
    }
    price->setValue(5);
    price->setFocus(Qt::TabFocusReason);
    table.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(table.columnWidth(1), narrow);
}
