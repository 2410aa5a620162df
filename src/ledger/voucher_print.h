#pragma once
// The printed cash receipt (PT, form 01-TT) and cash payment (PC, form 02-TT)
// of Circular 133/2016/TT-BTC, and the amount in Vietnamese words of their
// "Bằng chữ" line.
//
// The builders only read the database and return an HTML fragment (no head,
// no style sheet, no page size) for the PDF printing of the screens. Every
// text taken from the database is HTML-escaped, so a description holding
// markup prints as the characters typed.

#include "core/db.h"

#include <QString>

#include <array>
#include <utility>
#include <vector>

namespace voucher_print {

// The digit words, indexed by the digit.
inline constexpr std::array<const char*, 10> NUMBER_WORDS = {"không", "một", "hai", "ba",  "bốn",
                                                             "năm",   "sáu", "bảy", "tám", "chín"};
// The group words, indexed by the position of a three-digit group from the
// right. Above the thousand millions the count of "tỷ" is itself read as a
// number ("một nghìn tỷ").
inline constexpr std::array<const char*, 4> UNITS = {"", "nghìn", "triệu", "tỷ"};

// The words of one group of three digits (0..999), separated by single
// blanks; the empty text for 0 ("một trăm lẻ năm", "hai mươi mốt").
QString _three_digit_to_words(int n);

// The amount in words, ending in " đồng". The amount is first rounded to the
// nearest whole number, halves to the even one (so that it agrees with the
// figures printed by numtext::money). Zero reads "không đồng", in lower
// case; any other amount begins with a capital. Below zero it reads "Âm"
// followed by the words of the absolute value. A value that is not a finite
// number gives the empty text.
QString amount_to_words(double amount);

// The printable voucher types with their form title and form code; every
// other type is refused.
inline constexpr std::array<std::pair<const char*, const char*>, 2> VOUCHER_TITLES = {{
    {"PT", "PHIẾU THU"},
    {"PC", "PHIẾU CHI"},
}};
inline constexpr std::array<std::pair<const char*, const char*>, 2> VOUCHER_MAU_SO = {{
    {"PT", "Mẫu số 01-TT"},
    {"PC", "Mẫu số 02-TT"},
}};

// Placed between two forms of a batch, so that every form starts a page. The
// rich-text layout of the PDF printing drops the break of an empty block
// followed by a table (every form begins with one): the blank keeps it.
inline constexpr const char* PAGE_BREAK = "<div style='page-break-after: always;'>&nbsp;</div>";

// One printed form, with the title and number from which the caller builds
// its proposed file name.
struct PrintedVoucher {
    QString html;
    QString title;
    QString voucher_no;
};

// The form of one posted PT or PC voucher. Refuses (RefusalError) a missing
// voucher ("Không tìm thấy chứng từ.") and any other type.
PrintedVoucher build_voucher_print_html(db::Connection& conn, qint64 voucher_id);

// The forms of the printable vouchers among `voucher_ids`, in that order,
// separated by PAGE_BREAK. Missing ids and other types are passed over; when
// none is left it refuses with the batch message.
QString build_batch_voucher_print_html(db::Connection& conn, const std::vector<qint64>& voucher_ids);

}  // namespace voucher_print
