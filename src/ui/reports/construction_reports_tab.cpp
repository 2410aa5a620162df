/*
 * Builds the construction report screens and registers them in one tab. A report's constructor
 * makes its pickers and passes a column list to build(); its load() later reads the period or
 * pickers and returns a query. That query takes a connection and a row sink, fills cells by column
 * index and returns the text for the summary line, so the indices in load() must follow the column
 * order given in the constructor. Reports shared with production orders get their project data
 * through the callbacks of project_holder(). Only the material budget report writes data; after a
 * save it reloads itself.
 */
#include "ui/reports/construction_reports_tab.h"
#include "ui/reports/production_reports_tab.h"
#include "ui/widgets/combo_id.h"

#include "catalogs/items.h"
#include "construction/construction.h"
#include "core/numtext.h"
#include "reports/construction_reports.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/number_box.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <set>
#include <tuple>

namespace ui {

namespace cr = construction_reports;

namespace {

// Formats the amounts that end up inside a sentence or a text cell. Amounts in numeric columns go
// to the row sink as plain doubles instead.
QString amount_text(double value) { return numtext::money(value); }

// "CT01 - Nhà A", from a row's project_code and project_name.
QString project_label(const db::Row& r) {
    return r.text(QStringLiteral("project_code")) + QStringLiteral(" - ") + r.text(QStringLiteral("project_name"));
}

}  // namespace

// The list is read once, when the combo is made. The project id stored as item data is what the
// reports work with; the label is only for reading.
QComboBox* make_project_combo(db::Connection& conn, bool include_all) {
    auto* combo = new QComboBox;
    // An invalid QVariant as data tells this entry apart from a real project, whose data is its
    // id.
    if (include_all) combo->addItem(QStringLiteral("(Tất cả công trình)"), QVariant());
    for (const db::Row& p : construction::project_choices(conn))
        combo->addItem(p.text(QStringLiteral("code")) + QStringLiteral(" - ") + p.text(QStringLiteral("name")),
                       p.integer(QStringLiteral("id")));
    return combo;
}

ReportFrame::Setup project_report_setup(std::vector<ReportColumn> columns, const QString& title,
                                        const QString& pdf_name, QComboBox* project_combo) {
    // The production reports' setup, with the project picker in place of the
    // order picker.
    ReportFrame::Setup setup = production_setup(std::move(columns), title, pdf_name);
    // This assigns the whole list, so whatever production_setup put in pickers_before is dropped.
    // With a null combo the list stays as production_setup left it.
    if (project_combo) setup.pickers_before = {{QStringLiteral("Công trình:"), project_combo}};
    return setup;
}

// ---------------------------------------------------------------- the projects as holders of cost

CostHolder project_holder() {
    // The callbacks below capture nothing and receive the connection on each call, so the holder
    // can be copied and used after this function has returned.
    CostHolder holder;
    holder.picker_label = QStringLiteral("Công trình:");
    holder.make_picker = [](db::Connection& conn, bool include_all) { return make_project_combo(conn, include_all); };
    // The number of headings must match the number of texts the callbacks supply: one here, for
    // the single project_label in moves and cost lines, and two in total_columns, for the code and
    // name in the issue and cost totals.
    holder.line_columns = {QStringLiteral("Công trình")};
    holder.combined_column = QStringLiteral("Công trình");
    holder.total_columns = {QStringLiteral("Mã CT"), QStringLiteral("Tên công trình")};
    holder.issued_quantity_column = QStringLiteral("Số lượng");
    // Moves are collected before any is visited, because the two directions come from separate
    // reads and can only be merged by date once both are in memory.
    holder.material_moves = [](db::Connection& conn, const QString& from, const QString& to, MoveList list,
                               const Visit<HolderMove>& visit) {
        std::vector<HolderMove> moves;
        // Appends the vouchers of one direction to moves. The last field is true for "IN", which
        // marks the move as a return from the project rather than an issue to it.
        const auto read = [&](const QString& move_type) {
            for (const db::Row& r : cr::material_vouchers(conn, from, to, move_type))
                moves.push_back({r.text(QStringLiteral("move_date")), r.text(QStringLiteral("voucher_no")),
                                 QStringList{project_label(r)}, r.text(QStringLiteral("item_code")),
                                 r.text(QStringLiteral("item_name")), r.real(QStringLiteral("quantity")),
                                 r.real(QStringLiteral("unit_cost")), r.real(QStringLiteral("amount")),
                                 move_type == QLatin1String("IN")});
        };
        // Both tests work by exclusion: issues skips the "IN" read, returns skips the "OUT" read,
        // and both passes the two tests. The "IN" read has to stay first, since the stable sort
        // below relies on it for equal keys.
        if (list != MoveList::issues) read(QStringLiteral("IN"));
        if (list != MoveList::returns) read(QStringLiteral("OUT"));
        // Both directions: by date, then voucher number as text; the returns,
        // read first, stay before the issues of the same key.
        if (list == MoveList::both)
            std::stable_sort(moves.begin(), moves.end(), [](const HolderMove& a, const HolderMove& b) {
                // The date decides first and the voucher number only breaks ties. Numbers compare
                // character by character, so on one date "PX10" comes before "PX9".
                return std::tie(a.move_date, a.voucher_no) < std::tie(b.move_date, b.voucher_no);
            });
        for (const HolderMove& m : moves) visit(m);
    };
    // The inner braces hold the project's code and name in the order of total_columns; the
    // quantity and the amount follow them.
    holder.out_by_holder = [](db::Connection& conn, const QString& from, const QString& to) {
        std::vector<HolderIssues> rows;
        for (const db::Row& r : cr::out_by_project(conn, from, to))
            rows.push_back({{r.text(QStringLiteral("project_code")), r.text(QStringLiteral("project_name"))},
                            r.real(QStringLiteral("quantity")),
                            r.real(QStringLiteral("amount"))});
        return rows;
    };
    // An empty project_id is passed on unchanged, as in cost_lines; no filtering is done here.
    holder.out_by_material = [](db::Connection& conn, const QString& from, const QString& to,
                                std::optional<qint64> project_id) {
        std::vector<production_reports::MaterialIssues> rows;
        for (const db::Row& r : cr::out_by_material(conn, from, to, project_id))
            rows.push_back({r.text(QStringLiteral("item_code")), r.text(QStringLiteral("item_name")),
                            r.text(QStringLiteral("unit")), r.real(QStringLiteral("quantity")),
                            r.real(QStringLiteral("amount"))});
        return rows;
    };
    // Unlike material_moves, this hands over each line as it is read, in the order of the read,
    // without collecting or sorting. The visitor must therefore not count on any order that the
    // read itself does not give.
    holder.cost_lines = [](db::Connection& conn, const QString& from, const QString& to,
                           std::optional<qint64> project_id, const Visit<HolderCostLine>& visit) {
        for (const db::Row& r : cr::cost_detail_by_account(conn, from, to, project_id))
            visit({r.text(QStringLiteral("voucher_date")),
                   r.text(QStringLiteral("voucher_no")),
                   {project_label(r)},
                   r.text(QStringLiteral("credit_account")),
                   r.real(QStringLiteral("amount")),
                   r.text(QStringLiteral("note"))});
    };
    // Has the shape of out_by_holder without a quantity: the project's code and name, then its
    // total cost.
    holder.cost_totals = [](db::Connection& conn, const QString& from, const QString& to) {
        std::vector<HolderCost> rows;
        for (const db::Row& r : cr::cost_summary_by_project(conn, from, to))
            rows.push_back({{r.text(QStringLiteral("project_code")), r.text(QStringLiteral("project_name"))},
                            r.real(QStringLiteral("total_cost"))});
        return rows;
    };
    return holder;
}

// ---------------------------------------------------------------- cost analyses

CostBreakdownReport::CostBreakdownReport(db::Connection& conn) : ReportFrame(conn) {
    // The six columns are addressed as 0 to 5 in load(). Inserting or moving one here means
    // renumbering the cells there.
    build(project_report_setup(
        {text_column(QStringLiteral("Mã CT")), text_column(QStringLiteral("Tên công trình")),
         text_column(QStringLiteral("Trạng thái")), amount_column(QStringLiteral("Giá trị hợp đồng")),
         amount_column(QStringLiteral("Tổng giá thành")), amount_column(QStringLiteral("Lãi/lỗ ước tính"))},
        QStringLiteral("PHÂN TÍCH GIÁ THÀNH CÔNG TRÌNH"), QStringLiteral("phan_tich_gia_thanh_ct.pdf")));
}

// The period is read from the screen now and copied into the query, which does not touch this
// object. The connection used inside is the one handed to the query, not the frame's own. The
// other dated reports follow the same pattern. Capturing names from a structured binding this way
// needs C++20.
std::optional<ReportQuery> CostBreakdownReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        int count = 0;
        for (const cr::ProjectCost& c : cr::cost_breakdown_by_project(conn, from, to)) {
            // The calls fill one row cell by cell, and add() finishes it before the next project
            // starts.
            rows.text(0, c.code)
                .text(1, c.name)
                .text(2, c.status)
                .number(3, c.contract_value)
                .number(4, c.total_cost)
                .number(5, c.estimated_profit)
                .add();
            ++count;
        }
        // The returned text is the summary line; for a period without projects in the result it
        // reports 0.
        return QStringLiteral("Số công trình: %1").arg(count);
    };
}

CostBreakdownBySourceReport::CostBreakdownBySourceReport(db::Connection& conn) : ReportFrame(conn) {
    // The columns are built at run time: two fixed ones, one per entry of COST_SOURCE_LABELS, then
    // the total. load() walks the same list in the same order, so a new labelled source gets its
    // column and its figures without any change here.
    std::vector<ReportColumn> columns = {text_column(QStringLiteral("Mã CT")),
                                         text_column(QStringLiteral("Tên công trình"))};
    for (const auto& source : cr::COST_SOURCE_LABELS) columns.push_back(amount_column(source.second));
    columns.push_back(amount_column(QStringLiteral("Tổng cộng")));
    build(project_report_setup(std::move(columns), QStringLiteral("PHÂN TÍCH GIÁ THÀNH CÔNG TRÌNH (MẪU 2)"),
                               QStringLiteral("phan_tich_gia_thanh_ct_mau2.pdf")));
}

std::optional<ReportQuery> CostBreakdownBySourceReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const std::vector<cr::ProjectSourceCost> projects = cr::cost_breakdown_by_source(conn, from, to);
        // The total comes after the two fixed columns and the sources. With three labelled
        // sources, these take columns 2 to 4 and the total goes to 2 + 3 = 5.
        const int total_column = 2 + static_cast<int>(cr::COST_SOURCE_LABELS.size());
        for (const cr::ProjectSourceCost& p : projects) {
            rows.text(0, p.code).text(1, p.name);
            double total = 0;
            int column = 2;
            // Only the labelled sources have a column and count in the total;
            // a source summing to exactly 0 leaves its cell empty.
            for (const auto& source : cr::COST_SOURCE_LABELS) {
                // A project may have no entry for a source; find() treats that as 0 without adding
                // an entry to the map.
                const auto found = p.by_source.find(source.first);
                const double amount = found == p.by_source.end() ? 0.0 : found->second;
                if (amount != 0) rows.number(column, amount);
                total += amount;
                // The column advances even when the cell was left empty; otherwise the next
                // source's amount would land under the wrong heading.
                ++column;
            }
            // The total is written even when it is 0, so a project without labelled costs still
            // shows a figure in its row.
            rows.number(total_column, total).add();
        }
        return QStringLiteral("Số công trình: %1").arg(projects.size());
    };
}

// ---------------------------------------------------------------- partners

ProjectPartnerLedgerReport::ProjectPartnerLedgerReport(db::Connection& conn) : ReportFrame(conn) {
    // There is no entry for all projects, because the ledger follows one project's partner
    // account. The combo must exist before build(), which receives it in the setup.
    project_combo = make_project_combo(conn, false);
    build(project_report_setup({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                                text_column(QStringLiteral("Diễn giải")), text_column(QStringLiteral("TK đối ứng")),
                                amount_column(QStringLiteral("Nợ")), amount_column(QStringLiteral("Có"))},
                               QStringLiteral("SỔ CHI TIẾT CÔNG NỢ THEO CÔNG TRÌNH"),
                               QStringLiteral("so_chi_tiet_cong_no_ct.pdf"), project_combo));
}

std::optional<ReportQuery> ProjectPartnerLedgerReport::load() {
    const std::optional<qint64> chosen = current_id(project_combo);
    const auto [from, to] = period();
    // With nothing chosen, for example because there are no projects, the query adds no rows and
    // returns only the message. The database is not read in that case.
    if (!chosen)
        return [](db::Connection&, ReportRows&) {
            return QStringLiteral("Công trình chưa gắn đối tượng (chủ đầu tư/NCC).");
        };
    const qint64 project_id = *chosen;
    return [project_id, from, to](db::Connection& conn, ReportRows& rows) {
        const cr::PartnerLedger ledger = cr::project_partner_ledger(conn, project_id, from, to);
        // A chosen project can still come back without an account. This has to be tested before
        // the dereference below, and it ends the report with a message instead of an opening row.
        if (!ledger.account) return QStringLiteral("Công trình này chưa gắn đối tượng (chủ đầu tư/NCC).");
        const QString& account = *ledger.account;
        rows.text(2, QStringLiteral("Số dư đầu kỳ (TK %1)").arg(account));
        // A positive balance is a debit balance and a negative one a credit balance, shown without
        // its sign. An opening of -500 appears as 500 in column 5; an opening of 0 goes to the
        // debit column.
        if (ledger.opening >= 0)
            rows.number(4, ledger.opening);
        else
            rows.number(5, 0.0 - ledger.opening);
        rows.add();
        double debit_total = 0, credit_total = 0;
        for (const db::Row& r : ledger.rows) {
            const QString debit = r.text(QStringLiteral("debit_account"));
            const QString credit = r.text(QStringLiteral("credit_account"));
            const double amount = r.real(QStringLiteral("amount"));
            // The account's side is the one on it or on a sub-account of it.
            const bool on_debit = debit.startsWith(account);
            // Column 3 shows the account on the other side. For account 131, a line debiting 1311
            // and crediting 511 counts as a debit, so it shows 511 there and its amount in column
            // 4.
            rows.text(0, r.text(QStringLiteral("voucher_date")))
                .text(1, r.text(QStringLiteral("voucher_no")))
                .text(2, r.text(QStringLiteral("description")))
                .text(3, on_debit ? credit : debit);
            // A line with the account on both sides counts on both, so the
            // closing stays the next period's opening.
            if (on_debit) {
                rows.number(4, amount);
                debit_total += amount;
            }
            // This is a separate test rather than an else, so a transfer between two sub-accounts,
            // such as 1311 to 1312, fills both amount columns and raises both totals equally,
            // leaving the balance unchanged.
            if (credit.startsWith(account)) {
                rows.number(5, amount);
                credit_total += amount;
            }
            rows.add();
        }
        // Debits raise the balance and credits lower it, with the sign kept: an opening of 100
        // with 50 debit and 80 credit closes at 70, and with 200 credit it closes at -50, a credit
        // balance.
        const double closing = ledger.opening + debit_total - credit_total;
        // The opening and closing are passed with their sign here, whereas the opening row in the
        // table shows the side by its column.
        return QStringLiteral("Dư đầu kỳ: %1    PS Nợ: %2    PS Có: %3    Dư cuối kỳ: %4")
            .arg(amount_text(ledger.opening), amount_text(debit_total), amount_text(credit_total),
                 amount_text(closing));
    };
}

namespace {

// Puts both movements into one cell. The result is text, which is why the two summary reports
// below declare that column with text_column and fill it with text() rather than number().
QString movements_text(double debit, double credit) {
    return QStringLiteral("Nợ %1 / Có %2").arg(amount_text(debit), amount_text(credit));
}

}  // namespace

ProjectApArSummaryReport::ProjectApArSummaryReport(db::Connection& conn) : ReportFrame(conn) {
    // Opening and closing are single signed amounts here, not split into debit and credit columns
    // as in the ledger's opening row.
    build(project_report_setup({text_column(QStringLiteral("Mã CT")), text_column(QStringLiteral("Tên công trình")),
                                text_column(QStringLiteral("Đối tượng")), text_column(QStringLiteral("TK")),
                                amount_column(QStringLiteral("Dư đầu")), text_column(QStringLiteral("PS Nợ / PS Có")),
                                amount_column(QStringLiteral("Dư cuối"))},
                               QStringLiteral("SỔ TỔNG HỢP CÔNG NỢ THEO CÔNG TRÌNH"),
                               QStringLiteral("so_tong_hop_cong_no_ct.pdf")));
}

std::optional<ReportQuery> ProjectApArSummaryReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // The result is kept in a vector because it is walked twice, once for the rows and once
        // for the count.
        const std::vector<cr::ProjectPosition> positions = cr::project_ap_ar_summary(conn, from, to);
        for (const cr::ProjectPosition& p : positions)
            rows.text(0, p.project_code)
                .text(1, p.project_name)
                .text(2, p.partner_name)
                .text(3, p.account)
                .number(4, p.opening)
                .text(5, movements_text(p.debit, p.credit))
                .number(6, p.closing)
                .add();
        // Counts distinct project codes rather than rows: two rows for CT01 and one for CT02 give
        // 2.
        std::set<QString> projects;
        for (const cr::ProjectPosition& p : positions) projects.insert(p.project_code);
        return QStringLiteral("Số công trình có đối tượng: %1").arg(projects.size());
    };
}

ApArByPartnerReport::ApArByPartnerReport(db::Connection& conn) : ReportFrame(conn) {
    // Leads with the partner instead of the project, so the indices in load() differ from those of
    // the summary by project: the opening is column 3 here and column 4 there.
    build(project_report_setup({text_column(QStringLiteral("Đối tượng")), text_column(QStringLiteral("TK")),
                                text_column(QStringLiteral("Số công trình")), amount_column(QStringLiteral("Dư đầu")),
                                text_column(QStringLiteral("PS Nợ / PS Có")), amount_column(QStringLiteral("Dư cuối"))},
                               QStringLiteral("SỔ TỔNG HỢP CÔNG NỢ CÔNG TRÌNH THEO ĐỐI TƯỢNG"),
                               QStringLiteral("so_tong_hop_cong_no_ct_theo_doi_tuong.pdf")));
}

std::optional<ReportQuery> ApArByPartnerReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const std::vector<cr::PartnerPosition> partners = cr::ap_ar_by_partner(conn, from, to);
        for (const cr::PartnerPosition& p : partners)
            rows.text(0, p.partner_name)
                .text(1, p.account)
                .text(2, QString::number(p.project_count))
                .number(3, p.opening)
                .text(4, movements_text(p.debit, p.credit))
                .number(5, p.closing)
                .add();
        // Partners are counted by id, not by name. One partner with rows on two accounts counts
        // once, while two partners who share a name count as two.
        std::set<qint64> named;
        for (const cr::PartnerPosition& p : partners) named.insert(p.partner_id);
        return QStringLiteral("Số đối tượng: %1").arg(named.size());
    };
}

// ---------------------------------------------------------------- material budget

MaterialBudgetComparisonReport::MaterialBudgetComparisonReport(db::Connection& conn, bool read_only)
    : ReportFrame(conn), read_only(read_only) {
    // A budget belongs to one project, so this picker has no entry for all projects either.
    project_combo = make_project_combo(conn, false);
    item_combo = new QComboBox;
    // Only active items can be chosen for entry; the table is filled by a separate read and does
    // not depend on this list. The three-argument arg() replaces all places in one pass, so a
    // percent sign followed by a digit in an item's name is not taken for a place to fill.
    for (const db::Row& item : items::list_active(conn))
        item_combo->addItem(QStringLiteral("%1 - %2 (%3)")
                                .arg(item.text(QStringLiteral("code")), item.text(QStringLiteral("name")),
                                     item.text(QStringLiteral("unit"))),
                            item.integer(QStringLiteral("id")));
    auto* quantity = new NumberBox;
    quantity->setDecimals(2);
    // Zero is the resting value and means that no quantity has been entered; save_budget() refuses
    // it. Negative quantities cannot be typed.
    quantity->setRange(0, 1e9);
    quantity->setValue(0);
    budget_qty_input = quantity;
    save_button = new QPushButton(QStringLiteral("Lưu dự toán"));
    // Passing this as the context object ends the connection when the report is destroyed. The
    // save runs inside guard(), which is given the title for a failed save.
    connect(save_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save_budget(); }); });

    Setup setup;
    setup.columns = {text_column(QStringLiteral("Mã VT")),
                     text_column(QStringLiteral("Tên VT")),
                     text_column(QStringLiteral("ĐVT")),
                     quantity_column(QStringLiteral("SL dự toán")),
                     quantity_column(QStringLiteral("SL thực tế")),
                     quantity_column(QStringLiteral("Chênh lệch"))};
    setup.pickers_before = {{QStringLiteral("Công trình:"), project_combo}};
    setup.pickers_after = {item_combo, budget_qty_input, save_button};
    // Only the project decides what the table shows. The item and quantity are input for the next
    // save, so changing them does not reload.
    setup.reload_on_change = {project_combo};
    // The comparison covers all dates: load() reads no period and passes only the project id to
    // its read.
    setup.period = Period::none;
    setup.filter_text = QStringLiteral("Tải lại");
    setup.year = Year::ignored;
    setup.note = read_only ? QStringLiteral(
                                 "Tài khoản chỉ xem báo cáo: xem so sánh dự toán và thực tế (không sửa "
                                 "được dự toán).")
                           : QStringLiteral(
                                 "Nhập số lượng dự toán cho từng vật tư của công trình đã chọn, bấm 'Lưu dự "
                                 "toán' để lưu, sau đó bấm 'Tải lại' để so sánh với số lượng đã xuất dùng "
                                 "thực tế.");
    setup.exports.title = QStringLiteral("SO SÁNH VẬT TƯ DỰ TOÁN");
    setup.exports.pdf_name = QStringLiteral("so_sanh_vat_tu_du_toan.pdf");
    setup.exports.xlsx_name = QStringLiteral("so_sanh_vat_tu_du_toan.xlsx");
    // The setup is moved from here, so it must be complete by this point and not be read
    // afterwards.
    build(std::move(setup));
    // The entry widgets are created in both modes, so the public pointers are valid for a viewer
    // too; they are merely hidden.
    if (read_only) {
        item_combo->hide();
        budget_qty_input->hide();
        save_button->hide();
    }
}

void MaterialBudgetComparisonReport::save_budget() {
    // Hiding the button is not enough, since this method is public and can be called directly. The
    // test here is what keeps a viewer's report from storing anything.
    if (read_only) return;
    const std::optional<qint64> project = current_id(project_combo);
    const std::optional<qint64> item = current_id(item_combo);
    const double quantity = budget_qty_input->value();
    // With no project, no item or no positive quantity, the method returns without a message and
    // leaves the input as it is. A budget therefore cannot be set to 0 from this screen.
    if (!project || !item || quantity <= 0) return;
    // The store comes before the reset: if it throws, the typed quantity stays in the box and the
    // table is not reloaded, so the user can try again without retyping.
    cr::set_material_budget(conn, *project, *item, quantity);
    budget_qty_input->setValue(0);
    // Reads the table again so that the stored quantity appears with its new variance.
    reload();
}

std::optional<ReportQuery> MaterialBudgetComparisonReport::load() {
    const std::optional<qint64> chosen = current_id(project_combo);
    // Without a project the result is an empty table and an empty summary line, with no message as
    // in the partner ledger.
    if (!chosen) return [](db::Connection&, ReportRows&) { return QString(); };
    const qint64 project_id = *chosen;
    return [project_id](db::Connection& conn, ReportRows& rows) {
        // The variance is taken as the read delivers it and is not computed here, so its sign is
        // decided there.
        for (const db::Row& r : cr::material_budget_vs_actual(conn, project_id))
            rows.text(0, r.text(QStringLiteral("code")))
                .text(1, r.text(QStringLiteral("name")))
                .text(2, r.text(QStringLiteral("unit")))
                .number(3, r.real(QStringLiteral("budgeted_qty")))
                .number(4, r.real(QStringLiteral("actual_qty")))
                .number(5, r.real(QStringLiteral("variance")))
                .add();
        return QString();
    };
}

// ---------------------------------------------------------------- host

ConstructionReportsTab::ConstructionReportsTab(db::Connection& conn, bool read_only, QWidget* parent)
    : ReportHost(parent) {
    // One holder serves the first seven reports, which are shared classes told apart by their
    // class, title and, for the material lists, the MoveList value. The remaining six are the
    // classes defined above.
    const CostHolder projects = project_holder();
    // The receipt vouchers of this list are the "IN" moves, meaning material returned from
    // projects, hence MoveList::returns.
    add_report(QStringLiteral("Bảng kê phiếu nhập"), [&] {
        return new MaterialMovesReport(conn, projects, MoveList::returns,
                                       QStringLiteral("BẢNG KÊ PHIẾU NHẬP (CÔNG TRÌNH)"),
                                       QStringLiteral("bang_ke_phieu_nhap_ct.pdf"));
    });
    add_report(QStringLiteral("Bảng kê phiếu xuất"), [&] {
        return new MaterialMovesReport(conn, projects, MoveList::issues,
                                       QStringLiteral("BẢNG KÊ PHIẾU XUẤT (CÔNG TRÌNH)"),
                                       QStringLiteral("bang_ke_phieu_xuat_ct.pdf"));
    });
    add_report(QStringLiteral("Tổng hợp xuất kho cho công trình (Công trình)"), [&] {
        return new OutByHolderReport(conn, projects,
                                     QStringLiteral("TỔNG HỢP XUẤT KHO CHO CÔNG TRÌNH (THEO CÔNG TRÌNH)"),
                                     QStringLiteral("tong_hop_xuat_kho_ct_theo_ct.pdf"));
    });
    // Uses the same class as the two voucher lists above; MoveList::both makes material_moves
    // merge the two directions by date.
    add_report(QStringLiteral("Bảng kê phiếu nhập - xuất"), [&] {
        return new MaterialMovesReport(conn, projects, MoveList::both,
                                       QStringLiteral("BẢNG KÊ PHIẾU NHẬP - XUẤT (CÔNG TRÌNH)"),
                                       QStringLiteral("bang_ke_phieu_nhap_xuat_ct.pdf"));
    });
    add_report(QStringLiteral("Tổng hợp xuất kho cho công trình (Vật tư)"), [&] {
        return new OutByMaterialReport(conn, projects, QStringLiteral("TỔNG HỢP XUẤT KHO CHO CÔNG TRÌNH (THEO VẬT TƯ)"),
                                       QStringLiteral("tong_hop_xuat_kho_ct_theo_vt.pdf"));
    });
    add_report(QStringLiteral("Chi tiết phát sinh chi phí theo tài khoản"), [&] {
        return new CostDetailByAccountReport(conn, projects,
                                             QStringLiteral("CHI TIẾT PHÁT SINH CHI PHÍ THEO TÀI KHOẢN"),
                                             QStringLiteral("chi_tiet_ps_cp_theo_tk.pdf"));
    });
    add_report(QStringLiteral("Tổng hợp phát sinh chi phí theo công trình"), [&] {
        return new CostSummaryByHolderReport(conn, projects,
                                             QStringLiteral("TỔNG HỢP PHÁT SINH CHI PHÍ THEO CÔNG TRÌNH"),
                                             QStringLiteral("tong_hop_ps_cp_theo_ct.pdf"));
    });
    add_report(QStringLiteral("Phân tích giá thành công trình"), [&] { return new CostBreakdownReport(conn); });
    add_report(QStringLiteral("Phân tích giá thành công trình (mẫu 2)"),
               [&] { return new CostBreakdownBySourceReport(conn); });
    add_report(QStringLiteral("Sổ chi tiết công nợ theo công trình"),
               [&] { return new ProjectPartnerLedgerReport(conn); });
    add_report(QStringLiteral("Sổ tổng hợp công nợ theo công trình"),
               [&] { return new ProjectApArSummaryReport(conn); });
    add_report(QStringLiteral("Sổ tổng hợp công nợ công trình theo đối tượng"),
               [&] { return new ApArByPartnerReport(conn); });
    // Only this report is given read_only, as it is the only one of the classes defined here that
    // can store anything.
    add_report(QStringLiteral("So sánh vật tư dự toán"),
               [&] { return new MaterialBudgetComparisonReport(conn, read_only); });
}

}  // namespace ui
