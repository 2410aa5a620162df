/*
 * Drives the contracts screen through its fields and add button and compares the prompts, the list
 * and the stored rows. The screen takes today's date, the partners and the contracts when it is
 * built, so each test sets the date and inserts its rows first and calls open() after that. The
 * tests cover the proposed term of a year, how a typed value is read, refused, shown and stored,
 * and the order and texts of the list. After an add the code, name and value are emptied, while
 * the partner and the dates stay.
 */
#include "core/app_clock.h"
#include "support.h"
#include "ui/catalogs/contracts_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using testing_support::DbTest;

class ContractsTabTest : public DbTest {
protected:
    void open() {
        tab = std::make_unique<ui::ContractsTab>(conn);
        tab->show();
    }
    void add(const QString& code, const QString& name, const QString& value) {
        tab->code_input->setText(code);
        tab->name_input->setText(name);
        tab->value_input->setText(value);
        QTest::mouseClick(tab->add_button, Qt::LeftButton);
    }
    QStringList row(int r) const {
        QStringList out;
        for (int c = 0; c < tab->table->columnCount(); ++c) out << tab->table->item(r, c)->text();
        return out;
    }
    // Counts closed contracts too, which the list leaves out.
    int count() { return db::scalar(conn, "SELECT COUNT(*) FROM contracts").toInt(); }

    // Declared before the tab, so it is destroyed after it and the screen never outlives the
    // scripted answers.
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::ContractsTab> tab;
};

TEST_F(ContractsTabTest, StartsEmptyWithTheTermOfAYearFromToday) {
    // A leap day: a year later there is no 29 February, so the term ends on 28/02/2025.
    app_clock::set_today(QDate(2024, 2, 29));
    open();
    EXPECT_EQ(tab->table->rowCount(), 0);
    QStringList headers;
    for (int c = 0; c < tab->table->columnCount(); ++c) headers << tab->table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Mã HĐ", "Tên hợp đồng", "Đối tác", "Giá trị", "Thời hạn"}));
    // Without partners the box still has its entry for none.
    EXPECT_EQ(tab->partner_combo->count(), 1);
    EXPECT_EQ(tab->partner_combo->currentText(), "(Không có)");
    EXPECT_EQ(tab->start_date_input->date(), QDate(2024, 2, 29));
    EXPECT_EQ(tab->end_date_input->date(), QDate(2025, 2, 28));
    EXPECT_FALSE(tab->table->isSortingEnabled());
    EXPECT_EQ(tab->table->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ContractsTabTest, AddsContractsReadingTheValueAsTyped) {
    app_clock::set_today(QDate(2025, 3, 1));
    db::exec(conn, "INSERT INTO partners (code, name) VALUES ('NCC001', 'Công ty Thiên Long'), ('KH001', 'Anh Ba')");
    // A closed contract: absent from the list, but its code stays taken, as the HD900 case below
    // shows.
    db::exec(conn, "INSERT INTO contracts (code, name, active) VALUES ('HD900', 'Đã đóng', 0)");
    open();
    QStringList partners;
    for (int i = 0; i < tab->partner_combo->count(); ++i) partners << tab->partner_combo->itemText(i);
    // Ordered by code after the entry for none, though NCC001 was inserted first. Index 2, chosen
    // below, is therefore NCC001.
    EXPECT_EQ(partners, (QStringList{"(Không có)", "KH001 - Anh Ba", "NCC001 - Công ty Thiên Long"}));

    const QString not_a_number = QStringLiteral("Giá trị hợp đồng phải là số.");
    // Commas and dots both group thousands: "150.000" is 150000, not 150. "1.500.5" is refused,
    // its last group having one digit. A negative value is accepted. In the last case both the
    // code and the value are wrong, and the missing code is what gets reported.
    const struct {
        const char* code;
        const char* value;
        const char* title;  // nullptr: added
        QString text;
        const char* shown;
    } cases[] = {
        {"HD001", "1,500,000", nullptr, {}, "1,500,000"},
        {"HD002", "150.000", nullptr, {}, "150,000"},
        {"HD003", "1.500.5", "Không hợp lệ", not_a_number, nullptr},
        {"HD004", "2.000.000", nullptr, {}, "2,000,000"},
        {"HD005", "-200", nullptr, {}, "-200"},
        {"HD006", "0", nullptr, {}, ""},
        {"HD007", "", nullptr, {}, ""},
        {"HD900", "5", "Không thể thêm", QStringLiteral("Mã hợp đồng 'HD900' đã tồn tại."), nullptr},
        {"", "abc", "Thiếu dữ liệu", QStringLiteral("Vui lòng nhập Mã và Tên hợp đồng."), nullptr},
    };
    tab->partner_combo->setCurrentIndex(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        prompts.clear();
        const int before = count();
        add(QString::fromLatin1(c.code), QStringLiteral("Hợp đồng"), QString::fromLatin1(c.value));
        // One prompt for each add, a warning or a success, so nothing is asked twice.
        ASSERT_EQ(prompts.asked.size(), 1u);
        if (c.title) {
            EXPECT_EQ(prompts.last()->kind, "warning");
            EXPECT_EQ(prompts.last()->title, c.title);
            EXPECT_EQ(prompts.last()->text, c.text);
            EXPECT_EQ(count(), before);
            EXPECT_EQ(tab->value_input->text(), c.value);  // inputs keep what was typed
            continue;
        }
        EXPECT_EQ(prompts.last()->kind, "information");
        EXPECT_EQ(prompts.last()->title, "Thành công");
        EXPECT_EQ(prompts.last()->text, QStringLiteral("Đã thêm hợp đồng %1.").arg(c.code));
        EXPECT_EQ(tab->code_input->text(), "");
        EXPECT_EQ(tab->name_input->text(), "");
        EXPECT_EQ(tab->value_input->text(), "");
        EXPECT_EQ(tab->partner_combo->currentIndex(), 2);  // kept for the next contract
        // The new contract is in the last row because the codes of the cases rise and the list
        // goes by code; HD900, being closed, does not stand after it.
        EXPECT_EQ(tab->table->item(tab->table->rowCount() - 1, 3)->text(), c.shown);
    }
    const auto stored = [&](const char* code) {
        return db::scalar(conn, "SELECT value FROM contracts WHERE code = ?", {code});
    };
    EXPECT_EQ(stored("HD001").toDouble(), 1500000);
    EXPECT_EQ(stored("HD002").toDouble(), 150000);
    EXPECT_EQ(stored("HD004").toDouble(), 2000000);
    EXPECT_EQ(stored("HD005").toDouble(), -200);
    EXPECT_EQ(stored("HD006").toDouble(), 0);
    // A typed 0 and an empty box look the same in the list, but 0 is stored as a number and the
    // empty box as NULL.
    EXPECT_FALSE(stored("HD006").isNull());
    EXPECT_TRUE(stored("HD007").isNull());
    EXPECT_EQ(row(0), (QStringList{"HD001", "Hợp đồng", "Công ty Thiên Long", "1,500,000", "01/03/2025 - 01/03/2026"}));
    // The value is not aligned to the right, unlike what one may expect of an amount.
    EXPECT_FALSE(tab->table->item(0, 3)->textAlignment() & Qt::AlignRight);
}

TEST_F(ContractsTabTest, ListsActiveContractsByCodeWithTheirTexts) {
    app_clock::set_today(QDate(2025, 3, 1));
    // Rows with a code and a name only: the missing partner and value show as empty cells, and the
    // missing dates leave just the " - " between them.
    db::exec(conn, "INSERT INTO contracts (code, name) VALUES ('HD2', 'Thêm nhanh'), ('hd1', 'Chữ thường')");
    open();
    tab->start_date_input->setDate(QDate(2025, 6, 1));
    tab->end_date_input->setDate(QDate(2025, 1, 1));  // before the start: accepted
    // Code and name are trimmed. Here the dot is a decimal point, and the list rounds 1500000.75
    // to 1,500,001.
    add(QStringLiteral(" HD010 "), QStringLiteral(" Mười "), QStringLiteral("1500000.75"));
    EXPECT_EQ(tab->table->rowCount(), 3);
    // The order is by character and minds case: "HD010" is before "HD2" since 0 is less than 2,
    // and "hd1" is last since small letters follow capitals.
    EXPECT_EQ(row(0), (QStringList{"HD010", "Mười", "", "1,500,001", "01/06/2025 - 01/01/2025"}));
    EXPECT_EQ(row(1), (QStringList{"HD2", "Thêm nhanh", "", "", " - "}));
    EXPECT_EQ(row(2), (QStringList{"hd1", "Chữ thường", "", "", " - "}));
    // The entry for none is stored as NULL.
    EXPECT_TRUE(db::scalar(conn, "SELECT partner_id FROM contracts WHERE code = 'HD010'").isNull());
    EXPECT_EQ(tab->start_date_input->date(), QDate(2025, 6, 1));  // dates stay for the next one
}

}  // namespace
