// Amount, quantity and date cells: shown texts, alignment, the stored date
// and ordering by value when a table is sorted.
#include "ui/widgets/table_items.h"

#include <gtest/gtest.h>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <memory>

namespace {

// An empty `decimals` means that the factory is called without the argument, which puts its own
// default to the test: none for money, two for quantities.
struct NumberCase {
    bool money;  // money_item, else qty_item
    double value;
    std::optional<int> decimals;
    const char* shown;
};

// The items never enter a table, which would take ownership of them, so the pointer has to delete
// them.
std::unique_ptr<QTableWidgetItem> make(const NumberCase& c) {
    if (c.money)
        return std::unique_ptr<QTableWidgetItem>(c.decimals ? ui::money_item(c.value, *c.decimals)
                                                            : ui::money_item(c.value));
    return std::unique_ptr<QTableWidgetItem>(c.decimals ? ui::qty_item(c.value, *c.decimals) : ui::qty_item(c.value));
}

}  // namespace

TEST(TableItems, NumberTextsAndAlignment) {
    // Exact halves go to the even neighbour: 0.5 gives 0, 1.5 and 2.5 both give 2, 999.5 gives
    // 1,000. 2.675 and 1.005 are no halves at all, since their nearest doubles lie just below,
    // hence 2.67 and 1.00. 0.125 is exact and goes to 0.12.
    const NumberCase cases[] = {
        {true, 1234567.5, std::nullopt, "1,234,568"},
        {true, -1234.5, 0, "-1,234"},
        {true, 0.5, 0, "0"},
        {true, 1.5, 0, "2"},
        {true, 2.5, 0, "2"},
        {true, 999.5, 0, "1,000"},
        {true, 0, 0, "0"},
        {true, 1234.5, 2, "1,234.50"},
        {true, -0.3, 0, "0"},  // a figure shown as zero carries no sign
        {true, -0.004, 2, "0.00"},
        {false, 12, std::nullopt, "12.00"},
        {false, 0, 2, "0.00"},
        {false, 2.675, 2, "2.67"},
        {false, 1.005, 2, "1.00"},
        {false, 0.125, 2, "0.12"},
        {false, 1234.6, 0, "1,235"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.money ? "money " : "qty ") << c.value);
        auto item = make(c);
        EXPECT_EQ(item->text(), QString::fromUtf8(c.shown));
        const int expected_alignment = c.money ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignCenter);
        EXPECT_EQ(item->data(Qt::TextAlignmentRole).toInt(), expected_alignment);
        // The number lives in the shown text only, in no other role.
        EXPECT_FALSE(item->data(Qt::UserRole).isValid());
        EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);
        // Cells that sort by value still report the standard item type, so code that looks at
        // type() sees ordinary cells.
        EXPECT_EQ(item->type(), int(QTableWidgetItem::Type));
    }
}

TEST(TableItems, DateTextsKeepTheValuePassed) {
    struct Case {
        std::optional<QString> value;
        const char* shown;
    };
    // The three parts are only turned round, not checked against the calendar, which is why
    // 2024-13-45 becomes 45/13/2024. Blanks around the date are dropped from the shown text but
    // kept in the stored value. A date with a time, or one already in day order, is shown as it
    // came.
    const Case cases[] = {
        {QStringLiteral("2024-03-05"), "05/03/2024"}, {QStringLiteral(" 2024-03-05 "), "05/03/2024"},
        {QStringLiteral("2024-13-45"), "45/13/2024"}, {QStringLiteral("2024-05-01 10:20:30"), "2024-05-01 10:20:30"},
        {QStringLiteral("05/03/2024"), "05/03/2024"}, {QString(""), ""},
    };
    for (const auto& c : cases) {
        // Each case above holds a value, so it can be read without a check; the missing date is
        // tested apart, after the loop.
        SCOPED_TRACE(c.value->toStdString());
        std::unique_ptr<QTableWidgetItem> item(ui::date_item(c.value));
        EXPECT_EQ(item->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(item->data(Qt::UserRole).toString(), *c.value);
        EXPECT_TRUE(item->data(Qt::UserRole).isValid());
        EXPECT_FALSE(item->data(Qt::TextAlignmentRole).isValid());
        EXPECT_TRUE(item->flags() & Qt::ItemIsEditable);
    }
    std::unique_ptr<QTableWidgetItem> none(ui::date_item(std::nullopt));
    EXPECT_EQ(none->text(), "");
    // No date leaves the role unset, so a reader can tell it from a stored value by isValid().
    EXPECT_FALSE(none->data(Qt::UserRole).isValid());
}

namespace {

// Reads from the top row down, in the order left by the last sort. Every cell of the column must
// have an item.
QStringList column_texts(const QTableWidget& t, int column) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r) out << t.item(r, column)->text();
    return out;
}

}  // namespace

TEST(TableItems, SortedTableOrdersByValueNotText) {
    QTableWidget table(0, 3);
    const double amounts[] = {9, 10000, -5, 250.5, 1200};
    const double quantities[] = {1.5, 10, 2, 100, 0.25};
    const char* dates[] = {"2024-01-15", "2023-12-31", "2024-11-02", "2024-02-01", "2023-05-20"};
    for (int r = 0; r < 5; ++r) {
        table.insertRow(r);
        table.setItem(r, 0, ui::money_item(amounts[r]));
        table.setItem(r, 1, ui::qty_item(quantities[r]));
        table.setItem(r, 2, ui::date_item(dates[r]));
    }
    table.sortItems(0, Qt::AscendingOrder);
    // As texts, "10,000" would come before "9". 250.5 shows as 250 because the half goes to the
    // even neighbour.
    EXPECT_EQ(column_texts(table, 0), QStringList({"-5", "9", "250", "1,200", "10,000"}));
    table.sortItems(0, Qt::DescendingOrder);
    EXPECT_EQ(column_texts(table, 0), QStringList({"10,000", "1,200", "250", "9", "-5"}));
    table.sortItems(1, Qt::AscendingOrder);
    EXPECT_EQ(column_texts(table, 1), QStringList({"0.25", "1.50", "2.00", "10.00", "100.00"}));
    table.sortItems(2, Qt::AscendingOrder);
    // The shown texts begin with the day, so ordering by text would put 01/02/2024 first; the
    // expected order runs by year, month and day.
    EXPECT_EQ(column_texts(table, 2),
              QStringList({"20/05/2023", "31/12/2023", "15/01/2024", "01/02/2024", "02/11/2024"}));
    // Rows moved together: the stored date still sits beside its amount.
    EXPECT_EQ(table.item(0, 2)->data(Qt::UserRole).toString(), "2023-05-20");
    EXPECT_EQ(table.item(0, 0)->text(), "1,200");
}

TEST(TableItems, ValuesEqualInTextOrderByTheirExactValue) {
    // 1.4 and 1.2 both show "1"; the exact value decides, not the rounding.
    std::unique_ptr<QTableWidgetItem> a(ui::money_item(1.4)), b(ui::money_item(1.2));
    // Both directions are checked: two cells that counted as equal would fail the first line, and
    // a comparison that is true both ways would fail the second.
    EXPECT_TRUE(*b < *a);
    EXPECT_FALSE(*a < *b);
}

TEST(TableItems, EditedCellOrdersByItsNewText) {
    QTableWidget table(3, 2);
    table.setItem(0, 0, ui::money_item(500));
    table.setItem(1, 0, ui::money_item(20));
    table.setItem(2, 0, ui::money_item(7));
    table.setItem(0, 1, ui::date_item("2024-01-01"));
    table.setItem(1, 1, ui::date_item("2024-06-01"));
    table.setItem(2, 1, ui::date_item("2024-03-01"));
    // The exact 500 from the factory must give way to the typed 3. If the cell went on ordering by
    // 500, the result would be 7, 20, 3.
    table.item(0, 0)->setText("3");  // as the user would type it
    // Written through the edit role and in day order, the form in which dates are shown. Had the
    // stored June date still counted, this row would come last, not first.
    table.item(1, 1)->setData(Qt::EditRole, "01/01/2023");
    table.sortItems(0);
    EXPECT_EQ(column_texts(table, 0), QStringList({"3", "7", "20"}));
    table.sortItems(1);
    EXPECT_EQ(column_texts(table, 1), QStringList({"01/01/2023", "01/01/2024", "01/03/2024"}));
}

TEST(TableItems, CopiedCellsKeepTheirOrder) {
    std::unique_ptr<QTableWidgetItem> big(ui::money_item(10000)), small(ui::money_item(9));
    // QTableWidgetItem::clone() would return a plain item that compares texts, and "10,000" sorts
    // before "9". The copies must therefore keep the ordering of the cells they were made from.
    std::unique_ptr<QTableWidgetItem> big_copy(big->clone()), small_copy(small->clone());
    EXPECT_EQ(big_copy->text(), "10,000");
    EXPECT_TRUE(*small_copy < *big_copy);
    EXPECT_FALSE(*big_copy < *small_copy);
}
