// Column migration and the one-time data fixes.
//
// The schema script creates a table only when it is missing and never changes
// one that exists. The columns the program gained over time reach every
// database, new or old, through migrate(): each is added with ALTER TABLE
// while it is missing, and committed at once, so that a failure half-way
// leaves the columns added so far in place and the next start adds the rest.
#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db.h"
#include "core/db_company.h"
#include "core/numtext.h"
#include "core/period_totals.h"
#include "core/stock_moves.h"
#include "core/vat_filing.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_declaration.h"
#include "core/vat_invoices_repair.h"
#include "core/vat_reading_before_register.h"
#include "core/vat_reading_upgrade.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace db {
namespace {

struct ColumnDef {
    const char* name;
    const char* definition;
};

// One table's columns, added in order after the table's present columns have
// been read. Every name and definition is a constant of the program.
struct ColumnGroup {
    const char* table;
    std::vector<ColumnDef> columns;
};

// Columns that older databases may lack and that the schema script also names
// (password_resets.purpose, warehouses.account_code, the three references of
// inventory_moves, the approval columns of vouchers and the company columns
// of users) are added here without references.
const std::vector<ColumnGroup> GROUPS_BEFORE_COMPANY_MOVE = {
    // The keys of the data file's mark (db::mark_save), first: the saves of
    // the upgrade are keyed.
    {"data_file_mark", {{"save_key", "TEXT"}, {"prior_save_key", "TEXT"}}},
    {"password_resets",
     {
         {"purpose", "TEXT NOT NULL DEFAULT 'password_reset'"},
         {"failed_attempts", "INTEGER NOT NULL DEFAULT 0"},
     }},
    {"warehouses", {{"account_code", "TEXT"}}},
    {"inventory_moves",
     {
         {"production_order_id", "INTEGER"},
         {"warehouse_id", "INTEGER"},
         {"shelf_id", "INTEGER"},
         {"lot_no", "TEXT"},
         {"expiry_date", "TEXT"},
         {"invoice_unit_price", "REAL"},
     }},
    {"items",
     {
         {"min_stock", "REAL"},
         {"max_stock", "REAL"},
         {"secondary_unit", "TEXT"},
         {"conversion_factor", "REAL"},
     }},
    {"vouchers", {{"department", "TEXT"}}},
    {"journal_lines",
     {
         {"cost_item", "TEXT"},
         {"department", "TEXT"},
     }},
    {"fixed_assets",
     {
         {"disposal_date", "TEXT"},
         {"disposal_reason", "TEXT"},
         {"disposal_voucher_id", "INTEGER"},
     }},
    {"tools",
     {
         {"disposal_date", "TEXT"},
         {"disposal_reason", "TEXT"},
         {"disposal_voucher_id", "INTEGER"},
     }},
    {"partners",
     {
         {"group_code", "TEXT"},
         {"email", "TEXT"},
         {"credit_limit", "REAL"},
         {"active", "INTEGER NOT NULL DEFAULT 1"},
     }},
    {"product_bom", {{"group_code", "TEXT"}}},
    {"vouchers",
     {
         {"created_by", "TEXT"},
         {"approved_by", "TEXT"},
         {"approved_at", "TEXT"},
     }},
    {"vouchers",
     {
         {"contract_id", "INTEGER"},
         {"invoice_no", "TEXT"},
         {"invoice_serial", "TEXT"},
         {"invoice_date", "TEXT"},
         {"due_date", "TEXT"},
         {"contact_person", "TEXT"},
         {"transaction_address", "TEXT"},
         {"cost_item", "TEXT"},
     }},
    {"users",
     {
         {"company_name", "TEXT"},
         {"tax_code", "TEXT"},
         {"address", "TEXT"},
         {"phone", "TEXT"},
         {"director", "TEXT"},
         {"chief_accountant", "TEXT"},
         {"accountant", "TEXT"},
         {"cashier", "TEXT"},
         {"warehouse_keeper", "TEXT"},
         {"loai_hinh_don_vi", "TEXT NOT NULL DEFAULT ''"},
     }},
};

const std::vector<ColumnGroup> GROUPS_AFTER_COMPANY_MOVE = {
    {"vouchers",
     {
         {"einvoice_status", "TEXT"},
         {"einvoice_transaction_id", "TEXT"},
         {"einvoice_reservation_code", "TEXT"},
         {"einvoice_code_of_tax", "TEXT"},
     }},
    // The approval queue keeps every header field of a voucher and the
    // department of each line, so that re-approval loses nothing.
    {"pending_vouchers",
     {
         {"department", "TEXT"},
         {"contract_id", "INTEGER"},
         {"invoice_no", "TEXT"},
         {"invoice_serial", "TEXT"},
         {"invoice_date", "TEXT"},
         {"due_date", "TEXT"},
         {"contact_person", "TEXT"},
         {"transaction_address", "TEXT"},
         {"cost_item", "TEXT"},
         {"einvoice_status", "TEXT"},
         {"einvoice_transaction_id", "TEXT"},
         {"einvoice_reservation_code", "TEXT"},
         {"einvoice_code_of_tax", "TEXT"},
     }},
    {"pending_voucher_lines", {{"department", "TEXT"}}},
    // The voucher date repeated on each line, so that the books reach a
    // line's date through an index instead of a lookup of its voucher.
    {"journal_lines", {{"line_date", "TEXT"}}},
    // A voiding voucher ("HDH") records the voucher it reverses, in the books
    // and through the approval queue, so that no voucher is voided twice.
    {"vouchers", {{"voided_voucher_id", "INTEGER"}}},
    {"pending_vouchers", {{"voided_voucher_id", "INTEGER"}}},
    // The handover voucher of a closed project (see HANDOVER_TRIGGER).
    {"construction_projects", {{"handover_voucher_id", "INTEGER"}}},
    // What an asset or tool brought into the books had been depreciated
    // (allocated) before them, and over how many months.
    {"fixed_assets",
     {
         {"prior_accumulated", "REAL NOT NULL DEFAULT 0"},
         {"prior_months", "INTEGER NOT NULL DEFAULT 0"},
     }},
    {"tools",
     {
         {"prior_accumulated", "REAL NOT NULL DEFAULT 0"},
         {"prior_months", "INTEGER NOT NULL DEFAULT 0"},
     }},
    // The first month whose installment follows a carried amount stated on
    // an item after some of its months were posted (no value when it never
    // was): the months before it are kept as they were posted.
    {"fixed_assets", {{"restated_from", "TEXT"}}},
    {"tools", {{"restated_from", "TEXT"}}},
    // The mark a goods line is invoiced at in place of a rate of 0 ("KCT",
    // "KKKNT"; no value for a rate): on the stock move of each goods line of
    // a trading voucher, and on the lines of the orders and quotations.
    {"inventory_moves", {{"vat_mark", "TEXT"}}},
    {"purchase_order_lines", {{"vat_mark", "TEXT"}}},
    {"sales_quote_lines", {{"vat_mark", "TEXT"}}},
    // What a journal line records of its invoice (the rate or mark a VAT
    // line carries and its goods value; no value on lines that record none),
    // in the books and through the approval queue; and the invoice an
    // adjusting invoice adjusts.
    {"journal_lines", {{"vat_rate", "TEXT"}, {"vat_goods", "REAL"}}},
    {"pending_voucher_lines", {{"vat_rate", "TEXT"}, {"vat_goods", "REAL"}}},
    {"vouchers", {{"adjusted_voucher_id", "INTEGER"}}},
    {"pending_vouchers", {{"adjusted_voucher_id", "INTEGER"}}},
    // The VAT rate a sold goods line was invoiced at, on its stock issue, so
    // that its e-invoice states the rate the sale recorded (no value for
    // other moves and for the sales of before).
    {"inventory_moves", {{"vat_rate", "REAL"}}},
    // A move of a pair that changes the value of goods held and not their
    // quantity (a later purchase cost, a price reduction: 1); and the invoice
    // a sale price was written by, whose deletion takes the price with it.
    {"inventory_moves", {{"value_only", "INTEGER NOT NULL DEFAULT 0"}}},
    {"item_price_history", {{"voucher_id", "INTEGER REFERENCES vouchers(id) ON DELETE CASCADE"}}},
    // The last day of an employment ("yyyy-MM-dd"; no value while it lasts).
    {"employees", {{"end_date", "TEXT"}}},
    // The import of a bank statement line (see bank_statements).
    {"bank_statement_lines", {{"statement_id", "INTEGER REFERENCES bank_statements(id)"}}},
    // The place of a move in the order the moves were written, where it is
    // not its own id: a move an edit wrote in place of the old version's
    // stands where that one stood (what counted the old version, an issue's
    // cost, a later cost's split, counted it). No value: its id.
    {"inventory_moves", {{"entry_rank", "INTEGER"}}},
    // The voucher that bought an asset or tool, and whether it came into the
    // books with the openings of its accounts instead (1)
    // (core/register_purchases.h).
    {"fixed_assets",
     {
         {"purchase_voucher_id", "INTEGER REFERENCES vouchers(id) ON DELETE SET NULL"},
         {"brought_in", "INTEGER NOT NULL DEFAULT 0"},
     }},
    {"tools",
     {
         {"purchase_voucher_id", "INTEGER REFERENCES vouchers(id) ON DELETE SET NULL"},
         {"brought_in", "INTEGER NOT NULL DEFAULT 0"},
     }},
};

// Indexes over columns that older databases gain only through the groups
// above. The balance of one item reads its moves in the order of date and id
// from the first index alone, without touching the table; the second finds a
// voucher's moves when the voucher is deleted or shown; the third the
// value-only moves of an item (the value guard's later costs and
// reductions). The index of item and
// date alone that older databases carry begins both the first and the
// guard's narrow index of quantities, so it serves no read and is dropped.
const char* const STOCK_INDEXES =
    "CREATE INDEX IF NOT EXISTS idx_moves_item_balance ON inventory_moves "
    "(item_id, move_date, id, move_type, quantity, unit_cost, warehouse_id, shelf_id, voucher_id);"
    "CREATE INDEX IF NOT EXISTS idx_moves_voucher ON inventory_moves (voucher_id);"
    "CREATE INDEX IF NOT EXISTS idx_moves_value_only ON inventory_moves (item_id, voucher_id) WHERE value_only = 1;"
    "DROP INDEX IF EXISTS idx_moves_item_date;";

// The cost an order collected: its moves and its cost entries, read from
// these indexes alone, order by order (one order, or every order at once for
// the lists).
const char* const PRODUCTION_INDEXES =
    "CREATE INDEX IF NOT EXISTS idx_moves_production_order ON inventory_moves "
    "(production_order_id, move_type, note, quantity, unit_cost) WHERE production_order_id IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_order_cost_entries_order ON order_cost_entries (order_id, amount);";

// The searches for an invoice booked before compare invoice numbers without
// their leading zeros (LTRIM(invoice_no, '0')); the index on that very
// expression spares them a pass over every voucher.
const char* const INVOICE_INDEXES =
    "CREATE INDEX IF NOT EXISTS idx_vouchers_invoice_digits ON vouchers (LTRIM(invoice_no, '0'));"
    "CREATE INDEX IF NOT EXISTS idx_vouchers_adjusted ON vouchers (adjusted_voucher_id) "
    "WHERE adjusted_voucher_id IS NOT NULL;";

// The sale-price rows an invoice wrote, by its number, the item and the date,
// in the order written: the sales analyses take a move's price row from it.
// By item and date: the last price of an item before a day, in one seek.
const char* const SALES_PRICE_INDEXES =
    "CREATE INDEX IF NOT EXISTS idx_price_history_voucher ON item_price_history "
    "(voucher_no, item_id, price_date, id);"
    "CREATE INDEX IF NOT EXISTS idx_price_history_item ON item_price_history (item_id, price_date, id);";

// A disposal records its voucher on the asset or tool it took out of use;
// deleting that voucher puts the item back in use, in the same statement.
const char* const DISPOSAL_TRIGGER = R"SQL(
CREATE TRIGGER IF NOT EXISTS trg_vouchers_disposal_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type IN ('TLTS', 'TLCC')
BEGIN
    UPDATE fixed_assets SET active = 1, disposal_date = NULL, disposal_reason = NULL, disposal_voucher_id = NULL
    WHERE disposal_voucher_id = OLD.id;
    UPDATE tools SET active = 1, disposal_date = NULL, disposal_reason = NULL, disposal_voucher_id = NULL
    WHERE disposal_voucher_id = OLD.id;
END;
)SQL";

// The items a voucher bought, which every removal of a voucher asks for
// (core/register_purchases.h) and the deletion's foreign key looks up.
const char* const PURCHASE_LINK_INDEXES =
    "CREATE INDEX IF NOT EXISTS idx_fixed_assets_purchase ON fixed_assets (purchase_voucher_id) "
    "WHERE purchase_voucher_id IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_tools_purchase ON tools (purchase_voucher_id) "
    "WHERE purchase_voucher_id IS NOT NULL;";

// A finished-goods receipt that goes reopens the production orders it closed
// (those its finished-goods moves name), in the same statement, so that their
// collected cost can be received again.
const char* const FINISHED_GOODS_TRIGGER = R"SQL(
CREATE TRIGGER IF NOT EXISTS trg_vouchers_finished_goods_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type = 'NTP'
BEGIN
    UPDATE production_orders SET status = 'open'
    WHERE id IN (SELECT production_order_id FROM inventory_moves
                 WHERE voucher_id = OLD.id AND move_type = 'IN' AND note = 'Nhập thành phẩm'
                   AND production_order_id IS NOT NULL);
END;
)SQL";

// The voiding voucher of a voucher, and the statement line matched to a
// journal line: the bank reconciliation reads every line of an account that
// no statement line names, and the deletion asks both of one voucher. The
// lines of one import, which its removal reads and deletes.
const char* const RECONCILIATION_INDEXES =
    "CREATE INDEX IF NOT EXISTS idx_vouchers_voided ON vouchers (voided_voucher_id) "
    "WHERE voided_voucher_id IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_statement_lines_matched ON bank_statement_lines (matched_journal_line_id) "
    "WHERE matched_journal_line_id IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_statement_lines_account_date ON bank_statement_lines (account_code, stmt_date);"
    "CREATE INDEX IF NOT EXISTS idx_statement_lines_statement ON bank_statement_lines (statement_id);";

// Each side of an account's lines with their dates and vouchers: the balances
// per partner (open debts, debt summaries, the debt checks) join the lines of
// 131 or 331 to their vouchers from these indexes alone, without reading the
// lines. The credit side's index replaces the one of account, date and amount,
// which it begins with.
const char* const PARTNER_LINE_INDEXES =
    "CREATE INDEX IF NOT EXISTS idx_lines_debit_voucher ON journal_lines "
    "(debit_account, line_date, voucher_id, amount);"
    "CREATE INDEX IF NOT EXISTS idx_lines_credit_voucher ON journal_lines "
    "(credit_account, line_date, voucher_id, amount);"
    "DROP INDEX IF EXISTS idx_lines_credit_date;";
// The indexes of the working year's screens: the distinct descriptions of a
// type with their latest dates (the entry forms' proposals), one step of the
// index per text, partial so that only a read naming the description takes
// it; the names of the audit log's users, one step per name, and the log of
// one user or one action newest first.
const char* const SCREEN_READ_INDEXES = R"SQL(
CREATE INDEX IF NOT EXISTS idx_vouchers_type_description ON vouchers (voucher_type, description, voucher_date)
    WHERE description IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_audit_username ON audit_log (username) WHERE username IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_audit_action ON audit_log (action);
)SQL";

// A project handover that goes reopens the project it closed, in the same
// statement, so that its collected cost does not stay on 154 with nowhere to go.
const char* const HANDOVER_TRIGGER = R"SQL(
CREATE TRIGGER IF NOT EXISTS trg_vouchers_handover_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type = 'KCCT'
BEGIN
    UPDATE construction_projects SET status = 'open', handover_voucher_id = NULL
    WHERE handover_voucher_id = OLD.id;
END;
)SQL";

// ---------------------------------------------------------------- voucher removal links
//
// What lets a voucher leave the books without leaving a register behind
// (see core/db_voucher_delete.h): a quotation or purchase order keeps the
// status it had before its conversion, so that deleting or voiding the
// voucher puts it back, and the voucher of a void that released it
// (voided_conversion_id), so that deleting the voiding voucher brings the
// conversion back; the vouchers one assembly or disassembly posts together
// name the operation's first voucher (operation_id) and are deleted together;
// the accounting voucher of an e-invoice's fees names the receipt it was
// booked beside (fee_of_voucher_id; the void of one the void of the other),
// with which it is one document.
const std::vector<ColumnGroup> REMOVAL_LINK_COLUMNS = {
    {"sales_quotes",
     {
         {"status_before_conversion", "TEXT"},
         {"voided_conversion_id", "INTEGER"},
     }},
    {"purchase_orders",
     {
         {"status_before_conversion", "TEXT"},
         {"voided_conversion_id", "INTEGER"},
     }},
    {"vouchers", {{"operation_id", "INTEGER"}}},
    {"vouchers", {{"fee_of_voucher_id", "INTEGER"}}},
};

// A converted voucher that goes, or is voided, returns its document to the
// status before the conversion ("da_xac_nhan" for a quotation and "da_gui"
// for an order converted before that status was kept); a voiding voucher
// that goes marks the document converted into the voided voucher again,
// unless it was converted anew meanwhile (the deletion refuses that case).
// Conversions voided before these triggers existed are released once; the
// statement finds nothing the next time. The indexes serve the deletion's
// checks and cascades of the entries posted by a voucher.
const char* const REMOVAL_LINK_TRIGGERS = R"SQL(
CREATE TRIGGER IF NOT EXISTS trg_vouchers_conversion_delete
BEFORE DELETE ON vouchers
BEGIN
    UPDATE sales_quotes SET status = COALESCE(status_before_conversion, 'da_xac_nhan'),
        status_before_conversion = NULL, converted_voucher_id = NULL
    WHERE converted_voucher_id = OLD.id;
    UPDATE purchase_orders SET status = COALESCE(status_before_conversion, 'da_gui'),
        status_before_conversion = NULL, converted_voucher_id = NULL
    WHERE converted_voucher_id = OLD.id;
    UPDATE sales_quotes SET status_before_conversion = status, status = 'da_xuat_hoa_don',
        converted_voucher_id = voided_conversion_id, voided_conversion_id = NULL
    WHERE voided_conversion_id = OLD.voided_voucher_id AND converted_voucher_id IS NULL;
    UPDATE purchase_orders SET status_before_conversion = status, status = 'da_nhan_hang',
        converted_voucher_id = voided_conversion_id, voided_conversion_id = NULL
    WHERE voided_conversion_id = OLD.voided_voucher_id AND converted_voucher_id IS NULL;
END;

CREATE TRIGGER IF NOT EXISTS trg_vouchers_conversion_void
AFTER UPDATE OF voided_voucher_id ON vouchers
WHEN NEW.voided_voucher_id IS NOT NULL
BEGIN
    UPDATE sales_quotes SET status = COALESCE(status_before_conversion, 'da_xac_nhan'),
        status_before_conversion = NULL, converted_voucher_id = NULL, voided_conversion_id = NEW.voided_voucher_id
    WHERE converted_voucher_id = NEW.voided_voucher_id;
    UPDATE purchase_orders SET status = COALESCE(status_before_conversion, 'da_gui'),
        status_before_conversion = NULL, converted_voucher_id = NULL, voided_conversion_id = NEW.voided_voucher_id
    WHERE converted_voucher_id = NEW.voided_voucher_id;
END;

UPDATE sales_quotes SET status = COALESCE(status_before_conversion, 'da_xac_nhan'),
    status_before_conversion = NULL, voided_conversion_id = converted_voucher_id, converted_voucher_id = NULL
WHERE converted_voucher_id IN (SELECT voided_voucher_id FROM vouchers WHERE voided_voucher_id IS NOT NULL);
UPDATE purchase_orders SET status = COALESCE(status_before_conversion, 'da_gui'),
    status_before_conversion = NULL, voided_conversion_id = converted_voucher_id, converted_voucher_id = NULL
WHERE converted_voucher_id IN (SELECT voided_voucher_id FROM vouchers WHERE voided_voucher_id IS NOT NULL);

CREATE INDEX IF NOT EXISTS idx_vouchers_operation ON vouchers (operation_id) WHERE operation_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_vouchers_fee_of ON vouchers (fee_of_voucher_id) WHERE fee_of_voucher_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_order_cost_entries_voucher ON order_cost_entries (voucher_id);
CREATE INDEX IF NOT EXISTS idx_depreciation_entries_voucher ON depreciation_entries (voucher_id);
CREATE INDEX IF NOT EXISTS idx_tool_allocation_entries_voucher ON tool_allocation_entries (voucher_id);
)SQL";

const QString ROUNDED_FLAG = QStringLiteral("legacy_amounts_rounded");
const QString LINES_DATED_FLAG = QStringLiteral("journal_lines_dated");
const QString ITEM_OPENINGS_PLACED_FLAG = QStringLiteral("item_openings_placed");
const QString TYPED_CODES_ENDED_FLAG = QStringLiteral("typed_reset_codes_ended");

// Every journal line carries its voucher's date in `line_date`. Whoever
// writes a line, the insert trigger sets the date when the writer did not
// give the right one, and a voucher whose date changes takes its lines along.
// Lines written before the column existed get their date once here. The two
// line indexes carry the date and the amount, so that balances and movements
// are read from an index alone: one by debit and credit account (the trial
// balance groups every pair of accounts in one pass), one by credit account
// and date. A third holds the lines in the general journal's order (date,
// voucher, line), so the journal walks it without sorting or going through
// the vouchers' date index. The partner ledger finds a partner's vouchers by
// date. The VAT listings find the vouchers with output (3331) or input (1331)
// VAT lines of a period from a small index of those lines alone.
void date_journal_lines(Connection& conn, const ProgressReport& report) {
    Tx tx(conn);
    exec_script(conn, QStringLiteral(R"SQL(
CREATE TRIGGER IF NOT EXISTS trg_journal_lines_date_insert
AFTER INSERT ON journal_lines
WHEN NEW.line_date IS NOT (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
BEGIN
    UPDATE journal_lines SET line_date = (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
    WHERE id = NEW.id;
END;

CREATE TRIGGER IF NOT EXISTS trg_journal_lines_date_update
AFTER UPDATE OF voucher_id, line_date ON journal_lines
WHEN NEW.line_date IS NOT (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
BEGIN
    UPDATE journal_lines SET line_date = (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
    WHERE id = NEW.id;
END;

CREATE TRIGGER IF NOT EXISTS trg_vouchers_date_lines
AFTER UPDATE OF voucher_date ON vouchers
WHEN NEW.voucher_date IS NOT OLD.voucher_date
BEGIN
    UPDATE journal_lines SET line_date = NEW.voucher_date WHERE voucher_id = NEW.id;
END;
)SQL"));
    // The back-fill reads every line, so it runs once, not at every start:
    // from then on the triggers keep the dates.
    if (!has_setting(conn, LINES_DATED_FLAG)) {
        // One statement: the count says what it goes through, before and
        // after.
        Progress progress{QStringLiteral("Đang ghi ngày chứng từ vào các dòng bút toán…"), 0, 0,
                          QStringLiteral("dòng bút toán")};
        if (report)
            progress.total =
                scalar(conn, QStringLiteral("SELECT COUNT(*) FROM journal_lines WHERE line_date IS NULL")).toLongLong();
        if (progress.total > 0) report(progress);
        exec(conn, QStringLiteral("UPDATE journal_lines SET line_date = "
                                  "(SELECT voucher_date FROM vouchers v WHERE v.id = journal_lines.voucher_id) "
                                  "WHERE line_date IS NULL"));
        progress.done = progress.total;
        if (progress.total > 0) report(progress);
        exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"), {LINES_DATED_FLAG});
    }
    exec_script(conn, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_lines_pair_date ON journal_lines "
                                     "(debit_account, credit_account, line_date, amount);"
                                     "CREATE INDEX IF NOT EXISTS idx_lines_date_voucher ON journal_lines "
                                     "(line_date, voucher_id);"
                                     "CREATE INDEX IF NOT EXISTS idx_vouchers_partner_date ON vouchers "
                                     "(partner_id, voucher_date);"
                                     "CREATE INDEX IF NOT EXISTS idx_lines_output_vat ON journal_lines "
                                     "(line_date, voucher_id, credit_account) WHERE credit_account = '3331';"
                                     "CREATE INDEX IF NOT EXISTS idx_lines_input_vat ON journal_lines "
                                     "(line_date, voucher_id, debit_account) WHERE debit_account = '1331';"));
    tx.commit();
}

// Reads the table's present columns once, then adds each missing column of
// the group, committing after each one. A column added with a default gives
// that default to the rows already in the table.
void add_missing_columns(Connection& conn, const ColumnGroup& group) {
    const QString table = QString::fromLatin1(group.table);
    const QStringList present_list = table_columns(conn, table);
    const QSet<QString> present(present_list.cbegin(), present_list.cend());
    for (const ColumnDef& col : group.columns) {
        const QString name = QString::fromLatin1(col.name);
        if (present.contains(name)) continue;
        Tx tx(conn);
        exec(conn,
             QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(table, name, QString::fromLatin1(col.definition)));
        tx.commit();
    }
}

// Openings that earlier versions dated 1 January of the year they open are
// dated the day before, once in the life of a database, with what goes with
// them (stock moves, project cost entries, off-balance entries; the lines
// follow their voucher's date by trigger): an opening is the balance at the
// start of the year, never one of its movements. Balances at any day from
// that 1 January on are unchanged.
//
// No migration writes into the locked period: an opening whose day before is
// locked keeps its date, and its year reads it as before (as a movement of
// that year), as the closed year's filed statements read it. (The earliest
// openings' date, which a new opening would join, is then locked too, or is
// that very 1 January: the day before being the lock date itself.) Each
// opening moved or kept is named in the audit log and once to the
// administrator. The flag marks the move as done on the files of the
// versions between, which moved openings before the file carried a version.
const QString OPENINGS_DATED_FLAG = QStringLiteral("openings_dated_before_year");
// How many openings the administrator's note names of each kind; the audit
// log names them all.
constexpr int NOTED_OPENINGS = 20;

QString noted_openings(const std::vector<Row>& rows, const std::function<QString(const Row&)>& shown) {
    QStringList names;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(NOTED_OPENINGS); ++i) names << shown(rows[i]);
    QString text = names.join(QStringLiteral(", "));
    if (rows.size() > static_cast<size_t>(NOTED_OPENINGS))
        text += QStringLiteral(" và %1 chứng từ khác").arg(rows.size() - NOTED_OPENINGS);
    return text;
}

void date_openings_before_their_year(Connection& conn, const ProgressReport&) {
    if (has_setting(conn, OPENINGS_DATED_FLAG)) return;
    const QString lock = get_locked_until(conn).value_or(QString());
    Tx tx(conn);
    // Any day is after the empty text: without a lock every opening moves.
    const QString day_before = QStringLiteral("date(voucher_date, '-1 day')");
    const QString first_of_january = QStringLiteral("voucher_type = 'SDDK' AND substr(voucher_date, 6, 5) = '01-01'");
    std::vector<Row> moved, kept;
    for (Row& row : query(conn,
                          QStringLiteral("SELECT id, voucher_no, voucher_date, %1 AS day_before, "
                                         "COALESCE(%1 > ?, 0) AS moves FROM vouchers WHERE %2 "
                                         "ORDER BY voucher_date, voucher_no, id")
                              .arg(day_before, first_of_january),
                          {lock}))
        (row.integer(QStringLiteral("moves")) != 0 ? moved : kept).push_back(std::move(row));
    exec(conn,
         QStringLiteral("CREATE TEMP TABLE moved_openings AS SELECT id FROM vouchers WHERE %1 AND %2 > ?")
             .arg(first_of_january, day_before),
         {lock});
    exec_script(conn, QStringLiteral(R"SQL(
UPDATE inventory_moves SET move_date = date(move_date, '-1 day')
    WHERE voucher_id IN (SELECT id FROM moved_openings) AND substr(move_date, 6, 5) = '01-01';
UPDATE project_cost_entries SET entry_date = date(entry_date, '-1 day')
    WHERE voucher_id IN (SELECT id FROM moved_openings) AND substr(entry_date, 6, 5) = '01-01';
UPDATE off_balance_entries SET entry_date = date(entry_date, '-1 day')
    WHERE voucher_id IN (SELECT id FROM moved_openings) AND substr(entry_date, 6, 5) = '01-01';
UPDATE vouchers SET voucher_date = date(voucher_date, '-1 day') WHERE id IN (SELECT id FROM moved_openings);
DROP TABLE moved_openings;
)SQL"));

    const auto day = [](const Row& r, const char* column) {
        return date_utils::format_date_vn(r.opt_text(QString::fromLatin1(column)));
    };
    const QString locked_until = date_utils::format_date_vn(lock);
    const QString insert_audit = QStringLiteral(
        "INSERT INTO audit_log (action, table_name, record_id, summary, username) VALUES (?, 'vouchers', ?, ?, NULL)");
    for (const Row& r : moved)
        exec(conn, insert_audit,
             {QString::fromLatin1(UPGRADE_AUDIT_ACTION), r.integer(QStringLiteral("id")),
              QStringLiteral("Nâng cấp dữ liệu: chứng từ số dư đầu kỳ %1 chuyển từ ngày %2 sang ngày %3, ngày cuối "
                             "của năm trước năm nó mở.")
                  .arg(r.text(QStringLiteral("voucher_no")), day(r, "voucher_date"), day(r, "day_before"))});
    for (const Row& r : kept)
        exec(conn, insert_audit,
             {QString::fromLatin1(UPGRADE_AUDIT_ACTION), r.integer(QStringLiteral("id")),
              QStringLiteral("Nâng cấp dữ liệu: chứng từ số dư đầu kỳ %1 giữ ngày %2 vì ngày %3 nằm trong kỳ đã khóa "
                             "sổ (đến %4).")
                  .arg(r.text(QStringLiteral("voucher_no")), day(r, "voucher_date"), day(r, "day_before"),
                       locked_until)});
    if (!moved.empty() || !kept.empty()) {
        QStringList note{
            QStringLiteral("Số dư đầu kỳ nay được ghi vào ngày cuối của năm trước năm mà nó mở; các "
                           "chứng từ số dư đầu kỳ ghi ngày 01/01 đã được xem lại:")};
        if (!moved.empty())
            note << QStringLiteral("- Đã chuyển %1 chứng từ sang ngày trước đó: %2.")
                        .arg(moved.size())
                        .arg(noted_openings(moved, [&](const Row& r) {
                            return QStringLiteral("%1 (%2 → %3)")
                                .arg(r.text(QStringLiteral("voucher_no")), day(r, "voucher_date"),
                                     day(r, "day_before"));
                        }));
        if (!kept.empty())
            note << QStringLiteral(
                        "- Giữ nguyên ngày của %1 chứng từ vì ngày trước đó nằm trong kỳ đã khóa sổ (đến "
                        "%2), để số liệu của kỳ đã khóa không thay đổi; các chứng từ này vẫn là phát sinh "
                        "của năm chứa ngày đó: %3.")
                        .arg(kept.size())
                        .arg(locked_until, noted_openings(kept, [&](const Row& r) {
                                 return QStringLiteral("%1 (%2)").arg(r.text(QStringLiteral("voucher_no")),
                                                                      day(r, "voucher_date"));
                             }));
        note << QStringLiteral("Từng chứng từ được ghi trong Nhật ký thao tác.");
        add_upgrade_note(conn, note.join(QLatin1Char('\n')));
    }
    exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"), {OPENINGS_DATED_FLAG});
    tx.commit();
}

// The whole block, in its own transaction: the columns first (each committed
// by add_missing_columns), then the triggers, the one-time release and the
// indexes.
void add_removal_links(Connection& conn) {
    for (const ColumnGroup& group : REMOVAL_LINK_COLUMNS) add_missing_columns(conn, group);
    Tx tx(conn);
    exec_script(conn, QString::fromUtf8(REMOVAL_LINK_TRIGGERS));
    tx.commit();
}

// Item openings were once stored in no warehouse, while every later posting
// without one goes to the default warehouse (the active one with the
// smallest id): the warehouses then did not add up to the item's stock. Such
// openings are the default warehouse's, once. (Without an active warehouse
// every posting goes to none, so there is nothing to place.)
void place_item_openings(Connection& conn, const ProgressReport&) {
    if (has_setting(conn, ITEM_OPENINGS_PLACED_FLAG)) return;
    const QVariant warehouse =
        scalar(conn, QStringLiteral("SELECT id FROM warehouses WHERE active=1 ORDER BY id LIMIT 1"));
    Tx tx(conn);
    if (!warehouse.isNull())
        exec(conn,
             QStringLiteral("UPDATE inventory_moves SET warehouse_id = ? WHERE warehouse_id IS NULL "
                            "AND voucher_id IN (SELECT id FROM vouchers WHERE voucher_type = 'SDDK')"),
             {warehouse});
    exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"),
         {ITEM_OPENINGS_PLACED_FLAG});
    tx.commit();
}

// Reset codes of older versions were kept as typed: they are ended and their
// text cleared, once (a code lives 15 minutes; the user asks again). Every
// code written since is a salted hash.
void end_typed_reset_codes(Connection& conn, const ProgressReport&) {
    if (has_setting(conn, TYPED_CODES_ENDED_FLAG)) return;
    Tx tx(conn);
    exec(conn, QStringLiteral("UPDATE password_resets SET used=1, code='' WHERE instr(code, '$') = 0 AND code <> ''"));
    exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"),
         {TYPED_CODES_ENDED_FLAG});
    tx.commit();
}

// ---------------------------------------------------------------- later purchase costs
//
// A later purchase cost ("PCPM") once raised the unit cost of the receipts it
// was spread over, on the receipts' own day, while its journal line debits
// the stock account on its own date: between the two days the stock was
// worth more than its account. It now enters the stock on its own date, as
// value-only moves of its own voucher, and its rows in
// `purchase_cost_allocations` only link it to the receipts
// (`in_receipt_cost` 0). The rows of before keep their meaning
// (`in_receipt_cost` 1: the amount is in the receipt's unit cost) and the
// deletion of their voucher still takes it off again (the trigger below).
const std::vector<ColumnGroup> PURCHASE_COST_COLUMNS = {
    {"purchase_cost_allocations", {{"in_receipt_cost", "INTEGER NOT NULL DEFAULT 1"}}},
};

const char* const PURCHASE_COST_TRIGGER = R"SQL(
DROP TRIGGER IF EXISTS trg_vouchers_purchase_cost_delete;
CREATE TRIGGER trg_vouchers_purchase_cost_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type = 'PCPM'
BEGIN
    UPDATE inventory_moves
    SET unit_cost = (quantity * unit_cost - (SELECT SUM(a.amount) FROM purchase_cost_allocations a
                                             WHERE a.voucher_id = OLD.id AND a.move_id = inventory_moves.id
                                             AND a.in_receipt_cost = 1))
                    / quantity
    WHERE id IN (SELECT move_id FROM purchase_cost_allocations WHERE voucher_id = OLD.id AND in_receipt_cost = 1);
END;
)SQL";

// The column that tells the two meanings apart, and the deletion trigger
// that reads it: part of the schema, made at every start where missing.
void link_purchase_costs(Connection& conn) {
    for (const ColumnGroup& group : PURCHASE_COST_COLUMNS) add_missing_columns(conn, group);
    // The trigger of before took every row off, whatever its meaning.
    const bool trigger_current =
        scalar(conn, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' "
                                    "AND name = 'trg_vouchers_purchase_cost_delete' AND sql LIKE '%in_receipt_cost%'"))
            .toInt() == 1;
    if (trigger_current) return;
    Tx tx(conn);
    exec_script(conn, QString::fromLatin1(PURCHASE_COST_TRIGGER));
    tx.commit();
}

// The costs of before are moved onto their own date, once, where that
// changes no figure of a locked period: the receipt lies after the lock
// date, the cost is dated after the receipt and the item is on hand on the
// cost's date. The receipt's unit cost loses the amount and the cost's
// voucher gains, per warehouse holding the item on its date, an "OUT" of
// what the warehouse holds and an "IN" of the same quantity worth the
// amount more. The stock of every day from the cost's date on keeps its
// value; the days from the receipt to the day before the cost lose the
// amount, which their stock account never had (the value-only moves go out
// at the day's average, which the order of the two writes leaves aside). The
// journal is unchanged.
// Every other row keeps its meaning.
// Each cost moved gets its audit row (the cost's voucher, the receipt, the
// item, the amount, the receipt's unit cost before and after) and the
// administrator a note naming them, as the openings' step does.
void separate_purchase_costs(Connection& conn, const ProgressReport&) {
    const std::optional<QString> locked = get_locked_until(conn);
    const QString after = (locked && !locked->isEmpty()) ? *locked : QStringLiteral("0000-00-00");
    const std::vector<Row> folded =
        query(conn,
              QStringLiteral("SELECT a.id, a.amount, m.id AS move_id, m.item_id, m.unit_cost, m.quantity, "
                             "m.move_date, p.id AS cost_id, p.voucher_no AS cost_no, p.voucher_date AS cost_date, "
                             "r.voucher_no AS receipt_no, COALESCE(i.code, '') AS item_code "
                             "FROM purchase_cost_allocations a "
                             "JOIN inventory_moves m ON m.id = a.move_id JOIN vouchers p ON p.id = a.voucher_id "
                             "LEFT JOIN vouchers r ON r.id = m.voucher_id LEFT JOIN items i ON i.id = m.item_id "
                             "WHERE a.in_receipt_cost = 1 AND m.move_date > ? AND p.voucher_date > m.move_date "
                             "AND m.quantity > 0 ORDER BY p.voucher_date, a.id"),
              {after});
    std::vector<Row> moved;
    for (const Row& row : folded) {
        const qint64 item = row.integer(QStringLiteral("item_id"));
        const QString date = row.text(QStringLiteral("cost_date"));
        const double amount = row.real(QStringLiteral("amount"));
        // Nothing held on the day: kept as it is.
        if (!shift_stock_value(conn, item, date, amount, row.integer(QStringLiteral("cost_id")),
                               QStringLiteral("Phân bổ chi phí thu mua")))
            continue;
        exec(conn, QStringLiteral("UPDATE inventory_moves SET unit_cost = MAX(0, unit_cost - ? / quantity) WHERE id=?"),
             {amount, row.integer(QStringLiteral("move_id"))});
        exec(conn, QStringLiteral("UPDATE purchase_cost_allocations SET in_receipt_cost = 0 WHERE id=?"),
             {row.integer(QStringLiteral("id"))});
        moved.push_back(row);
    }
    const auto day = [](const Row& r, const char* column) {
        return date_utils::format_date_vn(r.text(QString::fromLatin1(column)));
    };
    for (const Row& r : moved) {
        const double old_cost = r.real(QStringLiteral("unit_cost"));
        const double new_cost =
            std::max(0.0, old_cost - r.real(QStringLiteral("amount")) / r.real(QStringLiteral("quantity")));
        exec(conn,
             QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                            "VALUES (?, 'vouchers', ?, ?, NULL)"),
             {QString::fromLatin1(UPGRADE_AUDIT_ACTION), r.integer(QStringLiteral("cost_id")),
              QStringLiteral("Nâng cấp dữ liệu: chi phí mua %1 đồng của phiếu %2 cho hàng %3 chuyển khỏi giá nhập "
                             "kho của phiếu %4 ngày %5 (đơn giá %6 → %7) sang ngày %8 của phiếu chi phí; tồn kho các "
                             "ngày từ %5 đến trước %8 giảm %1 đồng, sổ cái không đổi.")
                  .arg(numtext::money(r.real(QStringLiteral("amount"))), r.text(QStringLiteral("cost_no")),
                       r.text(QStringLiteral("item_code")), r.text(QStringLiteral("receipt_no")), day(r, "move_date"),
                       numtext::money(old_cost, 2), numtext::money(new_cost, 2), day(r, "cost_date"))});
    }
    if (!moved.empty())
        add_upgrade_note(
            conn, QStringLiteral("Chi phí mua hàng phân bổ sau khi nhập kho nay vào kho ở ngày của phiếu chi phí, "
                                 "không còn cộng vào giá nhập từ ngày nhập. %1 khoản đã được chuyển (ngoài kỳ đã khóa "
                                 "sổ): giá nhập của phiếu nhập giảm và giá trị tồn kho các ngày từ ngày nhập đến "
                                 "trước ngày chi phí giảm tương ứng, đúng như tài khoản kho của các ngày đó; từ ngày "
                                 "chi phí trở đi không đổi, sổ cái không đổi: %2. Từng khoản được ghi trong Nhật ký "
                                 "thao tác.")
                      .arg(moved.size())
                      .arg(noted_openings(moved, [&](const Row& r) {
                          return QStringLiteral("%1 → %2 (%3, %4 → %5)")
                              .arg(r.text(QStringLiteral("cost_no")), r.text(QStringLiteral("receipt_no")),
                                   r.text(QStringLiteral("item_code")), day(r, "move_date"), day(r, "cost_date"));
                      })));
}

// The moves of the later purchase costs and price reductions are value-only
// (they count no units in the reports of quantities); each sale price row is
// tied to the invoice that wrote it, by id, so that a deleted invoice's price
// is no longer offered (the row of no invoice that stands keeps none).
void mark_value_only_moves_and_price_rows(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    exec(conn, QStringLiteral("UPDATE inventory_moves SET value_only = 1 WHERE value_only = 0 AND voucher_id IN "
                              "(SELECT id FROM vouchers WHERE voucher_type IN ('PCPM', 'GGHM'))"));
    exec(conn,
         QStringLiteral(
             "UPDATE item_price_history SET voucher_id = (SELECT v.id FROM vouchers v "
             "WHERE v.voucher_no = item_price_history.voucher_no AND v.voucher_date = item_price_history.price_date "
             "AND v.voucher_type = 'HDBH' AND EXISTS (SELECT 1 FROM inventory_moves m WHERE m.voucher_id = v.id "
             "AND m.item_id = item_price_history.item_id) ORDER BY v.id DESC LIMIT 1) WHERE voucher_id IS NULL"));
    tx.commit();
}

// Builds the screens' indexes on a file that lacks any of them, telling
// `report` how many rows they cover (seconds on a file of several years).
void index_screen_reads(Connection& conn, const ProgressReport& report) {
    const qint64 present =
        scalar(conn, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                                    "('idx_vouchers_type_description', 'idx_audit_username', 'idx_audit_action')"))
            .toLongLong();
    if (present == 3) return;
    Progress progress{QStringLiteral("Đang lập chỉ mục tra cứu chứng từ và nhật ký thao tác…"), 0, 0,
                      QStringLiteral("dòng")};
    if (report)
        progress.total =
            scalar(conn, QStringLiteral("SELECT (SELECT COUNT(*) FROM vouchers) + (SELECT COUNT(*) FROM audit_log)"))
                .toLongLong();
    if (progress.total > 0) report(progress);
    exec_script(conn, QString::fromLatin1(SCREEN_READ_INDEXES));
    progress.done = progress.total;
    if (progress.total > 0) report(progress);
}

// ---------------------------------------------------------------- the steps that change stored data
//
// Each step changes the stored data of a file once in its life: it runs when
// the file's version is below the step's number, and raises the version to
// that number in the transaction of its change, so a step killed half-way
// left nothing and runs again, and one done never runs twice. The steps run
// in their order after the columns, indexes, triggers and month totals are in
// place (the totals' triggers follow what a step changes), on a new, empty
// file too, where they find nothing to change. The version of the program is
// the last step's number (schema_version).
//
// Adding a step: write its function (one db::Tx, harmless on an empty file;
// it may name what it did in the audit log, action UPGRADE_AUDIT_ACTION, and
// tell the administrator through add_upgrade_note) and append one line with
// the next number. Never renumber, reorder or remove a line: a file records
// how far it went by the number. Two branches that each appended a step
// renumber one of them when they meet; the check below refuses to build
// until they do. (The fixes of before the versions, kept where they stand in
// migrate with a flag each, are older than every file of a version.)
// The register of VAT invoices read from the vouchers stored before it was
// kept.
void build_vat_invoice_register(Connection& conn, const ProgressReport& report) {
    vat_invoices::build_once(conn, report);
}

// The mark each goods line of a trading voucher was invoiced at in place of a
// rate of 0 ("KCT", "KKKNT"), which its stock move keeps from now on, read
// for the vouchers stored before from their rows in the register of VAT
// invoices. Where every row of the voucher's own (its invoice, a return's
// adjustment) is at one mark, every move takes it. Where one mark stands
// beside rates that carry VAT and no row is at 0 %, the moves whose item no
// VAT line of the voucher names take it, when every move's item names a goods
// line and the goods lines of the unnamed items come to the mark's goods.
// Any other voucher with a mark keeps its rows, and so its listing and
// declaration, but its lines reopen at 0 %: each is named in the audit log
// and to the administrator.
namespace marks {

// What a line's note names after its text ("Doanh thu bán hàng: Bút bi").
QString named_item(const QString& note) {
    const qsizetype at = note.indexOf(QStringLiteral(": "));
    return at < 0 ? QString() : note.mid(at + 2);
}

// Whether the voucher's moves took `mark` line by line (a voucher of several
// rates, one of them the mark); nothing is written otherwise.
bool mark_lines_by_name(Connection& conn, qint64 voucher_id, const QString& type, const QString& mark,
                        double mark_goods) {
    const bool purchase = type == QLatin1String("PNM");
    if (!purchase && type != QLatin1String("HDBH")) return false;
    QSet<QString> taxed;
    QHash<QString, double> goods;
    for (const Row& line : query(conn,
                                 QStringLiteral("SELECT debit_account, credit_account, amount, note FROM journal_lines "
                                                "WHERE voucher_id = ? ORDER BY id"),
                                 {voucher_id})) {
        const QString debit = line.text(QStringLiteral("debit_account"));
        const QString credit = line.text(QStringLiteral("credit_account"));
        const QString name = named_item(line.text(QStringLiteral("note")));
        const bool vat = purchase ? debit.startsWith(QLatin1String("133")) : credit.startsWith(QLatin1String("3331"));
        const bool is_goods = purchase ? !vat : credit == QLatin1String("511");
        if (vat) taxed.insert(name);
        if (is_goods) goods[name] += line.real(QStringLiteral("amount"));
    }
    std::vector<qint64> unnamed;
    QSet<QString> unnamed_items;
    for (const Row& move :
         query(conn,
               QStringLiteral("SELECT m.id, i.name FROM inventory_moves m LEFT JOIN items i ON i.id = m.item_id "
                              "WHERE m.voucher_id = ? ORDER BY m.id"),
               {voucher_id})) {
        const QString name = move.text(QStringLiteral("name"));
        if (name.isEmpty() || !goods.contains(name)) return false;  // renamed, or a line without goods
        if (taxed.contains(name)) continue;
        unnamed.push_back(move.integer(QStringLiteral("id")));
        unnamed_items.insert(name);
    }
    double sum = 0;
    for (const QString& name : unnamed_items) sum += goods.value(name);
    if (unnamed.empty() || std::abs(sum - mark_goods) >= 0.5) return false;
    for (const qint64 id : unnamed)
        exec(conn, QStringLiteral("UPDATE inventory_moves SET vat_mark = ? WHERE id = ?"), {mark, id});
    return true;
}

}  // namespace marks

void mark_goods_lines(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    std::vector<Row> unknown;
    for (const Row& v :
         query(conn, QStringLiteral("SELECT id, voucher_no, voucher_type FROM vouchers WHERE id IN "
                                    "(SELECT voucher_id FROM vat_invoices WHERE rate IN ('KCT', 'KKKNT') "
                                    "AND kind IN ('invoice', 'adjustment')) "
                                    "AND voucher_type IN ('PNM', 'HDBH', 'HBTL', 'XTL') "
                                    "ORDER BY voucher_date, voucher_no, id"))) {
        const qint64 id = v.integer(QStringLiteral("id"));
        QSet<QString> mark_rates;
        bool zero = false, other = false;
        double mark_goods = 0;
        for (const Row& r : query(conn,
                                  QStringLiteral("SELECT rate, goods FROM vat_invoices WHERE voucher_id = ? "
                                                 "AND kind IN ('invoice', 'adjustment')"),
                                  {id})) {
            const QString rate = r.text(QStringLiteral("rate"));
            if (rate == vat_invoices::NOT_TAXED || rate == vat_invoices::NOT_DECLARED) {
                mark_rates.insert(rate);
                mark_goods += r.real(QStringLiteral("goods"));
            } else if (rate == QLatin1String("0")) {
                zero = true;
            } else {
                other = true;
            }
        }
        const QString mark = mark_rates.size() == 1 ? *mark_rates.cbegin() : QString();
        if (!mark.isEmpty() && !zero && !other) {
            exec(conn, QStringLiteral("UPDATE inventory_moves SET vat_mark = ? WHERE voucher_id = ?"), {mark, id});
            continue;
        }
        if (!mark.isEmpty() && !zero &&
            marks::mark_lines_by_name(conn, id, v.text(QStringLiteral("voucher_type")), mark, mark_goods))
            continue;
        unknown.push_back(v);
    }
    for (const Row& v : unknown)
        exec(conn,
             QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                            "VALUES (?, 'vouchers', ?, ?, NULL)"),
             {QString::fromLatin1(UPGRADE_AUDIT_ACTION), v.integer(QStringLiteral("id")),
              QStringLiteral("Nâng cấp dữ liệu: chứng từ %1 có dòng hàng KCT/KKKNT nhưng không xác định được dòng "
                             "nào; khi sửa chứng từ, hãy chọn lại thuế suất của từng dòng trước khi lưu.")
                  .arg(v.text(QStringLiteral("voucher_no")))});
    if (!unknown.empty())
        add_upgrade_note(
            conn, QStringLiteral("Từ nay mỗi dòng hàng ghi KCT hoặc KKKNT giữ ký hiệu đó khi mở lại chứng từ để sửa. "
                                 "Với %1 chứng từ dưới đây, chương trình không xác định được dòng hàng nào mang ký "
                                 "hiệu: sổ hóa đơn GTGT và tờ khai vẫn đúng như đã ghi, nhưng khi mở lại để sửa các "
                                 "dòng đó hiện 0%; hãy chọn lại thuế suất của từng dòng trước khi lưu: %2.")
                      .arg(unknown.size())
                      .arg(noted_openings(unknown, [](const Row& r) { return r.text(QStringLiteral("voucher_no")); })));
    tx.commit();
}

// The invoice each stored adjusting invoice adjusts, which the voucher keeps
// from now on (vouchers.adjusted_voucher_id), read from its rows in the
// register of VAT invoices: where its adjustment rows name one invoice that
// still stands. Nothing is written into the register, so no figure of any
// period, locked or open, changes; an adjusting invoice whose rows name no
// invoice (its invoice deleted by an older program) stays unlinked, its rows
// as they were.
void link_adjusting_invoices(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    exec_script(conn, QStringLiteral(R"SQL(
DROP TABLE IF EXISTS temp.adjusted_invoices;
CREATE TEMP TABLE adjusted_invoices AS
SELECT r.voucher_id AS id, MIN(r.related_voucher_id) AS adjusted
FROM vat_invoices r JOIN vouchers v ON v.id = r.voucher_id
WHERE r.kind = 'adjustment' AND v.voucher_type = 'HDBS' AND v.adjusted_voucher_id IS NULL
  AND v.voided_voucher_id IS NULL
GROUP BY r.voucher_id
HAVING COUNT(DISTINCT r.related_voucher_id) = 1 AND COUNT(r.related_voucher_id) = COUNT(*);
UPDATE vouchers SET adjusted_voucher_id = (SELECT a.adjusted FROM adjusted_invoices a WHERE a.id = vouchers.id)
WHERE id IN (SELECT a.id FROM adjusted_invoices a JOIN vouchers o ON o.id = a.adjusted WHERE o.id <> a.id);
DROP TABLE adjusted_invoices;
)SQL"));
    tx.commit();
}

// The version a file had when its upgrade began, kept in the settings from
// before its first step to after its last one: a step that must know which
// release last wrote the file reads it, also where an upgrade killed
// half-way goes on at the next start.
const QString UPGRADE_FROM_KEY = QStringLiteral("upgrade_from_version");
// The step that built the register of VAT invoices: a file below it was
// last written by 1.2.19, which read the VAT declaration from the lines.
constexpr int REGISTER_BUILT_STEP = 5;

int upgrade_from_version(Connection& conn) {
    const std::optional<QString> kept = get_setting(conn, UPGRADE_FROM_KEY);
    return kept ? kept->toInt() : file_schema_version(conn);
}

// The VAT declarations of the locked months and quarters are filed, once, as
// the release before showed them, so that the upgrade changes no filed
// figure and the first open period carries in the credit the last filed one
// carried out. A file of 1.2.19 is filed through that release's reading of
// the lines (vat_before_register); each past period whose figures the
// register's reading changes is named to the administrator and in the audit
// log, old against new: the locked ones, filed as they were shown, and those
// not locked, whose declarations may have been submitted all the same. A
// file of 1.2.20 showed the register's reading: it is filed as that reads.
// Both kinds of period are filed (the company's filing period is not known
// yet, core/vat_filing.h), each chained as that release chained it.
void file_locked_declarations(Connection& conn, const ProgressReport&) {
    const QString lock = get_locked_until(conn).value_or(QString());
    const bool from_lines = upgrade_from_version(conn) < REGISTER_BUILT_STEP;
    if (lock.isEmpty() && !from_lines) return;
    Tx tx(conn);
    // The periods gone by: those the lock covers and, for a file of 1.2.19,
    // every one that ended before today.
    QString through = lock;
    if (from_lines) through = std::max(through, app_clock::today().addDays(-1).toString(Qt::ISODate));
    std::optional<vat_before_register::Reading> reading;
    QString first = vat_invoices::first_register_month(conn);
    if (from_lines) {
        reading = vat_before_register::read(conn, through);
        const QString read_first = vat_before_register::first_month(*reading);
        if (first.isEmpty() || (!read_first.isEmpty() && read_first < first)) first = read_first;
    }
    const auto chained = [&conn](const vat_invoices::Period& p) {
        return vat_invoices::declaration(conn, p.from, p.to, vat_invoices::Chain::same_length);
    };
    QStringList changed, changed_open;
    for (const vat_invoices::Period& p : vat_invoices::periods_between(first, QString(), through)) {
        const bool locked = !lock.isEmpty() && p.to <= lock;
        if (locked && vat_invoices::filed_declaration(conn, p.from, p.to)) continue;
        if (!reading) {
            vat_invoices::file_declaration(conn, p, chained(p), vat_invoices::FILED_AT_UPGRADE, lock);
            continue;
        }
        const vat_invoices::Declaration shown = vat_before_register::declaration(*reading, p);
        const std::optional<qint64> id = locked ? std::optional<qint64>(vat_invoices::file_declaration(
                                                      conn, p, shown, vat_invoices::FILED_AT_UPGRADE, lock))
                                                : std::nullopt;
        // Read again with what this period filed: what follows carries it in.
        // A period not filed is read from the credit its declaration then
        // carried in, which the tax office holds: its own figures alone.
        vat_invoices::Declaration now = chained(p);
        if (!locked) {
            now.carried_in = shown.carried_in;
            const double due = now.output - now.input - now.carried_in + now.increase - now.decrease;
            now.payable = due > 0 ? due : 0.0;
            now.carried_out = due < 0 ? 0.0 - due : 0.0;
        }
        if (vat_invoices::same_figures(shown, now)) continue;
        const QString changes = vat_invoices::changes_text(shown, now);
        (locked ? changed : changed_open) << QStringLiteral("- %1: %2").arg(vat_invoices::period_name(p), changes);
        exec(conn,
             QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                            "VALUES (?, 'vat_filed_declarations', ?, ?, NULL)"),
             {QString::fromLatin1(UPGRADE_AUDIT_ACTION), id ? QVariant(*id) : QVariant(),
              (locked ? QStringLiteral("Nâng cấp dữ liệu: tờ khai thuế GTGT kỳ %1 lưu như phiên bản trước đã hiển "
                                       "thị; sổ sách đọc theo cách mới khác: %2")
                      : QStringLiteral("Nâng cấp dữ liệu: tờ khai thuế GTGT kỳ %1 (chưa khóa sổ) theo cách đọc sổ "
                                       "sách mới khác phiên bản trước đã hiển thị: %2"))
                  .arg(vat_invoices::period_name(p), changes)});
    }
    const QString reading_text = QStringLiteral(
        "Sổ hóa đơn GTGT đọc sổ sách theo cách mới (thuế GTGT của mọi tài khoản con của 133 và 3331, hóa đơn bán ra "
        "tính vào kỳ của ngày hóa đơn, từng thuế suất như đã ghi)");
    if (!changed.isEmpty())
        add_upgrade_note(
            conn,
            QStringLiteral("Từ nay tờ khai thuế GTGT của mỗi tháng, quý đã khóa sổ được lưu lại và giữ nguyên như đã "
                           "kê khai; kỳ đầu tiên chưa khóa nhận số thuế còn được khấu trừ chuyển sang của tờ khai đã "
                           "lưu cuối cùng. Các kỳ đã khóa sổ (đến hết ngày %1) được lưu đúng như phiên bản trước đã "
                           "hiển thị. %2 nên %3 kỳ dưới đây có số liệu khác tờ khai đã lưu (số cũ → số mới). Màn hình "
                           "\"Kê khai hóa đơn GTGT\" cho thấy hai số liệu cạnh nhau; nếu tờ khai đã nộp theo số cũ, "
                           "hãy xem xét khai bổ sung các kỳ này:\n%4")
                .arg(date_utils::format_date_vn(lock), reading_text)
                .arg(changed.size())
                .arg(changed.join(QLatin1Char('\n'))));
    if (!changed_open.isEmpty())
        add_upgrade_note(conn, QStringLiteral("%1 nên %2 kỳ đã qua dưới đây, chưa khóa sổ, có số liệu khác phiên bản "
                                              "trước đã hiển thị (số cũ → số mới). Nếu tờ khai thuế GTGT của các kỳ "
                                              "này đã nộp theo số cũ, hãy xem xét khai bổ sung:\n%3")
                                   .arg(reading_text)
                                   .arg(changed_open.size())
                                   .arg(changed_open.join(QLatin1Char('\n'))));
    tx.commit();
}

// The bank statement lines stored before each import was kept apart become
// imports of their own: the lines of one account stored in the same second,
// as one import stored them in one transaction, without a file name; so
// that a statement imported twice then can be removed as any other.
void group_statement_lines(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    std::vector<std::pair<QString, QVariant>> imports;  // account, created_at
    query_each(conn,
               QStringLiteral("SELECT account_code, created_at FROM bank_statement_lines WHERE statement_id IS NULL "
                              "GROUP BY account_code, created_at ORDER BY MIN(id)"),
               {}, [&](const Row& r) {
                   imports.emplace_back(r.text(QStringLiteral("account_code")), r[QStringLiteral("created_at")]);
               });
    for (const auto& [account, created_at] : imports) {
        exec(conn,
             QStringLiteral("INSERT INTO bank_statements (account_code, file_name, imported_at) "
                            "VALUES (?, NULL, COALESCE(datetime(?, 'localtime'), ''))"),
             {account, created_at});
        exec(conn,
             QStringLiteral("UPDATE bank_statement_lines SET statement_id = ? "
                            "WHERE statement_id IS NULL AND account_code = ? AND created_at IS ?"),
             {last_insert_id(conn), account, created_at});
    }
    tx.commit();
}

// A dependent unit's tax code stored as its 13 digits is kept in its one
// form, "0101234567-001", as the partner forms write it, so that one
// supplier is one partner to every match by tax code: on the partners, and
// on the register's rows, which carry the partner's code of their posting.
// No figure changes.
void one_form_of_tax_codes(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    for (const char* table : {"partners", "vat_invoices"})
        exec_script(conn, QStringLiteral("UPDATE %1 SET tax_code = substr(trim(tax_code), 1, 10) || '-' || "
                                         "substr(trim(tax_code), 11) WHERE length(trim(tax_code)) = 13 "
                                         "AND trim(tax_code) NOT GLOB '*[^0-9]*'")
                              .arg(QLatin1String(table)));
    tx.commit();
}

// The two halves of each stored debt offset between two partner records,
// which older versions posted unlinked, made one document as the offsets
// posted from now on are: "<no>" (PKT, its one line Dr 331 / Cr 3388) and
// "<no>-B" (PKT, its one line Dr 3388 / Cr 131) of the same date and amount
// name the first in operation_id, so that they are deleted together and
// never edited, un-approved or voided one alone. No figure changes; a half
// that stands alone stays as it is (the data check names it).
void link_debt_offset_halves(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    exec_script(conn, QStringLiteral(R"SQL(
DROP TABLE IF EXISTS temp.offset_halves;
CREATE TEMP TABLE offset_halves AS
SELECT a.id AS first_id, b.id AS second_id
FROM vouchers a
JOIN journal_lines la ON la.voucher_id = a.id AND la.debit_account = '331' AND la.credit_account = '3388'
JOIN vouchers b ON b.voucher_no = a.voucher_no || '-B' AND b.voucher_type = 'PKT'
    AND b.voucher_date = a.voucher_date AND b.operation_id IS NULL
JOIN journal_lines lb ON lb.voucher_id = b.id AND lb.debit_account = '3388' AND lb.credit_account = '131'
    AND lb.amount = la.amount
WHERE a.voucher_type = 'PKT' AND a.operation_id IS NULL
  AND (SELECT COUNT(*) FROM journal_lines WHERE voucher_id = a.id) = 1
  AND (SELECT COUNT(*) FROM journal_lines WHERE voucher_id = b.id) = 1;
DELETE FROM offset_halves WHERE first_id IN (SELECT first_id FROM offset_halves GROUP BY first_id HAVING COUNT(*) > 1)
    OR second_id IN (SELECT second_id FROM offset_halves GROUP BY second_id HAVING COUNT(*) > 1);
UPDATE vouchers SET operation_id = (SELECT first_id FROM offset_halves WHERE first_id = vouchers.id OR second_id = vouchers.id)
WHERE id IN (SELECT first_id FROM offset_halves UNION SELECT second_id FROM offset_halves);
DROP TABLE offset_halves;
)SQL"));
    tx.commit();
}

// The one reading of the lines of stored vouchers that record nothing, the
// form's, and no voucher number standing for an invoice's
// (vat_reading_upgrade): the filed declarations stay as filed.
void read_stored_vouchers_as_forms(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    const QString note = vat_reading_upgrade::read_again(conn);
    if (!note.isEmpty()) add_upgrade_note(conn, note);
    tx.commit();
}

// Each asset and tool stored before the registers kept their purchase gets
// the voucher that bought it where exactly one matches: a voucher in the
// books, neither a void nor voided nor an opening, with a line debiting the
// item's cost account (or one of its sub-accounts) by its cost, dated in the
// month of its start date or the month before, and bearing the cost of
// every item so matched to it. An item that carries what was charged before
// the books came in with the openings (brought in). The items in use left
// without either are named in the administrator's note, as the data check
// names them, with the way to choose their purchase. No figure changes.
void link_register_purchases(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    struct Register {
        const char* table;
        const char* account;
        const char* noun;
    };
    qint64 linked = 0, items = 0;
    QStringList unlinked;
    for (const Register& r :
         {Register{"fixed_assets", "asset_account", "Tài sản"}, Register{"tools", "tool_account", "Công cụ"}}) {
        const QString table = QString::fromLatin1(r.table);
        const QString account = QString::fromLatin1(r.account);
        items += scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
        exec(conn, QStringLiteral("UPDATE %1 SET brought_in = 1 WHERE purchase_voucher_id IS NULL AND brought_in = 0 "
                                  "AND (prior_accumulated > 0 OR prior_months > 0)")
                       .arg(table));
        // The lines debiting the register's accounts, each account's range
        // read once from the debit side's index, then matched to the items
        // by amount.
        exec_script(conn, QStringLiteral(R"SQL(
DROP TABLE IF EXISTS temp.purchase_lines;
DROP TABLE IF EXISTS temp.purchase_matches;
CREATE TEMP TABLE purchase_lines AS
SELECT l.voucher_id, l.debit_account, l.line_date, l.amount
FROM (SELECT DISTINCT %2 AS code FROM %1 WHERE purchase_voucher_id IS NULL AND brought_in = 0 AND %2 <> '') a
JOIN journal_lines l ON l.debit_account >= a.code
    AND l.debit_account < substr(a.code, 1, length(a.code) - 1) || char(unicode(substr(a.code, -1)) + 1);
CREATE INDEX temp.idx_purchase_lines_amount ON purchase_lines (amount);
CREATE TEMP TABLE purchase_matches AS
SELECT DISTINCT r.id AS item_id, l.voucher_id FROM %1 r
JOIN purchase_lines l ON l.amount > r.original_cost - 1 AND l.amount < r.original_cost + 1
    AND substr(l.debit_account, 1, length(r.%2)) = r.%2
    AND l.line_date >= date(r.start_date, 'start of month', '-1 month')
    AND l.line_date <= date(r.start_date, 'start of month', '+1 month', '-1 day')
JOIN vouchers v ON v.id = l.voucher_id AND v.voucher_type NOT IN ('HDH', 'SDDK')
WHERE r.purchase_voucher_id IS NULL AND r.brought_in = 0 AND r.%2 <> ''
  AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id);
DROP TABLE purchase_lines;
DELETE FROM purchase_matches WHERE item_id IN
    (SELECT item_id FROM purchase_matches GROUP BY item_id HAVING COUNT(*) > 1);
DELETE FROM purchase_matches WHERE voucher_id IN (
    SELECT m.voucher_id FROM purchase_matches m JOIN %1 r ON r.id = m.item_id GROUP BY m.voucher_id, r.%2
    HAVING TOTAL(r.original_cost) - (SELECT TOTAL(l.amount) FROM journal_lines l WHERE l.voucher_id = m.voucher_id
        AND substr(l.debit_account, 1, length(r.%2)) = r.%2) >= 1);
UPDATE %1 SET purchase_voucher_id = (SELECT voucher_id FROM purchase_matches WHERE item_id = %1.id)
WHERE id IN (SELECT item_id FROM purchase_matches);
)SQL")
                              .arg(table, account));
        linked += scalar(conn, QStringLiteral("SELECT COUNT(*) FROM purchase_matches")).toLongLong();
        exec_script(conn, QStringLiteral("DROP TABLE purchase_matches;"));
        query_each(conn,
                   QStringLiteral("SELECT code, name, original_cost, start_date FROM %1 WHERE active = 1 "
                                  "AND purchase_voucher_id IS NULL AND brought_in = 0 ORDER BY code")
                       .arg(table),
                   {}, [&](const Row& item) {
                       unlinked << QStringLiteral("- %1 %2 - %3 (nguyên giá %4, bắt đầu %5)")
                                       .arg(QString::fromUtf8(r.noun), item.text(QStringLiteral("code")),
                                            item.text(QStringLiteral("name")),
                                            numtext::money(item.real(QStringLiteral("original_cost"))),
                                            date_utils::format_date_vn(item.text(QStringLiteral("start_date"))));
                   });
    }
    if (items > 0) {
        QString note = QStringLiteral(
                           "Từ nay mỗi tài sản cố định, công cụ dụng cụ ghi nhớ chứng từ đã mua nó: khi tài sản, công "
                           "cụ còn trong sổ, chứng từ mua không xóa, bỏ duyệt hay hủy được, và bản sửa của nó phải giữ "
                           "dòng nguyên giá. Đã gắn %1 tài sản, công cụ với chứng từ mua duy nhất khớp tài khoản, số "
                           "tiền và tháng bắt đầu.")
                           .arg(linked);
        if (!unlinked.isEmpty())
            note += QStringLiteral(
                        " %1 tài sản, công cụ đang dùng dưới đây không tìm được đúng một chứng từ mua khớp: hãy chọn "
                        "chứng từ mua cho từng mục (Tài sản, công cụ, chi phí > Sửa tài sản hoặc Sửa công cụ, chi "
                        "phí: chọn mục, bấm \"Sửa tài sản đã chọn\" hoặc \"Sửa công cụ đã chọn\" rồi chọn ở "
                        "\"Chứng từ mua\"; mục có từ trước khi dùng chương trình thì chọn \"Có từ trước khi dùng "
                        "chương trình (số dư đầu kỳ)\"). Kiểm tra dữ liệu nêu các mục này đến khi được chọn:\n%2")
                        .arg(unlinked.size())
                        .arg(unlinked.join(QLatin1Char('\n')));
        add_upgrade_note(conn, note);
    }
    tx.commit();
}

// The accounting voucher of an e-invoice's fees, which the import posted
// beside its receipt unlinked ("PKT", "Phí theo hóa đơn điện tử số ...",
// every line to 331, in the transaction of the receipt and so with the id
// after the receipt's), made one document with its receipt as the import
// posts it from now on: linked to the receipt of the id before it; where
// that receipt was replaced by an edit since (the audit log names the
// receipt created with that id, and an edit keeps the number), to the
// receipt standing under its number; where it was deleted, to the id it had
// (a receipt no longer in the books, which the data check names). No figure
// changes. The administrator's note names the fee vouchers that do not agree
// with their receipts (a receipt gone, voided, or of another date or
// supplier), each to be put right from the receipt.
void link_fee_vouchers(Connection& conn, const ProgressReport&) {
    Tx tx(conn);
    const QString created = QStringLiteral("Tạo chứng từ ");
    QStringList apart;
    for (const Row& f : query(conn, QStringLiteral(R"SQL(
SELECT f.id, f.voucher_no, f.voucher_date, f.partner_id, r.id AS receipt_id,
       (SELECT a.summary FROM audit_log a WHERE a.table_name = 'vouchers' AND a.action = 'INSERT'
        AND a.record_id = f.id - 1 ORDER BY a.id LIMIT 1) AS created
FROM vouchers f LEFT JOIN vouchers r ON r.id = f.id - 1 AND r.voucher_type = 'PNM'
WHERE f.voucher_type = 'PKT' AND f.fee_of_voucher_id IS NULL AND f.operation_id IS NULL
  AND substr(f.description, 1, length(?1)) = ?1
  AND EXISTS (SELECT 1 FROM journal_lines l WHERE l.voucher_id = f.id)
  AND NOT EXISTS (SELECT 1 FROM journal_lines l WHERE l.voucher_id = f.id AND l.credit_account <> '331')
ORDER BY f.id
)SQL"),
                              {QStringLiteral("Phí theo hóa đơn điện tử số")})) {
        std::optional<qint64> receipt = f.opt_integer(QStringLiteral("receipt_id"));
        if (!receipt) {
            // The receipt posted with it, by the audit log's row of its id.
            const QString summary = f.text(QStringLiteral("created"));
            const qsizetype type_at = summary.indexOf(QStringLiteral(" (PNM) ngày "));
            if (!summary.startsWith(created) || type_at < 0) continue;
            const QString number = summary.mid(created.size(), type_at - created.size());
            const QVariant standing = scalar(conn,
                                             QStringLiteral("SELECT MAX(id) FROM vouchers WHERE voucher_no = ? "
                                                            "AND voucher_type = 'PNM' AND id > ?"),
                                             {number, f.integer(QStringLiteral("id"))});
            receipt = standing.isNull() ? f.integer(QStringLiteral("id")) - 1 : standing.toLongLong();
        }
        exec(conn, QStringLiteral("UPDATE vouchers SET fee_of_voucher_id = ? WHERE id = ?"),
             {*receipt, f.integer(QStringLiteral("id"))});
        const auto r = query_one(conn,
                                 QStringLiteral("SELECT voucher_no, voucher_date, partner_id, EXISTS (SELECT 1 FROM "
                                                "vouchers h WHERE h.voided_voucher_id = vouchers.id) AS voided "
                                                "FROM vouchers WHERE id = ?"),
                                 {*receipt});
        const QString fee = f.text(QStringLiteral("voucher_no"));
        if (!r)
            apart << QStringLiteral("%1 (phiếu nhập đi kèm đã bị xóa)").arg(fee);
        else if (r->integer(QStringLiteral("voided")) != 0)
            apart << QStringLiteral("%1 (phiếu nhập %2 đã bị hủy)").arg(fee, r->text(QStringLiteral("voucher_no")));
        else if (r->text(QStringLiteral("voucher_date")) != f.text(QStringLiteral("voucher_date")) ||
                 r->opt_integer(QStringLiteral("partner_id")) != f.opt_integer(QStringLiteral("partner_id")))
            apart << QStringLiteral("%1 (khác ngày hoặc nhà cung cấp của phiếu nhập %2)")
                         .arg(fee, r->text(QStringLiteral("voucher_no")));
    }
    if (!apart.isEmpty())
        add_upgrade_note(
            conn, QStringLiteral(
                      "Phiếu kế toán ghi phí của hóa đơn điện tử nay đi cùng phiếu nhập mua của hóa đơn đó: xóa, hủy, "
                      "sửa ngày hay nhà cung cấp của phiếu nhập thì phiếu phí theo cùng. Các phiếu phí sau chưa khớp "
                      "với phiếu nhập của chúng (\"Kiểm tra dữ liệu\" nêu cách sửa): %1.")
                      .arg(apart.join(QStringLiteral(", "))));
    tx.commit();
}

// A step: its number, its function, and what the upgrade's window says
// while it runs (UTF-8).
struct DataStep {
    int version;
    void (*run)(Connection& conn, const ProgressReport& report);
    const char* what;
};

constexpr DataStep DATA_STEPS[] = {
    {1, &date_openings_before_their_year, "xếp lại ngày của các chứng từ số dư đầu kỳ"},
    {2, &place_item_openings, "đưa số dư đầu kỳ của vật tư, hàng hóa vào kho"},
    {3, &end_typed_reset_codes, "hủy các mã đặt lại mật khẩu còn lưu nguyên văn"},
    {4, &separate_purchase_costs, "tách chi phí mua hàng phát sinh sau sang ngày của nó"},
    {5, &build_vat_invoice_register, "lập sổ hóa đơn GTGT từ các chứng từ đã lưu"},
    {6, &mark_goods_lines, "ghi thuế suất cho các dòng hàng hóa đã lưu"},
    {7, &file_locked_declarations, "ghi nhận tờ khai thuế GTGT của các kỳ đã khóa sổ"},
    {8, &link_adjusting_invoices, "liên kết hóa đơn điều chỉnh với hóa đơn được điều chỉnh"},
    {9, &mark_value_only_moves_and_price_rows,
     "đánh dấu các lần nhập xuất kho chỉ điều chỉnh giá trị và gắn giá bán với hóa đơn"},
    {10, &group_statement_lines, "nhóm các dòng sao kê ngân hàng đã nhập theo từng lần nhập"},
    {11, &one_form_of_tax_codes, "đưa mã số thuế của đơn vị phụ thuộc về một dạng"},
    {12, &link_debt_offset_halves, "ghép hai nửa của mỗi chứng từ bù trừ công nợ"},
    {13, &read_stored_vouchers_as_forms, "đọc lại các chứng từ đã lưu theo cách màn hình nhập chứng từ đọc chúng"},
    {14, &link_register_purchases, "gắn mỗi tài sản cố định, công cụ dụng cụ với chứng từ đã mua nó"},
    {15, &link_fee_vouchers, "gắn phiếu ghi phí của hóa đơn điện tử với phiếu nhập mua của hóa đơn đó"},
};

constexpr bool numbered_in_order() {
    int expected = 1;
    for (const DataStep& step : DATA_STEPS)
        if (step.version != expected++) return false;
    return true;
}
static_assert(numbered_in_order(), "the steps are numbered 1, 2, 3, ... in the order of the list");

constexpr bool each_says_what_it_does() {
    for (const DataStep& step : DATA_STEPS)
        if (!step.what || !step.what[0]) return false;
    return true;
}
static_assert(each_says_what_it_does(), "each step carries the text the upgrade's window shows while it runs");

void run_data_steps(Connection& conn, const ProgressReport& report) {
    const int stored = file_schema_version(conn);
    if (stored >= schema_version()) return;
    if (!has_setting(conn, UPGRADE_FROM_KEY)) set_setting(conn, UPGRADE_FROM_KEY, QString::number(stored));
    // The window names each step as it begins, and how many of them are
    // done; a file without books (a new one) has nothing long to show.
    const bool telling = report && has_books(conn);
    const qint64 to_run = std::count_if(std::begin(DATA_STEPS), std::end(DATA_STEPS),
                                        [&](const DataStep& step) { return step.version > stored; });
    qint64 done = 0;
    for (const DataStep& step : DATA_STEPS) {
        if (step.version <= stored) continue;
        if (telling) report({MSG_UPGRADE_STEP.arg(QString::fromUtf8(step.what)), done++, to_run, UPGRADE_STEP_UNIT});
        Tx tx(conn);
        step.run(conn, report);
        // A pragma takes no bound value; the number is the program's constant.
        exec_script(conn, QStringLiteral("PRAGMA user_version = %1").arg(step.version));
        tx.commit();
    }
    Tx tx(conn);
    exec(conn, QStringLiteral("DELETE FROM settings WHERE key = ?"), {UPGRADE_FROM_KEY});
    tx.commit();
}

}  // namespace

std::vector<AddedColumn> added_column_definitions() {
    std::vector<AddedColumn> out;
    for (const auto* groups :
         {&GROUPS_BEFORE_COMPANY_MOVE, &GROUPS_AFTER_COMPANY_MOVE, &REMOVAL_LINK_COLUMNS, &PURCHASE_COST_COLUMNS})
        for (const ColumnGroup& group : *groups)
            for (const ColumnDef& col : group.columns)
                out.push_back({QString::fromLatin1(group.table), QString::fromLatin1(col.name),
                               QString::fromLatin1(col.definition)});
    return out;
}

QSet<QString> columns_added_by_migration() {
    QSet<QString> out;
    for (const AddedColumn& col : added_column_definitions()) out.insert(col.table + QLatin1Char('.') + col.name);
    return out;
}

int schema_version() { return std::end(DATA_STEPS)[-1].version; }

bool has_books(Connection& conn) {
    return table_columns(conn, QStringLiteral("vouchers")).size() > 0 &&
           scalar(conn, QStringLiteral("SELECT EXISTS (SELECT 1 FROM vouchers)")).toInt() == 1;
}

int file_schema_version(Connection& conn) {
    return static_cast<int>(scalar(conn, QStringLiteral("PRAGMA user_version")).toLongLong());
}

void refuse_newer_schema(Connection& conn) {
    const int stored = file_schema_version(conn);
    if (stored > schema_version())
        throw AppError(
            MSG_NEWER_SCHEMA.arg(QString::fromStdString(conn.getFilename())).arg(stored).arg(schema_version()));
}

void add_upgrade_note(Connection& conn, const QString& text) {
    const QString key = QString::fromLatin1(UPGRADE_NOTES_KEY);
    const std::optional<QString> earlier = get_setting(conn, key);
    set_setting(conn, key, earlier && !earlier->isEmpty() ? *earlier + QStringLiteral("\n\n") + text : text);
}

void migrate(Connection& conn, const ProgressReport& report) {
    refuse_newer_schema(conn);
    for (const ColumnGroup& group : GROUPS_BEFORE_COMPANY_MOVE) add_missing_columns(conn, group);

    // The company details that older versions kept in the settings go to the
    // root administrator once, here: after the users columns exist and before
    // the e-invoice columns.
    _migrate_legacy_global_company_info_to_admin(conn);

    for (const ColumnGroup& group : GROUPS_AFTER_COMPANY_MOVE) add_missing_columns(conn, group);

    exec_script(conn, QString::fromLatin1(STOCK_INDEXES));
    exec_script(conn, QString::fromLatin1(PRODUCTION_INDEXES));
    exec_script(conn, QString::fromLatin1(INVOICE_INDEXES));
    exec_script(conn, QString::fromLatin1(SALES_PRICE_INDEXES));
    exec_script(conn, QString::fromLatin1(DISPOSAL_TRIGGER));
    exec_script(conn, QString::fromLatin1(PURCHASE_LINK_INDEXES));
    exec_script(conn, QString::fromUtf8(FINISHED_GOODS_TRIGGER));
    exec_script(conn, QString::fromLatin1(RECONCILIATION_INDEXES));
    exec_script(conn, QString::fromLatin1(HANDOVER_TRIGGER));

    _round_legacy_journal_amounts(conn);
    date_journal_lines(conn, report);
    exec_script(conn, QString::fromLatin1(PARTNER_LINE_INDEXES));

    add_removal_links(conn);

    link_purchase_costs(conn);

    index_screen_reads(conn, report);

    // The month totals of the journal: built from the lines once, kept by
    // triggers from then on, also through the steps below.
    period_totals::install(conn, report);

    // The register of VAT invoices: its tables and triggers, built from the
    // stored vouchers once by a step below and written by the engines from
    // then on.
    vat_invoices::install_schema(conn);
    // How the company files, year by year.
    vat_filing::install_schema(conn);

    // Last: the steps that change stored data, each once (see DATA_STEPS).
    run_data_steps(conn, report);
}

// Journal amounts written before the rounding triggers existed may carry
// fractions of a đồng. They are rounded once in the life of a database, except
// on vouchers dated on or before the lock date: those may already stand in
// filed reports and keep their amounts. The flag's presence alone marks the
// fix as done, whatever its value.
void _round_legacy_journal_amounts(Connection& conn) {
    if (has_setting(conn, ROUNDED_FLAG)) return;

    std::optional<QString> locked = get_locked_until(conn);
    const QString after = (locked && !locked->isEmpty()) ? *locked : QStringLiteral("0000-00-00");

    Tx tx(conn);
    exec(conn,
         QStringLiteral("UPDATE journal_lines SET amount = ROUND(amount, 0) "
                        "WHERE amount <> ROUND(amount, 0) "
                        "AND voucher_id IN (SELECT id FROM vouchers WHERE voucher_date > ?)"),
         {after});
    exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"), {ROUNDED_FLAG});
    tx.commit();
}

}  // namespace db
