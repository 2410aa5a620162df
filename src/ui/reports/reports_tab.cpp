/*
 * Builds the accounting books on a shared pattern: a constructor fills a Setup and passes it to
 * build(), load() turns the pickers and the period into a query, and export_spec() gives the title
 * and file names. The queries hold copies of the period, codes and ids and read through the
 * connection passed to them, not through the widget. The string a query returns is the text that
 * goes with the rows, and the trial balance leaves it empty. Cells are written by column number,
 * so a query and the column list in its constructor must change together.
 */
#include "ui/reports/reports_tab.h"

#include "catalogs/partners.h"
#include "core/numtext.h"
#include "ledger/account_books.h"
#include "ui/reports/account_lines.h"

#include <QComboBox>
#include <QLabel>

namespace ui {

// ---------------------------------------------------------------- general journal

JournalReport::JournalReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    setup.columns = {date_column(QStringLiteral("Ngày CT")),   text_column(QStringLiteral("Số CT")),
                     text_column(QStringLiteral("Diễn giải")), text_column(QStringLiteral("TK Nợ")),
                     text_column(QStringLiteral("TK Có")),     amount_column(QStringLiteral("Số tiền")),
                     text_column(QStringLiteral("Ghi chú"))};
    setup.label = Label::total;
    build(std::move(setup));
}

// The period is cut into spans before the query exists, and the query owns the list. Changing the
// period on screen afterwards does not alter a query already handed out.
std::optional<ReportQuery> JournalReport::load() {
    const auto [from, to] = period();
    return [spans = split_period(from, to)](db::Connection& conn, ReportRows& rows) {
        // A long period is read in spans side by side, each with its total.
        std::vector<double> totals(spans.size(), 0.0);
        // The callback's conn and rows hide the outer ones of the same name. A part must read and
        // write through its own pair, so renaming or dropping these parameters would silently send
        // it to the shared ones.
        read_in_parts(conn, rows, static_cast<int>(spans.size()),
                      [&](db::Connection& conn, int part, ReportRows& rows) {
                          const auto& [first, last] = spans[static_cast<size_t>(part)];
                          account_books::journal_lines(conn, first, last, [&](const account_books::LineView& line) {
                              rows.text(0, line.voucher_date)
                                  .text(1, line.voucher_no)
                                  .text(2, line.description)
                                  .text(3, line.debit_account)
                                  .text(4, line.credit_account)
                                  .number(5, line.amount)
                                  .text(6, line.note)
                                  .add();
                              // A part adds to the slot of its own span, and the vector got its
                              // full size beforehand. Parts that run at the same time therefore
                              // share no sum and need no lock.
                              totals[static_cast<size_t>(part)] += line.amount;
                          });
                      });
        // The slots are added up after read_in_parts() has returned, which also ends the use of
        // the captured references. Three spans with 100, 250 and 50 give 400.
        double total = 0;
        for (double part_total : totals) total += part_total;
        return QStringLiteral("Tổng phát sinh: ") + numtext::money(total);
    };
}

ReportExport JournalReport::export_spec() const {
    return {QStringLiteral("SỔ NHẬT KÝ CHUNG"), QString(), QStringLiteral("so_nhat_ky_chung.pdf"),
            QStringLiteral("so_nhat_ky_chung.xlsx"), QStringLiteral("Mẫu số S03a-DNN")};
}

// ---------------------------------------------------------------- account page

AccountDetailReport::AccountDetailReport(db::Connection& conn, AccountPage page, QWidget* parent)
    : ReportFrame(conn, parent), page(std::move(page)) {
    Setup setup;
    setup.columns = account_line_columns();
    // The parameter page was moved into the member of the same name and hides it here, so the body
    // has to say this->page. Plain page would read the emptied parameter.
    if (this->page.preset_account.isEmpty()) {
        // The picker is made before the setup that takes it. With a preset account the pointer
        // stays null, and account_code() uses that to tell the two cases apart.
        account_combo = new AccountPicker(conn, this->page.accounts);
        setup.pickers_before = {{QStringLiteral("Tài khoản:"), account_combo}};
    }
    setup.label = Label::summary;
    setup.load_at_construction = this->page.load_at_construction;
    build(std::move(setup));
}

QString AccountDetailReport::account_code() const {
    return account_combo ? account_combo->code() : page.preset_account;
}

std::optional<ReportQuery> AccountDetailReport::load() {
    const QString code = account_code();
    // With no account code there is nothing to read, so load() gives no query at all instead of
    // one that finds no rows.
    if (code.isEmpty()) return std::nullopt;
    const auto [from, to] = period();
    // A book fixed to an account reads its sub-accounts too; a picked account
    // is read alone, its sub-accounts being choices of their own.
    const account_books::Codes codes =
        page.preset_account.isEmpty() ? account_books::Codes::exact : account_books::Codes::with_sub_accounts;
    return [code, from, to, codes](db::Connection& conn, ReportRows& rows) {
        // The opening is read first because AccountLines starts from it. The same codes value goes
        // to the opening, the lines and AccountLines; if they differed, the opening would cover
        // other accounts than the movements below it.
        AccountLines lines(rows, code, account_books::ledger_opening(conn, code, from, codes), QString(), codes);
        account_books::ledger_lines(
            conn, code, from, to, [&](const account_books::LineView& line) { lines.add(line); }, codes);
        return lines.finish();
    };
}

// The code is added to the title and the file name when there is one. Code 1111 on the ledger page
// gives the title "SỔ CÁI TÀI KHOẢN 1111" and the file "so_cai_1111.pdf"; without a code the names
// stay "SỔ CÁI TÀI KHOẢN" and "so_cai.pdf".
ReportExport AccountDetailReport::export_spec() const {
    const QString code = account_code();
    const QString suffix = page.continuous ? QStringLiteral(" (in liên tục)") : QString();
    const QString name = code.isEmpty() ? page.file_base : page.file_base + QLatin1Char('_') + code;
    return {(code.isEmpty() ? page.title : page.title + QLatin1Char(' ') + code) + suffix, QString(),
            name + QStringLiteral(".pdf"), name + QStringLiteral(".xlsx"), page.form_code};
}

namespace {

// preset_account stays empty, which gives the page a picker and makes load() read the picked
// account without its sub-accounts.
AccountPage ledger_page() {
    AccountPage page;
    page.title = QStringLiteral("SỔ CÁI TÀI KHOẢN");
    page.form_code = QStringLiteral("Mẫu số S05-DNN");
    page.file_base = QStringLiteral("so_cai");
    page.load_at_construction = false;
    return page;
}

}  // namespace

LedgerReport::LedgerReport(db::Connection& conn, QWidget* parent) : AccountDetailReport(conn, ledger_page(), parent) {}

// ---------------------------------------------------------------- trial balance

TrialBalanceReport::TrialBalanceReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    Setup setup;
    setup.columns = {text_column(QStringLiteral("Số hiệu TK")),  text_column(QStringLiteral("Tên tài khoản")),
                     amount_column(QStringLiteral("Dư đầu Nợ")), amount_column(QStringLiteral("Dư đầu Có")),
                     amount_column(QStringLiteral("PS Nợ")),     amount_column(QStringLiteral("PS Có"))};
    build(std::move(setup));
}

std::optional<ReportQuery> TrialBalanceReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        // The four sums grow in the same loop that writes the rows, so the total line covers
        // exactly the rows above it.
        double opening_debit = 0, opening_credit = 0, debit = 0, credit = 0;
        for (const account_books::TrialBalanceRow& b : account_books::trial_balance(conn, from, to)) {
            rows.text(0, b.code).text(1, b.name);
            // A zero opening with movements shows "0" on the debit side.
            if (b.opening >= 0) {
                rows.number(2, b.opening);
                opening_debit += b.opening;
            } else {
                // The credit column shows the opening without its sign. An opening of -500 is
                // written as 500, and subtracting it adds 500 to opening_credit, so both opening
                // totals stay at zero or above.
                rows.number(3, -b.opening);
                opening_credit -= b.opening;
            }
            // A movement of zero leaves its cell unset. The sums below need no such test, as
            // adding zero changes nothing.
            if (b.debit_ps != 0) rows.number(4, b.debit_ps);
            if (b.credit_ps != 0) rows.number(5, b.credit_ps);
            debit += b.debit_ps;
            credit += b.credit_ps;
            rows.add();
        }
        // The form's total line, which the screen, the PDF and the workbook carry alike.
        rows.text(1, QStringLiteral("Tổng cộng"))
            .number(2, opening_debit)
            .number(3, opening_credit)
            .number(4, debit)
            .number(5, credit)
            .bold()
            .add();
        // The totals are already a row of the table, so there is no text to return.
        return QString();
    };
}

ReportExport TrialBalanceReport::export_spec() const {
    return {QStringLiteral("BẢNG CÂN ĐỐI TÀI KHOẢN"), QString(), QStringLiteral("bang_can_doi_tk.pdf"),
            QStringLiteral("bang_can_doi_tk.xlsx"), QStringLiteral("Mẫu số F01-DNN")};
}

// ---------------------------------------------------------------- partner ledger

PartnerLedgerReport::PartnerLedgerReport(db::Connection& conn, QWidget* parent) : ReportFrame(conn, parent) {
    // The combo has to exist before load_partners(), which reads its current entry and then fills
    // it.
    partner_combo = new QComboBox();
    partner_combo->setEditable(true);
    load_partners();
    account_combo = new QComboBox();
    account_combo->addItem(QStringLiteral("131 - Phải thu của khách hàng"), QStringLiteral("131"));
    account_combo->addItem(QStringLiteral("331 - Phải trả cho người bán"), QStringLiteral("331"));
    Setup setup;
    setup.columns = account_line_columns(QStringLiteral("Nợ (Phải thu)"), QStringLiteral("Có (Phải trả/Đã thu)"));
    setup.pickers_before = {{QStringLiteral("Đối tượng:"), partner_combo},
                            {QStringLiteral("Tài khoản:"), account_combo}};
    setup.label = Label::summary;
    setup.load_at_construction = false;
    build(std::move(setup));
}

void PartnerLedgerReport::load_partners() {
    // The chosen id is saved before clear() drops the entries. On the first call the combo is
    // empty, so the value is invalid and nothing is restored.
    const QVariant chosen = partner_combo->currentData();
    // Every partner, followed or not: the book of each reads as printed.
    const auto partners = partners::partner_choices(conn, partners::Choices::every);
    partner_combo->clear();
    for (const db::Row& row : partners)
        partner_combo->addItem(
            row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name")),
            row.integer(QStringLiteral("id")));
    if (chosen.isValid()) {
        // The partner is found again by id and not by text, so a changed code or name does not
        // lose the choice. findData() gives -1 when the partner is gone, and the selection is then
        // left as the refill made it.
        const int again = partner_combo->findData(chosen);
        if (again >= 0) partner_combo->setCurrentIndex(again);
    }
}

std::optional<ReportQuery> PartnerLedgerReport::load() {
    const QVariant partner = partner_combo->currentData();
    const QString account = account_combo->currentData().toString();
    // Both a partner and an account are needed. The partner is tested before toLongLong(), which
    // would turn a missing id into 0 and ask for the book of partner 0.
    if (!partner.isValid() || partner.isNull() || account.isEmpty()) return std::nullopt;
    const qint64 partner_id = partner.toLongLong();
    const auto [from, to] = period();
    return [partner_id, account, from, to](db::Connection& conn, ReportRows& rows) {
        // The opening balance is read up front because AccountLines takes it in its constructor;
        // the lines then follow through add(), and finish() closes the page and gives the summary
        // text.
        AccountLines page(rows, account, account_books::partner_opening(conn, partner_id, account, from), QString(),
                          account_books::Codes::with_sub_accounts);
        account_books::partner_lines(conn, partner_id, account, from, to,
                                     [&](const account_books::LineView& line) { page.add(line); });
        return page.finish();
    };
}

ReportExport PartnerLedgerReport::export_spec() const {
    return {QStringLiteral("SỔ CHI TIẾT CÔNG NỢ"), QString(), QStringLiteral("so_chi_tiet_cong_no.pdf"),
            QStringLiteral("so_chi_tiet_cong_no.xlsx"), QStringLiteral("Mẫu số S31-DNN")};
}

// ---------------------------------------------------------------- host

ReportsTab::ReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    // An entry is a title and a function that makes the report, not a finished widget. The
    // functions refer to the caller's connection without copying it, so it must outlive them.
    add_report(QStringLiteral("Sổ Nhật ký chung"), [&] { return new JournalReport(conn); });
    add_report(QStringLiteral("Sổ Cái"), [&] { return new LedgerReport(conn); });
    add_report(QStringLiteral("Bảng cân đối TK"), [&] { return new TrialBalanceReport(conn); });
    add_report(QStringLiteral("Sổ chi tiết công nợ"), [&] { return new PartnerLedgerReport(conn); });
}

}  // namespace ui
