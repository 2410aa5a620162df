/*
 * Fills the tables of the cash, bank and general-ledger reports and registers them with their
 * hosts. A report's constructor describes its columns, pickers and label in a Setup and ends with
 * build(). Its load() then reads the period and pickers and returns a query that holds copies of
 * them; the query takes a connection, adds rows by column index and returns the text for the
 * label, empty where the Setup asks for none. The account scope, fixed at construction, decides
 * which accounts are read and what the exports are called. Screens that are plain account pages
 * have no class here: account_page() builds their settings, which the host functions adjust before
 * they create the report.
 */
#include "ui/reports/cash_bank_reports_tab.h"

#include "core/numtext.h"
#include "ledger/account_books.h"
#include "ui/reports/account_lines.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QListWidget>

namespace ui {

using cash_bank_reports::CASH_BANK_PREFIXES;
using cash_bank_reports::JournalSide;

namespace {

// An empty list stands for the whole chart, so callers pass the result on as it is and need no
// branch of their own.
QStringList prefixes_of(AccountScope scope) {
    return scope == AccountScope::cash_bank ? CASH_BANK_PREFIXES : QStringList();
}

// The export names of a report: "<base>.pdf" and "<base>.xlsx".
ReportExport named_export(const QString& title, const QString& base, const QString& form_code = QString()) {
    // The fields are set by position, so their order must follow ReportExport's declaration; the
    // second one is left empty. The base "so_quy_tien_mat" gives "so_quy_tien_mat.pdf" and
    // "so_quy_tien_mat.xlsx".
    return {title, QString(), base + QStringLiteral(".pdf"), base + QStringLiteral(".xlsx"), form_code};
}

}  // namespace

// The page is returned by value and meant as a starting point: a caller may replace single fields
// afterwards, as the foreign-currency page does with the prefixes and the bank book with the
// preset account. The file base depends on the scope alone, so a detail page and a ledger page of
// one scope share it.
AccountPage account_page(AccountScope scope, const QString& title, const QString& form_code, bool continuous) {
    AccountPage page;
    page.title = title;
    page.form_code = form_code;
    page.file_base = scope == AccountScope::cash_bank ? QStringLiteral("so_ct") : QStringLiteral("bao_cao");
    page.accounts.prefixes = prefixes_of(scope);
    page.continuous = continuous;
    return page;
}

// ---------------------------------------------------------------- voucher list

VoucherListReport::VoucherListReport(db::Connection& conn, AccountScope scope, QWidget* parent)
    : ReportFrame(conn, parent), scope(scope) {
    Setup setup;
    // The position of a column here is the index load() writes to, so a column inserted or moved
    // needs the same change there.
    setup.columns = {date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                     text_column(QStringLiteral("Loại CT")), text_column(QStringLiteral("Diễn giải"))};
    setup.label = Label::summary;
    build(std::move(setup));
}

std::optional<ReportQuery> VoucherListReport::load() {
    const auto [from, to] = period();
    // The scope is copied into the query along with the dates, so the query does not reach back
    // into the widget when it runs.
    return [scope = scope, from, to](db::Connection& conn, ReportRows& rows) {
        // The optional keeps "no filter" (whole chart, no value) apart from a list of codes that
        // may turn out empty when no cash or bank account is active.
        std::optional<QStringList> accounts;
        if (scope == AccountScope::cash_bank) accounts = cash_bank_reports::active_codes(conn, CASH_BANK_PREFIXES);
        // The rows arrive one by one through the callback, while the number for the label is the
        // return value; 37 vouchers give "Số chứng từ: 37".
        const qint64 count = cash_bank_reports::voucher_list(
            conn, from, to, accounts, QString(), [&](const cash_bank_reports::VoucherView& v) {
                rows.text(0, v.voucher_date).text(1, v.voucher_no).text(2, v.voucher_type).text(3, v.description).add();
            });
        return QStringLiteral("Số chứng từ: %1").arg(count);
    };
}

// The scope changes both the printed title and the file name, so exports of the two hosts do not
// propose the same name.
ReportExport VoucherListReport::export_spec() const {
    if (scope == AccountScope::cash_bank)
        return named_export(QStringLiteral("BẢNG KÊ CHỨNG TỪ - TIỀN MẶT, TIỀN GỬI"),
                            QStringLiteral("bang_ke_chung_tu_tmtg"));
    return named_export(QStringLiteral("BẢNG KÊ CHỨNG TỪ"), QStringLiteral("bang_ke_chung_tu"));
}

// ---------------------------------------------------------------- several accounts

MultiAccountDetailReport::MultiAccountDetailReport(db::Connection& conn, AccountScope scope, QWidget* parent)
    : ReportFrame(conn, parent), scope(scope) {
    // The list has to exist and be filled before build(), because the first load reads the
    // selection through chosen_codes().
    account_list = new QListWidget;
    account_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    account_list->setMaximumHeight(120);
    for (const cash_bank_reports::Account& account : cash_bank_reports::active_accounts(conn, prefixes_of(scope))) {
        // Passing the list as parent inserts the item at once. setSelected() below depends on
        // that, since an item outside a list has no selection to change.
        auto* item = new QListWidgetItem(account.code + QStringLiteral(" - ") + account.name, account_list);
        // The bare code is kept beside the displayed "code - name", so that reading the choice
        // back never means splitting the text.
        item->setData(Qt::UserRole, account.code);
        item->setSelected(scope == AccountScope::cash_bank);
    }
    Setup setup;
    setup.columns = account_line_columns();
    setup.pickers_above = {{QStringLiteral("Chọn tài khoản (giữ Ctrl hoặc Shift để chọn nhiều):"), account_list}};
    // Over the whole chart the selection starts empty, so a first load would have no account to
    // make a block for.
    setup.load_at_construction = scope == AccountScope::cash_bank;
    build(std::move(setup));
}

// The order of the result matters: it becomes the order of the blocks in the table and of the
// codes in the subject line.
QStringList MultiAccountDetailReport::chosen_codes() const {
    QStringList codes;
    if (scope == AccountScope::whole_chart) {
        // Any accounts of the chart: their blocks in the order they were
        // chosen, as the selection holds them.
        for (const QModelIndex& index : account_list->selectionModel()->selectedIndexes())
            codes << index.data(Qt::UserRole).toString();
        return codes;
    }
    // Walking the list by row gives list order, whatever the order of the clicks: with 111 listed
    // above 112, choosing 112 first still yields 111, 112.
    for (int i = 0; i < account_list->count(); ++i)
        if (account_list->item(i)->isSelected()) codes << account_list->item(i)->data(Qt::UserRole).toString();
    return codes;
}

// With nothing chosen the text is empty, so no label appears with nothing after it.
QString MultiAccountDetailReport::subject_text() const {
    const QStringList codes = chosen_codes();
    return codes.isEmpty() ? QString() : QStringLiteral("Tài khoản: ") + codes.join(QStringLiteral(", "));
}

std::optional<ReportQuery> MultiAccountDetailReport::load() {
    const auto [from, to] = period();
    // chosen_codes() is evaluated in the capture, while load() runs, so the query works on a fixed
    // list and does not touch the list widget.
    return [codes = chosen_codes(), from, to](db::Connection& conn, ReportRows& rows) {
        // Every chosen account has its block, lines or not; the lines come
        // in the order of the days and go to their accounts' blocks.
        const std::vector<double> openings = account_books::ledger_openings(conn, codes, from);
        // Each account gets a row buffer and a page that writes into it. Lines of different
        // accounts arrive interleaved by day, so they cannot go straight into the final table
        // without mixing the blocks.
        std::vector<ReportRows> blocks;
        std::vector<AccountLines> pages;
        // The reservation is required, not just a saving: each page keeps writing to the buffer it
        // was given, and a reallocation of the vector while the loop adds more buffers would move
        // them from under the earlier pages.
        blocks.reserve(static_cast<size_t>(codes.size()));
        pages.reserve(static_cast<size_t>(codes.size()));
        for (qsizetype i = 0; i < codes.size(); ++i) {
            // A buffer takes the column count of the final table so that its rows fit when
            // appended. The opening balances run parallel to the codes, hence the shared index.
            blocks.emplace_back(rows.column_count());
            pages.emplace_back(blocks.back(), codes[i], openings[static_cast<size_t>(i)],
                               QStringLiteral("--- TK ") + codes[i] + QStringLiteral(" ---"));
        }
        // The callback's account number is a position in the codes, not an account code: with
        // codes 111 and 112, a line with number 1 goes to the page of 112.
        account_books::accounts_lines(conn, codes, from, to, [&](int account, const account_books::LineView& line) {
            pages[static_cast<size_t>(account)].add(line);
        });
        // The buffers are joined only after all lines are read, in the order of the codes. They
        // are moved from here, so the pages must not be used after this loop.
        for (ReportRows& block : blocks) rows.append(std::move(block));
        return QString();
    };
}

ReportExport MultiAccountDetailReport::export_spec() const {
    return named_export(QStringLiteral("SỔ CHI TIẾT TÀI KHOẢN (NHIỀU TÀI KHOẢN)"),
                        QStringLiteral("so_chi_tiet_nhieu_tk"));
}

// ---------------------------------------------------------------- account summary

AccountSummaryReport::AccountSummaryReport(db::Connection& conn, AccountScope scope, QWidget* parent)
    : ReportFrame(conn, parent), scope(scope) {
    Setup setup;
    // The movements column is a text column because one cell holds two formatted amounts, debit
    // and credit; the opening and closing stay numeric.
    setup.columns = {text_column(QStringLiteral("Số hiệu TK")), text_column(QStringLiteral("Tên tài khoản")),
                     amount_column(QStringLiteral("Dư đầu kỳ")), text_column(QStringLiteral("PS Nợ / PS Có")),
                     amount_column(QStringLiteral("Dư cuối kỳ"))};
    // This condition and the one at the end of the query in load() belong together: the scope that
    // gets a label is the one that returns a text for it.
    if (scope == AccountScope::whole_chart) setup.label = Label::summary;
    build(std::move(setup));
}

std::optional<ReportQuery> AccountSummaryReport::load() {
    const auto [from, to] = period();
    return [scope = scope, from, to](db::Connection& conn, ReportRows& rows) {
        // The scope decides about idle accounts as well as prefixes: the short cash and bank list
        // shows them, while the whole chart leaves them out. The count below relies on this, as it
        // is simply the number of rows.
        const auto summary = cash_bank_reports::account_summary(conn, prefixes_of(scope), from, to,
                                                                scope == AccountScope::cash_bank
                                                                    ? cash_bank_reports::IdleAccounts::listed
                                                                    : cash_bank_reports::IdleAccounts::left_out);
        for (const cash_bank_reports::AccountSummary& s : summary)
            rows.text(0, s.code)
                .text(1, s.name)
                .number(2, s.opening)
                .text(3, QStringLiteral("Nợ ") + numtext::money(s.debit_ps) + QStringLiteral(" / Có ") +
                             numtext::money(s.credit_ps))
                .number(4, s.closing)
                .add();
        if (scope == AccountScope::cash_bank) return QString();
        return QStringLiteral("Số TK có phát sinh: %1").arg(summary.size());
    };
}

ReportExport AccountSummaryReport::export_spec() const {
    if (scope == AccountScope::cash_bank)
        return named_export(QStringLiteral("BÁO CÁO TỔNG HỢP TÀI KHOẢN - TIỀN MẶT, TIỀN GỬI"),
                            QStringLiteral("bc_tong_hop_tk_tmtg"));
    return named_export(QStringLiteral("BÁO CÁO TỔNG HỢP TÀI KHOẢN"), QStringLiteral("bc_tong_hop_tai_khoan"));
}

// ---------------------------------------------------------------- monthly turnover

AccountTurnoverReport::AccountTurnoverReport(db::Connection& conn, AccountScope scope, QWidget* parent)
    : ReportFrame(conn, parent), scope(scope) {
    // The picker is created before build() because load() asks it for the code, and it offers only
    // the accounts of the scope.
    account_combo = new AccountPicker(conn, {prefixes_of(scope), {}});
    Setup setup;
    setup.columns = {text_column(QStringLiteral("Tháng")), amount_column(QStringLiteral("PS Nợ")),
                     amount_column(QStringLiteral("PS Có")), amount_column(QStringLiteral("Dư cuối tháng"))};
    setup.pickers_before = {{QStringLiteral("Tài khoản:"), account_combo}};
    setup.label = Label::summary;
    build(std::move(setup));
}

std::optional<ReportQuery> AccountTurnoverReport::load() {
    const QString code = account_combo->code();
    // Without an account there is nothing to query, so no query is returned and the work stops
    // here.
    if (code.isEmpty()) return std::nullopt;
    const auto [from, to] = period();
    return [code, from, to](db::Connection& conn, ReportRows& rows) {
        const cash_bank_reports::Turnover turnover = cash_bank_reports::account_turnover_by_month(conn, code, from, to);
        for (const cash_bank_reports::SpanTurnover& month : turnover.spans)
            rows.text(0, month.span).number(1, month.debit).number(2, month.credit).number(3, month.closing).add();
        // The opening balance has no row of its own in the table, so the label is where it can be
        // read; both balances come from the turnover, not from the rows.
        return QStringLiteral("Dư đầu kỳ: ") + numtext::money(turnover.opening) + QStringLiteral("    Dư cuối kỳ: ") +
               numtext::money(turnover.closing());
    };
}

// The code goes into the title and the file name. For 111 in the cash and bank scope the base is
// "tong_hop_ps_111"; with no code the underscore is dropped too, leaving "tong_hop_ps".
ReportExport AccountTurnoverReport::export_spec() const {
    const QString code = account_combo->code();
    const QString base =
        scope == AccountScope::cash_bank ? QStringLiteral("tong_hop_ps") : QStringLiteral("tong_hop_ps_tai_khoan");
    return named_export(QStringLiteral("TỔNG HỢP PHÁT SINH TÀI KHOẢN ") + code,
                        code.isEmpty() ? base : base + QLatin1Char('_') + code);
}

// ---------------------------------------------------------------- revaluations

FxSummaryReport::FxSummaryReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    // The foreign balance is set as a quantity and the exchange difference as an amount, because
    // the first is in the row's own currency. This report takes no scope and shows the same
    // revaluations in either host.
    setup.columns = {text_column(QStringLiteral("Kỳ")),
                     text_column(QStringLiteral("TK")),
                     text_column(QStringLiteral("Tên TK")),
                     text_column(QStringLiteral("Ngoại tệ")),
                     quantity_column(QStringLiteral("Số dư ngoại tệ")),
                     amount_column(QStringLiteral("Chênh lệch tỷ giá"))};
    build(std::move(setup));
}

std::optional<ReportQuery> FxSummaryReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        for (const cash_bank_reports::Revaluation& r : cash_bank_reports::fx_revaluation_summary(conn, from, to))
            rows.text(0, r.period)
                .text(1, r.account_code)
                .text(2, r.account_name)
                .text(3, r.currency_code)
                .number(4, r.foreign_amount)
                .number(5, r.gain_loss)
                .add();
        return QString();
    };
}

ReportExport FxSummaryReport::export_spec() const {
    return named_export(QStringLiteral("BÁO CÁO TỔNG HỢP PHÁT SINH NGOẠI TỆ"), QStringLiteral("bc_tong_hop_ngoai_te"));
}

// ---------------------------------------------------------------- cash book

namespace {
// One exact account, unlike the prefix lists used elsewhere. It has static storage, so the query
// can use it without capturing it.
const QString CASH_BOOK_ACCOUNT = QStringLiteral("111");
}

CashFundBookReport::CashFundBookReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    setup.columns = {date_column(QStringLiteral("Ngày")), amount_column(QStringLiteral("Thu")),
                     amount_column(QStringLiteral("Chi")), amount_column(QStringLiteral("Tồn quỹ"))};
    setup.label = Label::summary;
    build(std::move(setup));
}

std::optional<ReportQuery> CashFundBookReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const cash_bank_reports::Turnover days = cash_bank_reports::cash_fund_daily(conn, CASH_BOOK_ACCOUNT, from, to);
        double receipts = 0, payments = 0;
        // A row is built over several statements and only finished by add(). A side that is zero
        // is not written, so its cell stays blank: a day with debit 500 and credit 0 shows 500
        // under "Thu", nothing under "Chi", and the balance.
        for (const cash_bank_reports::SpanTurnover& day : days.spans) {
            rows.text(0, day.span);
            if (day.debit != 0) rows.number(1, day.debit);
            if (day.credit != 0) rows.number(2, day.credit);
            rows.number(3, day.closing).add();
            // The totals are summed here from the same days as the rows: receipts of 500 and 300
            // with payments of 0 and 200 give 800 and 200. The opening and closing balances are
            // taken from the turnover instead.
            receipts += day.debit;
            payments += day.credit;
        }
        return QStringLiteral("Tồn quỹ đầu kỳ: ") + numtext::money(days.opening) + QStringLiteral("    Tổng thu: ") +
               numtext::money(receipts) + QStringLiteral("    Tổng chi: ") + numtext::money(payments) +
               QStringLiteral("    Tồn quỹ cuối kỳ: ") + numtext::money(days.closing());
    };
}

ReportExport CashFundBookReport::export_spec() const {
    return named_export(QStringLiteral("SỔ QUỸ TIỀN MẶT"), QStringLiteral("so_quy_tien_mat"),
                        QStringLiteral("Mẫu số S07-DNN"));
}

// ---------------------------------------------------------------- receipts and payments journals

CashJournalReport::CashJournalReport(db::Connection& conn, JournalSide side, const QString& title, QWidget* parent)
    : ReportFrame(conn, parent), side(side), title(title) {
    Setup setup;
    // The heading of the counter account names the opposite side: a receipt debits cash or bank,
    // so its counter account is credited, and a payment is the reverse.
    setup.columns = {date_column(QStringLiteral("Ngày CT")), text_column(QStringLiteral("Số CT")),
                     text_column(QStringLiteral("Diễn giải")),
                     text_column(side == JournalSide::receipts ? QStringLiteral("TK đối ứng (Có)")
                                                               : QStringLiteral("TK đối ứng (Nợ)")),
                     amount_column(QStringLiteral("Số tiền"))};
    setup.label = Label::total;
    build(std::move(setup));
}

std::optional<ReportQuery> CashJournalReport::load() {
    const auto [from, to] = period();
    return [side = side, from, to](db::Connection& conn, ReportRows& rows) {
        double total = 0;
        // The active codes are looked up inside the query, on the connection it is given, so each
        // load uses the accounts active at that time.
        cash_bank_reports::journal_kind(conn, from, to, cash_bank_reports::active_codes(conn, CASH_BANK_PREFIXES), side,
                                        [&](const cash_bank_reports::JournalLine& line) {
                                            rows.text(0, line.voucher_date)
                                                .text(1, line.voucher_no)
                                                .text(2, line.description)
                                                .text(3, line.other_account)
                                                .number(4, line.amount)
                                                .add();
                                            // Adding up in the row callback keeps the total equal
                                            // to the sum of the amounts listed; with no lines it
                                            // stays 0.
                                            total += line.amount;
                                        });
        return QStringLiteral("Tổng cộng: ") + numtext::money(total);
    };
}

// The printed title is the title given at construction in capitals, but the file is named after
// the side of the cash account: receipts are its debits, payments its credits.
ReportExport CashJournalReport::export_spec() const {
    return named_export(title.toUpper(), side == JournalSide::receipts ? QStringLiteral("debit_journal")
                                                                       : QStringLiteral("credit_journal"));
}

// ---------------------------------------------------------------- host

AccountBooksHost::AccountBooksHost(QWidget* parent) : ReportHost(parent) {}

// The factories capture the connection, the scope and the local strings by reference, so
// add_report() must be done with them before this function returns. The normal and continuous
// variants share a title and differ only in the last argument of account_page().
void AccountBooksHost::add_account_books(db::Connection& conn, AccountScope scope) {
    const QString detail = QStringLiteral("SỔ CHI TIẾT TÀI KHOẢN");
    const QString ledger = QStringLiteral("SỔ CÁI TÀI KHOẢN");
    const QString s05 = QStringLiteral("Mẫu số S05-DNN");
    add_report(QStringLiteral("Bảng kê chứng từ"), [&] { return new VoucherListReport(conn, scope); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản"),
               [&] { return new AccountDetailReport(conn, account_page(scope, detail, s05)); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản (nhiều tài khoản)"),
               [&] { return new MultiAccountDetailReport(conn, scope); });
    add_report(QStringLiteral("Sổ chi tiết tài khoản ngoại tệ"), [&] {
        AccountPage page = account_page(scope, QStringLiteral("SỔ CHI TIẾT TÀI KHOẢN NGOẠI TỆ"), s05);
        // This replaces the prefixes set from the scope, so the page offers the foreign-currency
        // accounts in both hosts; only its file base still follows the scope.
        page.accounts.prefixes = cash_bank_reports::FOREIGN_CURRENCY_PREFIXES;
        return new AccountDetailReport(conn, page);
    });
    add_report(QStringLiteral("Sổ chi tiết tài khoản (In liên tục)"),
               [&] { return new AccountDetailReport(conn, account_page(scope, detail, s05, true)); });
    add_report(QStringLiteral("Báo cáo tổng hợp tài khoản"), [&] { return new AccountSummaryReport(conn, scope); });
    add_report(QStringLiteral("Báo cáo tổng hợp phát sinh ngoại tệ"), [&] { return new FxSummaryReport(conn); });
    add_report(QStringLiteral("Tổng hợp phát sinh tài khoản"), [&] { return new AccountTurnoverReport(conn, scope); });
    // The cash book and the bank book below take no scope: their accounts are fixed, so they are
    // identical in whichever host adds them.
    add_report(QStringLiteral("Sổ quỹ tiền mặt"), [&] { return new CashFundBookReport(conn); });
    add_report(QStringLiteral("Sổ chi tiết tiền gửi"), [&] { return new AccountDetailReport(conn, bank_book_page()); });
    add_report(QStringLiteral("Sổ cái tài khoản"),
               [&] { return new AccountDetailReport(conn, account_page(scope, ledger, s05)); });
    add_report(QStringLiteral("Sổ cái tài khoản (In liên tục)"),
               [&] { return new AccountDetailReport(conn, account_page(scope, ledger, s05, true)); });
}

// The same wording serves as the report's name in the host and as its title, which the export then
// puts in capitals; change both together.
void AccountBooksHost::add_cash_journals(db::Connection& conn) {
    add_report(QStringLiteral("Nhật ký thu tiền"),
               [&] { return new CashJournalReport(conn, JournalSide::receipts, QStringLiteral("Nhật ký thu tiền")); });
    add_report(QStringLiteral("Nhật ký chi tiền"),
               [&] { return new CashJournalReport(conn, JournalSide::payments, QStringLiteral("Nhật ký chi tiền")); });
}

CashBankReportsTab::CashBankReportsTab(db::Connection& conn, QWidget* parent) : AccountBooksHost(parent) {
    add_account_books(conn, AccountScope::cash_bank);
    add_cash_journals(conn);
}

// The page keeps the cash and bank prefixes for its picker and file base and adds 112 as the
// preset account, so the preset lies within the accounts offered.
AccountPage bank_book_page() {
    AccountPage page =
        account_page(AccountScope::cash_bank, QStringLiteral("SỔ CHI TIẾT TIỀN GỬI"), QStringLiteral("Mẫu số S08-DNN"));
    page.preset_account = QStringLiteral("112");
    return page;
}

}  // namespace ui
