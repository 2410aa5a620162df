/*
 * Constructing a PostedBooks writes the whole set into the connection it is given: partners first,
 * since vouchers refer to their ids, then the vouchers through voucher_approval, and last the
 * change to account 1112. The ids stay in the object for the tests to ask by. The database must
 * already have its tables and accounts.
 */
#pragma once
// A small set of posted books for the tests of the statutory books, with
// figures worked out by hand. The period of interest is March 2024.
//
//   2024-02-01 SDDK  1111/000  10,000,000
//   2024-02-05 SDDK   000/331   5,000,000   supplier NCC01
//   2024-02-20 SDDK  000/3331   1,500,000
//   2024-03-01 PT     111/131   2,000,000   customer KH01
//   2024-03-10 BH     131/511   3,000,000   customer KH01
//                    131/3331     300,000
//   2024-03-15 PKT    156/331     700,000   (no partner)
//   2024-03-31 UNC   1112/1111  1,000,000
//                    112/1112     400,000
//   2024-04-01 PC    642/1111      50,000
// Afterwards account 1112 is taken out of use.
//
// Trial balance of March (code, opening, debit, credit):
//   000 -3,500,000 | 111 0, 2,000,000 | 1111 10,000,000, -, 1,000,000 |
//   1112 0, 1,000,000, 400,000 | 112 0, 400,000 | 131 0, 3,300,000, 2,000,000 |
//   156 0, 700,000 | 331 -5,000,000, -, 700,000 | 3331 -1,500,000, -, 300,000 |
//   511 0, -, 3,000,000

#include "core/db.h"
#include "ledger/voucher_approval.h"
#include "support.h"

namespace testing_support {

struct PostedBooks {
    qint64 customer = 0;  // KH01
    qint64 supplier = 0;  // NCC01
    qint64 idle = 0;      // KH02, no vouchers

    explicit PostedBooks(db::Connection& conn) {
        // The id is read straight after the insert, before another insert can replace it as the
        // last one.
        auto partner = [&](const char* code, const char* name, const char* type) {
            db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)"),
                     {QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(type)});
            return db::last_insert_id(conn);
        };
        customer = partner("KH01", "Công ty An Bình", "customer");
        supplier = partner("NCC01", "Công ty Hòa Phát", "supplier");
        idle = partner("KH02", "Cửa hàng Minh Châu", "customer");

        using voucher_approval::PostingLine;
        // Leaves the fourth field of the posting line empty; the note is empty too unless given.
        auto line = [](const char* debit, const char* credit, double amount,
                       std::optional<QString> note = std::nullopt) {
            return PostingLine{debit, credit, amount, std::nullopt, note};
        };
        auto post = [&](const char* type, const char* no, const char* date, const char* description,
                        std::optional<qint64> partner_id, std::vector<PostingLine> lines) {
            voucher_approval::submit_or_post(conn, QString::fromUtf8(type), QString::fromUtf8(no),
                                             QString::fromUtf8(date), QString::fromUtf8(description), partner_id, lines,
                                             std::nullopt);
        };
        // The three opening vouchers all run through 000: credited 10,000,000, then debited
        // 5,000,000 and 1,500,000, which leaves its -3,500,000.
        post("SDDK", "SD01", "2024-02-01", "Số dư tiền mặt", std::nullopt, {line("1111", "000", 10000000)});
        post("SDDK", "SD02", "2024-02-05", "Số dư phải trả NCC01", supplier, {line("000", "331", 5000000)});
        post("SDDK", "SD03", "2024-02-20", "Số dư thuế GTGT", std::nullopt, {line("000", "3331", 1500000)});
        post("PT", "PT001", "2024-03-01", "Thu tiền KH01", customer, {line("111", "131", 2000000)});
        // The tax is 10% of the sale, so 131 is debited 3,300,000 in two lines of one voucher.
        post("BH", "BH001", "2024-03-10", "Bán hàng KH01", customer,
             {line("131", "511", 3000000), {"131", "3331", 300000, std::nullopt, QStringLiteral("Thuế GTGT")}});
        post("PKT", "PK001", "2024-03-15", "Nhập hàng", any_partner(conn), {line("156", "331", 700000)});
        // Dated the last day of March, as PT001 is the first: a period that dropped either end
        // would miss a voucher. 1112 takes in 1,000,000 and passes on 400,000, ending at 600,000.
        post("UNC", "UN001", "2024-03-31", "Chuyển tiền", std::nullopt,
             {line("1112", "1111", 1000000), line("112", "1112", 400000)});
        // One day past the period, so its 50,000 must not show in the figures of March.
        post("PC", "PC001", "2024-04-01", "Chi phí", std::nullopt, {line("642", "1111", 50000)});
        // Must follow UN001, which posts to 1112: the account ends up inactive yet with movements
        // in March that the trial balance above still counts.
        db::exec(conn, QStringLiteral("UPDATE accounts SET active=0 WHERE code='1112'"));
    }
};

}  // namespace testing_support
