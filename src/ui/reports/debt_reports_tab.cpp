/*
 * Fills the debt tables and mails debt confirmation letters from them. A report's constructor
 * describes its columns, pickers and export names in a Setup and hands it to build(); its load()
 * takes the period and returns a query that writes the rows and gives back the text for under the
 * table. The summary also keeps what its query read in a record shared by the widget and the
 * query, and the letters are made from that record rather than from a new read. Sending runs on a
 * worker thread that shares two atomics with the window, while a local event loop keeps the window
 * alive.
 */
#include "ui/reports/debt_reports_tab.h"

#include "core/db_company.h"
#include "core/email_utils.h"
#include "core/numtext.h"
#include "core/session.h"
#include "ui/reports/reports_tab.h"
#include "ui/widgets/prompts.h"

#include <QEventLoop>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

namespace ui {

namespace {

// The summaries and the overview share these columns. write_rows() addresses them by position, 0
// to 5, so a change of order here needs the same change there.
std::vector<ReportColumn> debt_columns() {
    return {text_column(QStringLiteral("Mã")),
            text_column(QStringLiteral("Tên đối tượng")),
            amount_column(QStringLiteral("Dư đầu kỳ")),
            amount_column(QStringLiteral("Phát sinh Nợ")),
            amount_column(QStringLiteral("Phát sinh Có")),
            amount_column(QStringLiteral("Dư cuối kỳ"))};
}

// Writes the rows; returns the sum of their closings.
double write_rows(ReportRows& rows, const std::vector<debt_reports::PartnerDebtRow>& list) {
    // Each chain fills one row, which add() ends. A partner without a code gets an empty first
    // cell. The sum covers this list alone, so the overview can call this once per side and get
    // two separate totals; an empty list adds no row and gives 0.
    double total = 0;
    for (const auto& r : list) {
        rows.text(0, r.code.value_or(QString()))
            .text(1, r.name)
            .number(2, r.opening)
            .number(3, r.debit_period)
            .number(4, r.credit_period)
            .number(5, r.closing)
            .add();
        total += r.closing;
    }
    return total;
}

// One debt confirmation letter to send.
struct Letter {
    QString name;
    QString email;
    email_utils::DebtConfirmationInfo info;
};

// The worker writes sent and failures, which are plain members, so the window's thread may read
// them only after the thread has been waited for. Each letter counted in tried is either sent or
// in failures: at the end sent + failures.size() equals tried.
struct Sending {
    int sent = 0;
    qsizetype tried = 0;  // letters sent or failed
    QStringList failures;
    // True only if letters were left over; "Hủy" pressed after the last one was handled does not
    // count.
    bool cancelled = false;
};

// Sends the letters one after another on a worker thread while a progress
// dialog with "Hủy" stands: the window keeps drawing and answering, each
// mail is bounded by its deadline, and "Hủy" stops the mail under way and
// those after it. The worker touches no database.
Sending send_letters(QWidget* parent, const std::vector<Letter>& letters) {
    Sending outcome;
    // Both values cross the threads, hence the atomics: cancel goes to the worker, tried comes
    // back. The worker holds references to these locals, so this function must not return before
    // the thread has ended.
    std::atomic<bool> cancel{false};
    std::atomic<qsizetype> tried{0};
    const email_utils::SendControl control{&cancel};
    QProgressDialog progress(QStringLiteral("Đang gửi email đối chiếu công nợ..."), QStringLiteral("Hủy"), 0,
                             static_cast<int>(letters.size()), parent);
    progress.setWindowTitle(QStringLiteral("Gửi email đối chiếu công nợ"));
    auto* label = new QLabel;  // it names partners: plain text
    label->setTextFormat(Qt::PlainText);
    progress.setLabel(label);
    // setLabel() replaced the label made by the constructor, and its text with it, so the text is
    // set again.
    progress.setLabelText(QStringLiteral("Đang gửi email đối chiếu công nợ..."));
    progress.setWindowModality(Qt::WindowModal);
    // Shows the dialog at once; by default Qt waits a few seconds first.
    progress.setMinimumDuration(0);
    // With these two left on, reaching the maximum would reset and hide the dialog by itself while
    // the loop below is still running.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] { cancel = true; });
    // The flag is tested before each letter, and control carries the same flag into the mail under
    // way. A letter that fails is noted under its partner's name and the loop goes on with the
    // next one.
    std::unique_ptr<QThread> thread(QThread::create([&] {
        for (const Letter& letter : letters) {
            if (cancel) break;
            try {
                email_utils::send_debt_confirmation(letter.email, letter.info, control);
                ++outcome.sent;
            } catch (const email_utils::MailCancelled&) {
                // Leaves before ++tried, so the interrupted letter counts as not sent and is not
                // listed as a failure.
                break;
            } catch (const std::exception& e) {
                outcome.failures << letter.name + QStringLiteral(": ") + error_text(e);
            }
            ++tried;
        }
    }));
    QEventLoop loop;
    QTimer tick;
    // Runs on the window's thread and reads only the atomics and the unchanging letters, not
    // outcome, which the worker may be writing at that moment.
    QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
        if (progress.wasCanceled()) cancel = true;
        const qsizetype done = tried.load();
        progress.setValue(static_cast<int>(done));
        // done is also the index of the letter under way: with 3 letters and 1 done the text shows
        // (2/3) and the name in letters[1]. Once done equals the size there is no such letter, and
        // the text stays as it was.
        if (done < static_cast<qsizetype>(letters.size()))
            progress.setLabelText(QStringLiteral("Đang gửi email đối chiếu công nợ (%1/%2): %3")
                                      .arg(done + 1)
                                      .arg(letters.size())
                                      .arg(letters[static_cast<size_t>(done)].name));
    });
    // Queued to this thread: the loop ends even when the sending is over before it starts.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    tick.start(100);
    thread->start();
    loop.exec();
    // From here on the worker uses none of the locals, and what it wrote to outcome can be read
    // without a lock.
    thread->wait();
    outcome.tried = tried.load();
    // With 5 letters, 2 sent, 1 failed and the fourth interrupted, tried is 3, and 3 < 5 makes
    // this a cancelled run with 2 letters left.
    outcome.cancelled = cancel.load() && outcome.tried < static_cast<qsizetype>(letters.size());
    return outcome;
}

}  // namespace

// ================================================================ summary

DebtSummaryReport::DebtSummaryReport(db::Connection& conn, const QString& kind, QWidget* parent)
    : ReportFrame(conn, parent), kind(kind) {
    email_button = new QPushButton(QStringLiteral("Gửi email đối chiếu công nợ"));
    connect(email_button, &QPushButton::clicked, this, [this] { send_debt_emails(); });
    // An account that only reads sends nothing in the company's name.
    email_button->setVisible(session::has_role(session::WRITER_ROLES));
    Setup setup;
    setup.columns = debt_columns();
    setup.pickers_after = {email_button};
    setup.label = Label::summary;
    setup.exports.title =
        receivable() ? QStringLiteral("TỔNG HỢP CÔNG NỢ PHẢI THU") : QStringLiteral("TỔNG HỢP CÔNG NỢ PHẢI TRẢ");
    setup.exports.pdf_name = receivable() ? QStringLiteral("tong_hop_cong_no_phai_thu.pdf")
                                          : QStringLiteral("tong_hop_cong_no_phai_tra.pdf");
    setup.exports.xlsx_name = xlsx_name_for(setup.exports.pdf_name);
    build(std::move(setup));
}

// Hands out a query with its own record to fill. The lambda holds the record by shared pointer and
// a copy of the kind, but not this, so the record stays valid even if a later load() drops it from
// loads_.
std::optional<ReportQuery> DebtSummaryReport::load() {
    auto holder = std::make_shared<DebtRowsLoad>();
    std::tie(holder->from, holder->to) = period();
    // Keep the load shown (the newest complete one) and the one under way.
    std::erase_if(loads_, [](const auto& l) { return !l->complete; });
    // What is left is newest first, so the front is the load shown. For example [B running, A
    // complete] becomes [A] and then [C, A]: A stays on view until C is complete.
    if (loads_.size() > 1) loads_.resize(1);
    loads_.insert(loads_.begin(), holder);
    const bool receivables = receivable();
    return [holder, receivables](db::Connection& conn, ReportRows& rows) {
        auto list = receivables ? debt_reports::receivable_summary(conn, holder->from, holder->to)
                                : debt_reports::payable_summary(conn, holder->from, holder->to);
        const double total = write_rows(rows, list);
        const QString label =
            QStringLiteral("Số đối tượng: %1    Tổng dư cuối kỳ: %2").arg(list.size()).arg(numtext::money(total));
        // The label has already taken the count, so the list can be moved. The rows go in before
        // complete is set, because a reader takes complete as the sign that rows is final.
        holder->rows = std::move(list);
        holder->complete = true;
        return label;
    };
}

// While the newest load runs, or if its query threw and complete was never set, the search falls
// through to the complete load before it.
std::shared_ptr<const DebtRowsLoad> DebtSummaryReport::shown_rows() const {
    for (const auto& l : loads_)
        if (l->complete) return l;
    return nullptr;
}

void DebtSummaryReport::send_debt_emails() {
    finish_load();
    // Must live to the end of the method: with and without hold plain pointers into its rows, and
    // the sending lets events run in which a new load() can drop the record from loads_.
    const auto shown = shown_rows();
    std::vector<const debt_reports::PartnerDebtRow*> with, without;
    if (shown)
        for (const auto& r : shown->rows) (r.email && !r.email->isEmpty() ? with : without).push_back(&r);
    // This also covers the case of no complete load: shown is then null and with stays empty, so
    // the code below can use shown without a check.
    if (with.empty()) {
        prompts().warning(this, QStringLiteral("Chưa có email"),
                          QStringLiteral("Không có đối tượng nào trong bảng đang có sẵn email. Vào menu Danh mục > "
                                         "Đối tượng công nợ để bổ sung email trước khi gửi."));
        return;
    }
    QString question = QStringLiteral("Sẽ gửi email đối chiếu công nợ cho %1 đối tượng đã có email").arg(with.size());
    question += without.empty() ? QStringLiteral(".")
                                : QStringLiteral(" (bỏ qua %1 đối tượng chưa có email).").arg(without.size());
    if (!prompts().question(this, QStringLiteral("Xác nhận gửi email"), question)) return;

    const QString company = db::get_company_info(conn).company_name;
    std::vector<Letter> letters;
    for (const auto* r : with) {
        // A payable grows with its credits: they are the letter's increase,
        // so that opening + increase - decrease = closing for both kinds.
        email_utils::DebtConfirmationInfo info;
        info.company_name = company;
        info.partner_name = r->name;
        info.from_date = shown->from;
        info.to_date = shown->to;
        info.opening = r->opening;
        // Example for a payable with opening 100, debits 30, credits 50 and closing 120: the swap
        // gives an increase of 50 and a decrease of 30, and 100 + 50 - 30 = 120.
        info.debit_period = receivable() ? r->debit_period : r->credit_period;
        info.credit_period = receivable() ? r->credit_period : r->debit_period;
        info.closing = r->closing;
        info.debt_label =
            receivable() ? QStringLiteral("Số tiền còn phải thu") : QStringLiteral("Số tiền còn phải trả");
        letters.push_back({r->name, *r->email, std::move(info)});
    }
    const Sending outcome = send_letters(this, letters);
    // With 5 partners chosen, 2 sent, 1 failed and 2 left, the text says 2/5, then 5 - 3 = 2 not
    // sent, then one line for the failure.
    QString result = QStringLiteral("Đã gửi thành công: %1/%2.").arg(outcome.sent).arg(with.size());
    if (outcome.cancelled)
        result += QStringLiteral(" Đã dừng theo yêu cầu: %1 đối tượng chưa được gửi.")
                      .arg(static_cast<qsizetype>(letters.size()) - outcome.tried);
    if (!outcome.failures.isEmpty())
        result += QStringLiteral("\n\nLỗi gửi:\n") + outcome.failures.join(QLatin1Char('\n'));
    prompts().information(this, QStringLiteral("Kết quả gửi email"), result);
}

// ================================================================ overview

DebtBalanceOverviewReport::DebtBalanceOverviewReport(db::Connection& conn, QWidget* parent)
    : ReportFrame(conn, parent) {
    Setup setup;
    setup.columns = debt_columns();
    setup.label = Label::summary;
    setup.exports.title = QStringLiteral("BẢNG CÂN ĐỐI PHÁT SINH CÔNG NỢ");
    setup.exports.pdf_name = QStringLiteral("can_doi_phat_sinh_cong_no.pdf");
    setup.exports.xlsx_name = xlsx_name_for(setup.exports.pdf_name);
    build(std::move(setup));
}

std::optional<ReportQuery> DebtBalanceOverviewReport::load() {
    const auto [from, to] = period();
    return [from, to](db::Connection& conn, ReportRows& rows) {
        const auto [receivables, payables] = debt_reports::debt_balance_overview(conn, from, to);
        // The headings go into the name column and leave the amounts blank. They are written even
        // if a side has no partners; its total is then 0.
        rows.text(1, QStringLiteral("Phải thu khách hàng (TK 131):")).bold().add();
        const double receivable_total = write_rows(rows, receivables);
        rows.text(1, QStringLiteral("Phải trả người bán (TK 331):")).bold().add();
        const double payable_total = write_rows(rows, payables);
        return QStringLiteral("Tổng dư phải thu: %1    Tổng dư phải trả: %2")
            .arg(numtext::money(receivable_total), numtext::money(payable_total));
    };
}

// ================================================================ host

DebtReportsTab::DebtReportsTab(db::Connection& conn, QWidget* parent) : ReportHost(parent) {
    // Each report is passed as a factory, so add_report() decides when it is built. Of the kind
    // strings below only "receivable" is ever compared, so its spelling must match the one in
    // receivable().
    add_report(QStringLiteral("Sổ chi tiết công nợ"), [&] { return new PartnerLedgerReport(conn); });
    add_report(QStringLiteral("Bảng tổng hợp công nợ phải thu"),
               [&] { return new DebtSummaryReport(conn, QStringLiteral("receivable")); });
    add_report(QStringLiteral("Bảng tổng hợp công nợ phải trả"),
               [&] { return new DebtSummaryReport(conn, QStringLiteral("payable")); });
    add_report(QStringLiteral("Bảng cân đối phát sinh công nợ"), [&] { return new DebtBalanceOverviewReport(conn); });
}

}  // namespace ui
