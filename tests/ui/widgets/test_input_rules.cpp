// The rules every entry widget follows, whatever screen made it: the wheel
// over a box without the cursor scrolls what the box stands in, a click into
// a picker or a whole-number box selects its text as Tab does, and what is
// pasted is one cell, or refused where it was pasted.
#include "core/cell_text.h"
#include "core/errors.h"
#include "key_typing.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/input_rules.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/typed_entries.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using testing_support::keys;
using testing_support::paste;
using testing_support::wheel_notch;

namespace {

// What a box shows, the way the user reads it.
QString shown(QWidget* box) {
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(box)) return spin->text();
    return static_cast<QLineEdit*>(box)->text();
}

QLineEdit* edit_of(QWidget* box) {
    if (auto* edit = qobject_cast<QLineEdit*>(box)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->lineEdit();
    return box->findChild<QLineEdit*>();
}

QComboBox* accounts_combo() {
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems(
        {QString(), QStringLiteral("131"), QStringLiteral("642"), QStringLiteral("711"), QStringLiteral("1121")});
    combo->setCurrentIndex(1);
    // As the grids' account cells complete: a list under the box.
    auto* completer = new QCompleter(
        QStringList{QStringLiteral("131"), QStringLiteral("642"), QStringLiteral("711"), QStringLiteral("1121")},
        combo);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    combo->setCompleter(completer);
    return combo;
}

QComboBox* partners_combo() {
    auto* combo = new QComboBox;
    combo->addItem(QStringLiteral("(Không có)"), QVariant());
    combo->addItem(QStringLiteral("NCC01 - Công ty An"), 1);
    combo->addItem(QStringLiteral("NCC02 - Công ty Bình"), 2);
    ui::search_own_entries(combo, QStringLiteral("partner"));
    return combo;
}

QComboBox* rates_combo() {
    auto* combo = new QComboBox;
    combo->addItems({QStringLiteral("0%"), QStringLiteral("5%"), QStringLiteral("8%"), QStringLiteral("10%"),
                     QStringLiteral("KCT")});
    combo->setCurrentIndex(3);
    return combo;
}

struct Kind {
    const char* name;
    std::function<QWidget*()> make;
    bool steps_with_the_cursor = false;  // the wheel steps it while it holds the cursor
};

ui::NumberBox* price_box() {
    auto* box = new ui::NumberBox;
    box->setDecimals(4);
    box->setRange(0, 1e12);
    box->setValue(71000);
    return box;
}

const Kind BOXES_UNDER_THE_WHEEL[] = {
    {"figure box", [] { return static_cast<QWidget*>(ui::whole_number_box(0, 100, 20)); }},
    {"price box", [] { return static_cast<QWidget*>(price_box()); }},
    {"date box", [] { return static_cast<QWidget*>(ui::date_box(QDate(2026, 12, 28))); }},
    {"month box", [] { return static_cast<QWidget*>(ui::month_box(QDate(2026, 12, 1))); }},
    {"list of choices", [] { return static_cast<QWidget*>(rates_combo()); }},
    {"account picker", [] { return static_cast<QWidget*>(accounts_combo()); }},
    {"partner picker", [] { return static_cast<QWidget*>(partners_combo()); }},
    {"year box",
     [] {
         auto* year = new ui::ComboKhongCuonNham;
         year->addItems({QStringLiteral("2025"), QStringLiteral("2026"), QStringLiteral("2027")});
         year->setCurrentIndex(1);
         return static_cast<QWidget*>(year);
     },
     true},
};

// A form taller than its window (a scroll area) holding a field, `box`,
// and a grid of many lines whose first cell holds `cell`.
struct ScrolledForm {
    QWidget window;
    QScrollArea* area = new QScrollArea;
    QLineEdit* field = new QLineEdit;
    QTableWidget* grid = new QTableWidget(40, 2);

    ScrolledForm(QWidget* box, QWidget* cell) {
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->addWidget(field);
        rows->addWidget(box);
        grid->setMinimumHeight(200);
        grid->setCellWidget(0, 0, cell);
        rows->addWidget(grid);
        for (int i = 0; i < 30; ++i) rows->addWidget(new QLineEdit);
        area->setWidgetResizable(true);
        area->setWidget(content);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(area);
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        field->setFocus();
    }
};

}  // namespace

// A notch of the wheel over a box or a grid's cell without the cursor
// changes nothing in it and scrolls the form or the grid; the box does not
// take the cursor. With the cursor in it, in any section of a date, the
// wheel steps no figure or date box and no list of choices either: the grid
// or the form scrolls on, and the arrow keys still step the box. Only the
// year box steps while it holds the cursor. No box of any kind asks for the
// focus from the wheel.
TEST(InputRules, TheWheelOverABoxWithoutTheCursorScrollsWhatItStandsIn) {
    for (const Kind& kind : BOXES_UNDER_THE_WHEEL) {
        SCOPED_TRACE(kind.name);
        QWidget* box = kind.make();
        QWidget* cell = kind.make();
        ScrolledForm form(box, cell);
        const QString box_before = shown(box), cell_before = shown(cell);
        EXPECT_NE(box->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);
        EXPECT_NE(cell->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus);

        // The grid scrolls under its cell; the form under its box.
        wheel_notch(cell);
        EXPECT_EQ(shown(cell), cell_before);
        EXPECT_GT(form.grid->verticalScrollBar()->value(), 0);
        EXPECT_EQ(form.area->verticalScrollBar()->value(), 0);
        wheel_notch(box);
        EXPECT_EQ(shown(box), box_before);
        EXPECT_GT(form.area->verticalScrollBar()->value(), 0);
        EXPECT_EQ(QApplication::focusWidget(), form.field);

        // A grid that cannot scroll further passes the wheel to its form.
        form.grid->verticalScrollBar()->setValue(form.grid->verticalScrollBar()->maximum());
        const int form_at = form.area->verticalScrollBar()->value();
        wheel_notch(cell);
        EXPECT_EQ(shown(cell), cell_before);
        EXPECT_GT(form.area->verticalScrollBar()->value(), form_at);

        // With the cursor in the box (at its start, in a date's month, at
        // its end), the same: the form scrolls on, only the year box steps.
        for (const int at : {0, 4, 9}) {
            SCOPED_TRACE(at);
            box->setFocus(Qt::TabFocusReason);
            if (QLineEdit* edit = edit_of(box)) edit->setCursorPosition(std::min(at, int(edit->text().size())));
            form.area->verticalScrollBar()->setValue(0);
            wheel_notch(box);
            if (kind.steps_with_the_cursor) {
                EXPECT_NE(shown(box), box_before);
                break;
            }
            EXPECT_EQ(shown(box), box_before);
            EXPECT_GT(form.area->verticalScrollBar()->value(), 0);
            wheel_notch(box, 1);
            EXPECT_EQ(shown(box), box_before);
        }
        // A cell holding the cursor: the grid scrolls, the cell keeps its
        // figure.
        cell->setFocus(Qt::TabFocusReason);
        form.grid->verticalScrollBar()->setValue(0);
        wheel_notch(cell);
        if (!kind.steps_with_the_cursor) {
            EXPECT_EQ(shown(cell), cell_before);
            EXPECT_GT(form.grid->verticalScrollBar()->value(), 0);
        }
        // The arrow keys step a figure or date box still.
        if (qobject_cast<QAbstractSpinBox*>(box)) {
            box->setFocus(Qt::TabFocusReason);
            QTest::keyClick(box, Qt::Key_Down);
            EXPECT_NE(shown(box), box_before);
        }
    }
}

// An entry picked from a list's open list by the mouse, the cursor left in
// the list: the wheel turned next to scroll the form changes no pick (the
// original voucher of an adjusting invoice, a partner, a rate); it scrolls
// the form.
TEST(InputRules, AListPickedFromItsOpenListIsNotSteppedByTheWheel) {
    const Kind lists[] = {
        {"list of choices", [] { return static_cast<QWidget*>(rates_combo()); }},
        {"partner picker", [] { return static_cast<QWidget*>(partners_combo()); }},
    };
    for (const Kind& kind : lists) {
        SCOPED_TRACE(kind.name);
        auto* combo = static_cast<QComboBox*>(kind.make());
        ScrolledForm form(combo, new QLineEdit);
        QTest::mouseClick(combo, Qt::LeftButton, {}, QPoint(combo->width() - 6, combo->height() / 2));
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(QTest::qWaitFor([list] { return list->isVisible(); }));
        const QModelIndex pick = list->model()->index(1, 0);
        const QPoint at = list->visualRect(pick).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(QTest::qWaitFor([list] { return !list->isVisible(); }));
        ASSERT_EQ(combo->currentIndex(), 1);
        ASSERT_TRUE(combo->hasFocus());
        const QString picked = combo->currentText();

        form.area->verticalScrollBar()->setValue(0);
        wheel_notch(combo);
        wheel_notch(combo);
        EXPECT_EQ(combo->currentText(), picked);
        EXPECT_GT(form.area->verticalScrollBar()->value(), 0);
        wheel_notch(combo, 1);
        EXPECT_EQ(combo->currentText(), picked);
    }
}

// A click into a picker or a whole-number box selects its whole text, as
// Tab does: what is typed replaces it, never joins it; a whole number outside
// the box's range is refused where it was typed.
TEST(InputRules, AClickIntoAPickerOrAWholeNumberBoxSelectsItsText) {
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        const char* typed;
        const char* read;
    };
    const Case cases[] = {
        {"months", [] { return static_cast<QWidget*>(ui::whole_number_box(1, 600, 36)); }, "24", "24"},
        {"persons", [] { return static_cast<QWidget*>(ui::whole_number_box(0, 20, 0)); }, "1", "1"},
        {"with a prefix",
         [] {
             ui::NumberBox* box = ui::whole_number_box(0, 600, 12);
             box->setPrefix(QStringLiteral("Số tháng: "));
             return static_cast<QWidget*>(box);
         },
         "2", "Số tháng: 2"},
        {"year", [] { return static_cast<QWidget*>(ui::whole_number_box(2020, 2100, 2026, false)); }, "2027", "2027"},
        {"account", [] { return static_cast<QWidget*>(accounts_combo()); }, "711", "711"},
        {"account joined", [] { return static_cast<QWidget*>(accounts_combo()); }, "1", ""},
        {"partner", [] { return static_cast<QWidget*>(partners_combo()); }, "ncc02", "NCC02 - Công ty Bình"},
    };
    for (const Case& c : cases) {
        for (const int at : {0, 1, -1}) {
            SCOPED_TRACE(QStringLiteral("%1, clicked at %2").arg(QLatin1String(c.name)).arg(at).toStdString());
            testing_support::BoxBetweenFields<QWidget> form(c.make());
            QLineEdit* edit = edit_of(form.box);
            const int position = at < 0 ? static_cast<int>(edit->text().size()) : at;
            testing_support::click_at(edit, position);
            QApplication::processEvents();
            ASSERT_TRUE(form.box->hasFocus() || form.box->isAncestorOf(QApplication::focusWidget()));
            EXPECT_EQ(edit->selectedText(), edit->text());
            keys(QApplication::focusWidget(), QString::fromLatin1(c.typed));
            QTest::keyClick(testing_support::key_target(), Qt::Key_Tab);
            // "1" typed over "131" is 1, an account the list lacks: shown as
            // typed, never 1311 or 131.
            const QString expected =
                QString::fromUtf8(c.read).isEmpty() ? QString::fromLatin1(c.typed) : QString::fromUtf8(c.read);
            EXPECT_EQ(shown(form.box), expected);
        }
    }

    // Out of its range: the box keeps its number, marked, and says why.
    testing_support::BoxBetweenFields<ui::NumberBox> form(ui::whole_number_box(1, 600, 36));
    testing_support::click_at(form.edit(), 1);
    QApplication::processEvents();
    keys(form.box, QStringLiteral("999"));
    QTest::keyClick(form.box, Qt::Key_Tab);
    EXPECT_EQ(form.box->whole(), 36);
    EXPECT_EQ(ui::refused_text(form.box), "999");
    EXPECT_TRUE(form.box->toolTip().startsWith("Số 999 vượt quá mức tối đa 600.")) << form.box->toolTip().toStdString();
}

// What is pasted into a box is one cell: the line break (CRLF) or tab a
// copied cell ends with is dropped, and cells pasted into one box (a row of
// cells, a column, a block) are refused visibly, the box keeping what it held
// and a save refused until it is typed again; never the figures joined.
TEST(InputRules, APasteIsOneCellOrRefusedWhereItWasPasted) {
    struct Case {
        const char* name;
        std::function<QWidget*()> make;
        const char* pasted;
        const char* read;  // null: refused, the box as it was
    };
    const auto amount = [] {
        auto* box = new ui::AmountBox;
        box->setValue(100000);
        return static_cast<QWidget*>(box);
    };
    const auto figure = [] {
        auto* box = new ui::NumberBox;
        box->setDecimals(2);
        box->setRange(0, 1e12);
        box->setValue(20);
        return static_cast<QWidget*>(box);
    };
    const auto date = [] { return static_cast<QWidget*>(ui::date_box(QDate(2026, 1, 5))); };
    const auto text = [] { return static_cast<QWidget*>(new QLineEdit(QStringLiteral("HD000"))); };
    const Case cases[] = {
        {"amount, a cell", amount, "1.200.000\n", "1,200,000"},
        {"amount, a cell of Excel", amount, "1.500.000\r\n", "1,500,000"},
        {"amount, a row of two cells", amount, "1500000\t350000", nullptr},
        {"amount, a column", amount, "2\n3\n", nullptr},
        {"figure, a cell", figure, "25000\t", "25,000"},
        {"figure, a row of two cells", figure, "10\t25000", nullptr},
        {"figure, a column", figure, "2\n3\n", nullptr},
        {"date, a cell", date, "15/03/2026\n", "15/03/2026"},
        {"date, two cells", date, "15/03/2026\t16/03/2026\n", nullptr},
        {"account, a cell", [] { return static_cast<QWidget*>(accounts_combo()); }, "711\r\n", "711"},
        {"account, a block of rows", [] { return static_cast<QWidget*>(accounts_combo()); },
         "6422\t1111\t500000\n711\t1121\t200000\n", nullptr},
        {"partner, a cell", [] { return static_cast<QWidget*>(partners_combo()); }, "NCC02\n", "NCC02 - Công ty Bình"},
        {"partner, a row", [] { return static_cast<QWidget*>(partners_combo()); }, "NCC02\tCông ty Bình\n", nullptr},
        {"text, a cell", text, "HD001\n", "HD001"},
        {"text, a row", text, "HD001\t15/03/2026", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* made = c.make();
        testing_support::BoxBetweenFields<QWidget> form(made);
        const QString before = shown(form.box);
        form.box->setFocus(Qt::TabFocusReason);
        edit_of(form.box)->selectAll();
        paste(QApplication::focusWidget(), QString::fromUtf8(c.pasted));
        // A save while the cursor is still in the box refuses several cells.
        if (!c.read) {
            try {
                ui::refuse_unread_entries(&form.window);
                ADD_FAILURE() << "a save took several cells";
            } catch (const RefusalError& refusal) {
                EXPECT_TRUE(refusal.message().startsWith("Đã dán ")) << refusal.message().toStdString();
            }
        }
        QTest::keyClick(testing_support::key_target(), Qt::Key_Tab);
        QApplication::processEvents();
        if (c.read) {
            EXPECT_EQ(shown(form.box), QString::fromUtf8(c.read));
            EXPECT_NO_THROW(ui::refuse_unread_entries(&form.window));
            continue;
        }
        EXPECT_EQ(shown(form.box), before);
        EXPECT_FALSE(ui::refused_text(form.box).isEmpty());
        EXPECT_TRUE(form.box->toolTip().contains(cell_text::shown(QString::fromUtf8(c.pasted))))
            << form.box->toolTip().toStdString();
        try {
            ui::refuse_unread_entries(&form.window);
            ADD_FAILURE() << "a save took a box refused";
        } catch (const RefusalError& refusal) {
            EXPECT_TRUE(refusal.message().contains(cell_text::shown(QString::fromUtf8(c.pasted))))
                << refusal.message().toStdString();
        }
    }
}

// The cells of a spreadsheet as a box reads them.
TEST(CellText, OneCellWithoutItsTrailingBreakOrNone) {
    const struct {
        const char* text;
        const char* cell;  // null: several cells
    } cases[] = {
        {"1.200.000", "1.200.000"}, {"1.200.000\n", "1.200.000"}, {"1.200.000\r\n", "1.200.000"},
        {"25000\t", "25000"},       {"711 \n ", "711 "},          {"10\t25000", nullptr},
        {"2\n3\n", nullptr},        {"\t100", nullptr},           {"100\n\n", nullptr},
        {"a\u2028b", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QString> cell = cell_text::one_cell(QString::fromUtf8(c.text));
        if (c.cell)
            EXPECT_EQ(cell, QString::fromUtf8(c.cell));
        else
            EXPECT_FALSE(cell);
    }
    EXPECT_EQ(cell_text::several_cells_refusal("10\t25000"),
              "Đã dán 2 ô của bảng tính (\"10 | 25000\") vào một ô. Mỗi ô chỉ nhận một giá trị: hãy sao chép và dán "
              "từng ô một.");
}
