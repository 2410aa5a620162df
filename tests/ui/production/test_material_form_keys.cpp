// The production and construction voucher forms typed with the keyboard:
// Ctrl+S saves the form holding the focus, Enter in the last cell of the last
// line of a component grid adds a line, and a picker's typed text naming no
// entry (on the form or on a line) is refused at save, nothing posted.
#include "construction/construction.h"
#include "key_typing.h"
#include "production_fixture.h"
#include "ui/construction/construction_tab.h"
#include "ui/production/advanced_costing_tab.h"
#include "ui/production/assembly_tabs.h"
#include "ui/production/cost_tabs.h"
#include "ui/production/material_tabs.h"
#include "ui/production/receive_tabs.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

namespace {

using namespace production_screens;
namespace pt = ui::production_tab;
namespace ct = ui::construction_tab;

using MaterialFormKeys = ProductionScreenTest;

// The form's own text field (not the editor of a combo or a figure box).
QLineEdit* plain_field(QWidget* form) {
    // findChildren goes down the whole tree and also finds the editors inside combos and spin
    // boxes. Those have the combo or spin box as their direct parent, which is what the check
    // below sorts out.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(edit->parentWidget()) && !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
            return edit;
    return nullptr;
}

// The focus may sit on the cell widget itself or on an editor inside it, and both count as the
// cell having it.
bool holds_focus(const QWidget* cell) {
    return cell && (cell == QApplication::focusWidget() || cell->isAncestorOf(QApplication::focusWidget()));
}

// The two-argument arg() fills both places in one pass, so a percent sign in the typed text is not
// taken for a placeholder. With "công trình" and "ZZ99" the text begins: Không tìm thấy công trình
// "ZZ99".
QString not_found(const QString& kind, const QString& typed) {
    return QStringLiteral("Không tìm thấy %1 \"%2\". Hãy gõ mã hoặc một phần tên rồi chọn trong danh sách.")
        .arg(kind, typed);
}

// Each form goes through the same steps in a fixed order: Ctrl+S on the untouched form, an unknown
// item on a grid line, an unknown entry in the picker, then Enter in the last cell. The added line
// comes last because the earlier steps work on the single line a grid starts with.
TEST_F(MaterialFormKeys, CtrlSSavesEnterAddsALineAndAnUnknownTypedEntryIsRefused) {
    // The project pickers need at least one entry, since the loop asserts that a picker is not
    // empty before typing into it.
    construction::create_project(conn, "CT001", "Nhà CT001", std::nullopt, "2025-01-01", std::nullopt);
    struct Form {
        const char* name;
        // A factory rather than a ready form: each screen is built when its turn comes, after the
        // project exists, and is destroyed before the next one opens.
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<QComboBox*(QWidget*)> picker;   // null: the form has no catalogue picker of its own
        QString kind;                                 // what the picker's refusal calls its entries
        std::function<QTableWidget*(QWidget*)> grid;  // null: no grid the user adds lines to
    };
    // These casts are unchecked, so an accessor may only stand in a row whose make builds a form
    // of that class. A wrong pairing would compile and read the wrong memory.
    const auto material = [](QWidget* w) { return static_cast<ui::inventory_tab::WipMaterialForm*>(w)->item_combo; };
    const auto target = [](QWidget* w) { return static_cast<ui::inventory_tab::WipMaterialForm*>(w)->target_combo; };
    const auto cost_target = [](QWidget* w) { return static_cast<ui::inventory_tab::WipCostForm*>(w)->target_combo; };
    const auto product = [](QWidget* w) { return static_cast<pt::ComponentForm*>(w)->product_combo; };
    const auto components = [](QWidget* w) -> QTableWidget* {
        return static_cast<pt::ComponentForm*>(w)->components_table;
    };
    const QString item = "vật tư, hàng hóa", order = "lệnh sản xuất", project = "công trình";
    // Issue rows type into the item picker and return rows into the order or project picker, so
    // the two pickers of the shared material form are both covered without typing into both in one
    // row.
    const Form forms[] = {
        {"material issue to an order", [this] { return std::make_unique<pt::IssueMaterialTab>(conn); }, material, item,
         nullptr},
        {"material return from an order", [this] { return std::make_unique<pt::ReturnMaterialTab>(conn); }, target,
         order, nullptr},
        {"order cost", [this] { return std::make_unique<pt::OrderCostTab>(conn, "labor", "Ghi nhận", "Nhân công"); },
         cost_target, order, nullptr},
        {"order cost allocation",
         [this] {
             return std::make_unique<pt::OrderCostAllocationTab>(conn, "labor", "coefficient", "Phân bổ", "Hệ số");
         },
         nullptr, QString(), nullptr},
        {"finished goods receipt", [this] { return std::make_unique<pt::ReceiveFinishedGoodsTab>(conn); },
         [](QWidget* w) { return static_cast<pt::ReceiveFinishedGoodsTab*>(w)->order_combo; }, order, nullptr},
        {"receipt of several products", [this] { return std::make_unique<pt::AdvancedCostingTab>(conn); },
         [](QWidget* w) { return static_cast<pt::AdvancedCostingTab*>(w)->order_combo; }, order,
         [](QWidget* w) { return static_cast<pt::AdvancedCostingTab*>(w)->table; }},
        {"assembly", [this] { return std::make_unique<pt::AssembleTab>(conn); }, product, item, components},
        {"disassembly", [this] { return std::make_unique<pt::DisassembleTab>(conn); }, product, item, components},
        {"material issue to a project", [this] { return std::make_unique<ct::IssueMaterialTab>(conn); }, material, item,
         nullptr},
        {"material return from a project", [this] { return std::make_unique<ct::ReturnMaterialTab>(conn); }, target,
         project, nullptr},
        {"project cost",
         [this] { return std::make_unique<ct::OtherCostTab>(conn, "direct_material", "Lập phiếu", "Nhập xuất thẳng"); },
         cost_target, project, nullptr},
        {"project cost allocation",
         [this] { return std::make_unique<ct::AllocationTab>(conn, "ratio", "Phân bổ", "Tỷ lệ (%)"); }, nullptr,
         QString(), nullptr},
        {"project handover", [this] { return std::make_unique<ct::CloseProjectTab>(conn); },
         [](QWidget* w) { return static_cast<ct::CloseProjectTab*>(w)->project_combo; }, project, nullptr},
    };
    for (const Form& f : forms) {
        // Adds the form's name to any failure below. A failed ASSERT still ends the whole test, so
        // the forms after it in the list are not tried.
        SCOPED_TRACE(f.name);
        std::unique_ptr<QWidget> form = f.make();
        form->show();
        form->activateWindow();
        // Focus and shortcuts work only in the active window, and activation may arrive later than
        // the call that requests it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

        // Ctrl+S runs the save: the empty form answers with its own refusal.
        QLineEdit* field = plain_field(form.get());
        ASSERT_TRUE(field);
        field->setFocus();
        // Emptied before each save, so that a message left from an earlier step or form cannot
        // satisfy the check that follows.
        prompts.clear();
        QTest::keyClick(field, Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(prompts.asked.empty());

        if (f.grid) {
            // An item typed on a line and naming none is refused the same way.
            QTableWidget* grid = f.grid(form.get());
            // The cast gives null when the first cell holds something other than a combo, and the
            // assertion below stops there before it is used.
            auto* line_item = qobject_cast<QComboBox*>(grid->cellWidget(0, 0));
            ASSERT_TRUE(line_item && line_item->isEditable());
            line_item->setFocus();
            // With the old text selected, the first key replaces it; otherwise the typed letters
            // would be added to the current entry's label.
            line_item->lineEdit()->selectAll();
            testing_support::keys(line_item->lineEdit(), "YY77");
            const int before = vouchers();
            prompts.clear();
            // The key goes to the editor inside the grid cell, so this also shows that the
            // shortcut reaches the form from within a line.
            QTest::keyClick(line_item->lineEdit(), Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(prompts.last());
            EXPECT_EQ(prompts.last()->text, not_found(item, "YY77"));
            EXPECT_EQ(vouchers(), before);
            // Puts a real entry back on the line, leaving ZZ99 as the only unknown text when the
            // picker is tried next.
            line_item->setCurrentIndex(0);
        }

        if (f.picker) {
            QComboBox* picker = f.picker(form.get());
            ASSERT_TRUE(picker->isEditable());
            ASSERT_GT(picker->count(), 0);
            picker->setFocus();
            picker->lineEdit()->selectAll();
            testing_support::keys(picker->lineEdit(), "ZZ99");
            // Counted again just before the save, so the comparison covers this attempt alone.
            const int before = vouchers();
            prompts.clear();
            QTest::keyClick(picker->lineEdit(), Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(prompts.last());
            EXPECT_EQ(prompts.last()->text, not_found(f.kind, "ZZ99"));
            EXPECT_EQ(picker->currentText(), "ZZ99");  // what was typed stays shown
            EXPECT_EQ(vouchers(), before);
        }

        if (f.grid) {
            QTableWidget* grid = f.grid(form.get());
            // The refused saves above must have left the grid as it was, with its one line.
            ASSERT_EQ(grid->rowCount(), 1);
            // The last column depends on the grid: in the two-column assembly grid it is column 1,
            // the quantity. The Tab reason makes the focus arrive as it would from the keyboard.
            grid->cellWidget(0, grid->columnCount() - 1)->setFocus(Qt::TabFocusReason);
            // Sent to whatever holds the focus now, as a real key press would be, because the cell
            // may pass the focus on to a widget inside it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            ASSERT_EQ(grid->rowCount(), 2);
            // The focus has to land in the first cell of the new line, so that typing can go on
            // without the mouse.
            EXPECT_TRUE(holds_focus(grid->cellWidget(1, 0)));
        }
    }
}

// A picker takes what is typed as the entry it names: the code in any case
// posts the issue of that material.
TEST_F(MaterialFormKeys, ATypedCodeIsTheMaterialIssued) {
    pt::IssueMaterialTab tab(conn);
    tab.show();
    tab.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tab));
    // The picker must start on another item; if VT01 were already chosen, the test would pass
    // without the typed code having any effect.
    ASSERT_NE(tab.item_combo->currentData().toLongLong(), vt1);
    tab.item_combo->setFocus();
    tab.item_combo->lineEdit()->selectAll();
    testing_support::keys(tab.item_combo->lineEdit(), "vt01");
    // Setting the value from code does not move the focus, so the typed code is still in the
    // active editor when Ctrl+S comes.
    tab.qty_input->setValue(2);
    QTest::keyClick(tab.item_combo->lineEdit(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "information");
    // Number of moves and total quantity in one string: "1 2.0" is a single move of 2 kg. ABS
    // makes the check independent of the sign given to issues, and the order condition keeps out
    // the 10 kg import made in SetUp.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) || ' ' || SUM(ABS(quantity)) FROM inventory_moves WHERE item_id=? "
                         "AND production_order_id IS NOT NULL",
                         {vt1})
                  .toString(),
              "1 2.0");
}

}  // namespace
