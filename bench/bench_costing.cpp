/*
 * Fills a company with a year of production orders and their costs. Materials with opening stock
 * and products come first, since the orders, issues and receipts refer to their ids. Orders then
 * go in by groups of ten, one transaction each: every order's issues, returns and own costs, then
 * the allocations the group shares, and last the receipts of finished goods. Dates, quantities and
 * amounts follow from the loop counters alone, so a new run posts the same figures.
 */
#include "bench_costing.h"

#include "bench_company.h"
#include "core/session.h"
#include "production/production.h"
#include "stock/inventory.h"

#include <QDate>

#include <cstdio>
#include <vector>

namespace bench_support {

namespace {

constexpr int MATERIALS = 200;
constexpr int PRODUCTS = 20;
constexpr int ISSUES_PER_ORDER = 95;
constexpr int RETURNS_PER_ORDER = 5;
constexpr int OWN_COSTS_PER_ORDER = 10;
constexpr int GROUP = 10;  // orders sharing the allocations
// Orders started on or after this day get costs but no receipt, so they have no finished goods at
// the year's end.
const QDate LAST_RECEIPT_START(COMPANY_YEAR, 12, 1);

QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

qint64 add_item(db::Connection& conn, const QString& code, const QString& account, const QString& unit) {
    db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, ?)"),
             {code, QStringLiteral("Vật tư ") + code, unit, account});
    return db::last_insert_id(conn);
}

QString numbered(const char* prefix, int n) {
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n, 6, 10, QChar('0'));
}

}  // namespace

void post_production_year(db::Connection& conn) {
    namespace pr = production;
    session::SystemScope system;
    const QDate first(COMPANY_YEAR, 1, 1);
    const QDate last(COMPANY_YEAR, 12, 31);
    // Keeps late postings inside the year: an order started on 26 December would have its last
    // issues nine days later, on 4 January, and they are dated 31 December instead.
    const auto within = [&](const QDate& d) { return d > last ? last : d; };

    std::vector<qint64> materials, products;
    {
        db::Tx tx(conn);
        for (int i = 0; i < MATERIALS; ++i) {
            materials.push_back(add_item(conn, QStringLiteral("VT%1").arg(i, 3, 10, QChar('0')), QStringLiteral("152"),
                                         QStringLiteral("kg")));
            inventory::record_import(conn, materials.back(), day(first), 1000000, 1000 + (i * 37) % 500,
                                     QStringLiteral("331"), numbered("PNK", i), QStringLiteral("Tồn đầu"));
        }
        for (int i = 0; i < PRODUCTS; ++i)
            products.push_back(add_item(conn, QStringLiteral("TP%1").arg(i, 2, 10, QChar('0')), QStringLiteral("155"),
                                        QStringLiteral("cái")));
        tx.commit();
    }

    // Declared outside the group loop so that document numbers run on from one group to the next
    // without repeating.
    int issue_no = 0, return_no = 0, cost_no = 0, allocation_no = 0, receipt_no = 0;
    for (int g = 0; g < COSTING_ORDERS / GROUP; ++g) {
        db::Tx tx(conn);
        std::vector<qint64> orders;
        std::vector<QDate> starts;
        for (int k = 0; k < GROUP; ++k) {
            const int n = g * GROUP + k;
            // Starts never decrease as n grows, so starts.back() is the latest start in the group;
            // the shared allocations and the receipts below count their days from it.
            const QDate start = first.addDays(n * 360 / COSTING_ORDERS);
            const QString no = QStringLiteral("LSX%1").arg(n, 4, 10, QChar('0'));
            pr::create_order(conn, no, products[static_cast<size_t>(n % PRODUCTS)], 100, day(start));
            const qint64 order =
                db::scalar(conn, QStringLiteral("SELECT id FROM production_orders WHERE order_no=?"), {no})
                    .toLongLong();
            orders.push_back(order);
            starts.push_back(start);
            // Takes 95 consecutive materials, wrapping at 200, so none repeats within an order:
            // order 1 uses 7 to 101. Ten are issued a day, over days 0 to 9.
            for (int m = 0; m < ISSUES_PER_ORDER; ++m)
                pr::issue_material(conn, order, materials[static_cast<size_t>((n * 7 + m) % MATERIALS)], 5 + m % 3,
                                   day(within(start.addDays(m / 10))), numbered("PX", ++issue_no),
                                   QStringLiteral("Xuất NVL"));
            // Gives back 1 each of the first five materials issued above, of which at least 5 went
            // out, on the day after the last issue.
            for (int m = 0; m < RETURNS_PER_ORDER; ++m)
                pr::return_material(conn, order, materials[static_cast<size_t>((n * 7 + m) % MATERIALS)], 1,
                                    day(within(start.addDays(10))), numbered("NL", ++return_no),
                                    QStringLiteral("Nhập lại NVL"));
            for (int c = 0; c < OWN_COSTS_PER_ORDER; ++c)
                pr::add_order_cost(conn, order, day(within(start.addDays(c))), 100000 + 1000 * c,
                                   c % 2 ? QStringLiteral("111") : QStringLiteral("334"), numbered("CP", ++cost_no),
                                   QStringLiteral("Chi phí"),
                                   c % 2 ? QStringLiteral("overhead") : QStringLiteral("labor"));
        }
        for (int a = 0; a < GROUP; ++a) {
            std::vector<pr::Allocation> shares;
            // Each allocation charges all ten orders, from 50,000 for the first to 59,000 for the
            // last, 545,000 in all. With ten allocations per group, every order receives ten
            // shares.
            for (int k = 0; k < GROUP; ++k) shares.push_back({orders[static_cast<size_t>(k)], 50000.0 + 1000 * k});
            pr::allocate_order_cost(conn, shares, day(within(starts.back().addDays(a))), QStringLiteral("111"),
                                    numbered("PB", ++allocation_no), QStringLiteral("Phân bổ"),
                                    a % 3 == 0 ? QStringLiteral("other") : QStringLiteral("overhead"));
        }
        for (int k = 0; k < GROUP; ++k) {
            if (starts[static_cast<size_t>(k)] >= LAST_RECEIPT_START) continue;
            const qint64 order = orders[static_cast<size_t>(k)];
            // Day 12 after the latest start falls behind the last allocation (day 9) and the
            // returns (day 10), so goods are received once the costs are in; near the year's end
            // these dates may meet on 31 December.
            const QString date = day(within(starts.back().addDays(GROUP + 2)));
            const qint64 product = products[static_cast<size_t>((g * GROUP + k) % PRODUCTS)];
            // The first order of a group yields two products, 60 and 40, which together make up
            // the 100 ordered; the others receive their 100 as one product.
            if (k == 0)
                pr::receive_finished_goods_multi(
                    conn, order,
                    {{product, 60, 1}, {products[static_cast<size_t>((g * GROUP + k + 1) % PRODUCTS)], 40, 1}}, date,
                    numbered("NTP", ++receipt_no), QStringLiteral("Nhập thành phẩm"));
            else
                pr::receive_finished_goods(conn, order, 100, date, numbered("NTP", ++receipt_no),
                                           QStringLiteral("Nhập thành phẩm"));
        }
        tx.commit();
        if (g % 10 == 9) std::fprintf(stderr, "posted %d production orders\n", (g + 1) * GROUP);
    }
    db::refresh_statistics(conn);
}

}  // namespace bench_support
