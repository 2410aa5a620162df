/*
 * Builds the production cost reports and the tab that lists them. A report's constructor describes
 * its columns, pickers and exports in a setup and hands it to build(). Its load() then takes the
 * period and picker choice from the widgets and returns a closure that reads the rows on the
 * connection passed to it, fills them by column index and returns the summary text. Column indexes
 * in a closure must therefore follow the column order of the constructor. The reports that can
 * serve other cost holders reach their data through a CostHolder, filled here for production
 * orders.
 */
#include "ui/reports/production_reports_tab.h"
#include "ui/widgets/combo_id.h"

#include "core/numtext.h"
#include "production/bom.h"
#include "reports/production_reports.h"

#include "ui/reports/production_cost_analysis_tab.h"

#include <QComboBox>

namespace ui {

// The combo is created without a parent, so it belongs to the caller until a widget or layout
// takes it over.
QComboBox* make_order_combo(db::Connection& conn, bool include_all) {
    auto* combo = new QComboBox;
    // The invalid QVariant is what tells this entry from a real order: it carries no id, so the
    // reads that take an optional order id get none and cover every order.
    if (include_all) combo->addItem(QStringLiteral("(Tất cả lệnh sản xuất)"), QVariant());
    // The three texts go through one multi-argument arg() call, which substitutes them in a single
    // pass. Chained arg() calls would treat a "%1" inside a product name as another placeholder.
    for (const production_reports::OrderChoice& order : production_reports::order_choices(conn))
        combo->addItem(QStringLiteral("%1 (%2 - %3)").arg(order.order_no, order.product_code, order.product_name),
                       order.id);
    return combo;
}

// Callers that need something else change the returned setup before passing it to build(), as the
// norm listing does with its period and label. The columns are taken by value and moved on, so a
// caller can pass a temporary list or move its own in.
ReportFrame::Setup production_setup(std::vector<ReportColumn> columns, const QString& title, const QString& pdf_name,
                                    QComboBox* order_combo) {
    ReportFrame::Setup setup;
    setup.columns = std::move(columns);
    // Without a combo the pickers stay as the setup has them by default. The shared reports rely
    // on this and set pickers_before themselves, because their label comes from the CostHolder
    // rather than from the fixed text here.
    if (order_combo) setup.pickers_before = {{QStringLiteral("Lệnh sản xuất:"), order_combo}};
    setup.label = ReportFrame::Label::summary;
    setup.exports.title = title;
    setup.exports.pdf_name = pdf_name;
    setup.exports.xlsx_name = xlsx_name_for(pdf_name);
    return setup;
}

// The common setup is made for a dated report with a summary line, so both are switched off here.
// The changes have to come before build(), which receives the setup by move.
BomListReport::BomListReport(db::Connection& conn) : ReportFrame(conn) {
    Setup setup =
        production_setup({text_column(QStringLiteral("Mã SP")), text_column(QStringLiteral("Tên SP")),
                          text_column(QStringLiteral("Mã NVL")), text_column(QStringLiteral("Tên NVL")),
                          text_column(QStringLiteral("Định mức"))},
                         QStringLiteral("BẢNG KÊ ĐỊNH MỨC SẢN PHẨM"), QStringLiteral("bang_ke_dinh_muc_sp.pdf"));
    setup.period = Period::none;
    setup.filter_text = QStringLiteral("Tải lại");
    setup.year = Year::ignored;
    setup.label = Label::none;
    build(std::move(setup));
}

// There is no period or picker to read, so the closure captures nothing and the same query serves
// each reload.
std::optional<ReportQuery> BomListReport::load() {
    return [](db::Connection& conn, ReportRows& rows) {
        // The last cell joins quantity and units into one text, such as a quantity followed by "kg
        // / hộp" for a material counted in kg and a product counted in hộp. That is why its column
        // is a text column and not a quantity column.
        for (const db::Row& norm : bom::list_bom(conn))
            rows.text(0, norm.text(QStringLiteral("product_code")))
                .text(1, norm.text(QStringLiteral("product_name")))
                .text(2, norm.text(QStringLiteral("material_code")))
                .text(3, norm.text(QStringLiteral("material_name")))
                .text(4, numtext::money(norm.real(QStringLiteral("standard_qty")), 4) + QStringLiteral(" ") +
                             norm.text(QStringLiteral("material_unit")) + QStringLiteral(" / ") +
                             norm.text(QStringLiteral("product_unit")))
                .add();
        // The setup has Label::none, so there is no summary to give; the query type still wants a
        // string.
        return QString();
    };
}

// The common setup is used unchanged here, so it can go straight into build() as a temporary.
StandardVsActualByOrderReport::StandardVsActualByOrderReport(db::Connection& conn) : ReportFrame(conn) {
    build(production_setup(
        {text_column(QStringLiteral("Lệnh SX")), text_column(QStringLiteral("Mã SP")),
         text_column(QStringLiteral("Tên SP")), quantity_column(QStringLiteral("SL kế hoạch")),
         amount_column(QStringLiteral("Giá thành định mức")), amount_column(QStringLiteral("Giá thành thực tế")),
         amount_column(QStringLiteral("Chênh lệch"))},
        QStringLiteral("BẢNG SO SÁNH GIÁ THÀNH ĐỊNH MỨC (KẾ HOẠCH)"),
        QStringLiteral("bang_so_sanh_gia_thanh_dinh_muc.pdf")));
}

// The dates are taken here, before the closure exists, and copied into it. The closure must not
// ask the frame for them later, since the reads run off the GUI thread and the user may have
// changed the fields by then.
std::optional<ReportQuery> StandardVsActualByOrderReport::load() {
    const auto [from, to] = period();
    // Explicitly capturing names that come from a structured binding is standard only from C++20
    // on.
    return [from, to](db::Connection& conn, ReportRows& rows) {
        int count = 0;
        // Totals and variance arrive computed from the bom unit; this loop only places them, so a
        // change to how the variance is formed belongs there.
        for (const bom::OrderComparison& c : bom::standard_vs_actual_by_order(conn, from, to)) {
            rows.text(0, c.order_no)
                .text(1, c.product_code)
                .text(2, c.product_name)
                .number(3, c.planned_quantity)
                .number(4, c.standard_total)
                .number(5, c.actual_total)
                .number(6, c.variance)
                .add();
            ++count;
        }
        // The number counts the rows listed, not all orders of the period: three comparisons
        // returned give 3, even if other orders without a standard cost were started in the same
        // dates.
        return QStringLiteral("Số lệnh SX có định mức: %1").arg(count);
    };
}

StandardVsActualByProductReport::StandardVsActualByProductReport(db::Connection& conn) : ReportFrame(conn) {
    build(production_setup(
        {text_column(QStringLiteral("Mã SP")), text_column(QStringLiteral("Tên SP")),
         text_column(QStringLiteral("Số lệnh SX")), amount_column(QStringLiteral("Giá thành định mức")),
         amount_column(QStringLiteral("Giá thành thực tế")), amount_column(QStringLiteral("Chênh lệch"))},
        QStringLiteral("BẢNG TỔNG HỢP CHI PHÍ THEO ĐỊNH MỨC"), QStringLiteral("bang_tong_hop_cp_theo_dinh_muc.pdf")));
}

// Works as the comparison by order does, with one row per product and the dates copied into the
// closure.
std::optional<ReportQuery> StandardVsActualByProductReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        int count = 0;
        for (const bom::ProductComparison& c : bom::standard_vs_actual_by_product(conn, from, to)) {
            // The order count sits in a text column, so it is converted to a string here instead
            // of going through number().
            rows.text(0, c.product_code)
                .text(1, c.product_name)
                .text(2, QString::number(c.order_count))
                .number(3, c.standard_total)
                .number(4, c.actual_total)
                .number(5, c.variance)
                .add();
            ++count;
        }
        return QStringLiteral("Số sản phẩm có định mức: %1").arg(count);
    };
}

// ---------------------------------------------------------------- reports shared with the construction projects

namespace {

// Gives the single product cell of line_columns, for example "TP01 - Bánh quy"; the summaries keep
// code and name in separate cells instead.
QString order_product(const QString& code, const QString& name) { return code + QStringLiteral(" - ") + name; }

// Turns the header names of a CostHolder into columns, keeping their order, so that the holder
// cells of a row can be written by position.
std::vector<ReportColumn> text_columns(const QStringList& headers) {
    std::vector<ReportColumn> columns;
    for (const QString& header : headers) columns.push_back(text_column(header));
    return columns;
}

// Writes `cells` from column `first` on.
ReportRows& texts(ReportRows& rows, int first, const QStringList& cells) {
    // With first = 2 and two cells, columns 2 and 3 are filled. The row is not finished here: the
    // caller goes on with the remaining cells and calls add() itself.
    for (int i = 0; i < cells.size(); ++i) rows.text(first + i, cells[i]);
    return rows;
}

// The label is joined as it is, so it has to bring its own colon and trailing space.
QString money_total(const QString& label, double total) { return label + numtext::money(total); }

}  // namespace

// None of the functions stored here captures anything that outlives its own call: each works only
// on the connection and arguments it receives. That lets the reports copy them into queries that
// run off the GUI thread, and a new function added here has to keep to it.
CostHolder production_order_holder() {
    namespace pr = production_reports;
    CostHolder holder;
    holder.picker_label = QStringLiteral("Lệnh sản xuất:");
    holder.make_picker = [](db::Connection& conn, bool include_all) { return make_order_combo(conn, include_all); };
    // The number of headers must equal the number of cells put into `holder` by material_moves and
    // cost_lines, here two. The reports place the columns after the holder by the size of that
    // cell list, so a mismatch would shift the values under the wrong headers.
    holder.line_columns = {QStringLiteral("Lệnh SX"), QStringLiteral("Sản phẩm")};
    holder.combined_column = QStringLiteral("Lệnh SX");
    // The same rule holds between these three headers and the cells filled by out_by_holder and
    // cost_totals.
    holder.total_columns = {QStringLiteral("Lệnh SX"), QStringLiteral("Mã SP"), QStringLiteral("Tên sản phẩm")};
    holder.issued_quantity_column = QStringLiteral("Số lượng NVL");
    holder.material_moves = [](db::Connection& conn, const QString& from, const QString& to, MoveList list,
                               const Visit<HolderMove>& visit) {
        // Translates the screen's enum into the one of the query unit. Whatever is neither returns
        // nor issues falls through to both, so a new MoveList value would need its own branch.
        const pr::Moves moves = list == MoveList::returns  ? pr::Moves::returns
                                : list == MoveList::issues ? pr::Moves::issues
                                                           : pr::Moves::both;
        pr::material_moves(conn, from, to, moves, [&](const pr::MaterialMove& m) {
            // The braces fill HolderMove by position. Several neighbouring fields share a type, so
            // reordering the struct, or swapping quantity and unit cost here, would still compile
            // and put values in the wrong columns.
            visit({m.move_date,
                   m.voucher_no,
                   {m.order_no, order_product(m.product_code, m.product_name)},
                   m.item_code,
                   m.item_name,
                   m.quantity,
                   m.unit_cost,
                   m.amount,
                   m.returned});
        });
    };
    holder.out_by_holder = [](db::Connection& conn, const QString& from, const QString& to) {
        std::vector<HolderIssues> rows;
        // Order number, product code and product name become the three cells under total_columns;
        // quantity and amount are passed on unchanged.
        for (const pr::OrderIssues& o : pr::out_by_product(conn, from, to))
            rows.push_back({{o.order_no, o.product_code, o.product_name}, o.quantity, o.amount});
        return rows;
    };
    holder.out_by_material = [](db::Connection& conn, const QString& from, const QString& to,
                                std::optional<qint64> order_id) {
        // The rows already have the type the report expects, so they are returned as they come. An
        // empty order_id stands for every order.
        return pr::out_by_material(conn, from, to, order_id);
    };
    holder.cost_lines = [](db::Connection& conn, const QString& from, const QString& to, std::optional<qint64> order_id,
                           const Visit<HolderCostLine>& visit) {
        // Each line is converted and handed on as it is read, without collecting a list first. The
        // visitor is used by reference, which holds because it is called only while this read is
        // running.
        pr::cost_detail_by_account(conn, from, to, order_id, [&](const pr::CostLine& c) {
            // Filled by position like HolderMove: the nested braces are the two cells under
            // line_columns, followed by counter account, amount and note.
            visit({c.voucher_date,
                   c.voucher_no,
                   {c.order_no, order_product(c.product_code, c.product_name)},
                   c.credit_account,
                   c.amount,
                   c.note});
        });
    };
    holder.cost_totals = [](db::Connection& conn, const QString& from, const QString& to) {
        std::vector<HolderCost> rows;
        // The amount shown per order is net_cost as the query unit delivers it; no further
        // deduction is made here or in the report.
        for (const pr::OrderCost& o : pr::cost_summary_by_order(conn, from, to))
            rows.push_back({{o.order_no, o.product_code, o.product_name}, o.net_cost});
        return rows;
    };
    return holder;
}

// ---------------------------------------------------------------- material moves

MaterialMovesReport::MaterialMovesReport(db::Connection& conn, CostHolder holder, MoveList list, const QString& title,
                                         const QString& pdf_name)
    : ReportFrame(conn), holder_(std::move(holder)), list_(list) {
    // The column set depends on the kind of list. With the two holder columns of production
    // orders, returns or issues alone give nine columns, while the list of both gives eight: it
    // gains the direction, shows one holder column instead of two and drops the unit cost.
    std::vector<ReportColumn> columns = {date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT"))};
    if (list_ == MoveList::both) {
        columns.push_back(text_column(QStringLiteral("Loại")));
        columns.push_back(text_column(holder_.combined_column));
    } else {
        // The list returned by text_columns is a temporary that lives until the loop ends, so its
        // elements can be moved out.
        for (ReportColumn& c : text_columns(holder_.line_columns)) columns.push_back(std::move(c));
    }
    columns.push_back(text_column(QStringLiteral("Mã VT")));
    columns.push_back(text_column(QStringLiteral("Tên VT")));
    columns.push_back(quantity_column(QStringLiteral("SL")));
    // This condition has a counterpart in load(), where the unit cost is written only when the
    // list is not of both directions; the two must change together.
    if (list_ != MoveList::both) columns.push_back(amount_column(QStringLiteral("Đơn giá")));
    columns.push_back(amount_column(QStringLiteral("Thành tiền")));
    build(production_setup(std::move(columns), title, pdf_name));
}

std::optional<ReportQuery> MaterialMovesReport::load() {
    const auto [from, to] = period();
    // The read function and list kind are copied out of the members, so the closure does not refer
    // to the report object and can run apart from it.
    return [read = holder_.material_moves, list = list_, from, to](db::Connection& conn, ReportRows& rows) {
        const bool both = list == MoveList::both;
        double total = 0;
        int count = 0;
        // The totals are updated through references to locals of the closure, so the read has to
        // make its visits before it returns, as the production order read does.
        read(conn, from, to, list, [&](const HolderMove& m) {
            rows.text(0, m.move_date).text(1, m.voucher_no);
            // c is the next free column. For both directions: type 2, holder 3, item 4 and 5,
            // quantity 6, amount 7. Otherwise, with two holder cells: holder 2 and 3, item 4 and
            // 5, quantity 6, unit cost 7, amount 8.
            int c = 2;
            if (both) {
                rows.text(c++, m.returned ? QStringLiteral("Nhập") : QStringLiteral("Xuất"));
                // value(0) gives an empty string when the holder has no cells, where indexing
                // would be out of range.
                rows.text(c++, m.holder.value(0));
            } else {
                texts(rows, c, m.holder);
                c += static_cast<int>(m.holder.size());
            }
            rows.text(c, m.item_code).text(c + 1, m.item_name).number(c + 2, m.quantity);
            c += 3;
            if (!both) rows.number(c++, m.unit_cost);
            rows.number(c, m.amount).add();
            total += m.amount;
            ++count;
        });
        // The sum adds amounts without regard to direction, so for a mixed list it would be
        // neither issues nor a net figure. The row count is shown instead.
        if (both) return QStringLiteral("Tổng số dòng: %1").arg(count);
        return money_total(QStringLiteral("Tổng giá trị: "), total);
    };
}

// ---------------------------------------------------------------- issue summaries

OutByHolderReport::OutByHolderReport(db::Connection& conn, CostHolder holder, const QString& title,
                                     const QString& pdf_name)
    : ReportFrame(conn), holder_(std::move(holder)) {
    // The holder columns come first and their number is left to the CostHolder; quantity and value
    // follow directly after them, which load() mirrors.
    std::vector<ReportColumn> columns = text_columns(holder_.total_columns);
    columns.push_back(quantity_column(holder_.issued_quantity_column));
    columns.push_back(amount_column(QStringLiteral("Giá trị")));
    build(production_setup(std::move(columns), title, pdf_name));
}

std::optional<ReportQuery> OutByHolderReport::load() {
    const auto [from, to] = period();
    return [read = holder_.out_by_holder, from, to](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const HolderIssues& r : read(conn, from, to)) {
            // The number of holder cells is also the index of the first column after them: three
            // cells put the quantity in column 3 and the amount in column 4.
            const int c = static_cast<int>(r.holder.size());
            texts(rows, 0, r.holder).number(c, r.quantity).number(c + 1, r.amount).add();
            total += r.amount;
        }
        return money_total(QStringLiteral("Tổng giá trị: "), total);
    };
}

OutByMaterialReport::OutByMaterialReport(db::Connection& conn, CostHolder holder, const QString& title,
                                         const QString& pdf_name)
    : ReportFrame(conn), holder_(std::move(holder)) {
    // The picker has to come from the member holder_, since the constructor parameter was already
    // moved from. It must also exist before the setup that refers to it.
    holder_combo = holder_.make_picker(conn, true);
    Setup setup = production_setup({text_column(QStringLiteral("Mã VT")), text_column(QStringLiteral("Tên VT")),
                                    text_column(QStringLiteral("ĐVT")), quantity_column(QStringLiteral("Số lượng")),
                                    amount_column(QStringLiteral("Giá trị"))},
                                   title, pdf_name);
    // The label comes from the holder, so the picker is set here rather than passed to
    // production_setup, which would label it as a production order.
    setup.pickers_before = {{holder_.picker_label, holder_combo}};
    build(std::move(setup));
}

std::optional<ReportQuery> OutByMaterialReport::load() {
    const auto [from, to] = period();
    // The chosen id is read from the combo now and copied. The closure must not touch the widget,
    // because it runs off the GUI thread.
    return [read = holder_.out_by_material, chosen = current_id(holder_combo), from, to](db::Connection& conn,
                                                                                         ReportRows& rows) {
        double total = 0;
        for (const production_reports::MaterialIssues& r : read(conn, from, to, chosen)) {
            rows.text(0, r.item_code).text(1, r.item_name).text(2, r.unit).number(3, r.quantity).number(4, r.amount);
            rows.add();
            total += r.amount;
        }
        return money_total(QStringLiteral("Tổng giá trị: "), total);
    };
}

// ---------------------------------------------------------------- cost lines and totals

CostDetailByAccountReport::CostDetailByAccountReport(db::Connection& conn, CostHolder holder, const QString& title,
                                                     const QString& pdf_name)
    : ReportFrame(conn), holder_(std::move(holder)) {
    // Made from holder_ after the move, with the entry for every holder first, as in the summary
    // by material.
    holder_combo = holder_.make_picker(conn, true);
    std::vector<ReportColumn> columns = {date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT"))};
    for (ReportColumn& c : text_columns(holder_.line_columns)) columns.push_back(std::move(c));
    columns.push_back(text_column(QStringLiteral("TK đối ứng")));
    columns.push_back(amount_column(QStringLiteral("Số tiền")));
    columns.push_back(text_column(QStringLiteral("Ghi chú")));
    Setup setup = production_setup(std::move(columns), title, pdf_name);
    setup.pickers_before = {{holder_.picker_label, holder_combo}};
    build(std::move(setup));
}

std::optional<ReportQuery> CostDetailByAccountReport::load() {
    const auto [from, to] = period();
    // As with the dates, the id is fixed when the query is made; no id means the lines of every
    // holder.
    return [read = holder_.cost_lines, chosen = current_id(holder_combo), from, to](db::Connection& conn,
                                                                                    ReportRows& rows) {
        double total = 0;
        read(conn, from, to, chosen, [&](const HolderCostLine& l) {
            // Date and voucher take columns 0 and 1, the holder starts at 2. With two holder cells
            // c is 4, so counter account, amount and note land in 4, 5 and 6.
            const int c = 2 + static_cast<int>(l.holder.size());
            texts(rows.text(0, l.voucher_date).text(1, l.voucher_no), 2, l.holder);
            rows.text(c, l.credit_account).number(c + 1, l.amount).text(c + 2, l.note).add();
            total += l.amount;
        });
        return money_total(QStringLiteral("Tổng chi phí: "), total);
    };
}

CostSummaryByHolderReport::CostSummaryByHolderReport(db::Connection& conn, CostHolder holder, const QString& title,
                                                     const QString& pdf_name)
    : ReportFrame(conn), holder_(std::move(holder)) {
    // The cost column goes after however many holder columns there are, and load() finds it again
    // through the size of the row's holder list.
    std::vector<ReportColumn> columns = text_columns(holder_.total_columns);
    columns.push_back(amount_column(QStringLiteral("Tổng chi phí phát sinh")));
    build(production_setup(std::move(columns), title, pdf_name));
}

std::optional<ReportQuery> CostSummaryByHolderReport::load() {
    const auto [from, to] = period();
    return [read = holder_.cost_totals, from, to](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const HolderCost& r : read(conn, from, to)) {
            // With three holder cells the amount goes into column 3. The row is complete only with
            // add(), after which the next holder starts a new one.
            texts(rows, 0, r.holder).number(static_cast<int>(r.holder.size()), r.amount).add();
            total += r.amount;
        }
        return money_total(QStringLiteral("Tổng cộng: "), total);
    };
}

// ---------------------------------------------------------------- the cost card

namespace {

// Chooses between three texts in order: several products if outputs has entries, otherwise the
// first entry of single_output, otherwise the message that nothing has been received yet. If both
// lists were filled, outputs would win.
QString card_summary(const production_reports::CostCard& card) {
    using production_reports::CardOutput;
    if (!card.outputs.empty()) {
        QStringList parts;
        // Each product gives one part with code, quantity and unit cost, and the parts are joined
        // with a bar, so two products read as "A: ...  |  B: ...".
        for (const CardOutput& o : card.outputs)
            parts << QStringLiteral("%1: %2 SP, giá thành %3/đvt")
                         .arg(o.code, numtext::qty(o.quantity), numtext::money(o.unit_cost));
        return QStringLiteral("Đa sản phẩm - ") + parts.join(QStringLiteral("  |  "));
    }
    if (!card.single_output.empty()) {
        const CardOutput& o = card.single_output.front();
        return QStringLiteral("Số lượng nhập kho: %1    Giá thành: %2/đvt")
            .arg(numtext::qty(o.quantity), numtext::money(o.unit_cost));
    }
    return QStringLiteral("Lệnh sản xuất chưa nhập thành phẩm.");
}

}  // namespace

CostCardReport::CostCardReport(db::Connection& conn) : ReportFrame(conn) {
    // The entry for all orders is left out because a card describes exactly one order.
    order_combo = make_order_combo(conn, false);
    Setup setup = production_setup(
        {date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Loại")),
         text_column(QStringLiteral("Mã VT/SP")), text_column(QStringLiteral("Tên")),
         quantity_column(QStringLiteral("Số lượng")), amount_column(QStringLiteral("Thành tiền"))},
        QStringLiteral("THẺ TÍNH GIÁ THÀNH - "), QStringLiteral("the_tinh_gia_thanh.pdf"), order_combo);
    setup.period = Period::none;
    setup.filter_text = QStringLiteral("Tải lại");
    setup.year = Year::ignored;
    // Listing the combo here makes a new choice reload the card without pressing the button.
    setup.reload_on_change = {order_combo};
    build(std::move(setup));
}

std::optional<ReportQuery> CostCardReport::load() {
    const std::optional<qint64> order_id = current_id(order_combo);
    // With no order to choose from, the combo gives no id and there is nothing to query, so no
    // closure is returned.
    if (!order_id) return std::nullopt;
    return [id = *order_id](db::Connection& conn, ReportRows& rows) {
        const std::optional<production_reports::CostCard> card = production_reports::cost_card(conn, id);
        // An order for which no card is found leaves the table without rows and the summary empty,
        // and not even the net line is written.
        if (!card) return QString();
        double net = 0;
        for (const production_reports::CardMove& m : card->material_lines) {
            rows.text(0, m.move_date)
                .text(1, m.issued ? QStringLiteral("Xuất NVL") : QStringLiteral("Nhập lại NVL"))
                .text(2, m.code)
                .text(3, m.name)
                .number(4, m.quantity)
                .number(5, m.amount)
                .add();
            // Issues add and returns subtract, while the rows themselves show the amounts as read.
            // An issue of 500 and a return of 80 give a net of 420.
            net += m.issued ? m.amount : -m.amount;
        }
        // Written after the loop so that it closes the table; an order without material lines
        // still gets it, with 0. bold() belongs to the row being built and so precedes add().
        rows.text(3, QStringLiteral("Tổng chi phí NVL ròng")).number(5, net).bold().add();
        return card_summary(*card);
    };
}

// Only the local spec is changed, so exporting several times does not pile up order names in the
// title. The text is that of the order selected at the time of the call, for example "LSX001 (TP01
// - Bánh quy)" after the separator.
ReportExport CostCardReport::export_spec() const {
    ReportExport spec = ReportFrame::export_spec();
    spec.title += order_combo->currentText();
    return spec;
}

// ---------------------------------------------------------------- the host

ProductionReportsTab::ProductionReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    set_note(
        QStringLiteral("Giá thành = chi phí NVL trực tiếp + chi phí nhân công + chi phí sản xuất chung đã ghi "
                       "nhận cho lệnh sản xuất (ghi nhận ở nghiệp vụ 'Phân bổ chi phí sản xuất')."));
    // One holder description serves all the shared reports below. Their constructors take it by
    // value, so each keeps its own copy.
    const CostHolder orders = production_order_holder();
    // Each entry pairs the name in the list with a function that creates the report. The same
    // class appears under several names, told apart by its arguments: this one shows returns only,
    // and later entries show issues or both.
    add_report(QStringLiteral("Bảng kê phiếu nhập"), [&] {
        return new MaterialMovesReport(conn, orders, MoveList::returns, QStringLiteral("BẢNG KÊ PHIẾU NHẬP (SẢN XUẤT)"),
                                       QStringLiteral("bang_ke_phieu_nhap_sx.pdf"));
    });
    add_report(QStringLiteral("Bảng kê phiếu xuất"), [&] {
        return new MaterialMovesReport(conn, orders, MoveList::issues, QStringLiteral("BẢNG KÊ PHIẾU XUẤT (SẢN XUẤT)"),
                                       QStringLiteral("bang_ke_phieu_xuat_sx.pdf"));
    });
    add_report(QStringLiteral("Tổng hợp xuất kho cho sản phẩm (Sản phẩm)"), [&] {
        return new OutByHolderReport(conn, orders, QStringLiteral("TỔNG HỢP XUẤT KHO CHO SẢN PHẨM (THEO SẢN PHẨM)"),
                                     QStringLiteral("tong_hop_xuat_kho_sp_theo_sp.pdf"));
    });
    add_report(QStringLiteral("Bảng kê phiếu nhập - xuất"), [&] {
        return new MaterialMovesReport(conn, orders, MoveList::both,
                                       QStringLiteral("BẢNG KÊ PHIẾU NHẬP - XUẤT (SẢN XUẤT)"),
                                       QStringLiteral("bang_ke_phieu_nhap_xuat_sx.pdf"));
    });
    add_report(QStringLiteral("Tổng hợp xuất kho cho sản phẩm (Vật tư)"), [&] {
        return new OutByMaterialReport(conn, orders, QStringLiteral("TỔNG HỢP XUẤT KHO CHO SẢN PHẨM (THEO VẬT TƯ)"),
                                       QStringLiteral("tong_hop_xuat_kho_sp_theo_vt.pdf"));
    });
    add_report(QStringLiteral("Bảng phân bổ tiền lương"), [&] {
        // The first text is the key of the cost element the sheet is limited to, not a caption, so
        // it must not be translated; the overhead sheet uses the same class with its own key.
        return new ElementAllocationReport(conn, QStringLiteral("labor"), QStringLiteral("BẢNG PHÂN BỔ TIỀN LƯƠNG"),
                                           QStringLiteral("bang_phan_bo_tien_luong.pdf"));
    });
    add_report(QStringLiteral("Bảng phân bổ chi phí sản xuất chung"), [&] {
        return new ElementAllocationReport(conn, QStringLiteral("overhead"),
                                           QStringLiteral("BẢNG PHÂN BỔ CHI PHÍ SẢN XUẤT CHUNG"),
                                           QStringLiteral("bang_phan_bo_cp_sxc.pdf"));
    });
    add_report(QStringLiteral("Chi tiết phát sinh yếu tố chi phí theo tài khoản"),
               [&] { return new CostDetailByElementReport(conn); });
    add_report(QStringLiteral("Chi tiết phát sinh chi phí theo tài khoản"), [&] {
        return new CostDetailByAccountReport(conn, orders, QStringLiteral("CHI TIẾT PHÁT SINH CHI PHÍ THEO TÀI KHOẢN"),
                                             QStringLiteral("chi_tiet_ps_cp_theo_tk_sx.pdf"));
    });
    add_report(QStringLiteral("Tổng hợp phát sinh chi phí theo yếu tố"), [&] { return new CostByElementReport(conn); });
    add_report(QStringLiteral("Tổng hợp phát sinh chi phí theo lệnh sản xuất"), [&] {
        return new CostSummaryByHolderReport(conn, orders,
                                             QStringLiteral("TỔNG HỢP PHÁT SINH CHI PHÍ THEO LỆNH SẢN XUẤT"),
                                             QStringLiteral("tong_hop_ps_cp_theo_lenh_sx.pdf"));
    });
    add_report(QStringLiteral("Thẻ tính giá thành phẩm, dịch vụ"), [&] { return new CostCardReport(conn); });
    add_report(QStringLiteral("Bảng cân đối giá thành sản phẩm"), [&] { return new CostBalanceReport(conn); });
    add_report(QStringLiteral("Phân tích giá thành (Mẫu I)"), [&] { return new CostAnalysisByOrderReport(conn); });
    add_report(QStringLiteral("Phân tích giá thành (Mẫu II)"), [&] { return new CostAnalysisByProductReport(conn); });
    add_report(QStringLiteral("Phân tích giá thành (Mẫu III)"), [&] { return new CostAnalysisByMonthReport(conn); });
    add_report(QStringLiteral("Phân tích hiệu quả kinh doanh cho từng sản phẩm"),
               [&] { return new ProfitabilityByProductReport(conn); });
    add_report(QStringLiteral("Bảng kê định mức sản phẩm"), [&] { return new BomListReport(conn); });
    add_report(QStringLiteral("Bảng so sánh giá thành định mức (kế hoạch)"),
               [&] { return new StandardVsActualByOrderReport(conn); });
    add_report(QStringLiteral("Bảng tổng hợp chi phí theo định mức"),
               [&] { return new StandardVsActualByProductReport(conn); });
}

}  // namespace ui
