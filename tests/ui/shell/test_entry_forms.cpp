// Every entry form as a clerk meets it with the mouse and a spreadsheet: a
// notch of the wheel over each box changes nothing and scrolls the form; a
// click and typing in each whole-number box and picker read what is typed;
// work not saved is never replaced, cleared or closed without a question;
// two forms of one voucher never overwrite each other.
#include "assets/fixed_assets.h"
#include "books_support.h"
#include "cash/cash_vouchers.h"
#include "core/app_clock.h"
#include "core/db_company.h"
#include "key_typing.h"
#include "modal_watcher.h"
#include "support.h"
#include "trading/trade_documents.h"
#include "trading/trading_vouchers.h"
#include "ui/admin/company_info_tab.h"
#include "ui/assets/item_dialogs.h"
#include "ui/assets/register_tab.h"
#include "ui/cash/cash_bank_voucher_tab.h"
#include "ui/catalogs/accounts_tab.h"
#include "ui/catalogs/contracts_tab.h"
#include "ui/catalogs/items_tab.h"
#include "ui/catalogs/partners_tab.h"
#include "ui/catalogs/quick_add.h"
#include "ui/catalogs/quick_add_item_dialog.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/catalogs/shelves_tab.h"
#include "ui/catalogs/simple_dictionary_tab.h"
#include "ui/catalogs/warehouses_tab.h"
#include "ui/construction/projects_tab.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/payroll/employee_dialogs.h"
#include "ui/payroll/payroll_tab.h"
#include "ui/production/bom_tab.h"
#include "ui/reports/report_loader.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/stock/inventory_tab.h"
#include "ui/trading/purchase_cost_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/trading/purchase_orders_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/trading/trading_discount_tab.h"
#include "ui/trading/trading_returns_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/pick_voucher_dialog.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

using testing_support::key_target;
using testing_support::keys;
using testing_support::wheel_notch;

namespace {

// A form of the program, built for the test, and what it lets do.
struct Form {
    const char* name;
    std::function<std::unique_ptr<QWidget>()> make;
    // Loads a posted voucher of the form's type for editing ("Sửa" in its
    // list); none for a form that only adds.
    std::function<void(QWidget*, qint64)> edit = {};
    // Posts a voucher such a form edits.
    std::function<qint64()> posted = {};
    // Types work into the form, key by key; returns what reads it back. By
    // default its first text box.
    std::function<std::function<QString()>(QWidget*, const QString&)> type = {};
};

// What every box of `form` shows, box by box.
QStringList boxes_shown(const QWidget* form) {
    QStringList out;
    for (const QWidget* w : form->findChildren<QWidget*>()) {
        if (const auto* combo = qobject_cast<const QComboBox*>(w))
            out << combo->currentText();
        else if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
            out << spin->text();
    }
    return out;
}

// The first text box of `form` that takes typing, outside its grids.
QLineEdit* first_text_box(QWidget* form) {
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        QWidget* parent = edit->parentWidget();
        if (!edit->isVisible() || edit->isReadOnly() || !edit->isEnabled() || qobject_cast<QComboBox*>(parent) ||
            qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<ui::AmountBox*>(edit))
            continue;
        bool in_grid = false;
        for (QWidget* up = parent; up && up != form; up = up->parentWidget())
            in_grid = in_grid || qobject_cast<QTableWidget*>(up);
        if (!in_grid) return edit;
    }
    return nullptr;
}

// Closes a list a box left open, as a click elsewhere does, the cursor back
// in `window`.
void close_lists(QWidget* window) {
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

QToolButton* new_button(QWidget* form) {
    const auto* toolbar = form->findChild<ui::VoucherToolBar*>();
    return toolbar ? toolbar->new_btn : nullptr;
}

// The visible box `form` shows in, shown in a page of a small window that
// scrolls it, as the main window shows it on a small screen.
struct Shown {
    QScrollArea page;
    QWidget* form;

    explicit Shown(QWidget* made, const QSize& size = QSize(700, 420)) : form(made) {
        page.setWidgetResizable(true);
        page.setWidget(made);
        page.resize(size);
        page.show();
        page.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
    }
    ~Shown() { page.takeWidget(); }
};

class EntryForms : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2026, 3, 15));
        db::set_current_username(conn, "ketoan");
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type) VALUES ('NCC01', 'Công ty An', 'supplier'), "
                 "('NCC02', 'Công ty Bình', 'supplier'), ('KH01', 'Tạp hóa Minh', 'customer')");
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Gạo', 'kg', '156'), "
                 "('HH02', 'Dầu ăn', 'chai', '156')");
        db::exec(conn,
                 "INSERT INTO employees (code, name, base_salary, dependents, active) VALUES "
                 "('NV01', 'Nguyễn Văn A', 10000000, 0, 1)");
        supplier = db::scalar(conn, "SELECT id FROM partners WHERE code='NCC01'").toLongLong();
        customer = db::scalar(conn, "SELECT id FROM partners WHERE code='KH01'").toLongLong();
        rice = db::scalar(conn, "SELECT id FROM items WHERE code='HH01'").toLongLong();
        // Goods in stock, from a receipt of an earlier day.
        trading_vouchers::purchase_in_multi(conn, {line(50, 20000)}, supplier, "2026-03-01", "PNM0001",
                                            QStringLiteral("Nhập"));
    }

    trading_vouchers::TradingLine line(double quantity, double price) const {
        trading_vouchers::TradingLine l;
        l.item_id = rice;
        l.quantity = quantity;
        l.unit_price = price;
        l.vat_rate = 10;
        return l;
    }
    qint64 cash_voucher(int spec, const char* counter, double amount) {
        const auto& s = cash_vouchers::VOUCHER_SPECS[static_cast<size_t>(spec)];
        cash_vouchers::CashVoucher v;
        v.voucher_type = QString::fromUtf8(s.voucher_type);
        v.fixed_account = QString::fromUtf8(s.fixed_account);
        v.fixed_side = QString::fromUtf8(s.fixed_side);
        v.voucher_no = v.voucher_type + QStringLiteral("2603001");
        v.voucher_date = QStringLiteral("2026-03-10");
        v.counter_account = QString::fromLatin1(counter);
        v.amount = amount;
        v.description = QStringLiteral("Chi tiền");
        return cash_vouchers::save_voucher(conn, v, std::nullopt, QStringLiteral("ketoan"));
    }
    static std::unique_ptr<QWidget> cash_form(db::Connection& conn, int spec) {
        const auto& s = cash_vouchers::VOUCHER_SPECS[static_cast<size_t>(spec)];
        auto form = std::make_unique<ui::CashBankVoucherTab>(
            conn, QString::fromUtf8(s.voucher_type), QString::fromUtf8(s.title), QString::fromUtf8(s.fixed_account),
            QString::fromUtf8(s.fixed_label), QString::fromUtf8(s.other_label), QString::fromUtf8(s.fixed_side));
        ui::finish_loads(form.get());
        return form;
    }

    std::vector<Form> forms() {
        return {
            {"purchase receipt", [this] { return std::make_unique<ui::PurchaseInTab>(conn); },
             [](QWidget* f, qint64 id) { static_cast<ui::PurchaseInTab*>(f)->edit_voucher(id); },
             [this] {
                 return trading_vouchers::purchase_in_multi(conn, {line(20, 105000)}, supplier, "2026-03-05", "PNM0002",
                                                            QStringLiteral("Nhập gạo"));
             }},
            {"sales invoice", [this] { return std::make_unique<ui::SalesInvoiceTab>(conn); },
             [](QWidget* f, qint64 id) { static_cast<ui::SalesInvoiceTab*>(f)->edit_voucher(id); },
             [this] {
                 return trading_vouchers::sales_invoice_multi(conn, {line(2, 150000)}, customer, "2026-03-06",
                                                              "HDBH0001", QStringLiteral("Bán gạo"),
                                                              QStringLiteral("131"));
             }},
            {"cash payment", [this] { return cash_form(conn, 1); },
             [](QWidget* f, qint64 id) { static_cast<ui::CashBankVoucherTab*>(f)->edit_voucher(id); },
             [this] { return cash_voucher(1, "6422", 3000000); }},
            {"bank payment", [this] { return cash_form(conn, 3); },
             [](QWidget* f, qint64 id) { static_cast<ui::CashBankVoucherTab*>(f)->edit_voucher(id); },
             [this] { return cash_voucher(3, "6422", 2000000); }},
            {"accounting voucher",
             [this] { return std::make_unique<ui::VoucherFormTab>(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)"); },
             [](QWidget* f, qint64 id) { static_cast<ui::VoucherFormTab*>(f)->edit_voucher(id); },
             [this] {
                 return testing_support::book(conn, "PKT", "PKT0001", "2026-03-07", {{"6422", "1111", 500000}});
             }},
            {"purchase order", [this] { return std::make_unique<ui::PurchaseOrderTab>(conn); },
             [](QWidget* f, qint64 id) { static_cast<ui::PurchaseOrderTab*>(f)->edit_document(id); },
             [this] {
                 return trade_documents::create(conn, *ui::purchase_order_screen().kind, supplier, "2026-03-08",
                                                "DMH0001", {{rice, 5, 100000, 10}});
             }},
            {"stock issue", [this] { return std::make_unique<ui::ExportTab>(conn); }},
            {"stock receipt", [this] { return std::make_unique<ui::ImportTab>(conn); }},
            {"warehouse transfer", [this] { return std::make_unique<ui::WarehouseTransferTab>(conn); }},
            {"sales return", [this] { return std::make_unique<ui::SalesReturnTab>(conn); }},
            {"sales discount", [this] { return std::make_unique<ui::SalesDiscountTab>(conn); }},
            {"purchase cost", [this] { return std::make_unique<ui::PurchaseCostTab>(conn); }},
            {"asset register", [this] { return std::make_unique<ui::AssetRegisterTab>(conn); }},
            {"employees", [this] { return std::make_unique<ui::EmployeesTab>(conn); }},
            {"payroll month",
             [this] { return std::make_unique<ui::PayrollTabInner>(conn); },
             {},
             {},
             [](QWidget* f, const QString& text) -> std::function<QString()> {
                 QTableWidget* table = static_cast<ui::PayrollTabInner*>(f)->table;
                 const int work_days = ui::PayrollTabInner::WORK_DAYS;
                 table->setCurrentCell(0, work_days);
                 table->editItem(table->item(0, work_days));
                 QApplication::processEvents();
                 keys(QApplication::focusWidget(),
                      text.left(2) == QLatin1String(" s") ? QStringLiteral("1") : QStringLiteral("20"));
                 QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                 QApplication::processEvents();
                 return [table, work_days] { return table->item(0, work_days)->text(); };
             }},
        };
    }

    // Types `text` key by key into the form as work; what reads it back.
    static std::function<QString()> type_work(const Form& f, QWidget* form,
                                              const QString& text = QStringLiteral("Tien dien thang 3")) {
        if (f.type) return f.type(form, text);
        QLineEdit* box = first_text_box(form);
        EXPECT_TRUE(box);
        if (!box) return [] { return QString(); };
        testing_support::click_at(box, 0);
        QApplication::processEvents();
        keys(box, text);
        return [box] { return box->text(); };
    }
    // The question about unsaved work was the last prompt.
    void expect_asked() {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, "choose");
        EXPECT_EQ(prompts.last()->title, "Thay đổi chưa lưu");
    }

    qint64 supplier = 0, customer = 0, rice = 0;
    ui::ScriptedPrompts prompts;
};

}  // namespace

// A notch of the wheel over each box and each cell of every form, the
// cursor elsewhere: nothing changes, and the form scrolls in its page.
TEST_F(EntryForms, AWheelNotchOverEveryBoxChangesNothingAndScrollsTheForm) {
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<QWidget> made = f.make();
        Shown shown(made.get());
        QWidget* away = first_text_box(made.get());
        if (!away) away = made->findChild<QTableWidget*>();
        ASSERT_TRUE(away);
        away->setFocus(Qt::TabFocusReason);
        const QStringList before = boxes_shown(made.get());
        int boxes = 0;
        for (QWidget* box : made->findChildren<QWidget*>()) {
            if (!box->isVisible() || !(qobject_cast<QComboBox*>(box) || qobject_cast<QAbstractSpinBox*>(box))) continue;
            ++boxes;
            EXPECT_NE(box->focusPolicy() & Qt::WheelFocus, Qt::WheelFocus) << box->metaObject()->className();
            wheel_notch(box);
            wheel_notch(box, 1);
        }
        EXPECT_GT(boxes, 0);
        EXPECT_EQ(boxes_shown(made.get()), before);
        EXPECT_EQ(QApplication::focusWidget(), away);
        EXPECT_FALSE(ui::has_unsaved_work(made.get()));
        // Down the page from its first box.
        shown.page.verticalScrollBar()->setValue(0);
        for (QWidget* box : made->findChildren<QWidget*>())
            if (box->isVisible() && (qobject_cast<QComboBox*>(box) || qobject_cast<QAbstractSpinBox*>(box))) {
                wheel_notch(box);
                break;
            }
        if (shown.page.verticalScrollBar()->maximum() > 0) EXPECT_GT(shown.page.verticalScrollBar()->value(), 0);
    }
}

// The cursor in each figure and date box of every form (a click into it, the
// goods grids' quantities and prices too), then a notch of the wheel each
// way with the pointer resting on it: the box keeps its figure or date, the
// cursor stays in it, and the form scrolls in its page as it does over an
// amount box.
TEST_F(EntryForms, AWheelNotchOverTheBoxHoldingTheCursorChangesNothingAndScrollsTheForm) {
    int boxes = 0, scrolled = 0;
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<QWidget> made = f.make();
        Shown shown(made.get());
        for (QAbstractSpinBox* box : made->findChildren<QAbstractSpinBox*>()) {
            if (!box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
            ++boxes;
            close_lists(&shown.page);
            shown.page.ensureWidgetVisible(box);
            auto* edit = box->findChild<QLineEdit*>();
            QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
            QApplication::processEvents();
            ASSERT_TRUE(box->hasFocus()) << box->metaObject()->className();
            const QString before = box->text();
            // The grids and the page around the box, where each stands.
            std::vector<std::pair<QScrollBar*, int>> around;
            for (QWidget* up = box->parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
                    around.emplace_back(area->verticalScrollBar(), area->verticalScrollBar()->value());
            wheel_notch(box);
            EXPECT_EQ(box->text(), before) << box->metaObject()->className();
            scrolled += std::any_of(around.begin(), around.end(),
                                    [](const auto& bar) { return bar.first->value() != bar.second; });
            wheel_notch(box, 1);
            EXPECT_EQ(box->text(), before) << box->metaObject()->className();
            EXPECT_TRUE(box->hasFocus());
        }
    }
    EXPECT_GE(boxes, 30);
    EXPECT_GT(scrolled, 0);
}

// A click into each whole-number box and each picker of every form, then
// typing: what is typed is what the box reads, never joined to what it
// showed.
TEST_F(EntryForms, AClickThenTypingInEveryWholeNumberBoxAndPickerReadsWhatIsTyped) {
    int whole_boxes = 0, pickers = 0;
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<QWidget> made = f.make();
        Shown shown(made.get(), QSize(1366, 768));
        for (ui::NumberBox* box : made->findChildren<ui::NumberBox*>()) {
            if (!box->isVisible() || !box->isEnabled() || box->decimals() != 0) continue;
            ++whole_boxes;
            const int typed = box->whole() == static_cast<int>(box->minimum()) + 1
                                  ? static_cast<int>(box->minimum())
                                  : static_cast<int>(box->minimum()) + 1;
            auto* edit = box->findChild<QLineEdit*>();
            close_lists(&shown.page);
            shown.page.ensureWidgetVisible(box);
            QApplication::processEvents();
            QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
            QApplication::processEvents();
            EXPECT_EQ(edit->selectedText(), edit->text());
            keys(box, QString::number(typed));
            QTest::keyClick(key_target(), Qt::Key_Tab);
            EXPECT_EQ(box->whole(), typed) << box->text().toStdString();
        }
        for (QComboBox* combo : made->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || !combo->isEnabled() || !combo->isEditable()) continue;
            // An entry other than the one shown, typed by its code.
            int target = -1;
            for (int i = combo->count() - 1; i >= 0 && target < 0; --i) {
                const QString code = combo->itemText(i).section(QStringLiteral(" - "), 0, 0);
                bool ascii = !code.isEmpty();
                for (const QChar c : code) ascii = ascii && c.unicode() < 128 && c != QLatin1Char(' ');
                if (ascii && i != combo->currentIndex()) target = i;
            }
            if (target < 0) continue;
            ++pickers;
            const QString code = combo->itemText(target).section(QStringLiteral(" - "), 0, 0);
            close_lists(&shown.page);
            shown.page.ensureWidgetVisible(combo);
            QApplication::processEvents();
            QTest::mouseClick(combo->lineEdit(), Qt::LeftButton, {}, combo->lineEdit()->rect().center());
            QApplication::processEvents();
            ASSERT_TRUE(combo->hasFocus()) << code.toStdString();
            EXPECT_EQ(combo->lineEdit()->selectedText(), combo->currentText());
            keys(combo, code);
            QTest::keyClick(key_target(), Qt::Key_Tab);
            EXPECT_EQ(combo->currentText(), combo->itemText(target)) << code.toStdString();
        }
    }
    EXPECT_GE(whole_boxes, 3);  // months, carried months, dependents
    EXPECT_GE(pickers, 20);
}

// Work typed into every form and not saved: "Phiếu mới", "Sửa" on another
// voucher and closing the form ask first; "Hủy" keeps the work as typed,
// "Không lưu" lets it go; a form without work, or whose work was saved,
// asks nothing.
TEST_F(EntryForms, EveryFormAsksBeforeItsWorkIsReplacedClearedOrClosed) {
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.name);
        const qint64 other = f.posted ? f.posted() : 0;
        std::unique_ptr<QWidget> made = f.make();
        Shown shown(made.get());
        QWidget* form = made.get();
        QToolButton* new_btn = new_button(form);

        // Nothing typed: nothing asked.
        prompts.clear();
        if (new_btn) new_btn->click();
        EXPECT_FALSE(ui::has_unsaved_work(form));
        EXPECT_TRUE(ui::may_close_work(form, ui::WorkLeaving::close));
        EXPECT_TRUE(prompts.asked.empty());

        const std::function<QString()> typed = type_work(f, form);
        const QString work = typed();
        EXPECT_TRUE(ui::has_unsaved_work(form));
        if (new_btn) {
            prompts.answer(QStringLiteral("Hủy"));
            new_btn->click();
            expect_asked();
            EXPECT_EQ(typed(), work);
        }
        if (f.edit) {
            prompts.answer(QStringLiteral("Hủy"));
            f.edit(form, other);
            expect_asked();
            EXPECT_EQ(typed(), work);
        }
        // Closing: its dialog, or the window holding it.
        prompts.answer(QStringLiteral("Hủy"));
        EXPECT_FALSE(ui::may_close_work(form, ui::WorkLeaving::close));
        expect_asked();
        EXPECT_EQ(typed(), work);
        EXPECT_TRUE(ui::has_unsaved_work(form));

        prompts.answer(QStringLiteral("Không lưu"));
        if (new_btn) {
            new_btn->click();
            expect_asked();
            EXPECT_FALSE(ui::has_unsaved_work(form));
            prompts.clear();
            new_btn->click();
            EXPECT_TRUE(prompts.asked.empty());
        } else {
            EXPECT_TRUE(ui::may_close_work(form, ui::WorkLeaving::close));
            EXPECT_FALSE(ui::has_unsaved_work(form));
        }
        if (f.edit) {
            // A voucher loaded: its own fields changed by typing count as
            // work, "Sửa" on it again asks, and "Không lưu" loads it afresh.
            f.edit(form, other);
            EXPECT_FALSE(ui::has_unsaved_work(form));
            type_work(f, form, QStringLiteral(" sua"));
            prompts.answer(QStringLiteral("Không lưu"));
            f.edit(form, other);
            expect_asked();
            EXPECT_FALSE(ui::has_unsaved_work(form));
        }
    }
}

// "Lưu" saves the work and goes on; a save refused keeps the form as typed.
TEST_F(EntryForms, SavingFromTheQuestionSavesOrKeepsTheForm) {
    prompts.default_answer = true;  // "yes" to a payment out of an empty fund
    auto made = cash_form(conn, 1);
    auto* form = static_cast<ui::CashBankVoucherTab*>(made.get());
    Shown shown(form);
    form->other_account_input->setEditText("6422");
    testing_support::click_at(form->amount_input, 0);
    keys(form->amount_input, QStringLiteral("3.100.000"));
    // Refused (no voucher number): the form stays as typed.
    form->voucher_no_input->clear();
    prompts.answer(QStringLiteral("Lưu"));
    form->toolbar->new_btn->click();
    EXPECT_EQ(form->amount_input->text(), "3.100.000");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='PC'").toInt(), 0);
    // Saved, then emptied.
    form->voucher_no_input->setText("PC2603009");
    prompts.answer(QStringLiteral("Lưu"));
    form->toolbar->new_btn->click();
    EXPECT_EQ(db::scalar(conn,
                         "SELECT SUM(amount) FROM journal_lines j JOIN vouchers v ON v.id=j.voucher_id "
                         "WHERE v.voucher_type='PC'")
                  .toDouble(),
              3100000);
    EXPECT_EQ(form->amount_input->text(), "");
    EXPECT_FALSE(ui::has_unsaved_work(form));
}

// Two forms of one voucher: the second saved first; the first, saved after,
// is refused, saying the voucher was changed since it was opened and by
// whom, and keeps what it shows; the books keep the second's figures.
TEST_F(EntryForms, TwoFormsOfOneVoucherNeverOverwriteEachOther) {
    prompts.default_answer = true;  // "yes" to a price far from the last one
    struct Case {
        const char* name;
        std::function<qint64()> post;
        std::function<std::unique_ptr<QWidget>()> make;
        std::function<void(QWidget*, qint64)> edit;
        std::function<void(QWidget*, double)> change_and_save;
        const char* number;
        const char* amount_sql;
    };
    const Case cases[] = {
        {"cash payment", [this] { return cash_voucher(1, "6422", 3000000); }, [this] { return cash_form(conn, 1); },
         [](QWidget* f, qint64 id) { static_cast<ui::CashBankVoucherTab*>(f)->edit_voucher(id); },
         [](QWidget* f, double amount) {
             auto* form = static_cast<ui::CashBankVoucherTab*>(f);
             form->amount_input->setValue(amount);
             form->save_voucher();
         },
         "PC2603001",
         "SELECT SUM(amount) FROM journal_lines j JOIN vouchers v ON v.id=j.voucher_id WHERE "
         "v.voucher_type='PC'"},
        {"accounting voucher",
         [this] {
             return testing_support::book(conn, "PKT", "PKT0001", "2026-03-07", {{"6422", "1111", 500000}});
         },
         [this] { return std::make_unique<ui::VoucherFormTab>(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)"); },
         [](QWidget* f, qint64 id) { static_cast<ui::VoucherFormTab*>(f)->edit_voucher(id); },
         [](QWidget* f, double amount) {
             auto* form = static_cast<ui::VoucherFormTab*>(f);
             qobject_cast<ui::AmountBox*>(form->lines_table->cellWidget(0, 2))->setValue(amount);
             form->save_voucher();
         },
         "PKT0001",
         "SELECT SUM(amount) FROM journal_lines j JOIN vouchers v ON v.id=j.voucher_id WHERE "
         "v.voucher_type='PKT'"},
        {"purchase receipt",
         [this] {
             return trading_vouchers::purchase_in_multi(conn, {line(20, 105000)}, supplier, "2026-03-05", "PNM0002",
                                                        QStringLiteral("Nhập gạo"));
         },
         [this] { return std::make_unique<ui::PurchaseInTab>(conn); },
         [](QWidget* f, qint64 id) { static_cast<ui::PurchaseInTab*>(f)->edit_voucher(id); },
         [](QWidget* f, double quantity) {
             auto* form = static_cast<ui::PurchaseInTab*>(f);
             static_cast<ui::NumberBox*>(form->lines_table->cellWidget(0, 2))->setValue(quantity);
             form->save();
         },
         "PNM0002",
         "SELECT SUM(quantity) FROM inventory_moves m JOIN vouchers v ON v.id=m.voucher_id WHERE "
         "v.voucher_no='PNM0002'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = c.post();
        std::unique_ptr<QWidget> first = c.make(), second = c.make();
        c.edit(first.get(), id);
        c.edit(second.get(), id);
        prompts.clear();
        c.change_and_save(second.get(), 19);
        ASSERT_TRUE(prompts.last("information")) << (prompts.last() ? prompts.last()->text.toStdString() : "");
        prompts.clear();
        c.change_and_save(first.get(), 18);
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, "warning");
        const QString told = prompts.last()->text;
        EXPECT_TRUE(told.startsWith(
            QStringLiteral("Chứng từ %1 đã được sửa và lưu ở nơi khác lúc ").arg(QLatin1String(c.number))))
            << told.toStdString();
        EXPECT_TRUE(told.contains("(người sửa: ketoan), sau khi form này mở nó")) << told.toStdString();
        EXPECT_FALSE(told.contains("Không tìm thấy"));
        EXPECT_EQ(db::scalar(conn, QString::fromLatin1(c.amount_sql)).toDouble(), 19);
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no=?", {QString::fromLatin1(c.number)})
                      .toInt(),
                  1);
    }
}

// A block of rows copied from a spreadsheet and pasted into a cell of the
// accounting voucher's grid never lands whole in that cell: the account, the
// amount and the note put back what they held, refused and marked until they
// are typed again; a save refuses while the block is still in the cell;
// one cell with its line break is taken.
TEST_F(EntryForms, ABlockOfRowsPastedIntoAGridCellNeverLandsInIt) {
    // The cash the voucher pays from.
    testing_support::book(conn, "PT", "PT0001", "2026-03-01", {{"1111", "3388", 10000000}});
    ui::VoucherFormTab form(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    Shown shown(&form, QSize(1366, 768));
    QTableWidget* grid = form.lines_table;
    auto* debit = qobject_cast<QComboBox*>(grid->cellWidget(0, 0));
    auto* amount = qobject_cast<ui::AmountBox*>(grid->cellWidget(0, 2));
    debit->setCurrentText("6422");
    qobject_cast<QComboBox*>(grid->cellWidget(0, 1))->setCurrentText("1111");
    amount->setValue(500000);
    const QString block = QStringLiteral("6422\t1111\t500000\tTiền điện\n711\t1121\t200000\tThu khác\n");

    // In the account cell: a save with the cursor still in it refuses.
    testing_support::click_at(debit->lineEdit(), 0);
    QApplication::processEvents();
    testing_support::paste(debit, block);
    prompts.clear();
    form.save_voucher();
    ASSERT_TRUE(prompts.last());
    EXPECT_TRUE(prompts.last()->text.startsWith("Đã dán 8 ô của bảng tính")) << prompts.last()->text.toStdString();
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='PKT'").toInt(), 0);
    QTest::keyClick(key_target(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(debit->currentText(), "6422");
    EXPECT_FALSE(ui::refused_text(debit).isEmpty());

    // In the amount cell, and in the note's editor.
    testing_support::click_at(amount, 0);
    QApplication::processEvents();
    testing_support::paste(amount, block);
    QTest::keyClick(key_target(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(amount->value(), 500000);
    EXPECT_FALSE(ui::refused_text(amount).isEmpty());  // until typed again
    grid->setCurrentCell(0, 4);
    grid->editItem(grid->item(0, 4));
    QApplication::processEvents();
    testing_support::paste(QApplication::focusWidget(), block);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(grid->item(0, 4)->text(), "");
    EXPECT_FALSE(ui::refused_item_text(grid->model()->index(0, 4)).isEmpty());  // until typed again

    // One cell with its line break: taken, and the voucher saved as shown
    // once the note is typed again.
    QToolTip::hideText();  // the grid's refusal
    close_lists(&shown.page);
    grid->setCurrentCell(0, 4);
    grid->editItem(grid->item(0, 4));
    QApplication::processEvents();
    keys(QApplication::focusWidget(), QStringLiteral("Tien dien"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(ui::refused_item_text(grid->model()->index(0, 4)).isEmpty());
    testing_support::click_at(amount, 0);
    QApplication::processEvents();
    keys(amount, QStringLiteral("500000"));
    QTest::keyClick(amount, Qt::Key_Tab);
    EXPECT_TRUE(ui::refused_text(amount).isEmpty());
    form.description_input->setFocus(Qt::TabFocusReason);
    testing_support::click_at(debit->lineEdit(), 0);
    QApplication::processEvents();
    testing_support::paste(debit, QStringLiteral("642\r\n"));
    QTest::keyClick(key_target(), Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(debit->currentText(), "642");
    prompts.clear();
    form.save_voucher();
    ASSERT_TRUE(prompts.last("information")) << prompts.last()->text.toStdString();
    EXPECT_EQ(db::scalar(conn,
                         "SELECT debit_account || ' ' || credit_account || ' ' || amount FROM journal_lines j "
                         "JOIN vouchers v ON v.id=j.voucher_id WHERE v.voucher_type='PKT'")
                  .toString(),
              "642 1111 500000.0");
}

// A note cell of the grid left holding two cells ("Tiep khach<TAB>cong
// ty<LF>") in its editor: the first save is refused while the real message
// box takes the cursor from the editor, and the cell goes back to what it
// held, marked; the second save, by the toolbar's button, is refused too
// while the mark stands; once one cell is typed in it, the voucher is saved
// with that note. Never the two cells joined.
TEST_F(EntryForms, AGridCellHoldingTwoCellsIsNeverStoredThroughTwoSaves) {
    // The cash the voucher pays from.
    testing_support::book(conn, "PT", "PT0001", "2026-03-01", {{"1111", "3388", 10000000}});
    ui::VoucherFormTab form(conn, "PKT", "Phiếu kế toán (nghiệp vụ khác)");
    Shown shown(&form, QSize(1366, 768));
    QTableWidget* grid = form.lines_table;
    qobject_cast<QComboBox*>(grid->cellWidget(0, 0))->setCurrentText("6422");
    qobject_cast<QComboBox*>(grid->cellWidget(0, 1))->setCurrentText("1111");
    qobject_cast<ui::AmountBox*>(grid->cellWidget(0, 2))->setValue(500000);
    grid->item(0, 4)->setText("Tiep khach");
    const QModelIndex note = grid->model()->index(0, 4);
    const auto stored = [this] {
        return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='PKT'").toInt();
    };

    // The message boxes shown for real, as the window shows them.
    ui::set_prompts(nullptr);
    QStringList told;
    testing_support::ModalWatcher watcher([&](QWidget* box) {
        if (auto* message = qobject_cast<QMessageBox*>(box)) told << message->text();
    });
    grid->setCurrentCell(0, 4);
    grid->editItem(grid->item(0, 4));
    QApplication::processEvents();
    testing_support::paste(QApplication::focusWidget(), QStringLiteral("Tiep khach\tcong ty\n"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 1; }));
    EXPECT_TRUE(told.last().startsWith("Đã dán 2 ô của bảng tính")) << told.last().toStdString();
    EXPECT_EQ(grid->item(0, 4)->text(), "Tiep khach");
    EXPECT_FALSE(ui::refused_item_text(note).isEmpty());
    EXPECT_EQ(stored(), 0);

    QTest::mouseClick(form.toolbar->save_btn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return told.size() == 2; }));
    EXPECT_TRUE(told.last().startsWith("Đã dán 2 ô của bảng tính")) << told.last().toStdString();
    EXPECT_EQ(grid->item(0, 4)->text(), "Tiep khach");
    EXPECT_EQ(stored(), 0);

    // One cell typed into it: the mark goes, and the save takes it.
    close_lists(&shown.page);
    grid->setCurrentCell(0, 4);
    grid->editItem(grid->item(0, 4));
    QApplication::processEvents();
    QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(editor);
    editor->selectAll();
    keys(editor, QStringLiteral("Tiep khach cong ty"));
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_TRUE(ui::refused_item_text(note).isEmpty());
    ui::set_prompts(&prompts);
    form.save_voucher();
    ASSERT_TRUE(prompts.last("information")) << (prompts.last() ? prompts.last()->text.toStdString() : "");
    EXPECT_EQ(db::scalar(conn,
                         "SELECT note FROM journal_lines j JOIN vouchers v ON v.id=j.voucher_id "
                         "WHERE v.voucher_type='PKT'")
                  .toString(),
              "Tiep khach cong ty");
}

// The catalogue dialogs ("Danh mục kho" and the others) hold the code and
// name typed and not added yet as the voucher forms hold their work: Esc or
// closing asks first, "Hủy" keeps the dialog and what was typed, "Không lưu"
// closes it; nothing typed (or only a search), nothing asked.
TEST_F(EntryForms, TheCatalogueDialogsAskBeforeATypedEntryGoes) {
    const std::pair<const char*, std::function<QWidget*()>> screens[] = {
        {"Danh mục tài khoản", [this] { return new ui::AccountsTab(conn); }},
        {"Đối tượng công nợ", [this] { return new ui::PartnersTab(conn); }},
        {"Danh mục hàng hóa", [this] { return new ui::ItemsTab(conn); }},
        {"Danh mục kho", [this] { return new ui::WarehousesTab(conn); }},
        {"Danh mục kệ hàng", [this] { return new ui::ShelvesTab(conn); }},
        {"Danh mục hợp đồng", [this] { return new ui::ContractsTab(conn); }},
        {"Danh mục công trình", [this] { return new ui::construction_tab::ProjectsTab(conn); }},
        {"Định mức sản phẩm", [this] { return new ui::production_tab::BomTab(conn); }},
        {"Danh mục Bộ phận", [this] { return new ui::SimpleDictionaryTab(conn, "departments"); }},
    };
    for (const auto& [title, make] : screens) {
        SCOPED_TRACE(title);
        for (const char* typed : {"", "search", "KHO009"}) {
            ui::WorkDialog dialog;
            dialog.setWindowTitle(QString::fromUtf8(title));
            auto* layout = new QVBoxLayout(&dialog);
            QWidget* screen = make();
            layout->addWidget(screen);
            dialog.resize(1000, 600);
            dialog.show();
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            prompts.clear();
            QWidget* typed_into = nullptr;
            QString held;
            if (QString::fromLatin1(typed) == "search") {
                for (QLineEdit* edit : screen->findChildren<QLineEdit*>())
                    if (edit->property(ui::NOT_WORK_PROPERTY).toBool()) typed_into = edit;
                if (!typed_into) continue;  // a catalogue without a search
                testing_support::click_at(static_cast<QLineEdit*>(typed_into), 0);
                keys(typed_into, QStringLiteral("KHO"));
            } else if (*typed) {
                QLineEdit* code = nullptr;
                for (QLineEdit* edit : screen->findChildren<QLineEdit*>())
                    if (!code && edit->isVisible() && !edit->isReadOnly() &&
                        !edit->property(ui::NOT_WORK_PROPERTY).toBool() &&
                        !qobject_cast<QComboBox*>(edit->parentWidget()) &&
                        !qobject_cast<QAbstractSpinBox*>(edit->parentWidget()))
                        code = edit;
                if (code) {
                    testing_support::click_at(code, 0);
                    keys(code, QString::fromLatin1(typed));
                    typed_into = code;
                    held = code->text();
                } else {
                    auto* figure = screen->findChild<ui::NumberBox*>();  // the BOM's quantity
                    ASSERT_TRUE(figure);
                    testing_support::click_at(figure->findChild<QLineEdit*>(), 0);
                    keys(figure, QStringLiteral("2"));
                    typed_into = figure;
                }
            }
            const bool work = QString::fromLatin1(typed) == "KHO009";
            if (work) {
                prompts.answer(QStringLiteral("Hủy"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                expect_asked();
                EXPECT_EQ(prompts.last()->text, "Form đang có thay đổi chưa lưu. Lưu lại trước khi đóng?");
                EXPECT_TRUE(dialog.isVisible());
                if (auto* edit = qobject_cast<QLineEdit*>(typed_into)) EXPECT_EQ(edit->text(), held);
                prompts.answer(QStringLiteral("Không lưu"));
            }
            dialog.reject();
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(prompts.count("choose"), work ? 2 : 0);
        }
    }
}

// A leaving day typed in "Nghỉ việc", a name typed on "Thông tin đơn vị"
// (in the dialog the menu opens it in), a disposal's description, what is
// typed into the quick-add dialogs of the entry forms: Esc asks "Lưu / Không lưu / Hủy" as
// every form with typed work does. "Hủy" keeps the dialog and what was
// typed, "Không lưu" closes it with nothing stored, "Lưu" stores what was
// typed and closes it.
TEST_F(EntryForms, EscInTheLeavingDialogAndOnTheCompanyParticularsAsksBeforeTypedWorkGoes) {
    const qint64 employee = db::scalar(conn, "SELECT id FROM employees WHERE code='NV01'").toLongLong();
    const auto count_of = [&](const char* table, const char* name) {
        return db::scalar(conn, QString("SELECT COUNT(*) FROM %1 WHERE name=?").arg(table), {name}).toString();
    };
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ui::WorkDialog>()> open;
        std::function<QWidget*(ui::WorkDialog*)> box;  // the box typed into
        const char* typed;
        std::function<QString()> stored;
        const char* saved;
        bool accepts = false;  // a save accepts the dialog
    };
    const Case cases[] = {
        {"Nghỉ việc", [&] { return std::make_unique<ui::EmployeeLeavingDialog>(conn, employee); },
         [](ui::WorkDialog* d) -> QWidget* { return static_cast<ui::EmployeeLeavingDialog*>(d)->end_date_input; },
         "20/03/2026",
         [&] { return db::scalar(conn, "SELECT end_date FROM employees WHERE id=?", {employee}).toString(); },
         "2026-03-20", true},
        {"Thông tin đơn vị",
         [&] {
             db::set_current_username(conn, "admin");  // the account whose company it is
             auto dialog = std::make_unique<ui::WorkDialog>();
             auto* layout = new QVBoxLayout(dialog.get());
             layout->addWidget(new ui::CompanyInfoTab(conn));
             return dialog;
         },
         [](ui::WorkDialog* d) -> QWidget* { return d->findChild<ui::CompanyInfoTab*>()->name_input; },
         "Cong ty Sao Mai", [&] { return db::get_company_info(conn).company_name; }, "Cong ty Sao Mai"},
        {"Thanh lý",
         [&] {
             // An asset charged through its month of disposal: nothing else is asked.
             if (!db::query_one(conn, "SELECT id FROM fixed_assets WHERE code='TS9'")) {
                 fixed_assets::register_asset(conn, "TS9", "Máy in", 1200000, "2026-03-01", 12);
                 fixed_assets::post(conn, fixed_assets::Kind::asset, "2026-03",
                                    fixed_assets::preview(conn, fixed_assets::Kind::asset, "2026-03"));
             }
             return std::make_unique<ui::DisposeAssetDialog>(
                 conn, *db::query_one(conn, "SELECT * FROM fixed_assets WHERE code='TS9'"));
         },
         [](ui::WorkDialog* d) -> QWidget* { return static_cast<ui::DisposeItemDialog*>(d)->description_input; },
         "Ban thanh ly",
         [&] { return db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_type='TLTS'").toString(); },
         "Ban thanh ly", true},
        {"Thêm mới đối tượng công nợ",
         [&] {
             auto dialog = std::make_unique<ui::QuickAddPartnerDialog>(conn, "KH Sao Mai", "customer");
             dialog->tax_input->setText("0101234567");
             return dialog;
         },
         [](ui::WorkDialog* d) -> QWidget* { return static_cast<ui::QuickAddPartnerDialog*>(d)->address_input; },
         "12 Ly Thuong Kiet",
         [&] { return db::scalar(conn, "SELECT address FROM partners WHERE name='KH Sao Mai'").toString(); },
         "12 Ly Thuong Kiet", true},
        {"Thêm mới hàng hóa", [&] { return std::make_unique<ui::QuickAddItemDialog>(conn); },
         [](ui::WorkDialog* d) -> QWidget* { return static_cast<ui::QuickAddItemDialog*>(d)->name_input; },
         "But bi xanh", [&] { return count_of("items", "But bi xanh"); }, "1", true},
        {"Thêm mới kho", [&] { return std::make_unique<ui::QuickAddWarehouseDialog>(conn); },
         [](ui::WorkDialog* d) -> QWidget* { return static_cast<ui::QuickAddWarehouseDialog*>(d)->name_input; },
         "Kho phu", [&] { return count_of("warehouses", "Kho phu"); }, "1", true},
        {"Thêm mới hợp đồng", [&] { return std::make_unique<ui::QuickAddContractDialog>(conn); },
         [](ui::WorkDialog* d) -> QWidget* { return static_cast<ui::QuickAddContractDialog*>(d)->name_input; },
         "Hop dong 01", [&] { return count_of("contracts", "Hop dong 01"); }, "1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString before = c.stored();
        for (const char* answer : {"Không lưu", "Lưu"}) {
            SCOPED_TRACE(answer);
            std::unique_ptr<ui::WorkDialog> dialog = c.open();
            dialog->show();
            dialog->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
            QWidget* box = c.box(dialog.get());
            box->setFocus(Qt::TabFocusReason);
            keys(box, QString::fromUtf8(c.typed));
            prompts.clear();
            prompts.answer(QStringLiteral("Hủy"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            expect_asked();
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_TRUE(QApplication::focusWidget() == box || box->isAncestorOf(QApplication::focusWidget()));
            EXPECT_EQ(c.stored(), before);

            prompts.answer(QString::fromUtf8(answer));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_EQ(prompts.count("choose"), 2);
            EXPECT_FALSE(dialog->isVisible());
            if (QString::fromUtf8(answer) == "Lưu") {
                EXPECT_EQ(c.stored(), QString::fromUtf8(c.saved));
                if (c.accepts) EXPECT_EQ(dialog->result(), QDialog::Accepted);
            } else {
                EXPECT_EQ(c.stored(), before);
                EXPECT_EQ(dialog->result(), QDialog::Rejected);
            }
        }
    }
}

// "Tính lương" on a month already posted makes no work of the sheet: it shows
// what was posted (not "26" days and no allowance), and closing asks
// nothing; a work day typed for a month not posted is work.
TEST_F(EntryForms, ComputingAPostedMonthShowsItAsPostedAndAsksNothing) {
    {
        ui::PayrollTabInner first(conn);
        first.table->item(0, ui::PayrollTabInner::WORK_DAYS)->setText("24");
        first.table->item(0, ui::PayrollTabInner::ALLOWANCE)->setText("500,000");
        first.compute();
        first.post();
        ASSERT_TRUE(prompts.last("information")) << prompts.last()->text.toStdString();
    }
    ui::PayrollTabInner sheet(conn);
    Shown shown(&sheet, QSize(1366, 768));
    using C = ui::PayrollTabInner::Column;
    const auto row = [&] {
        QStringList out;
        for (int c = C::WORK_DAYS; c <= C::NET; ++c) out << sheet.table->item(0, c)->text();
        return out;
    };
    const QStringList posted = row();
    EXPECT_EQ(posted.mid(0, 2), (QStringList{"24", "500,000"}));
    EXPECT_FALSE(posted.at(C::NET - C::WORK_DAYS).isEmpty());
    prompts.clear();
    QTest::mouseClick(sheet.compute_button, Qt::LeftButton);
    EXPECT_EQ(row(), posted);
    EXPECT_FALSE(ui::has_unsaved_work(&sheet));
    EXPECT_TRUE(ui::may_close_work(&sheet, ui::WorkLeaving::close));
    EXPECT_EQ(prompts.count("choose"), 0);

    // The next month is no posted one: its sheet takes work days again.
    sheet.period_input->setDate(sheet.period_input->date().addMonths(1));
    EXPECT_EQ(sheet.table->item(0, C::WORK_DAYS)->text(), "26");
    EXPECT_TRUE(sheet.table->item(0, C::WORK_DAYS)->flags() & Qt::ItemIsEditable);
    type_work(forms().back(), &sheet);
    EXPECT_TRUE(ui::has_unsaved_work(&sheet));
    prompts.answer(QStringLiteral("Hủy"));
    EXPECT_FALSE(ui::may_close_work(&sheet, ui::WorkLeaving::close));
    expect_asked();
}

// Closing the main window over a form holding unsaved work asks first, the
// form shown on its page; "Hủy" keeps the window open and the work as typed.
// Logging out asks about the work before anything else: "Hủy" keeps the
// program running without a word of a restart; "Không lưu" then says to
// start the program again.
TEST_F(EntryForms, ClosingTheMainWindowOrLoggingOutOverUnsavedWorkAsksFirst) {
    const db::Row admin = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow window(conn, admin);
    window.resize(1024, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.home->go_to(QStringLiteral("Kế toán tiền mặt, tiền gửi"), QStringLiteral("Phiếu chi")));
    ui::CashBankVoucherTab* payment = nullptr;
    for (ui::CashBankVoucherTab* form : window.findChildren<ui::CashBankVoucherTab*>())
        if (form->voucher_type == QLatin1String("PC")) payment = form;
    ASSERT_TRUE(payment && payment->isVisible());
    testing_support::click_at(payment->description_input, 0);
    keys(payment->description_input, QStringLiteral("Chi tien dien"));
    // Another page of its section, then another section.
    ASSERT_TRUE(window.home->go_to(QStringLiteral("Kế toán tiền mặt, tiền gửi"), QStringLiteral("Phiếu thu")));
    ASSERT_TRUE(window.home->go_to(QStringLiteral("Tổng quan")));

    // The form's page shown while asked, and so after "Hủy": the tree's
    // entry and the page agree.
    prompts.answer(QStringLiteral("Hủy"));
    EXPECT_FALSE(window.close());
    expect_asked();
    EXPECT_EQ(prompts.last()->text, "Form đang có thay đổi chưa lưu. Lưu lại trước khi thoát chương trình?");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(payment->isVisible());
    EXPECT_EQ(window.home->nav_tree->currentItem()->text(0), "Phiếu chi");
    EXPECT_TRUE(window.home->page_stack->currentWidget()->isAncestorOf(payment));
    EXPECT_EQ(payment->description_input->text(), "Chi tien dien");

    prompts.clear();
    prompts.answer(QStringLiteral("Hủy"));
    window.logout();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked.front().title, "Thay đổi chưa lưu");
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(payment->description_input->text(), "Chi tien dien");

    prompts.clear();
    prompts.answer(QStringLiteral("Không lưu"));
    window.logout();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked.front().title, "Thay đổi chưa lưu");
    EXPECT_EQ(prompts.asked.back().text, "Vui lòng khởi động lại ứng dụng để đăng nhập tài khoản khác.");
    EXPECT_FALSE(window.isVisible());
}

// A form filled from elsewhere over work typed into it: a voucher copied
// ("Sao chép từ chứng từ đã có..."), an e-invoice imported, the payroll
// sheet reloaded or given the work days of the attendance asks first; "Hủy"
// keeps the work as typed; "Không lưu" lets the fill go on, and what was
// filled in counts as work not saved.
TEST_F(EntryForms, FillingAFormFromElsewhereAsksBeforeItsWorkGoes) {
    struct Case {
        const char* form;
        QString button;
        QString dialog;       // the dialog the fill opens first, if any
        bool filled_is_work;  // else the form is emptied or reloaded
        QString told;         // what the fill says once done
    };
    const QString copy = "Sao chép từ chứng từ đã có";
    const Case cases[] = {
        {"cash payment", copy + "...", copy, true, "Đã sao chép"},
        {"bank payment", copy + "...", copy, true, "Đã sao chép"},
        {"accounting voucher", copy + "...", copy, true, "Đã sao chép"},
        {"purchase receipt", "Nhập từ hóa đơn điện tử (XML/PDF/ZIP)...", "Nhập từ hóa đơn điện tử (XML/PDF/ZIP)", false,
         ""},
        {"payroll month", "Lấy ngày công từ Chấm công", "", true, "Đã nạp ngày công"},
        {"payroll month", "Nạp danh sách nhân viên", "", false, ""},
    };
    const std::vector<Form> all = forms();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.toStdString());
        const Form& f = *std::find_if(all.begin(), all.end(), [&](const Form& f) { return f.name == c.form; });
        if (f.posted) f.posted();
        std::unique_ptr<QWidget> made = f.make();
        Shown shown(made.get());
        QWidget* form = made.get();
        QAbstractButton* fill = nullptr;
        for (QAbstractButton* b : form->findChildren<QAbstractButton*>())
            if (b->text() == c.button) fill = b;
        ASSERT_TRUE(fill);
        const auto run_fill = [&] {
            testing_support::ModalWatcher watcher([](QWidget* dialog) {
                if (auto* picker = qobject_cast<ui::PickVoucherDialog*>(dialog)) {
                    picker->table->setCurrentCell(0, 0);
                    picker->accept();
                }
            });
            fill->click();
            return watcher.titles;
        };
        // A copy asks once its voucher is picked; the import before it opens.
        const QStringList picked = c.dialog == copy ? QStringList{c.dialog} : QStringList{};
        const QStringList opened = c.dialog.isEmpty() ? QStringList{} : QStringList{c.dialog};

        const std::function<QString()> typed = type_work(f, form);
        const QString work = typed();
        prompts.answer(QStringLiteral("Hủy"));
        EXPECT_EQ(run_fill(), picked);
        expect_asked();
        EXPECT_EQ(typed(), work);
        EXPECT_TRUE(ui::has_unsaved_work(form));

        prompts.clear();
        prompts.answer(QStringLiteral("Không lưu"));
        EXPECT_EQ(run_fill(), opened);
        ASSERT_FALSE(prompts.asked.empty());
        EXPECT_EQ(prompts.asked.front().title, "Thay đổi chưa lưu");
        if (!c.told.isEmpty()) EXPECT_EQ(prompts.last()->title, c.told);
        if (!c.filled_is_work) EXPECT_NE(typed(), work);
        EXPECT_EQ(ui::has_unsaved_work(form), c.filled_is_work);
        prompts.clear();
    }
}
