/*
 * Builds the books the benchmarks read and keeps them on disk, so that the generating is paid for
 * once. The way in is company(): it works out a file name from the number of vouchers, the years
 * and the versions, makes the file if it is absent, and holds one open connection for each number
 * of vouchers. Kept files are built under a .partial name and renamed when complete, so an
 * interrupted build is not taken for a finished one. Opening a database also sets environment
 * variables and the database path, so that step comes before init_db and get_connection.
 */
#include "bench_company.h"

#include "core/backup_restore.h"
#include "core/db_seeds.h"
#include "core/session.h"
#include "ledger/voucher_approval.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace bench_support {

namespace {

// Part of the file name, so raising it makes company() generate anew. It has to be raised whenever
// the generated vouchers change; otherwise the kept file with the old ones is simply opened again.
constexpr int GENERATOR_VERSION = 1;
// The version of the earlier years' copy (2: with the register of VAT
// invoices), in the names of the files of several years.
constexpr int EARLIER_YEARS_VERSION = 2;
// The voucher generator takes its partner codes modulo these two counts, so every code it forms is
// one that add_partners has inserted.
constexpr int CUSTOMERS = 150;
constexpr int SUPPLIERS = 100;
// Vouchers in one transaction of generate().
constexpr int BATCH = 5000;

// The folder of the kept files: PALVERO_BENCH_DIR, or bench-data beside the program when that is
// unset or empty. It is created if missing. The fallback needs the application object to exist
// already.
QString bench_dir() {
    QString dir = qEnvironmentVariable("PALVERO_BENCH_DIR");
    if (dir.isEmpty()) dir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench-data"));
    QDir().mkpath(dir);
    return dir;
}

// A small deterministic generator, so that every run builds the same books.
quint64 mix(quint64 x) {
    // Each shift and each multiplication by an odd number can be undone in 64 bits, so different
    // inputs give different results. Zero stays zero.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// An amount between low and high in whole thousands, fixed by index and salt. The hash is cut to a
// fraction from 0 to 0.999999: with 0.5, low 100,000 and high 50,000,000 the result is 25,050,000.
// The factor 31 keeps neighbouring indexes apart for salts from 0 to 30.
double amount_of(int index, int salt, double low, double high) {
    const quint64 r = mix(static_cast<quint64>(index) * 31 + static_cast<quint64>(salt));
    const double unit = static_cast<double>(r % 1000000) / 1000000.0;
    return std::round((low + (high - low) * unit) / 1000.0) * 1000.0;
}

// Codes KH0001 to KH0150 and NCC0001 to NCC0100. post_generated_vouchers spells them again with
// the same four digits, so the two formats must stay alike.
void add_partners(db::Connection& conn) {
    db::Tx tx(conn);
    for (int i = 1; i <= CUSTOMERS; ++i)
        db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')"),
                 {QStringLiteral("KH%1").arg(i, 4, 10, QChar('0')), QStringLiteral("Khách hàng số %1").arg(i)});
    for (int i = 1; i <= SUPPLIERS; ++i)
        db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'supplier')"),
                 {QStringLiteral("NCC%1").arg(i, 4, 10, QChar('0')), QStringLiteral("Nhà cung cấp số %1").arg(i)});
    tx.commit();
}

// Remembers each id it has looked up, since the generator asks for the same few hundred codes
// again and again. The connection is part of the key because one code can have different ids in
// different databases.
qint64 partner_id(db::Connection& conn, const QString& code) {
    static std::map<std::pair<const db::Connection*, QString>, qint64> ids;
    const auto key = std::make_pair(static_cast<const db::Connection*>(&conn), code);
    const auto found = ids.find(key);
    if (found != ids.end()) return found->second;
    const qint64 id = db::scalar(conn, QStringLiteral("SELECT id FROM partners WHERE code=?"), {code}).toLongLong();
    ids.emplace(key, id);
    return id;
}

// Prepares the process for a database and opens no connection itself. APPDATA is pointed at the
// bench folder, and an administrator password already given in the environment is left as it is.
void open_database(const QString& path) {
    qputenv("APPDATA", bench_dir().toLocal8Bit());
    if (qEnvironmentVariable(db::ADMIN_PASSWORD_ENV).isEmpty()) qputenv(db::ADMIN_PASSWORD_ENV, "matkhau-bench-1");
    db::set_db_path(path);
}

}  // namespace

// A database in a folder the caller chooses, with APPDATA in that folder too. Nothing is kept or
// renamed here: the folder's owner decides how long the file lives.
std::unique_ptr<db::Connection> new_database(const QString& dir, const QString& file_name) {
    const QString path = QDir(dir).filePath(file_name);
    qputenv("APPDATA", dir.toLocal8Bit());
    if (qEnvironmentVariable(db::ADMIN_PASSWORD_ENV).isEmpty()) qputenv(db::ADMIN_PASSWORD_ENV, "matkhau-bench-1");
    db::set_db_path(path);
    db::init_db();
    return db::get_connection(path);
}

// The build function runs when the file does not exist yet, and its result is found again by file
// name. A change in what it builds therefore needs a new name.
std::unique_ptr<db::Connection> kept_database(const QString& file_name,
                                              const std::function<void(db::Connection&)>& build) {
    const QString path = QDir(bench_dir()).filePath(file_name);
    if (!QFile::exists(path)) {
        const QString partial = path + QStringLiteral(".partial");
        // An interrupted run may have left this file behind; building on top of it would mix two
        // sets of rows.
        QFile::remove(partial);
        open_database(partial);
        db::init_db();
        {
            // The connection lives in a block of its own, so it is closed before the file is
            // renamed.
            auto conn = db::get_connection(partial);
            std::fprintf(stderr, "building %s\n", qPrintable(path));
            build(*conn);
        }
        if (!QFile::rename(partial, path)) std::fprintf(stderr, "cannot keep %s\n", qPrintable(path));
    }
    // Needed again after a build too, since the path was then set to the partial file.
    open_database(path);
    db::init_db();  // brings a kept file to the present schema
    return db::get_connection(path);
}

namespace {

// Makes the one-year company from nothing and returns it open. It replaces a file already at the
// path, but not before the new one is complete.
std::unique_ptr<db::Connection> generate(int vouchers, const QString& path) {
    const QString partial = path + QStringLiteral(".partial");
    QFile::remove(partial);
    open_database(partial);
    db::init_db();
    auto conn = db::get_connection(partial);
    session::SystemScope system;
    add_partners(*conn);
    std::fprintf(stderr, "generating %d vouchers into %s\n", vouchers, qPrintable(path));
    // 12,000 vouchers go in as batches of 5,000, 5,000 and 2,000, each committed by itself, so no
    // single transaction holds the whole year.
    for (int first = 0; first < vouchers; first += BATCH) {
        db::Tx tx(*conn);
        // The last argument is the size of the whole year and not of the batch; the dates are
        // spread by it, and each batch would otherwise run from January to December.
        post_generated_vouchers(*conn, first, std::min(BATCH, vouchers - first), vouchers);
        tx.commit();
    }
    db::refresh_statistics(*conn);
    // Closed before the rename, then opened again under the final name.
    conn.reset();
    QFile::remove(path);
    if (!QFile::rename(partial, path)) std::fprintf(stderr, "cannot keep %s\n", qPrintable(path));
    db::set_db_path(path);
    return db::get_connection(path);
}

}  // namespace

namespace {

// The kept one-year company with the years before it added: each earlier
// year the same vouchers, lines and register of VAT invoices, dated that
// many years back (their numbers carry the year), written straight by
// statement so that the schema's triggers keep what they keep (the month
// totals of the accounts, the partners and the register). Built once from
// the one-year file and kept beside it, named by EARLIER_YEARS_VERSION too.
void add_earlier_years(db::Connection& conn, int years) {
    session::SystemScope system;
    // Read before anything is added. It serves both as the step between the ids of two years and
    // as the bound that marks the original vouchers.
    const qint64 last = db::scalar(conn, QStringLiteral("SELECT MAX(id) FROM vouchers")).toLongLong();
    // For 5 years this runs 4 times. With 100,000 vouchers in a year, the copy 2 years back gets
    // the ids 200,001 to 300,000.
    for (int back = 1; back < years; ++back) {
        std::fprintf(stderr, "adding the year %d\n", COMPANY_YEAR - back);
        // Vouchers, lines and register rows of a year are committed together.
        db::Tx tx(conn);
        const QString shift = QStringLiteral("-%1 years").arg(back);
        // The bound on id limits the copy to the original year; without it the second round would
        // copy the first copy as well. The year added to the number keeps the numbers distinct, as
        // in BH0000001/2023.
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description, "
                                "partner_id, created_by) SELECT id + ?1, voucher_no || '/' || ?2, "
                                "date(voucher_date, ?3), voucher_type, description, partner_id, created_by "
                                "FROM vouchers WHERE id <= ?4"),
                 {back * last, COMPANY_YEAR - back, shift, last});
        // The lines get ids of their own, in the order of the originals, and find their copied
        // voucher by the same step added to voucher_id.
        db::exec(conn,
                 QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note, "
                                "line_date) SELECT voucher_id + ?1, debit_account, credit_account, amount, note, "
                                "date(line_date, ?2) FROM journal_lines WHERE voucher_id <= ?3 ORDER BY id"),
                 {back * last, shift, last});
        // The register of VAT invoices with its vouchers: the header fields
        // the copied voucher gives (its number where the invoice took the
        // voucher's), the dates moved back with it; its triggers keep the
        // month totals.
        db::exec(
            conn,
            QStringLiteral("INSERT INTO vat_invoices (voucher_id, side, kind, related_voucher_id, "
                           "invoice_serial, invoice_no, invoice_date, period_date, partner_id, tax_code, rate, "
                           "goods, vat) SELECT r.voucher_id + ?1, r.side, r.kind, r.related_voucher_id + ?1, "
                           "r.invoice_serial, CASE WHEN r.invoice_no = v.voucher_no THEN v.voucher_no || '/' || ?2 "
                           "ELSE r.invoice_no END, CASE WHEN r.invoice_date = '' THEN '' "
                           "ELSE date(r.invoice_date, ?3) END, date(r.period_date, ?3), r.partner_id, r.tax_code, "
                           "r.rate, r.goods, r.vat FROM vat_invoices r JOIN vouchers v ON v.id = r.voucher_id "
                           "WHERE r.voucher_id <= ?4 ORDER BY r.id"),
            {back * last, COMPANY_YEAR - back, shift, last});
        tx.commit();
    }
}

}  // namespace

// Falls back to DEFAULT_VOUCHERS when the variable is unset, is not a whole number, or is zero or
// less.
int chosen_voucher_count() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PALVERO_BENCH_VOUCHERS", &ok);
    return ok && n > 0 ? n : DEFAULT_VOUCHERS;
}

QString year_start() { return QStringLiteral("%1-01-01").arg(COMPANY_YEAR); }
QString year_end() { return QStringLiteral("%1-12-31").arg(COMPANY_YEAR); }

// Between 1 and 10: an unset or unreadable value, 0 and 1 all give 1, and 25 gives 10.
int chosen_years() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PALVERO_BENCH_YEARS", &ok);
    return ok && n > 1 ? std::min(n, 10) : 1;
}

// Zero or less means the chosen count. The connection stays open in a static map, so later calls
// with the same count return the same one, with whatever a benchmark has committed to it. The
// number of years is read when a count is first opened.
db::Connection& company(int vouchers) {
    if (vouchers <= 0) vouchers = chosen_voucher_count();
    static std::map<int, std::unique_ptr<db::Connection>> open;
    auto& slot = open[vouchers];
    if (!slot) {
        const int years = chosen_years();
        // With 100,000 vouchers the one-year file is company-100000-v1.db, and the file of five
        // years beside it company-100000-v1-5y-v2.db.
        const QString one_year =
            QDir(bench_dir()).filePath(QStringLiteral("company-%1-v%2.db").arg(vouchers).arg(GENERATOR_VERSION));
        const QString path = years == 1 ? one_year
                                        : QDir(bench_dir())
                                              .filePath(QStringLiteral("company-%1-v%2-%3y-v%4.db")
                                                            .arg(vouchers)
                                                            .arg(GENERATOR_VERSION)
                                                            .arg(years)
                                                            .arg(EARLIER_YEARS_VERSION));
        if (years > 1 && !QFile::exists(path)) {
            // The copy below needs the one-year file. The connection generate returns is dropped
            // at once, so the file is closed when it is copied.
            if (!QFile::exists(one_year)) generate(vouchers, one_year).reset();
            const QString partial = path + QStringLiteral(".partial");
            QFile::remove(partial);
            QFile::copy(one_year, partial);
            open_database(partial);
            db::init_db();
            {
                auto conn = db::get_connection(partial);
                add_earlier_years(*conn, years);
                // The limit makes ANALYZE sample the indexes instead of reading them whole, which
                // would take long over several years of lines.
                db::exec_script(*conn, QStringLiteral("PRAGMA analysis_limit = 400; ANALYZE;"));
            }
            if (!QFile::rename(partial, path)) std::fprintf(stderr, "cannot keep %s\n", qPrintable(path));
        }
        if (QFile::exists(path)) {
            open_database(path);
            db::init_db();  // brings a kept file to the present schema
            slot = db::get_connection(path);
            // Takes the automatic backup's settings out of the kept file, so that no backup set up
            // in an earlier run starts in the middle of a measurement.
            db::exec(*slot, QStringLiteral("DELETE FROM settings WHERE key IN (?, ?, ?, ?)"),
                     {QString::fromLatin1(backup_restore::AUTO_BACKUP_ENABLED_KEY),
                      QString::fromLatin1(backup_restore::AUTO_BACKUP_DIR_KEY),
                      QString::fromLatin1(backup_restore::AUTO_BACKUP_INTERVAL_KEY),
                      QString::fromLatin1(backup_restore::AUTO_BACKUP_LAST_KEY)});
        } else {
            // Reached when the file of a single year does not exist yet.
            slot = generate(vouchers, path);
        }
    }
    return *slot;
}

// The first customer, met at the indexes 0, 150, 300 and so on. These are all multiples of ten, so
// its vouchers are all sales on credit.
qint64 busy_customer_id(db::Connection& conn) { return partner_id(conn, QStringLiteral("KH0001")); }

// Ten kinds of voucher in turn, each with two lines: sales on credit,
// purchases on credit, customer receipts, supplier payments, cost of sales
// with an expense, and cash expenses with input VAT. The dates run through the
// year in posting order.
void post_generated_vouchers(db::Connection& conn, int first_index, int count, int year_size) {
    using voucher_approval::PostingLine;
    const QDate jan1(COMPANY_YEAR, 1, 1);
    const int days = jan1.daysInYear();
    for (int i = first_index; i < first_index + count; ++i) {
        // The index is multiplied by the days before the division, in 64 bits, so no day is lost
        // to rounding: voucher 50,000 of 100,000 falls 182 days after 1 January, on 2 July in
        // 2025. An index past year_size starts again in January.
        const QString date =
            jan1.addDays(static_cast<qint64>(i % year_size) * days / std::max(1, year_size)).toString(Qt::ISODate);
        const QString customer = QStringLiteral("KH%1").arg(1 + i % CUSTOMERS, 4, 10, QChar('0'));
        const QString supplier = QStringLiteral("NCC%1").arg(1 + i % SUPPLIERS, 4, 10, QChar('0'));
        const double a = amount_of(i, 1, 100000, 50000000);
        // A tenth of the amount, exact since amounts are whole thousands. It is also the amount of
        // the second line in vouchers without tax, such as the part of a receipt that goes to
        // 1121.
        const double vat = std::round(a / 10.0);
        QString type, no, description;
        std::optional<qint64> partner;
        std::vector<PostingLine> lines;
        // Of ten vouchers three are sales, two purchases, two receipts, one a supplier payment,
        // one a cost of sales and one a cash expense. A change in these shares changes the line
        // counts of every account, so the kept files then need a new GENERATOR_VERSION.
        switch (i % 10) {
            case 0:
            case 1:
            case 2:
                type = QStringLiteral("BH");
                description = QStringLiteral("Bán hàng cho ") + customer;
                partner = partner_id(conn, customer);
                // Debit account first, then credit: the customer owes the sale and the tax on it.
                lines = {{"131", "511", a, {}, {}}, {"131", "3331", vat, {}, {}}};
                break;
            case 3:
            case 4:
                type = QStringLiteral("MH");
                description = QStringLiteral("Mua hàng của ") + supplier;
                partner = partner_id(conn, supplier);
                lines = {{"1561", "331", a, {}, {}}, {"1331", "331", vat, {}, {}}};
                break;
            case 5:
            case 6:
                type = QStringLiteral("PT");
                description = QStringLiteral("Thu tiền khách hàng ") + customer;
                partner = partner_id(conn, customer);
                lines = {{"1111", "131", a, {}, QStringLiteral("Tiền mặt")}, {"1121", "131", vat, {}, {}}};
                break;
            case 7:
                type = QStringLiteral("PC");
                description = QStringLiteral("Trả tiền nhà cung cấp ") + supplier;
                partner = partner_id(conn, supplier);
                lines = {{"331", "1121", a, {}, {}}, {"331", "1111", vat, {}, {}}};
                break;
            case 8:
                // This kind and the next leave partner empty, so the books also hold vouchers
                // without a partner.
                type = QStringLiteral("PKT");
                description = QStringLiteral("Giá vốn và chi phí bán hàng");
                lines = {{"632", "1561", a, {}, {}}, {"6421", "1111", vat, {}, {}}};
                break;
            default:
                type = QStringLiteral("PC");
                description = QStringLiteral("Chi phí quản lý");
                lines = {{"6422", "1111", a, {}, QStringLiteral("Văn phòng phẩm")}, {"1331", "1111", vat, {}, {}}};
                break;
        }
        // The running index is in the number, so no two are alike even though two of the kinds
        // share the type PC. Index 0 gives BH0000001.
        no = type + QString::number(i + 1).rightJustified(7, QChar('0'));
        // Goes through the program's own posting instead of plain inserts, so the generated books
        // are written the way entered vouchers are.
        voucher_approval::submit_or_post(conn, type, no, date, description, partner, lines, QStringLiteral("bench"));
    }
}

// On Linux, writing 5 to this file sets the process's peak resident size back to its present size,
// so the next reading covers what follows. On a system without the file the stream does not open
// and nothing happens.
void reset_peak_memory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Reads the peak from the VmHWM line, which the kernel gives in kB: "VmHWM: 204800 kB" becomes
// 200. The six characters of the label are cut off, and stod stops at the unit. Without such a
// line the result is 0.
double peak_memory_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Takes a copy of the whole settings table, so that a benchmark may change settings while this
// object lives.
KeptSettings::KeptSettings(db::Connection& conn) : conn_(conn) {
    for (const db::Row& row : db::query(conn, QStringLiteral("SELECT key, value FROM settings")))
        rows_.emplace_back(row.text(QStringLiteral("key")), row[QStringLiteral("value")]);
}

// Puts the table back as it was copied; settings added in the meantime go too. The connection must
// still be open at this point.
KeptSettings::~KeptSettings() {
    // Deletion and re-insertion are one transaction, so a failure between them does not leave the
    // table empty.
    db::Tx tx(conn_);
    db::exec(conn_, QStringLiteral("DELETE FROM settings"));
    for (const auto& [key, value] : rows_)
        db::exec(conn_, QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?)"), {key, value});
    tx.commit();
}

}  // namespace bench_support
