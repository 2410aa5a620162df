#include "ledger/voucher_print.h"

#include "core/db_company.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/pdf_export.h"

#include <QDate>
#include <QStringList>

#include <cmath>

namespace voucher_print {

namespace {

QString word(const char* text) { return QString::fromUtf8(text); }

// The words of a whole number given as its decimal digits (no sign, no
// leading zeros, not "0"). Up to the thousand millions every group of three
// digits is read with its group word; above them the count of "tỷ" is read
// as a number of its own, so the reading never runs out of group words.
QString digits_to_words(const QString& digits) {
    QStringList pieces;
    QString low = digits;
    if (digits.size() > 9) {
        pieces << digits_to_words(digits.left(digits.size() - 9)) + QChar(' ') + word(UNITS[3]);
        low = digits.right(9);
    }
    qint64 value = low.toLongLong();
    QStringList groups;  // from the units group up
    for (int position = 0; value > 0; ++position, value /= 1000) {
        const int group = static_cast<int>(value % 1000);
        if (group == 0) continue;
        groups.prepend((_three_digit_to_words(group) + QChar(' ') + word(UNITS[position])).trimmed());
    }
    pieces << groups;
    return pieces.join(QChar(' '));
}

QString esc(const QString& text) { return text.toHtmlEscaped(); }

const char* lookup(const std::array<std::pair<const char*, const char*>, 2>& table, const QString& voucher_type) {
    for (const auto& [type, value] : table)
        if (voucher_type == QLatin1String(type)) return value;
    return nullptr;
}

// The name under a signer's box: four blank lines and the name in italics,
// or nothing while the name is not set.
QString _signer(const QString& name) {
    if (name.isEmpty()) return QString();
    return QStringLiteral("<br><br><br><br><i>%1</i>").arg(esc(name));
}

// The voucher's day as the forms write it: "Ngày 23 tháng 03 năm 2025" (a
// stored text that is not a day is printed as it is).
QString form_date(const QString& stored) {
    const QDate day = QDate::fromString(stored, Qt::ISODate);
    if (!day.isValid()) return QStringLiteral("Ngày ") + stored;
    return QStringLiteral("Ngày %1 tháng %2 năm %3")
        .arg(day.day(), 2, 10, QChar('0'))
        .arg(day.month(), 2, 10, QChar('0'))
        .arg(day.year());
}

QString signer_box(const QString& title, const QString& under) {
    return QStringLiteral("<td style=\"text-align:center; width:20%\"><b>%1</b><br>(Ký, họ tên)%2</td>")
        .arg(title, under);
}

}  // namespace

QString _three_digit_to_words(int n) {
    const int hundred = n / 100;
    const int ten = (n % 100) / 10;
    const int unit = n % 10;
    QStringList words;
    if (hundred != 0) words << word(NUMBER_WORDS[static_cast<size_t>(hundred)]) + QStringLiteral(" trăm");
    if (ten == 0 && unit != 0 && hundred != 0) words << QStringLiteral("lẻ");
    if (ten >= 2) {
        words << word(NUMBER_WORDS[static_cast<size_t>(ten)]) + QStringLiteral(" mươi");
        if (unit == 1)
            words << QStringLiteral("mốt");
        else if (unit == 5)
            words << QStringLiteral("lăm");
        else if (unit != 0)
            words << word(NUMBER_WORDS[static_cast<size_t>(unit)]);
    } else if (ten == 1) {
        words << QStringLiteral("mười");
        if (unit == 5)
            words << QStringLiteral("lăm");
        else if (unit != 0)
            words << word(NUMBER_WORDS[static_cast<size_t>(unit)]);
    } else if (unit != 0) {
        words << word(NUMBER_WORDS[static_cast<size_t>(unit)]);
    }
    return words.join(QChar(' '));
}

QString amount_to_words(double amount) {
    if (!std::isfinite(amount)) return QString();
    // The default rounding mode sends halves to the even neighbour.
    const double whole = std::nearbyint(amount);
    if (whole == 0) return QStringLiteral("không đồng");
    QString text = digits_to_words(QString::number(std::fabs(whole), 'f', 0));
    if (whole < 0)
        text = QStringLiteral("Âm ") + text;
    else
        text[0] = text[0].toUpper();
    return text + QStringLiteral(" đồng");
}

PrintedVoucher build_voucher_print_html(db::Connection& conn, qint64 voucher_id) {
    const auto voucher = db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ."));
    const QString voucher_type = voucher->text(QStringLiteral("voucher_type"));
    const char* title = lookup(VOUCHER_TITLES, voucher_type);
    if (!title) throw RefusalError(QStringLiteral("Chỉ hỗ trợ in mẫu cho Phiếu thu (PT) và Phiếu chi (PC)."));
    const bool receipt = voucher_type == QLatin1String("PT");

    double total = 0;
    QStringList counter_accounts;
    for (const db::Row& line : db::query(conn,
                                         QStringLiteral("SELECT debit_account, credit_account, amount "
                                                        "FROM journal_lines WHERE voucher_id=? ORDER BY id"),
                                         {voucher_id})) {
        total += line.real(QStringLiteral("amount"));
        counter_accounts << esc(
            line.text(receipt ? QStringLiteral("credit_account") : QStringLiteral("debit_account")));
    }

    QString partner_name;
    const std::optional<qint64> partner_id = voucher->opt_integer(QStringLiteral("partner_id"));
    if (partner_id && *partner_id != 0) {
        partner_name =
            db::scalar(conn, QStringLiteral("SELECT name FROM partners WHERE id=?"), {*partner_id}).toString();
    }

    const db::CompanyInfo company = db::get_company_info(conn);
    const QString person_label =
        receipt ? QStringLiteral("Họ tên người nộp tiền") : QStringLiteral("Họ tên người nhận tiền");
    const QString reason_word = receipt ? QStringLiteral("thu") : QStringLiteral("chi");

    QString header;
    if (!company.company_name.isEmpty())
        header = QStringLiteral("<b>%1</b><br>%2").arg(esc(company.company_name), esc(company.address));
    else
        header = QStringLiteral("<span style=\"color:#999999\">%1</span>")
                     .arg(QString::fromUtf8(pdf_export::MISSING_COMPANY_HINT));

    QString html;
    html += QStringLiteral(
                "<table width=\"100%\"><tr>"
                "<td style=\"vertical-align:top; font-size:10pt\">%1</td>"
                "<td style=\"vertical-align:top; text-align:right; font-size:10pt\">%2<br>"
                "Ban hành theo Thông tư 133/2016/TT-BTC<br>ngày 26/8/2016 của Bộ Tài chính</td>"
                "</tr></table>")
                .arg(header, word(lookup(VOUCHER_MAU_SO, voucher_type)));
    html += QStringLiteral("<h2 style=\"text-align:center\">%1</h2>").arg(word(title));
    html += QStringLiteral("<p style=\"text-align:center\">%1</p>")
                .arg(esc(form_date(voucher->text(QStringLiteral("voucher_date")))));
    html += QStringLiteral("<p style=\"text-align:right\">Số: %1</p>")
                .arg(esc(voucher->text(QStringLiteral("voucher_no"))));
    html += QStringLiteral("<p>%1: <b>%2</b></p>").arg(person_label, esc(partner_name));
    html += QStringLiteral("<p>Lý do %1: %2</p>").arg(reason_word, esc(voucher->text(QStringLiteral("description"))));
    html += QStringLiteral("<p>Số tiền: <b>%1</b> đồng</p>").arg(numtext::money(total));
    html += QStringLiteral("<p>Bằng chữ: <i>%1</i></p>").arg(amount_to_words(total));
    html += QStringLiteral("<p>Tài khoản đối ứng: %1</p>").arg(counter_accounts.join(QStringLiteral(", ")));
    html += QStringLiteral("<table width=\"100%\" style=\"margin-top:30px\"><tr>");
    html += signer_box(QStringLiteral("GIÁM ĐỐC"), _signer(company.director));
    html += signer_box(QStringLiteral("KẾ TOÁN TRƯỞNG"), _signer(company.chief_accountant));
    html += signer_box(QStringLiteral("THỦ QUỸ"), _signer(company.cashier));
    html += signer_box(QStringLiteral("NGƯỜI LẬP PHIẾU"), _signer(company.accountant));
    html += signer_box(person_label.toUpper(), QStringLiteral("<br><br><br><br>"));
    html += QStringLiteral("</tr></table>");

    return {html, word(title), voucher->text(QStringLiteral("voucher_no"))};
}

QString build_batch_voucher_print_html(db::Connection& conn, const std::vector<qint64>& voucher_ids) {
    QStringList forms;
    for (const qint64 id : voucher_ids) {
        try {
            forms << build_voucher_print_html(conn, id).html;
        } catch (const RefusalError&) {
            // a missing voucher or one of another type is passed over
        }
    }
    if (forms.isEmpty())
        throw RefusalError(QStringLiteral("Không có chứng từ hợp lệ nào để in (chỉ hỗ trợ Phiếu thu/Phiếu chi)."));
    return forms.join(QString::fromUtf8(PAGE_BREAK));
}

}  // namespace voucher_print
