/*
 * Two voucher forms, one building a product from components and one taking it apart, share a base
 * class and differ by a config record and their own post method. The base lays out the fields and
 * the component table; its save checks the product, copies the rows and calls post from within
 * post_numbered, which supplies the voucher number. post runs the production operation and returns
 * the text to show on success. The form is then emptied and marked as saved, whereas a posting
 * that yields no number leaves it as typed.
 */
#include "ui/production/assembly_tabs.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "production/bom.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::production_tab {

using inventory_tab::current_id;

namespace {

// The range is set before the value because setValue clamps to the range in force at that moment.
// The box has no parent yet; the table takes ownership through setCellWidget.
QDoubleSpinBox* make_cell_box(double maximum, double value) {
    auto* box = new NumberBox;
    box->setRange(0, maximum);
    box->setDecimals(2);
    box->setValue(value);
    return box;
}

// A cell without a spin box reads as 0, which the caller cannot tell from a typed 0.
double cell_value(const QTableWidget* table, int row, int column) {
    const auto* box = qobject_cast<const QDoubleSpinBox*>(table->cellWidget(row, column));
    return box ? box->value() : 0.0;
}

}  // namespace

// ---------------------------------------------------------------- the component rows

ComponentsTable::ComponentsTable(db::Connection& conn, const std::optional<QString>& weight_label)
    : conn(conn), has_weight(weight_label.has_value()), items(bom::active_items(conn)) {
    // The optional label settles the shape of the table: two columns without it, three with it.
    // has_weight keeps that choice for add_row and rows_data, so the label cannot be added or
    // dropped later.
    QStringList headers{QStringLiteral("Vật tư/Thành phẩm"), QStringLiteral("Số lượng")};
    if (weight_label) headers << *weight_label;
    setColumnCount(static_cast<int>(headers.size()));
    setHorizontalHeaderLabels(headers);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
}

// The cell widgets are the row's data. rows_data reads them back by the same column numbers 0, 1
// and 2, so the two methods have to change together.
void ComponentsTable::add_row() {
    const int r = rowCount();
    insertRow(r);
    auto* combo = new QComboBox;
    fill_items(combo, items, true);
    search_own_entries(combo, QStringLiteral("item"));
    setCellWidget(r, 0, combo);
    setCellWidget(r, 1, make_cell_box(1000000000, 0));
    if (has_weight) setCellWidget(r, 2, make_cell_box(1000000, 1));
}

void ComponentsTable::remove_row() {
    const int r = currentRow();
    if (r >= 0) removeRow(r);
}

// Nothing is filtered out, so entry r of the result is table row r, even with no item or a
// quantity of 0. In a table without weights a quantity of 2.5 gives the item, 2.5 and a filler
// weight of 0.0.
std::vector<production::ComponentRow> ComponentsTable::rows_data() const {
    std::vector<production::ComponentRow> out;
    for (int r = 0; r < rowCount(); ++r)
        out.push_back({current_id(qobject_cast<const QComboBox*>(cellWidget(r, 0))), cell_value(this, r, 1),
                       has_weight ? cell_value(this, r, 2) : 0.0});
    return out;
}

// ---------------------------------------------------------------- the form

ComponentForm::ComponentForm(db::Connection& conn, ComponentFormConfig config) : conn(conn), config(std::move(config)) {
    // Inside this constructor the plain name config means the parameter, which has already been
    // moved from. The labels must therefore be read from the member, through this reference.
    const ComponentFormConfig& c = this->config;
    auto* layout = new QVBoxLayout(this);
    toolbar = new VoucherToolBar([this] { reset_form(); }, [this] { save(); });
    // Pairs with work_saved in reset_form, which clears the mark once the form has been emptied.
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);

    product_combo = new QComboBox;
    search_own_entries(product_combo, QStringLiteral("item"));
    qty_input = inventory_tab::make_qty_input();
    date_input = date_box(app_clock::today(), 115);
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(c.product_label, product_combo);
    auto* quantity_row = new QHBoxLayout;
    quantity_row->addWidget(new QLabel(c.qty_label));
    quantity_row->addWidget(qty_input, 1);
    // Without this branch method_combo stays null, so code that uses it belongs in a form whose
    // config sets with_method.
    if (c.with_method) {
        method_combo = new QComboBox;
        method_combo->addItem(QStringLiteral("Phân bổ theo hệ số"), production::METHOD_COEFFICIENT);
        method_combo->addItem(QStringLiteral("Phân bổ theo tỷ lệ"), production::METHOD_RATIO);
        quantity_row->addWidget(new QLabel(QStringLiteral("Phương pháp phân bổ:")));
        quantity_row->addWidget(method_combo, 1);
    }
    form->addRow(quantity_row);
    auto* date_row = new QHBoxLayout;
    date_row->addWidget(new QLabel(c.date_label));
    date_row->addWidget(date_input, 1);
    date_row->addWidget(new QLabel(QStringLiteral("Diễn giải:")));
    date_row->addWidget(description_input, 2);
    form->addRow(date_row);
    layout->addLayout(form);

    layout->addWidget(new QLabel(c.components_label));
    // The same flag adds the weight column, so the method and the weights come together. The
    // starting header suits the combo's first item, the coefficient method.
    components_table =
        new ComponentsTable(conn, c.with_method ? std::optional<QString>(QStringLiteral("Hệ số")) : std::nullopt);
    layout->addWidget(components_table);
    auto* rows = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("+ Thêm linh kiện"));
    connect(add, &QPushButton::clicked, components_table, &ComponentsTable::add_row);
    auto* remove = new QPushButton(QStringLiteral("- Xóa dòng"));
    connect(remove, &QPushButton::clicked, components_table, &ComponentsTable::remove_row);
    rows->addWidget(add);
    rows->addWidget(remove);
    rows->addStretch();
    layout->addLayout(rows);
    save_button = new QPushButton(c.button_text);
    // save ends in the pure virtual post, so it may be connected here but must not run until the
    // derived class is constructed.
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    components_table->add_row();
    add_save_key(this, [this] { save(); });
    add_line_keys(this, components_table, [this] {
        components_table->add_row();
        return components_table->rowCount() - 1;
    });
    // The product list waits for the first show, while the component table has already read its
    // items in its own constructor, in time for the starting row above.
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { load_products(); });
}

void ComponentForm::load_products() { fill_items(product_combo, bom::active_items(conn), true); }

void ComponentForm::save() {
    // Tested before anything is copied from the widgets; a failure leaves the form untouched.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> product_id = current_id(product_combo);
    if (!product_id) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng chọn sản phẩm."));
        return;
    }
    // Zero quantities and rows without an item are not stopped here. They go to post as they
    // stand, and refusal_title heads the message if the posting is refused.
    const double quantity = qty_input->value();
    const std::vector<production::ComponentRow> rows = components_table->rows_data();
    const QString date = inventory_tab::date_text(date_input);
    const QString description = inventory_tab::trimmed_or(description_input, config.default_description);
    QString message;
    // The callback borrows the locals by reference and fills message, so it has to run before this
    // call returns. The message is shown once a number has come back.
    const auto voucher_no = inventory_tab::post_numbered(
        this, conn, config.number_prefix, config.refusal_title,
        [&](const QString& number) { message = post(number, *product_id, quantity, rows, date, description); });
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE, message);
    reset_form();
}

// Also run by the toolbar, without asking first. Dropping all rows and adding one gives fresh
// default values instead of reusing typed ones. work_saved comes last, because the clearing itself
// changes the fields and could otherwise count as new unsaved work.
void ComponentForm::reset_form() {
    qty_input->setValue(0);
    description_input->clear();
    components_table->setRowCount(0);
    components_table->add_row();
    work_saved(this);
}

// ---------------------------------------------------------------- assembly

const ComponentFormConfig AssembleTab::CONFIG = {
    QStringLiteral("Sản phẩm lắp ráp:"),
    QStringLiteral("Số lượng lắp ráp được:"),
    QStringLiteral("Ngày lắp ráp:"),
    QStringLiteral("Linh kiện/vật tư cấu thành:"),
    QStringLiteral("Lập phiếu lắp ráp"),
    QStringLiteral("LR"),
    production::ASSEMBLE_NOTE,
    QStringLiteral("Không thể lắp ráp"),
    false,
};

// The base is constructed first, so its combo and quantity box exist when these members copy their
// pointers. They are second names for the same widgets, not further ones.
AssembleTab::AssembleTab(db::Connection& conn)
    : ComponentForm(conn, CONFIG), output_combo(product_combo), output_qty_input(qty_input) {}

// Gives the text back instead of showing it, since it runs inside post_numbered's callback, before
// save knows that a number was returned.
QString AssembleTab::post(const QString& voucher_no, qint64 product_id, double quantity,
                          const std::vector<production::ComponentRow>& rows, const QString& date,
                          const QString& description) {
    const production::Assembly done =
        production::assemble_products(conn, product_id, quantity, rows, date, voucher_no, description);
    return QStringLiteral("Đã lập phiếu lắp ráp %1, giá thành %2/đvt.").arg(voucher_no, numtext::money(done.unit_cost));
}

// ---------------------------------------------------------------- disassembly

const ComponentFormConfig DisassembleTab::CONFIG = {
    QStringLiteral("Sản phẩm tháo dỡ:"),
    QStringLiteral("Số lượng tháo dỡ:"),
    QStringLiteral("Ngày tháo dỡ:"),
    QStringLiteral("Linh kiện/vật tư thu được:"),
    QStringLiteral("Lập phiếu tháo dỡ"),
    QStringLiteral("TD"),
    production::DISASSEMBLE_NOTE,
    QStringLiteral("Không thể tháo dỡ"),
    true,
};

DisassembleTab::DisassembleTab(db::Connection& conn)
    : ComponentForm(conn, CONFIG), input_combo(product_combo), input_qty_input(qty_input) {
    // By now the base has filled the combo and built the table, so the handler finds both, and it
    // runs only for later changes of method.
    connect(method_combo, &QComboBox::currentIndexChanged, this, [this] { update_weight_header(); });
}

// Only the heading changes, not the numbers below it: a 40 typed as a coefficient becomes 40 %
// once the percentage method is chosen. The labels follow the table's three columns in order.
void DisassembleTab::update_weight_header() {
    components_table->setHorizontalHeaderLabels({QStringLiteral("Vật tư/Thành phẩm"), QStringLiteral("Số lượng"),
                                                 method_combo->currentData().toString() == production::METHOD_RATIO
                                                     ? QStringLiteral("Tỷ lệ (%)")
                                                     : QStringLiteral("Hệ số")});
}

QString DisassembleTab::post(const QString& voucher_no, qint64 product_id, double quantity,
                             const std::vector<production::ComponentRow>& rows, const QString& date,
                             const QString& description) {
    // The method is read from the combo here because post has the same signature for both forms
    // and save does not pass it.
    const std::vector<production::DisassemblyResult> results = production::disassemble_product(
        conn, product_id, quantity, rows, date, voucher_no, description, method_combo->currentData().toString());
    QStringList lines;
    for (const production::DisassemblyResult& r : results)
        lines
            << QStringLiteral("  - %1 SP, giá thành %2/đvt").arg(numtext::qty(r.quantity), numtext::money(r.unit_cost));
    // The join puts line breaks between results and none after the last: two results give the
    // heading and two lines, and no results leave the heading alone.
    return QStringLiteral("Đã lập phiếu tháo dỡ %1:\n").arg(voucher_no) + lines.join(QLatin1Char('\n'));
}

}  // namespace ui::production_tab
