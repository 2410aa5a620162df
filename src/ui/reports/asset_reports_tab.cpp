/*
 * Builds six reports for fixed assets and the same six for tools, with one class per report and a
 * Kind that selects the data and the wording. Each constructor describes its columns, label and
 * export in a Setup and ends with build. load then takes the period or the chosen item from the
 * screen and returns a query holding copies of those values. The query reads through the
 * connection it is given, writes the rows, and returns the text with the totals or details.
 * AssetReportsTab puts the twelve reports in order, assets before tools.
 */
#include "ui/reports/asset_reports_tab.h"

#include "core/date_utils.h"
#include "core/numtext.h"
#include "reports/asset_reports.h"

#include <QComboBox>
#include <QLabel>

#include <algorithm>

namespace ui {

using fixed_assets::Kind;

namespace {

// What the asset and the tool reports show differently.
struct KindTexts {
    // Both tables below fill these fields by position, and all of them have the same type, so a
    // text added or moved in one place compiles even when it lands under the wrong heading. Change
    // the struct and both tables together.
    const char* code_header;
    const char* name_header;
    const char* start_header;  // register: the start of depreciation (allocation)
    const char* accumulated_header;
    const char* remaining_header;  // register
    const char* accumulated_total;
    const char* register_title;
    const char* register_file;
    const char* form_code_register;
    const char* amount_header;  // schedule and card: one month's amount
    const char* schedule_title;
    const char* schedule_file;
    const char* schedule_total;
    const char* credit_header;
    const char* by_account_title;
    const char* by_account_file;
    const char* change_title;
    const char* change_file;
    const char* whole_register;
    const char* count_label;
    const char* summary_title;
    const char* summary_file;
    const char* card_picker;
    const char* card_start;
    const char* card_months;
    const char* card_accumulated;
    const char* card_title;
    const char* card_file;
    const char* form_code_card;
};

// The leading spaces in some texts separate them from the figure before them, since the summary
// lines are joined without any other gap.
const KindTexts ASSET_TEXTS{
    "Mã TS",
    "Tên tài sản",
    "Ngày bắt đầu KH",
    "Hao mòn lũy kế",
    "Giá trị còn lại",
    "    Tổng hao mòn: ",
    "SỔ TÀI SẢN",
    "so_tai_san",
    "Mẫu số S21-DNN",
    "Số tiền khấu hao",
    "BẢNG TÍNH KHẤU HAO TÀI SẢN",
    "bang_tinh_khau_hao_ts",
    "Tổng khấu hao: ",
    "TK hao mòn (Có)",
    "BẢNG CHI TIẾT PHÂN BỔ KHẤU HAO TÀI SẢN THEO TÀI KHOẢN",
    "chi_tiet_khau_hao_theo_tk",
    "BÁO CÁO TĂNG GIẢM TÀI SẢN",
    "bc_tang_giam_tai_san",
    "Toàn bộ TSCĐ",
    "Số lượng tài sản đang sử dụng: ",
    "BÁO CÁO TỔNG HỢP TÀI SẢN",
    "bc_tong_hop_tai_san",
    "Tài sản:",
    "    Ngày bắt đầu KH: ",
    "    Số tháng KH: ",
    "    Đã khấu hao: ",
    "THẺ TÀI SẢN",
    "the_tai_san",
    "Mẫu số S23-DNN",
};

// Same order as ASSET_TEXTS, entry by entry. The two form codes stay as empty entries, because
// leaving one out would shift every text after it.
const KindTexts TOOL_TEXTS{
    "Mã CCDC",
    "Tên công cụ",
    "Ngày bắt đầu PB",
    "Đã phân bổ",
    "Còn lại",
    "    Tổng đã phân bổ: ",
    "SỔ CÔNG CỤ, DỤNG CỤ",
    "so_ccdc",
    "",
    "Số tiền phân bổ",
    "BẢNG TÍNH PHÂN BỔ CCDC",
    "bang_tinh_phan_bo_ccdc",
    "Tổng phân bổ: ",
    "TK phân bổ (Có)",
    "BẢNG CHI TIẾT PHÂN BỔ CCDC THEO TÀI KHOẢN",
    "chi_tiet_pb_ccdc_theo_tk",
    "BÁO CÁO TĂNG GIẢM CCDC",
    "bc_tang_giam_ccdc",
    "Toàn bộ CCDC",
    "Số lượng CCDC đang sử dụng: ",
    "BÁO CÁO TỔNG HỢP CÔNG CỤ, DỤNG CỤ",
    "bc_tong_hop_ccdc",
    "CCDC:",
    "    Ngày bắt đầu PB: ",
    "    Số tháng PB: ",
    "    Đã phân bổ: ",
    "THẺ CÔNG CỤ, DỤNG CỤ",
    "the_ccdc",
    "",
};

// Returns a reference to a constant that lives as long as the program, so a query may call this
// whenever it runs. Any kind other than asset gets the tool texts.
const KindTexts& texts(Kind kind) { return kind == Kind::asset ? ASSET_TEXTS : TOOL_TEXTS; }

// The tables hold plain char pointers with Vietnamese text, which has to be read as UTF-8 to keep
// its accents.
QString t(const char* utf8) { return QString::fromUtf8(utf8); }

// The title, file names (stem + ".pdf" / ".xlsx") and form code of an export.
ReportExport export_of(const char* title, const char* file, const char* form_code = "") {
    // One stem serves both files: "so_ccdc" gives "so_ccdc.pdf" and "so_ccdc.xlsx".
    const QString stem = t(file);
    return {t(title), QString(), stem + QStringLiteral(".pdf"), stem + QStringLiteral(".xlsx"), t(form_code)};
}

// The register, summary and card keep no period: "Tải lại" reads again.
ReportFrame::Setup undated_setup() {
    ReportFrame::Setup setup;
    setup.period = ReportFrame::Period::none;
    setup.as_of_today = true;  // the register as it stands
    setup.filter_text = QStringLiteral("Tải lại");
    return setup;
}

}  // namespace

// ---------------------------------------------------------------- register

AssetRegisterReport::AssetRegisterReport(db::Connection& conn, Kind kind, QWidget* parent)
    : ReportFrame(conn, parent), kind_(kind) {
    const KindTexts& x = texts(kind);
    Setup setup = undated_setup();
    // The order here fixes the column numbers that load writes to: 0 to 3 are texts and the date,
    // 4 to 6 the amounts. Moving a column means renumbering the cells in load too.
    setup.columns = {text_column(t(x.code_header)),
                     text_column(t(x.name_header)),
                     text_column(QStringLiteral("Bộ phận")),
                     date_column(t(x.start_header)),
                     amount_column(QStringLiteral("Nguyên giá")),
                     amount_column(t(x.accumulated_header)),
                     amount_column(t(x.remaining_header))};
    setup.label = Label::summary;
    setup.exports = export_of(x.register_title, x.register_file, x.form_code_register);
    // Stands last because it takes the setup over by move; anything set afterwards would not reach
    // the report.
    build(std::move(setup));
}

std::optional<ReportQuery> AssetRegisterReport::load() {
    // Captures the kind by value instead of the report itself, so the query needs no widget while
    // it runs, and it uses the connection passed in rather than the one given to the constructor.
    return [kind = kind_](db::Connection& conn, ReportRows& rows) {
        double cost = 0, accumulated = 0, remaining = 0;
        for (const asset_reports::RegisterRecord& r : asset_reports::register_of(conn, kind)) {
            rows.text(0, r.code)
                .text(1, r.name)
                .text(2, r.department)
                .text(3, r.start_date)
                .number(4, r.original_cost)
                .number(5, r.accumulated)
                .number(6, r.remaining)
                .add();
            // Each total is summed from its own field. The remaining value is not worked out as
            // cost less accumulated, so the summary agrees with the column above it even where a
            // record's three figures do not add up.
            cost += r.original_cost;
            accumulated += r.accumulated;
            remaining += r.remaining;
        }
        return QStringLiteral("Tổng nguyên giá: ") + numtext::money(cost) + t(texts(kind).accumulated_total) +
               numtext::money(accumulated) + QStringLiteral("    Tổng còn lại: ") + numtext::money(remaining);
    };
}

// ---------------------------------------------------------------- schedule

DepreciationScheduleReport::DepreciationScheduleReport(db::Connection& conn, Kind kind, QWidget* parent)
    : ReportFrame(conn, parent), kind_(kind) {
    const KindTexts& x = texts(kind);
    Setup setup;
    setup.columns = {text_column(QStringLiteral("Kỳ")),    date_column(QStringLiteral("Ngày CT")),
                     text_column(QStringLiteral("Số CT")), text_column(t(x.code_header)),
                     text_column(t(x.name_header)),        amount_column(t(x.amount_header))};
    setup.label = Label::summary;
    setup.exports = export_of(x.schedule_title, x.schedule_file);
    build(std::move(setup));
}

std::optional<ReportQuery> DepreciationScheduleReport::load() {
    // The period is read here, before the query exists, so the query keeps these two dates even if
    // the user changes the period while it is waiting.
    const auto [from, to] = period();
    return [kind = kind_, from, to](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        // The schedule hands over its rows one at a time instead of returning a list, so each is
        // written and added to the total as it comes. The callback refers to rows and total, which
        // live until the call returns.
        asset_reports::schedule(conn, kind, from, to, [&](const asset_reports::ScheduleRow& r) {
            rows.text(0, r.period)
                .text(1, r.voucher_date)
                .text(2, r.voucher_no)
                .text(3, r.code)
                .text(4, r.name)
                .number(5, r.amount)
                .add();
            total += r.amount;
        });
        // With no rows in the period the total stays 0 and is still shown.
        return t(texts(kind).schedule_total) + numtext::money(total);
    };
}

// ---------------------------------------------------------------- by pair of accounts

DepreciationDetailByAccountReport::DepreciationDetailByAccountReport(db::Connection& conn, Kind kind, QWidget* parent)
    : ReportFrame(conn, parent), kind_(kind) {
    const KindTexts& x = texts(kind);
    Setup setup;
    // Column 0 is the debit (expense) account, column 1 the credit account; the credit heading is
    // the one that differs between assets and tools.
    setup.columns = {text_column(QStringLiteral("TK chi phí (Nợ)")), text_column(t(x.credit_header)),
                     amount_column(QStringLiteral("Số tiền"))};
    setup.label = Label::summary;
    setup.exports = export_of(x.by_account_title, x.by_account_file);
    build(std::move(setup));
}

std::optional<ReportQuery> DepreciationDetailByAccountReport::load() {
    const auto [from, to] = period();
    return [kind = kind_, from, to](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        // One row for each pair the call returns, and the total runs over the same rows. Pairs of
        // 300 and 200 end in a total of 500.
        for (const asset_reports::AccountPairRow& r : asset_reports::detail_by_account(conn, kind, from, to)) {
            rows.text(0, r.debit_account).text(1, r.credit_account).number(2, r.amount).add();
            total += r.amount;
        }
        return QStringLiteral("Tổng cộng: ") + numtext::money(total);
    };
}

// ---------------------------------------------------------------- increases and decreases

AssetChangeReport::AssetChangeReport(db::Connection& conn, Kind kind, QWidget* parent)
    : ReportFrame(conn, parent), kind_(kind) {
    const KindTexts& x = texts(kind);
    Setup setup;
    setup.columns = {text_column(QStringLiteral("Loại")),
                     text_column(t(x.code_header)),
                     text_column(t(x.name_header)),
                     date_column(QStringLiteral("Ngày")),
                     amount_column(QStringLiteral("Nguyên giá")),
                     text_column(QStringLiteral("Bộ phận / Lý do"))};
    setup.label = Label::summary;
    setup.exports = export_of(x.change_title, x.change_file);
    build(std::move(setup));
}

std::optional<ReportQuery> AssetChangeReport::load() {
    const auto [from, to] = period();
    return [kind = kind_, from, to](db::Connection& conn, ReportRows& rows) {
        // Brings the two sources into one shape so that they can be sorted together. The date is
        // the start date for an increase and the disposal date for a decrease; the note is the
        // department for the first and the disposal reason for the second, empty where none is
        // recorded.
        struct Line {
            bool increase;
            QString code, name, date, note;
            double cost;
        };
        // Increases must be added before decreases: the stable sort below keeps this order among
        // lines of one date. The dates are compared as text.
        std::vector<Line> lines;
        for (const asset_reports::IncreaseRow& r : asset_reports::increases(conn, kind, from, to))
            lines.push_back({true, r.code, r.name, r.start_date, r.department.value_or(QString()), r.original_cost});
        for (const asset_reports::DecreaseRow& r : asset_reports::decreases(conn, kind, from, to))
            lines.push_back(
                {false, r.code, r.name, r.disposal_date, r.disposal_reason.value_or(QString()), r.original_cost});
        // By date; on one day the increases, listed first, stay first.
        std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.date < b.date; });
        // The two sides are totalled apart and not netted: increases of 30 and 20 with a decrease
        // of 5 give 50 and 5. A decrease counts with its original cost as a positive figure, and
        // the word in column 0 tells the sides apart.
        double increased = 0, decreased = 0;
        for (const Line& l : lines) {
            rows.text(0, l.increase ? QStringLiteral("Tăng") : QStringLiteral("Giảm"))
                .text(1, l.code)
                .text(2, l.name)
                .text(3, l.date)
                .number(4, l.cost)
                .text(5, l.note)
                .add();
            (l.increase ? increased : decreased) += l.cost;
        }
        return QStringLiteral("Tổng nguyên giá tăng: ") + numtext::money(increased) +
               QStringLiteral("    Tổng nguyên giá giảm: ") + numtext::money(decreased);
    };
}

// ---------------------------------------------------------------- summary

AssetSummaryReport::AssetSummaryReport(db::Connection& conn, Kind kind, QWidget* parent)
    : ReportFrame(conn, parent), kind_(kind) {
    const KindTexts& x = texts(kind);
    Setup setup = undated_setup();
    setup.columns = {text_column(QStringLiteral("Chỉ tiêu")), amount_column(QStringLiteral("Nguyên giá")),
                     amount_column(t(x.accumulated_header)), amount_column(QStringLiteral("Giá trị còn lại"))};
    setup.label = Label::info;
    setup.exports = export_of(x.summary_title, x.summary_file);
    build(std::move(setup));
}

std::optional<ReportQuery> AssetSummaryReport::load() {
    return [kind = kind_](db::Connection& conn, ReportRows& rows) {
        // The figures come already totalled, so the report has a single row, and the number of
        // items goes into the label rather than a column.
        const asset_reports::Summary s = asset_reports::summary(conn, kind);
        const KindTexts& x = texts(kind);
        rows.text(0, t(x.whole_register))
            .number(1, s.original_cost)
            .number(2, s.accumulated)
            .number(3, s.remaining)
            .add();
        return t(x.count_label) + QString::number(s.count);
    };
}

// ---------------------------------------------------------------- card

AssetCardReport::AssetCardReport(db::Connection& conn, Kind kind, QWidget* parent)
    : ReportFrame(conn, parent), kind_(kind) {
    const KindTexts& x = texts(kind);
    // Has to be made before build, since the setup carries it both as a picker and as a trigger
    // for reloading. Qt makes the first entry added to an empty combo current, so a card can be
    // shown before the user chooses one.
    item_combo = new QComboBox();
    for (const asset_reports::RegisterRecord& r : asset_reports::register_of(conn, kind))
        item_combo->addItem(r.code + QStringLiteral(" - ") + r.name, r.id);
    Setup setup = undated_setup();
    setup.pickers_before = {{t(x.card_picker), item_combo}};
    setup.reload_on_change = {item_combo};
    setup.columns = {text_column(QStringLiteral("Kỳ")), text_column(QStringLiteral("Số CT")),
                     amount_column(t(x.amount_header))};
    setup.label = Label::info;
    setup.exports = export_of(x.card_title, x.card_file, x.form_code_card);
    build(std::move(setup));
}

std::optional<ReportQuery> AssetCardReport::load() {
    const QVariant chosen = item_combo->currentData();
    // An empty list has no current data, and then there is no item to query.
    if (!chosen.isValid()) return std::nullopt;
    // The id is copied out of the combo, so the query stays with the item chosen when it was made.
    return [kind = kind_, id = chosen.toLongLong()](db::Connection& conn, ReportRows& rows) {
        const std::optional<asset_reports::Card> card = asset_reports::card(conn, kind, id);
        // The id may no longer lead to a card by the time the query runs; the report then has no
        // rows and an empty label.
        if (!card) return QString();
        for (const asset_reports::CardEntry& e : card->entries)
            rows.text(0, e.period).text(1, e.voucher_no.value_or(QString())).number(2, e.amount).add();
        const KindTexts& x = texts(kind);
        // The name of the column with the number of months depends on the kind, so it is asked for
        // instead of written out. The accumulated and remaining amounts are taken from the card,
        // not summed from the entries above.
        return QStringLiteral("Nguyên giá: ") + numtext::money(card->item.real(QStringLiteral("original_cost"))) +
               t(x.card_start) + date_utils::format_date_vn(card->item.text(QStringLiteral("start_date"))) +
               t(x.card_months) + QString::number(card->item.integer(fixed_assets::months_column(kind))) +
               t(x.card_accumulated) + numtext::money(card->accumulated) + QStringLiteral("    Còn lại: ") +
               numtext::money(card->remaining);
    };
}

// ---------------------------------------------------------------- host

AssetReportsTab::AssetReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    // These are the titles in the host's list. The heading of an export comes from KindTexts, so
    // renaming a report may need a change in both places. The trailing underscore is there because
    // register is a reserved word in C++.
    struct Titles {
        const char* register_;
        const char* schedule;
        const char* change;
        const char* by_account;
        const char* summary;
        const char* card;
    };
    const std::pair<Kind, Titles> kinds[] = {
        {Kind::asset,
         {"Sổ tài sản", "Bảng tính khấu hao tài sản", "Báo cáo tăng giảm tài sản",
          "Bảng chi tiết phân bổ khấu hao tài sản", "Báo cáo tổng hợp tài sản", "Thẻ tài sản"}},
        {Kind::tool,
         {"Sổ công cụ, dụng cụ", "Bảng tính khấu hao công cụ, dụng cụ", "Báo cáo tăng giảm công cụ, dụng cụ",
          "Bảng chi tiết phân bổ khấu hao công cụ, dụng cụ", "Báo cáo tổng hợp công cụ, dụng cụ",
          "Thẻ công cụ, dụng cụ"}},
    };
    // Each pass adds one full set of six, in the order of the calls below, which is also the order
    // of the fields in Titles. A new kind needs an entry in the array above and a table of its own
    // in texts.
    for (const auto& [kind, title] : kinds) {
        const Kind k = kind;
        add_report(t(title.register_), [&] { return new AssetRegisterReport(conn, k); });
        add_report(t(title.schedule), [&] { return new DepreciationScheduleReport(conn, k); });
        add_report(t(title.change), [&] { return new AssetChangeReport(conn, k); });
        add_report(t(title.by_account), [&] { return new DepreciationDetailByAccountReport(conn, k); });
        add_report(t(title.summary), [&] { return new AssetSummaryReport(conn, k); });
        add_report(t(title.card), [&] { return new AssetCardReport(conn, k); });
    }
}

}  // namespace ui
