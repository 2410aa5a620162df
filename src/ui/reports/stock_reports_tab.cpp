/*
 * Builds the stock reports, which are either books of a period or lists of the stock as it stands
 * now. dated_setup() and as_of_setup() prepare these two kinds, and the constructors add columns,
 * title and file names before calling build(). load() returns a query that fetches records from
 * inventory_reports, writes them cell by cell and closes each row with add(). The string it
 * returns is the text for the label, empty for reports without one. Cell numbers follow the column
 * order of the constructor, so both must change together. The barcode list goes further and
 * composes its own PDF from the loaded rows.
 */
#include "ui/reports/stock_reports_tab.h"

#include "core/barcode_code39.h"
#include "core/numtext.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/export_dialogs.h"

#include <QComboBox>

#include <algorithm>

namespace ui {

// The workbook name is derived from the PDF name, so a caller gives one name for both. The second
// and the last field, subtitle and form code, stay empty.
ReportExport named_exports(const QString& title, const QString& pdf_name) {
    return ReportExport{title, QString(), pdf_name, xlsx_name_for(pdf_name), QString()};
}

// Period, year and filter text are left at the defaults of Setup. The label is switched on because
// the queries of the dated reports all return a total or a count.
ReportFrame::Setup dated_setup(std::vector<ReportColumn> columns, ReportExport exports) {
    ReportFrame::Setup setup;
    setup.columns = std::move(columns);
    setup.label = ReportFrame::Label::summary;
    setup.exports = std::move(exports);
    return setup;
}

namespace {

namespace ir = inventory_reports;

// A report of the stock now: no period, "Tải lại", the year ignored.
ReportFrame::Setup as_of_setup(std::vector<ReportColumn> columns, ReportExport exports, const QString& note = QString(),
                               ReportFrame::Label label = ReportFrame::Label::none) {
    ReportFrame::Setup setup;
    setup.columns = std::move(columns);
    setup.period = ReportFrame::Period::none;
    setup.as_of_today = true;  // the stock as it stands
    setup.filter_text = QStringLiteral("Tải lại");
    // The queries of these reports take no dates, so another year would bring back the same rows.
    setup.year = ReportFrame::Year::ignored;
    setup.note = note;
    // The default is no label, which fits the queries that return an empty string. A report that
    // returns a text has to ask for Label::summary, as CurrentStockReport does.
    setup.label = label;
    setup.exports = std::move(exports);
    return setup;
}

// The label arrives as plain bytes and is decoded as UTF-8, which the Vietnamese letters depend
// on. The number follows directly, so the label must bring its own colon and space.
QString count_text(const char* label, int count) { return QString::fromUtf8(label) + QString::number(count); }

// Shared by the balance of all stock, the balance by warehouse and the card of one warehouse. A
// column added or moved here shifts the cell numbers in the load() of all three.
std::vector<ReportColumn> balance_columns() {
    return {text_column(QStringLiteral("Mã hàng")),     text_column(QStringLiteral("Tên hàng")),
            text_column(QStringLiteral("ĐVT")),         quantity_column(QStringLiteral("Tồn đầu")),
            quantity_column(QStringLiteral("Nhập")),    quantity_column(QStringLiteral("Xuất")),
            quantity_column(QStringLiteral("Tồn cuối"))};
}

}  // namespace

// ---------------------------------------------------------------- voucher lists and books

VoucherSummaryReport::VoucherSummaryReport(db::Connection& conn, QStringList voucher_types, const QString& title,
                                           const QString& default_name)
    : ReportFrame(conn), voucher_types(std::move(voucher_types)) {
    // The member already holds the voucher types, moved in by the initializer list. load() needs
    // them, so they must be in place before build() runs.
    build(dated_setup({date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                       text_column(QStringLiteral("Loại CT")), text_column(QStringLiteral("Diễn giải")),
                       amount_column(QStringLiteral("Số tiền"))},
                      named_exports(title, default_name)));
}

std::optional<ReportQuery> VoucherSummaryReport::load() {
    const auto [f, t] = period();
    // The list of types is copied into the query, so the query does not reach back into the widget
    // while it runs.
    return [f, t, types = voucher_types](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::VoucherAmount& v : ir::voucher_summary(conn, f, t, types)) {
            rows.text(0, v.voucher_date).text(1, v.voucher_no).text(2, v.voucher_type).text(3, v.description);
            rows.number(4, v.amount).add();
            // The total is summed from the amounts written to the rows, so the label agrees with
            // the table. With no vouchers it is the text for 0.
            total += v.amount;
        }
        return QStringLiteral("Tổng cộng: ") + numtext::money(total);
    };
}

MoveDetailReport::MoveDetailReport(db::Connection& conn, QString move_type, const QString& title,
                                   const QString& default_name)
    : ReportFrame(conn), move_type(std::move(move_type)) {
    build(dated_setup({date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")),
                       text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       quantity_column(QStringLiteral("Số lượng")), amount_column(QStringLiteral("Đơn giá")),
                       amount_column(QStringLiteral("Thành tiền")), text_column(QStringLiteral("Ghi chú"))},
                      named_exports(title, default_name)));
}

std::optional<ReportQuery> MoveDetailReport::load() {
    const auto [f, t] = period();
    // The move type given at construction is what sets one such report apart from another; it is
    // copied into the query with the period.
    return [f, t, type = move_type](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::MoveLine& m : ir::move_detail(conn, f, t, type)) {
            rows.text(0, m.move_date).text(1, m.voucher_no).text(2, m.item_code).text(3, m.item_name);
            // The amount is taken from the record and not worked out again as quantity times unit
            // cost, so the total at the foot is the sum of the recorded amounts.
            rows.number(4, m.quantity).number(5, m.unit_cost).number(6, m.amount).text(7, m.note).add();
            total += m.amount;
        }
        return QStringLiteral("Tổng giá trị: ") + numtext::money(total);
    };
}

MoveSummaryReport::MoveSummaryReport(db::Connection& conn, QString move_type, const QString& title,
                                     const QString& default_name)
    : ReportFrame(conn), move_type(std::move(move_type)) {
    build(dated_setup({text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       text_column(QStringLiteral("ĐVT")), quantity_column(QStringLiteral("Số lượng")),
                       amount_column(QStringLiteral("Giá trị"))},
                      named_exports(title, default_name)));
}

std::optional<ReportQuery> MoveSummaryReport::load() {
    const auto [f, t] = period();
    return [f, t, type = move_type](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::ItemMoves& m : ir::move_summary_by_item(conn, f, t, type)) {
            rows.text(0, m.item_code).text(1, m.item_name).text(2, m.unit).number(3, m.quantity);
            rows.number(4, m.amount).add();
            // Values alone are totalled. The quantities are in the unit of each item, and a sum of
            // pieces and kilograms would mean nothing.
            total += m.amount;
        }
        return QStringLiteral("Tổng giá trị: ") + numtext::money(total);
    };
}

// ---------------------------------------------------------------- period balances

StockInOutBalanceReport::StockInOutBalanceReport(db::Connection& conn)
    : StockInOutBalanceReport(
          conn, named_exports(QStringLiteral("TỔNG HỢP NHẬP - XUẤT - TỒN"), QStringLiteral("tong_hop_nxt.pdf"))) {}

// Takes the exports from outside so that a derived report can keep the columns and the query and
// change just the title and file names.
StockInOutBalanceReport::StockInOutBalanceReport(db::Connection& conn, ReportExport exports) : ReportFrame(conn) {
    build(dated_setup(balance_columns(), std::move(exports)));
}

std::optional<ReportQuery> StockInOutBalanceReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        // The records are kept in a variable because their number is needed again after the loop,
        // for the label. 42 records give 42 rows and a count of 42.
        const auto items = ir::stock_in_out_balance(conn, f, t);
        for (const ir::ItemBalance& b : items) {
            rows.text(0, b.code).text(1, b.name).text(2, b.unit).number(3, b.opening_qty).number(4, b.in_qty);
            rows.number(5, b.out_qty).number(6, b.closing_qty).add();
        }
        return count_text("Số mặt hàng có phát sinh: ", static_cast<int>(items.size()));
    };
}

// The base table already has quantities and no values, so this report differs from it in title and
// file name alone.
StockInOutBalanceQtyOnlyReport::StockInOutBalanceQtyOnlyReport(db::Connection& conn)
    : StockInOutBalanceReport(conn, named_exports(QStringLiteral("TỔNG HỢP NHẬP - XUẤT - TỒN (CHỈ CÓ SỐ LƯỢNG)"),
                                                  QStringLiteral("tong_hop_nxt_so_luong.pdf"))) {}

StockInOutBalanceByWarehouseReport::StockInOutBalanceByWarehouseReport(db::Connection& conn) : ReportFrame(conn) {
    std::vector<ReportColumn> columns = balance_columns();
    // The warehouse goes in front and moves each balance column one place to the right: the
    // opening quantity from cell 3 to 4, the closing quantity from 6 to 7. load() below counts
    // with this shift.
    columns.insert(columns.begin(), text_column(QStringLiteral("Kho")));
    build(
        dated_setup(std::move(columns), named_exports(QStringLiteral("TỔNG HỢP NHẬP - XUẤT - TỒN (CHI TIẾT THEO KHO)"),
                                                      QStringLiteral("tong_hop_nxt_theo_kho.pdf"))));
}

std::optional<ReportQuery> StockInOutBalanceByWarehouseReport::load() {
    const auto [f, t] = period();
    return [f, t](db::Connection& conn, ReportRows& rows) {
        const auto lines = ir::stock_in_out_balance_by_warehouse(conn, f, t);
        for (const ir::WarehouseItemBalance& b : lines) {
            rows.text(0, b.warehouse_code).text(1, b.item_code).text(2, b.item_name).text(3, b.unit);
            rows.number(4, b.opening_qty).number(5, b.in_qty).number(6, b.out_qty).number(7, b.closing_qty).add();
        }
        // This counts rows and not items. An item that has lines in two warehouses counts twice,
        // which is why the label speaks of lines.
        return count_text("Số dòng có phát sinh: ", static_cast<int>(lines.size()));
    };
}

StockCardByWarehouseReport::StockCardByWarehouseReport(db::Connection& conn) : ReportFrame(conn) {
    // The combo is made and filled before the setup that takes it as a picker. The data of an
    // entry is the warehouse id, which load() reads back.
    warehouse_combo = tag_combo(new QComboBox, QStringLiteral("warehouse"));
    add_catalog_entries(warehouse_combo, conn, QStringLiteral("warehouse"));
    Setup setup = dated_setup(balance_columns(), named_exports(QStringLiteral("THẺ KHO - LÊN 1 KHO"),
                                                               QStringLiteral("the_kho_len_1_kho.pdf")));
    setup.pickers_before = {{QStringLiteral("Kho:"), warehouse_combo}};
    build(std::move(setup));
}

std::optional<ReportQuery> StockCardByWarehouseReport::load() {
    const QVariant data = warehouse_combo->currentData();
    // Without a chosen warehouse there is no query. The test comes before toLongLong(), which
    // would turn a missing id into 0.
    if (!data.isValid() || data.isNull()) return std::nullopt;
    const qint64 warehouse_id = data.toLongLong();
    const auto [f, t] = period();
    return [warehouse_id, f, t](db::Connection& conn, ReportRows& rows) {
        // The columns are those of the overall balance, but the figures are for the one warehouse
        // whose id was copied into the query.
        const auto items = ir::stock_card_by_warehouse(conn, warehouse_id, f, t);
        for (const ir::CardBalance& b : items) {
            rows.text(0, b.code).text(1, b.name).text(2, b.unit).number(3, b.opening).number(4, b.in_qty);
            rows.number(5, b.out_qty).number(6, b.closing).add();
        }
        return count_text("Số mặt hàng có phát sinh: ", static_cast<int>(items.size()));
    };
}

// ---------------------------------------------------------------- as of now

CurrentStockReport::CurrentStockReport(db::Connection& conn) : ReportFrame(conn) {
    // The empty string stands for the note under which the label parameter follows; it has to be
    // given to reach Label::summary, which shows the total value.
    build(as_of_setup({text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                       text_column(QStringLiteral("ĐVT")), quantity_column(QStringLiteral("Số lượng tồn")),
                       amount_column(QStringLiteral("Giá trị tồn"))},
                      named_exports(QStringLiteral("BÁO CÁO TỒN KHO"), QStringLiteral("bc_ton_kho.pdf")), QString(),
                      Label::summary));
}

std::optional<ReportQuery> CurrentStockReport::load() {
    // Nothing is captured: the stock as it stands depends on neither a period nor a picker, so
    // each run asks the same question of the connection.
    return [](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        for (const ir::StockOnHand& s : ir::current_stock(conn)) {
            rows.text(0, s.code).text(1, s.name).text(2, s.unit).number(3, s.qty).number(4, s.value).add();
            // The total is of the stock value, the one figure that can be added across items with
            // different units.
            total += s.value;
        }
        return QStringLiteral("Tổng giá trị tồn kho: ") + numtext::money(total);
    };
}

CurrentStockByWarehouseReport::CurrentStockByWarehouseReport(db::Connection& conn) : ReportFrame(conn) {
    // No label is asked for, so the query below sums nothing and returns an empty string.
    build(as_of_setup(
        {text_column(QStringLiteral("Kho")), text_column(QStringLiteral("Mã hàng")),
         text_column(QStringLiteral("Tên hàng")), text_column(QStringLiteral("ĐVT")),
         quantity_column(QStringLiteral("Số lượng tồn")), amount_column(QStringLiteral("Giá trị tồn"))},
        named_exports(QStringLiteral("BÁO CÁO TỒN KHO THEO KHO"), QStringLiteral("bc_ton_kho_theo_kho.pdf"))));
}

std::optional<ReportQuery> CurrentStockByWarehouseReport::load() {
    return [](db::Connection& conn, ReportRows& rows) {
        for (const ir::WarehouseStock& s : ir::current_stock_by_warehouse(conn)) {
            // Stock without a warehouse code still gets a row, under a text saying that the
            // warehouse is not determined. Otherwise code and name are joined: "K1" and "Kho
            // chính" become "K1 - Kho chính".
            const QString warehouse = s.warehouse_code.isEmpty()
                                          ? QStringLiteral("(chưa xác định kho)")
                                          : s.warehouse_code + QStringLiteral(" - ") + s.warehouse_name;
            rows.text(0, warehouse).text(1, s.item_code).text(2, s.item_name).text(3, s.unit);
            rows.number(4, s.qty).number(5, s.value).add();
        }
        return QString();
    };
}

StockOutOfRangeReport::StockOutOfRangeReport(db::Connection& conn) : ReportFrame(conn) {
    build(
        as_of_setup({text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
                     text_column(QStringLiteral("ĐVT")), quantity_column(QStringLiteral("Tồn hiện tại")),
                     text_column(QStringLiteral("Định mức")), text_column(QStringLiteral("Trạng thái"))},
                    named_exports(QStringLiteral("TỒN KHO DƯỚI TỐI THIỂU VÀ TRÊN TỐI ĐA"),
                                  QStringLiteral("ton_kho_ngoai_dinh_muc.pdf")),
                    QStringLiteral("Chỉ hiển thị các mặt hàng đã khai báo Tồn tối thiểu/tối đa ở Danh mục hàng hóa và "
                                   "hiện đang nằm ngoài khoảng đó.")));
}

std::optional<ReportQuery> StockOutOfRangeReport::load() {
    return [](db::Connection& conn, ReportRows& rows) {
        for (const ir::OutOfRange& o : ir::stock_out_of_range(conn)) {
            // Declared inside the loop so that the limits of one item do not carry over to the
            // next. Either limit may be missing, so each is tested before it is read; with both
            // set, the maximum follows the minimum after three spaces. This joined text is why the
            // column is a text column.
            QString limits;
            if (o.min_stock) limits = QStringLiteral("Min: ") + numtext::qty(*o.min_stock);
            if (o.max_stock) limits += QStringLiteral("   Max: ") + numtext::qty(*o.max_stock);
            rows.text(0, o.code).text(1, o.name).text(2, o.unit).number(3, o.qty).text(4, limits).text(5, o.status);
            rows.add();
        }
        return QString();
    };
}

StockByLotReport::StockByLotReport(db::Connection& conn) : ReportFrame(conn) {
    build(as_of_setup(
        {text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
         text_column(QStringLiteral("ĐVT")), text_column(QStringLiteral("Số lô")),
         date_column(QStringLiteral("Hạn dùng")), quantity_column(QStringLiteral("Nhập")),
         text_column(QStringLiteral("Xuất / Tồn"))},
        named_exports(QStringLiteral("TỔNG HỢP NHẬP - XUẤT - TỒN THEO LÔ HÀNG"),
                      QStringLiteral("tong_hop_nxt_theo_lo.pdf")),
        QStringLiteral("Chỉ hiển thị các lô có ghi Số lô khi nhập/xuất kho. Số liệu tồn theo lô là ước tính "
                       "tốt nhất (best-effort) vì ứng dụng tính giá vốn theo bình quân gia quyền chung, không "
                       "tách riêng theo từng lô.")));
}

std::optional<ReportQuery> StockByLotReport::load() {
    return [](db::Connection& conn, ReportRows& rows) {
        for (const ir::LotStock& l : ir::stock_by_lot(conn)) {
            rows.text(0, l.code).text(1, l.name).text(2, l.unit).text(3, l.lot_no).text(4, l.expiry_date);
            rows.number(5, l.in_qty);
            // Two quantities share one cell here, so the column is declared as text and
            // numtext::qty() formats the numbers. The quantity received stays a number in its own
            // column.
            rows.text(6, QStringLiteral("Xuất ") + numtext::qty(l.out_qty) + QStringLiteral(" / Tồn ") +
                             numtext::qty(l.remaining_qty));
            rows.add();
        }
        return QString();
    };
}

// The public form lists the lots by lot; the expiry form comes in through the constructor below
// with the flag set.
StockRemainingByLotReport::StockRemainingByLotReport(db::Connection& conn) : StockRemainingByLotReport(conn, false) {}

// The flag is set in the initializer list, before build(). An override in StockByExpiryReport
// could not replace it there, because virtual calls made while a base constructor runs do not
// reach the derived class.
StockRemainingByLotReport::StockRemainingByLotReport(db::Connection& conn, bool by_expiry)
    : ReportFrame(conn), by_expiry_(by_expiry) {
    build(as_of_setup(
        {text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
         text_column(QStringLiteral("Số lô")), date_column(QStringLiteral("Hạn dùng")),
         quantity_column(QStringLiteral("Còn tồn"))},
        by_expiry
            ? named_exports(QStringLiteral("BÁO CÁO TỒN KHO THEO HẠN DÙNG"), QStringLiteral("bc_ton_theo_han_dung.pdf"))
            : named_exports(QStringLiteral("BÁO CÁO TỒN THEO LÔ HÀNG"), QStringLiteral("bc_ton_theo_lo.pdf"))));
}

std::optional<ReportQuery> StockRemainingByLotReport::load() {
    return [by_expiry = by_expiry_](db::Connection& conn, ReportRows& rows) {
        std::vector<ir::LotStock> lots;
        if (by_expiry) {
            lots = ir::stock_by_expiry(conn);
            // A stable sort keeps lots with the same expiry date in the order stock_by_expiry()
            // gave them. The dates are compared as they are stored.
            std::stable_sort(lots.begin(), lots.end(), [](const ir::LotStock& a, const ir::LotStock& b) {
                return a.expiry_date < b.expiry_date;
            });
        } else {
            // A lot is listed when its remainder is above STOCK_EPSILON, so used-up lots, tiny
            // rounding remainders and negative remainders drop out. The records come from a
            // temporary result, so they can be moved into the list instead of copied.
            for (ir::LotStock& l : ir::stock_by_lot(conn))
                if (l.remaining_qty > inventory::STOCK_EPSILON) lots.push_back(std::move(l));
        }
        // Both branches end in the same list, so the rows are written once and the two reports
        // cannot drift apart in their cells.
        for (const ir::LotStock& l : lots) {
            rows.text(0, l.code).text(1, l.name).text(2, l.lot_no).text(3, l.expiry_date);
            rows.number(4, l.remaining_qty).add();
        }
        return QString();
    };
}

// Passing true selects the title, the file name, the source of the lots and their order.
StockByExpiryReport::StockByExpiryReport(db::Connection& conn) : StockRemainingByLotReport(conn, true) {}

StockTwoUnitsReport::StockTwoUnitsReport(db::Connection& conn) : ReportFrame(conn) {
    // The two stock columns are text and not quantities because the query writes the unit behind
    // the number.
    build(as_of_setup(
        {text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
         text_column(QStringLiteral("Tồn (ĐVT chính)")), text_column(QStringLiteral("Tồn (ĐVT phụ)")),
         text_column(QStringLiteral("Quy đổi"))},
        named_exports(QStringLiteral("TỔNG HỢP NHẬP - XUẤT - TỒN (2 ĐƠN VỊ TÍNH)"),
                      QStringLiteral("tong_hop_nxt_2dvt.pdf")),
        QStringLiteral("Chỉ hiển thị các mặt hàng đã khai báo ĐVT phụ và hệ số quy đổi ở Danh mục hàng hóa.")));
}

std::optional<ReportQuery> StockTwoUnitsReport::load() {
    return [](db::Connection& conn, ReportRows& rows) {
        for (const ir::TwoUnitStock& s : ir::stock_two_units(conn)) {
            rows.text(0, s.code).text(1, s.name);
            rows.text(2, numtext::qty(s.qty_primary) + QLatin1Char(' ') + s.unit);
            rows.text(3, numtext::qty(s.qty_secondary) + QLatin1Char(' ') + s.secondary_unit);
            // Tells how many primary units make one secondary unit. With a factor of 24, "thùng"
            // as secondary and "chai" as primary unit, the cell says that one thùng equals 24
            // chai.
            rows.text(4, QStringLiteral("1 ") + s.secondary_unit + QStringLiteral(" = ") +
                             numtext::qty(s.conversion_factor) + QLatin1Char(' ') + s.unit);
            rows.add();
        }
        return QString();
    };
}

BarcodePrintReport::BarcodePrintReport(db::Connection& conn) : ReportFrame(conn) {
    // The order of the first two columns matters beyond the screen: export_pdf() reads the code
    // from cell 0 and the name from cell 1.
    build(as_of_setup(
        {text_column(QStringLiteral("Mã hàng")), text_column(QStringLiteral("Tên hàng")),
         text_column(QStringLiteral("Mã vạch (xem trước ở PDF)"))},
        named_exports(QStringLiteral("DANH MỤC MÃ VẠCH VẬT TƯ"), QStringLiteral("ma_vach_danh_muc_vat_tu.pdf")),
        QStringLiteral("Mã vạch Code39 dựng bằng đồ hoạ đơn giản để in tham khảo, CHƯA được kiểm định khả năng "
                       "quét bằng máy quét mã vạch thực tế. Chỉ hỗ trợ ký tự A-Z, 0-9 trong Mã hàng.")));
}

std::optional<ReportQuery> BarcodePrintReport::load() {
    // The table shows a fixed text in place of the bars, which are drawn when the PDF is made. The
    // rows therefore need no more than code and name.
    return [](db::Connection& conn, ReportRows& rows) {
        for (const ir::ItemName& item : ir::active_items(conn))
            rows.text(0, item.code).text(1, item.name).text(2, QStringLiteral("(xem ở file PDF)")).add();
        return QString();
    };
}

void BarcodePrintReport::export_pdf() {
    // This comes before the rows and the export data are read, as both must belong to the same
    // finished load.
    finish_load();
    // The sheet of the items loaded last, not of the catalogue as it is now.
    // Under the title the date the sheet stands at, as every report's PDF
    // has; "Trang n/N" at the foot of each page.
    const ReportExport spec = shown_export();
    // The heading is written out here and also passed to named_exports() in the constructor, so a
    // new title has to be changed in both places.
    QString html = QStringLiteral("<h2 style='text-align:center'>DANH MỤC MÃ VẠCH VẬT TƯ</h2>");
    // The subtitle is escaped first and its line breaks are replaced afterwards. In the other
    // order the inserted <br> would itself be escaped and printed as text. Without a subtitle no
    // empty paragraph is added.
    if (!spec.subtitle.isEmpty())
        html += QStringLiteral("<p style='text-align:center'>") +
                spec.subtitle.toHtmlEscaped().replace(QChar('\n'), QStringLiteral("<br>")) + QStringLiteral("</p>");
    const ReportRows& items = model->rows();
    // One barcode block is added per row, in the order of the table. With no rows the sheet has
    // its heading and the subtitle, if there is one.
    for (int r = 0; r < items.size(); ++r) {
        // The code serves twice: alone as the content of the bars, and with the name as the
        // caption, such as "A01 - Bút bi".
        const QString code = items.text_at(r, 0);
        html += barcode_code39::barcode_html(code, code + QStringLiteral(" - ") + items.text_at(r, 1));
    }
    export_html_to_pdf(this, html, spec.pdf_name, true);
}

}  // namespace ui
