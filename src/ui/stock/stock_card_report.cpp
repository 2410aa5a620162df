/*
 * Turns one item's stock movements into report rows and a closing line. The constructor fills the
 * item combo and describes the columns and pickers to the report frame. load() then reads the
 * chosen item and returns a query, which does the database work on the connection passed to it and
 * returns the summary text.
 */
#include "ui/stock/stock_card_report.h"

#include "core/numtext.h"
#include "stock/inventory.h"
#include "stock/stock_card.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace ui {
namespace {

// These values index setup.columns in the constructor, so both lists must keep the same order.
enum Column { DATE, VOUCHER_NO, DESCRIPTION, RECEIVED, ISSUED, UNIT_COST, ON_HAND, COLUMNS };

}  // namespace

StockCardReport::StockCardReport(db::Connection& conn) : ReportFrame(conn) {
    item_combo = new QComboBox;
    // The combo must exist by now, since load_items() clears it before filling it.
    load_items();
    Setup setup;
    setup.columns = {date_column(QStringLiteral("Ngày")),        text_column(QStringLiteral("Số CT")),
                     text_column(QStringLiteral("Diễn giải")),   quantity_column(QStringLiteral("SL Nhập")),
                     quantity_column(QStringLiteral("SL Xuất")), amount_column(QStringLiteral("Đơn giá")),
                     quantity_column(QStringLiteral("SL Tồn"))};
    setup.pickers_before = {{QStringLiteral("Vật tư/Hàng hóa:"), item_combo}};
    setup.period = Period::none;
    setup.as_of_today = true;  // every movement to this day: the stock as it stands
    setup.filter_text = QStringLiteral("Xem thẻ kho");
    setup.label = Label::summary;
    setup.load_at_construction = false;
    setup.year = Year::ignored;
    build(std::move(setup));
    view_button = filter_button;
}

void StockCardReport::load_items() {
    // Clearing drops the earlier choice, and Qt makes the first item added to an empty combo
    // current.
    item_combo->clear();
    for (const db::Row& row :
         db::query(conn, QStringLiteral("SELECT id, code, name FROM items WHERE active=1 ORDER BY code"))) {
        item_combo->addItem(row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name")),
                            row.integer(QStringLiteral("id")));
    }
}

std::optional<ReportQuery> StockCardReport::load() {
    const QVariant data = item_combo->currentData();
    // An empty combo has no current data, so no query is made.
    if (!data.isValid() || data.isNull()) return std::nullopt;
    const qint64 item_id = data.toLongLong();
    // The id is captured by value, so a later change in the combo cannot alter this query.
    return [item_id](db::Connection& conn, ReportRows& rows) {
        const std::vector<stock_card::Row> moves = stock_card::rows(conn, item_id);
        rows.reserve(moves.size());
        for (const stock_card::Row& move : moves) {
            rows.text(DATE, move.move_date).text(VOUCHER_NO, move.voucher_no).text(DESCRIPTION, move.description);
            // Each movement fills one quantity column: a receipt of 10 then an issue of 4 show 10
            // under RECEIVED, 4 under ISSUED, and 10 then 6 on hand.
            rows.number(move.receipt ? RECEIVED : ISSUED, move.quantity);
            rows.number(UNIT_COST, move.unit_cost).number(ON_HAND, move.running_quantity).add();
        }
        // The card covers every movement, so its last row is the item's balance.
        inventory::Balance closing;
        // back() needs a non-empty vector; an item without movements keeps the default Balance.
        if (!moves.empty()) closing = {moves.back().running_quantity, moves.back().running_value};
        return QStringLiteral("Tồn kho cuối: ") + numtext::qty(closing.quantity) +
               QStringLiteral("    Giá trị tồn kho: ") + numtext::money(closing.value);
    };
}

ReportExport StockCardReport::export_spec() const {
    return ReportExport{QStringLiteral("THẺ KHO"), QString(), QStringLiteral("the_kho.pdf"),
                        QStringLiteral("the_kho.xlsx"), QStringLiteral("Mẫu số S12-DNN")};
}

}  // namespace ui
