// The schema script, its triggers, and the column migration with the
// one-time rounding of older journal amounts.
#include "core/db.h"
#include "support.h"

#include <SQLiteCpp/Exception.h>

#include <utility>

using testing_support::DbTest;

namespace {

// Runs the schema script, its triggers and db::migrate against real SQLite files and reads the
// outcome back with plain SQL. Most tests work on the connection the fixture opens; the ones about
// older files write a cut-down database under the temporary directory, point the program at it
// with db::set_db_path, and then call db::init_db. The small helpers insert vouchers and lines
// through ordinary statements, so the triggers fire on them as on any other write. Tests that need
// a state the current schema no longer produces get there by dropping triggers or indexes, or by
// deleting settings, before they migrate.
class SchemaTest : public DbTest {};

// Takes the first value of the result as a 64-bit integer, so the statement has to yield a single
// number. The callers pass COUNT queries, which give a row holding 0 even when nothing matches.
qint64 count_rows(db::Connection& conn, const QString& sql, const db::Params& p = {}) {
    return db::scalar(conn, sql, p).toLongLong();
}

// OR IGNORE makes this repeatable: a code that is already on file keeps its row, and no error is
// raised. Helpers can therefore call it before each insert without knowing what an earlier step
// created.
void ensure_account(db::Connection& conn, const QString& code) {
    db::exec(conn, "INSERT OR IGNORE INTO accounts (code, name, account_type) VALUES (?, ?, 1)",
             {code, "Tài khoản " + code});
}

// With no description given, a null QVariant is bound and the column holds NULL. The audit test
// depends on this, because the trigger words its summary differently for a voucher without a
// description.
qint64 add_schema_voucher(db::Connection& conn, const QString& no, const QString& date, const QString& type = "PT",
                          const QVariant& description = QVariant()) {
    db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES (?, ?, ?, ?)",
             {no, date, type, description});
    // The insert trigger writes an audit row of its own in between. SQLite puts the last row id
    // back when a trigger ends, so this is still the voucher's id.
    return db::last_insert_id(conn);
}

qint64 add_line(db::Connection& conn, qint64 voucher_id, double amount) {
    ensure_account(conn, "1111");
    ensure_account(conn, "5111");
    db::exec(
        conn,
        "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, '1111', '5111', ?)",
        {voucher_id, amount});
    return db::last_insert_id(conn);
}

// Reads the stored value, after any trigger has changed it, and not the amount the caller passed
// to the insert.
double line_amount(db::Connection& conn, qint64 line_id) {
    return db::scalar(conn, "SELECT amount FROM journal_lines WHERE id=?", {line_id}).toDouble();
}

// Every column the migration adds, in its order.
const std::vector<std::pair<QString, QString>> ADDED_COLUMNS = {
    {"password_resets", "purpose"},
    {"password_resets", "failed_attempts"},
    {"warehouses", "account_code"},
    {"inventory_moves", "production_order_id"},
    {"inventory_moves", "warehouse_id"},
    {"inventory_moves", "shelf_id"},
    {"inventory_moves", "lot_no"},
    {"inventory_moves", "expiry_date"},
    {"inventory_moves", "invoice_unit_price"},
    {"items", "min_stock"},
    {"items", "max_stock"},
    {"items", "secondary_unit"},
    {"items", "conversion_factor"},
    {"vouchers", "department"},
    {"journal_lines", "cost_item"},
    {"journal_lines", "department"},
    {"fixed_assets", "disposal_date"},
    {"fixed_assets", "disposal_reason"},
    {"fixed_assets", "disposal_voucher_id"},
    {"tools", "disposal_date"},
    {"tools", "disposal_reason"},
    {"tools", "disposal_voucher_id"},
    {"partners", "group_code"},
    {"partners", "email"},
    {"partners", "credit_limit"},
    {"partners", "active"},
    {"product_bom", "group_code"},
    {"vouchers", "created_by"},
    {"vouchers", "approved_by"},
    {"vouchers", "approved_at"},
    {"vouchers", "contract_id"},
    {"vouchers", "invoice_no"},
    {"vouchers", "invoice_serial"},
    {"vouchers", "invoice_date"},
    {"vouchers", "due_date"},
    {"vouchers", "contact_person"},
    {"vouchers", "transaction_address"},
    {"vouchers", "cost_item"},
    {"users", "company_name"},
    {"users", "tax_code"},
    {"users", "address"},
    {"users", "phone"},
    {"users", "director"},
    {"users", "chief_accountant"},
    {"users", "accountant"},
    {"users", "cashier"},
    {"users", "warehouse_keeper"},
    {"users", "loai_hinh_don_vi"},
    {"vouchers", "einvoice_status"},
    {"vouchers", "einvoice_transaction_id"},
    {"vouchers", "einvoice_reservation_code"},
    {"vouchers", "einvoice_code_of_tax"},
    {"pending_vouchers", "department"},
    {"pending_vouchers", "contract_id"},
    {"pending_vouchers", "invoice_no"},
    {"pending_vouchers", "invoice_serial"},
    {"pending_vouchers", "invoice_date"},
    {"pending_vouchers", "due_date"},
    {"pending_vouchers", "contact_person"},
    {"pending_vouchers", "transaction_address"},
    {"pending_vouchers", "cost_item"},
    {"pending_vouchers", "einvoice_status"},
    {"pending_vouchers", "einvoice_transaction_id"},
    {"pending_vouchers", "einvoice_reservation_code"},
    {"pending_vouchers", "einvoice_code_of_tax"},
    {"pending_voucher_lines", "department"},
    {"journal_lines", "line_date"},
    {"sales_quotes", "status_before_conversion"},
    {"sales_quotes", "voided_conversion_id"},
    {"purchase_orders", "status_before_conversion"},
    {"purchase_orders", "voided_conversion_id"},
    {"vouchers", "operation_id"},
    {"fixed_assets", "prior_accumulated"},
    {"fixed_assets", "prior_months"},
    {"tools", "prior_accumulated"},
    {"tools", "prior_months"},
    {"fixed_assets", "restated_from"},
    {"tools", "restated_from"},
    {"fixed_assets", "purchase_voucher_id"},
    {"fixed_assets", "brought_in"},
    {"tools", "purchase_voucher_id"},
    {"tools", "brought_in"},
};

// The whole schema text and the row count of every table.
// The schema and the rows of every table; the planner's statistics, which
// every start refreshes, are not the books.
QStringList snapshot(db::Connection& conn) {
    // The list is compared as a whole before and after a step. Rows enter it only as counts, so an
    // added or lost row shows up, while a value changed in place leaves the list as it was.
    QStringList out;
    // Sorting by type and name gives both snapshots the same order, so two equal schemas give
    // equal lists however their objects were created.
    for (const db::Row& r : db::query(conn,
                                      "SELECT type, name, tbl_name, sql FROM sqlite_master"
                                      " WHERE name NOT LIKE 'sqlite_stat%' ORDER BY type, name")) {
        out << r.text("type") + "|" + r.text("name") + "|" + r.text("tbl_name") + "|" + r.text("sql");
        // Only tables have rows to count; indexes and triggers are covered by their SQL text
        // alone.
        if (r.text("type") == "table") {
            // The name comes from the engine's own catalogue; quoted as an identifier.
            const QString quoted = "\"" + r.text("name").replace("\"", "\"\"") + "\"";
            // A table name cannot be bound as a parameter, so the quoted name goes into the
            // statement text.
            out << r.text("name") + " rows " + QString::number(count_rows(conn, "SELECT COUNT(*) FROM " + quoted));
        }
    }
    return out;
}

// ---------------------------------------------------------------- the script

TEST_F(SchemaTest, CreatesExactlyTheTablesTriggersAndIndexes) {
    struct Case {
        const char* type;
        qint64 expected;
    };
    // The totals are exact, so a table, trigger or index added to the schema script or dropped
    // from it needs its number changed here. SQLite's own objects, such as the automatic indexes
    // behind UNIQUE columns, begin with sqlite and are left out of the count.
    for (const Case& c : {Case{"table", 82}, Case{"trigger", 28}, Case{"index", 46}}) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(
            count_rows(conn, "SELECT COUNT(*) FROM sqlite_master WHERE type=? AND name NOT LIKE 'sqlite%'", {c.type}),
            c.expected);
    }
    // The totals above would not notice one object swapped for another, so these are also looked
    // up by name. The list mixes tables, triggers and indexes, which is why the query does not
    // filter on type.
    for (const char* name : {"trg_journal_lines_round_insert",
                             "trg_journal_lines_round_update",
                             "trg_vouchers_audit_insert",
                             "trg_vouchers_audit_delete",
                             "trg_journal_lines_date_insert",
                             "trg_journal_lines_date_update",
                             "trg_vouchers_date_lines",
                             "idx_lines_voucher",
                             "idx_vouchers_date",
                             "idx_vouchers_no",
                             "idx_vouchers_type_date",
                             "idx_vouchers_type_description",
                             "idx_audit_username",
                             "idx_audit_action",
                             "idx_moves_item_date_qty",
                             "idx_lines_pair_date",
                             "idx_lines_debit_voucher",
                             "idx_lines_credit_voucher",
                             "idx_vouchers_partner_date",
                             "idx_moves_item_balance",
                             "idx_moves_voucher",
                             "idx_moves_value_only",
                             "trg_vouchers_purchase_cost_delete",
                             "idx_cost_allocations_voucher",
                             "idx_cost_allocations_move",
                             "idx_vouchers_invoice_digits",
                             "idx_price_history_voucher",
                             "idx_lines_output_vat",
                             "idx_lines_input_vat",
                             "trg_vouchers_disposal_delete",
                             "trg_vouchers_finished_goods_delete",
                             "trg_vouchers_handover_delete",
                             "trg_vouchers_conversion_delete",
                             "trg_vouchers_conversion_void",
                             "idx_vouchers_operation",
                             "idx_order_cost_entries_voucher",
                             "idx_depreciation_entries_voucher",
                             "idx_tool_allocation_entries_voucher",
                             "idx_moves_production_order",
                             "idx_order_cost_entries_order",
                             "idx_project_entries_voucher",
                             "idx_project_entries_date",
                             "account_month_totals",
                             "partner_month_totals",
                             "trg_journal_lines_totals_insert",
                             "trg_journal_lines_totals_delete",
                             "trg_journal_lines_totals_update",
                             "trg_journal_lines_partner_totals_insert",
                             "trg_journal_lines_partner_totals_delete",
                             "trg_journal_lines_partner_totals_update",
                             "trg_vouchers_totals_delete",
                             "trg_vouchers_totals_partner",
                             "stock_month_totals",
                             "stock_year_totals",
                             "trg_inventory_moves_totals_insert",
                             "trg_inventory_moves_totals_delete",
                             "trg_inventory_moves_totals_update",
                             "idx_moves_date"}) {
        EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name=?", {name}), 1) << name;
    }
    // An index of item and date alone would only repeat the start of the two
    // above; it is not kept.
    EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name=?", {"idx_moves_item_date"}), 0);
    // Nor is the credit side's index of account, date and amount, which the
    // one with the voucher begins with.
    EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM sqlite_master WHERE name=?", {"idx_lines_credit_date"}), 0);
}

// A second start on a finished database must add no object and no row. Seed data inserted twice
// would show as a higher row count, and a changed definition as a different SQL text.
TEST_F(SchemaTest, InitDbTwiceChangesNothing) {
    // Gives the tables written by users and by triggers some rows, so the comparison also covers a
    // database in use and not just a freshly seeded one.
    add_line(conn, add_schema_voucher(conn, "PT2401001", "2024-01-15"), 500.4);
    const QStringList before = snapshot(conn);
    db::init_db();
    EXPECT_EQ(snapshot(conn), before);
}

// A new file and a migrated one have to offer the same columns. The same list is checked again on
// an old file in OldDatabaseGainsTheMissingColumns, so a column the migration adds must be in the
// schema script too.
TEST_F(SchemaTest, NewDatabaseHasEveryAddedColumnAndIsFlagged) {
    for (const auto& [table, column] : ADDED_COLUMNS)
        EXPECT_TRUE(db::table_columns(conn, table).contains(column))
            << table.toStdString() << "." << column.toStdString();
    // The flag is set even though a new file has no old amounts. Without it a later start would
    // take the file for one whose amounts still wait for the rounding.
    EXPECT_EQ(db::get_setting(conn, "legacy_amounts_rounded"), QString("1"));
}

TEST_F(SchemaTest, ConstraintsAndDefaults) {
    ensure_account(conn, "1111");
    ensure_account(conn, "5111");
    // The item below is inserted without an account and gets 156 as its default. That default is a
    // foreign key as well, so the account has to be on file first.
    ensure_account(conn, "156");
    const qint64 v = add_schema_voucher(conn, "PT2401001", "2024-01-15");
    // Two warehouses are needed to show that a shelf code is unique within its warehouse only: K1
    // is accepted once in TWA and once in TWB, and refused the second time in TWA.
    db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('TWA', 'Kho A'), ('TWB', 'Kho B')");
    db::exec(conn, "INSERT INTO items (code, name) VALUES ('TVT1', 'Vật tư thử')");
    // Kept now, since the cases below insert further rows and would change the last id.
    const qint64 item = db::last_insert_id(conn);

    struct Case {
        QString sql;
        db::Params params;
        bool accepted;
    };
    // The cases run in this order on one database, and what is accepted stays. A refused duplicate
    // needs the accepted row before it: the second TKH1 fails only because the first one is on
    // file. Two partners without a code are both accepted, as SQLite treats NULLs in a UNIQUE
    // column as different from each other. Deleting account 156 is refused because the item TVT1
    // uses it.
    const std::vector<Case> cases = {
        // References are enforced.
        {"INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, '9999', '5111', 1)",
         {v},
         false},
        {"INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (99999, '1111', '5111', "
         "1)",
         {},
         false},
        {"INSERT INTO items (code, name, account_code) VALUES ('TVT2', 'x', '9999')", {}, false},
        {"INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, warehouse_id) "
         "VALUES (?, '2024-01-15', 'IN', 1, 1, 99999)",
         {item},
         false},
        {"DELETE FROM accounts WHERE code='156'", {}, false},
        // Uniqueness.
        {"INSERT INTO partners (name) VALUES ('Không mã 1')", {}, true},
        {"INSERT INTO partners (name) VALUES ('Không mã 2')", {}, true},
        {"INSERT INTO partners (code, name) VALUES ('TKH1', 'A')", {}, true},
        {"INSERT INTO partners (code, name) VALUES ('TKH1', 'B')", {}, false},
        {"INSERT INTO shelves (warehouse_id, code, name) SELECT id, 'K1', 'Kệ 1' FROM warehouses WHERE code='TWA'",
         {},
         true},
        {"INSERT INTO shelves (warehouse_id, code, name) SELECT id, 'K1', 'Kệ 1' FROM warehouses WHERE code='TWB'",
         {},
         true},
        {"INSERT INTO shelves (warehouse_id, code, name) SELECT id, 'K1', 'Kệ 2' FROM warehouses WHERE code='TWA'",
         {},
         false},
        {"INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PT2401001', '2024-01-16', 'PT')",
         {},
         true},
        {"INSERT INTO voucher_number_settings (voucher_type, period, next_seq) VALUES ('PT', '2401', 5)", {}, true},
        {"INSERT INTO voucher_number_settings (voucher_type, period, next_seq) VALUES ('PT', '2401', 9)", {}, false},
        {"INSERT INTO exchange_rates (currency_code, rate_date, rate) VALUES ('TST', '2024-01-15', 1)", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        // A refusal is recognised by the exception type alone, not by the constraint that raised
        // it. A refused statement should therefore break just one rule, or it would keep passing
        // after the rule it stands for was dropped.
        if (c.accepted)
            EXPECT_NO_THROW(db::exec(conn, c.sql, c.params));
        else
            EXPECT_THROW(db::exec(conn, c.sql, c.params), SQLite::Exception);
    }

    // Defaults of a bare insert.
    EXPECT_EQ(db::scalar(conn, "SELECT account_code FROM items WHERE id=?", {item}).toString(), "156");
    // Names only the three columns given here, so the values read next come from the column
    // defaults.
    db::exec(conn, "INSERT INTO users (username, password_hash, salt) VALUES ('tester', 'h', 's')");
    auto user = db::query_one(conn, "SELECT role, active, loai_hinh_don_vi FROM users WHERE username='tester'");
    // Stops the test when no row came back, because the lines below dereference the result.
    ASSERT_TRUE(user);
    EXPECT_EQ(user->text("role"), "user");
    EXPECT_EQ(user->integer("active"), 1);
    EXPECT_FALSE(user->is_null("loai_hinh_don_vi"));
    EXPECT_EQ(user->text("loai_hinh_don_vi"), "");
    db::exec(conn, "INSERT INTO dnssn6_cit_period (year) VALUES (2024)");
    // The insert gives only the year, so the 20 is the default of the column.
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT cit_rate FROM dnssn6_cit_period WHERE year=2024").toDouble(), 20.0);
}

// ---------------------------------------------------------------- triggers

TEST_F(SchemaTest, JournalAmountsAreRoundedHalfAwayFromZero) {
    // The voucher only has to exist so that the lines have something to refer to; rounding looks
    // at the amount of each line.
    const qint64 v = add_schema_voucher(conn, "PKT2401001", "2024-01-15", "PKT");
    // The halves tell the rounding rules apart. Rounding half to even would turn 100000.5 into
    // 100000, and adding 0.5 and taking the floor would turn -1234.5 into -1234; away from zero
    // gives 100001 and -1235. The value just above 220000 stands for the small residue of
    // floating-point arithmetic.
    const std::vector<std::pair<double, double>> cases = {
        {100000.5, 100001.0}, {1234.49, 1234.0}, {-1234.5, -1235.0}, {220000.00000000003, 220000.0}, {7.0, 7.0}};
    for (const auto& [written, read] : cases)
        EXPECT_DOUBLE_EQ(line_amount(conn, add_line(conn, v, written)), read) << written;

    const qint64 line = add_line(conn, v, 10);
    // Updates are rounded by a trigger of their own, so they need their own check. The amount -2.5
    // becomes -3, where half to even would give -2.
    db::exec(conn, "UPDATE journal_lines SET amount=? WHERE id=?", {-2.5, line});
    EXPECT_DOUBLE_EQ(line_amount(conn, line), -3.0);

    // Queued lines are not journal lines yet and keep their fractions.
    db::exec(
        conn,
        "INSERT INTO pending_vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PKT1', '2024-01-15', 'PKT')");
    // The id in the parameters is read before this insert runs, so it is still that of the pending
    // voucher. The same 1.5 in journal_lines would be stored as 2.
    db::exec(conn,
             "INSERT INTO pending_voucher_lines (pending_voucher_id, debit_account, credit_account, amount) "
             "VALUES (?, '1111', '5111', 1.5)",
             {db::last_insert_id(conn)});
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT amount FROM pending_voucher_lines").toDouble(), 1.5);
}

TEST_F(SchemaTest, AuditRowsOfInsertAndDelete) {
    struct Case {
        // No value means that the current_username setting is absent, and the audit row must then
        // carry NULL as its user name.
        std::optional<QString> user;
        // A null QVariant stores NULL, and the summary then ends right after the date, without the
        // dash.
        QVariant description;
        QString summary_tail;
    };
    const std::vector<Case> cases = {
        {std::nullopt, QVariant(), ""},
        {QString("ketoan1"), QString("Thu tiền"), " - Thu tiền"},
        {QString("ketoan1"), QString(""), " - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary_tail.toStdString());
        // Clears the user left by the turn before. Otherwise a case without a user would be logged
        // under the previous name.
        db::exec(conn, "DELETE FROM settings WHERE key='current_username'");
        if (c.user) db::set_current_username(conn, *c.user);
        const qint64 v = add_schema_voucher(conn, "PT2401001", "2024-01-15", "PT", c.description);
        // Both audit rows belong to the same voucher. The one for the deletion has to be built
        // from the row as it goes, since afterwards the number, type and date can no longer be
        // looked up.
        db::exec(conn, "DELETE FROM vouchers WHERE id=?", {v});

        // Filtering on the record id keeps the turns apart, as each turn creates a new voucher.
        // The count of two holds only as long as a new voucher does not take over the id of a
        // deleted one.
        const auto rows = db::query(conn,
                                    "SELECT action, table_name, summary, username FROM audit_log "
                                    "WHERE record_id=? ORDER BY id",
                                    {v});
        // Stops here on a wrong count, since the checks below index the first two rows.
        ASSERT_EQ(rows.size(), 2u);
        // Both summaries share this text and differ only in the first word, so insertion and
        // deletion are held to the same wording.
        const QString body = "chứng từ PT2401001 (PT) ngày 2024-01-15" + c.summary_tail;
        EXPECT_EQ(rows[0].text("action"), "INSERT");
        EXPECT_EQ(rows[0].text("summary"), "Tạo " + body);
        EXPECT_EQ(rows[1].text("action"), "DELETE");
        EXPECT_EQ(rows[1].text("summary"), "Xóa " + body);
        for (const db::Row& r : rows) {
            EXPECT_EQ(r.text("table_name"), "vouchers");
            EXPECT_EQ(r.opt_text("username"), c.user);
        }
    }
}

// ---------------------------------------------------------------- voucher deletion

TEST_F(SchemaTest, DeletingAVoucherCascadesToEveryDependentRow) {
    ensure_account(conn, "156");
    // This and the next inserts create the parents of the dependent rows: item, employee, asset,
    // tool, production order and project. They do not belong to the voucher. The children below
    // find them by their codes.
    db::exec(conn, "INSERT INTO items (code, name) VALUES ('TVT1', 'Vật tư thử')");
    db::exec(conn, "INSERT INTO employees (code, name, base_salary) VALUES ('TNV1', 'Nhân viên', 5000000)");
    db::exec(conn,
             "INSERT INTO fixed_assets (code, name, original_cost, start_date, useful_life_months) "
             "VALUES ('TTS1', 'Máy', 1000, '2024-01-01', 10)");
    db::exec(conn,
             "INSERT INTO tools (code, name, original_cost, start_date, allocation_months) "
             "VALUES ('TCC1', 'Bàn', 100, '2024-01-01', 10)");
    db::exec(conn,
             "INSERT INTO production_orders (order_no, product_item_id, planned_quantity, start_date) "
             "SELECT 'LSX1', id, 1, '2024-01-01' FROM items WHERE code='TVT1'");
    db::exec(conn,
             "INSERT INTO construction_projects (code, name, start_date) VALUES ('TCT1', 'Công trình', '2024-01-01')");

    const qint64 v = add_schema_voucher(conn, "PKT2401001", "2024-01-15", "PKT");
    add_line(conn, v, 100);
    // Pairs a table with the statement that puts one row into it. The voucher id is the only
    // parameter, so one loop can run all of them.
    struct Child {
        const char* table;
        const char* insert;  // ? is the voucher id
    };
    // The position of fx_revaluations matters: the end of the test runs that statement again as
    // element 2. A table that gets a cascading reference to vouchers belongs in this list, with an
    // insert that takes the voucher id as its single parameter.
    const std::vector<Child> children = {
        {"voucher_attachments",
         "INSERT INTO voucher_attachments (voucher_id, file_name, file_path) VALUES (?, 'a', 'b')"},
        {"inventory_moves",
         "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
         "SELECT id, '2024-01-15', 'IN', 1, 1, ? FROM items WHERE code='TVT1'"},
        {"fx_revaluations",
         "INSERT INTO fx_revaluations (account_code, currency_code, period, foreign_amount, "
         "period_end_rate, gain_loss, voucher_id) VALUES ('1122', 'USD', '2024-01', 1, 1, 1, ?)"},
        {"off_balance_entries",
         "INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, voucher_id) "
         "VALUES ('001', '2024-01-15', 'debit', 1, ?)"},
        {"payroll_entries",
         "INSERT INTO payroll_entries (employee_id, period, work_days, gross_salary, employee_insurance, "
         "employer_insurance, personal_income_tax, net_salary, voucher_id) "
         "SELECT id, '2024-01', 22, 1, 0, 0, 0, 1, ? FROM employees WHERE code='TNV1'"},
        {"depreciation_entries",
         "INSERT INTO depreciation_entries (asset_id, period, amount, voucher_id) "
         "SELECT id, '2024-01', 100, ? FROM fixed_assets WHERE code='TTS1'"},
        {"tool_allocation_entries",
         "INSERT INTO tool_allocation_entries (tool_id, period, amount, voucher_id) "
         "SELECT id, '2024-01', 10, ? FROM tools WHERE code='TCC1'"},
        {"order_cost_entries",
         "INSERT INTO order_cost_entries (order_id, entry_date, amount, voucher_id) "
         "SELECT id, '2024-01-15', 5, ? FROM production_orders WHERE order_no='LSX1'"},
        {"order_outputs",
         "INSERT INTO order_outputs (order_id, item_id, quantity, voucher_id) "
         "SELECT p.id, p.product_item_id, 1, ? FROM production_orders p WHERE order_no='LSX1'"},
        {"project_cost_entries",
         "INSERT INTO project_cost_entries (project_id, entry_date, amount, voucher_id) "
         "SELECT id, '2024-01-15', -5, ? FROM construction_projects WHERE code='TCT1'"},
    };
    // The count of 1 has to be asserted. An INSERT that selects its parent by code adds nothing,
    // and raises no error, when the parent is missing, and the check for zero rows after the
    // deletion would then pass without having tested the cascade.
    for (const Child& c : children) ASSERT_EQ(db::exec(conn, c.insert, {v}), 1) << c.table;

    // The result is 1 although many rows go, because SQLite's change count leaves out rows removed
    // by a cascade.
    EXPECT_EQ(db::exec(conn, "DELETE FROM vouchers WHERE id=?", {v}), 1);
    EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?", {v}), 0);
    // The table name is placed in the statement text, as a name cannot be bound; it comes from the
    // fixed list above.
    for (const Child& c : children)
        EXPECT_EQ(count_rows(conn, QString("SELECT COUNT(*) FROM %1 WHERE voucher_id=?").arg(c.table), {v}), 0)
            << c.table;
    // The cascade removes rows from many tables, yet the voucher's deletion leaves exactly one
    // audit row.
    EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM audit_log WHERE action='DELETE' AND record_id=?", {v}), 1);
    // The revalued month is free again.
    EXPECT_NO_THROW(db::exec(conn, children[2].insert, {QVariant()}));
}

TEST_F(SchemaTest, VoucherStillNamedByAMatchIsNotDeletedAndAConversionGoesBack) {
    const qint64 matched = add_schema_voucher(conn, "BC2401001", "2024-01-15", "BC");
    // The journal line is created while the parameters are built, so its id exists before the
    // statement line that points to it is inserted.
    db::exec(conn,
             "INSERT INTO bank_statement_lines (account_code, stmt_date, amount, matched_journal_line_id) "
             "VALUES ('1121', '2024-01-15', 100, ?)",
             {add_line(conn, matched, 100)});
    // Deleting the voucher would cascade to its journal line, and the bank statement line still
    // refers to that line. The foreign key stops the cascade, and the whole DELETE fails with it.
    EXPECT_THROW(db::exec(conn, "DELETE FROM vouchers WHERE id=?", {matched}), SQLite::Exception);
    // SQLite undoes a failed statement completely. The journal line is still there, and so no
    // audit row reports a deletion that did not happen.
    EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?", {matched}), 1);
    EXPECT_EQ(count_rows(conn, "SELECT COUNT(*) FROM audit_log WHERE action='DELETE' AND record_id=?", {matched}), 0);

    // A converted document takes back the status it kept, or the one before
    // the final status when it kept none.
    for (const char* table : {"sales_quotes", "purchase_orders"}) {
        SCOPED_TRACE(table);
        // One turn with a kept status and one without, for each of the two tables, gives four
        // combinations.
        for (const QVariant& kept : {QVariant("moi"), QVariant()}) {
            const qint64 v = add_schema_voucher(conn, "BC2401002", "2024-01-15", "BC");
            // The document points at the voucher as its conversion. The status written here only
            // has to differ from the ones expected afterwards, so that a status left alone would
            // be noticed.
            db::exec(conn,
                     QString("INSERT INTO %1 (doc_no, doc_date, status, status_before_conversion, "
                             "converted_voucher_id) VALUES ('X', '2024-01-15', 'final', ?, ?)")
                         .arg(table),
                     {kept, v});
            // Unlike the matched bank line above, a converted document does not hold the voucher
            // back: the deletion goes through and the document lets go of it.
            EXPECT_EQ(db::exec(conn, "DELETE FROM vouchers WHERE id=?", {v}), 1);
            const auto doc = db::query_one(conn, QString("SELECT * FROM %1").arg(table));
            EXPECT_TRUE(doc->is_null("converted_voucher_id"));
            EXPECT_TRUE(doc->is_null("status_before_conversion"));
            // With moi kept, both tables return to moi. With nothing kept, a quote becomes
            // da_xac_nhan and a purchase order da_gui, so the fallback depends on the table.
            EXPECT_EQ(doc->text("status"),
                      kept.isNull() ? (QString(table) == "sales_quotes" ? "da_xac_nhan" : "da_gui") : "moi");
            // The queries above name no document and expect a single row, so the table is emptied
            // before the next turn.
            db::exec(conn, QString("DELETE FROM %1").arg(table));
        }
    }
}

// ---------------------------------------------------------------- migration

TEST_F(SchemaTest, OldDatabaseGainsTheMissingColumns) {
    const QString old_path = tmp.path("old.db");
    {
        // The inner block closes this connection before init_db opens the same file, so the
        // migration starts from a finished file that nothing else holds open.
        auto old = db::get_connection(old_path);
        // Only five tables are created, in an older shape and some with a row in them. The rest,
        // such as items and accounts, has to come from init_db. Rows are needed because a column
        // added to an empty table would not show what existing records receive.
        db::exec_script(*old, R"SQL(
            CREATE TABLE users (id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE NOT NULL,
                password_hash TEXT NOT NULL, salt TEXT NOT NULL, email TEXT,
                role TEXT NOT NULL DEFAULT 'user', active INTEGER NOT NULL DEFAULT 1,
                created_at TEXT DEFAULT (datetime('now')));
            INSERT INTO users (username, password_hash, salt) VALUES ('cu', 'h', 's');
            CREATE TABLE password_resets (id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id INTEGER NOT NULL REFERENCES users(id), code TEXT NOT NULL, expires_at TEXT NOT NULL,
                used INTEGER NOT NULL DEFAULT 0, created_at TEXT DEFAULT (datetime('now')));
            INSERT INTO password_resets (user_id, code, expires_at) VALUES (1, '123456', '2024-01-01T00:15:00');
            CREATE TABLE partners (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE, name TEXT NOT NULL,
                address TEXT, tax_code TEXT, partner_type TEXT);
            INSERT INTO partners (code, name) VALUES ('KH001', 'Khách cũ');
            CREATE TABLE vouchers (id INTEGER PRIMARY KEY AUTOINCREMENT, voucher_no TEXT NOT NULL,
                voucher_date TEXT NOT NULL, voucher_type TEXT NOT NULL, description TEXT,
                partner_id INTEGER REFERENCES partners(id), created_at TEXT DEFAULT (datetime('now')));
            CREATE TABLE inventory_moves (id INTEGER PRIMARY KEY AUTOINCREMENT,
                item_id INTEGER NOT NULL REFERENCES items(id), move_date TEXT NOT NULL, move_type TEXT NOT NULL, quantity REAL NOT NULL, unit_cost REAL NOT NULL,
                voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE, note TEXT);
        )SQL");
    }
    // The path has to be set first, since init_db takes no argument and works on the file the
    // program currently points to.
    db::set_db_path(old_path);
    db::init_db();
    auto old = db::get_connection(old_path);

    for (const auto& [table, column] : ADDED_COLUMNS)
        EXPECT_TRUE(db::table_columns(*old, table).contains(column))
            << table.toStdString() << "." << column.toStdString();
    // Added after the old columns, in the migration's order.
    EXPECT_EQ(db::table_columns(*old, "inventory_moves").mid(8),
              QStringList({"production_order_id", "warehouse_id", "shelf_id", "lot_no", "expiry_date",
                           "invoice_unit_price", "vat_mark", "vat_rate", "value_only", "entry_rank"}));
    // The old table has seven columns, so the added ones start at index 7. Four are enough to show
    // the order: department comes first and created_by follows, as in ADDED_COLUMNS.
    EXPECT_EQ(db::table_columns(*old, "vouchers").mid(7, 4),
              QStringList({"department", "created_by", "approved_by", "approved_at"}));

    // The row was written when the table had no such column, so this value was supplied by the
    // migration.
    EXPECT_EQ(db::scalar(*old, "SELECT purpose FROM password_resets").toString(), "password_reset");
    // A stored partner stays followed.
    EXPECT_EQ(db::scalar(*old, "SELECT active FROM partners WHERE code = 'KH001'").toInt(), 1);
    // A reset code kept as typed by an older version is ended and cleared.
    EXPECT_EQ(db::scalar(*old, "SELECT code || '/' || used FROM password_resets").toString(), "/1");
    auto user = db::query_one(*old, "SELECT company_name, loai_hinh_don_vi FROM users WHERE username='cu'");
    ASSERT_TRUE(user);
    // The added columns differ in what an existing user gets: company_name stays NULL, whereas
    // loai_hinh_don_vi is filled in.
    EXPECT_TRUE(user->is_null("company_name"));
    EXPECT_EQ(user->opt_text("loai_hinh_don_vi"), QString(""));

    // Added as plain columns: a warehouse that does not exist is not refused here.
    ensure_account(*old, "156");
    db::exec(*old, "INSERT INTO items (code, name) VALUES ('TVT1', 'Vật tư thử')");
    // ConstraintsAndDefaults shows the same insert refused on a new database, where warehouse_id
    // is a foreign key. Code that writes moves can therefore not count on the database to reject
    // an unknown warehouse in every file.
    EXPECT_NO_THROW(
        db::exec(*old,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, warehouse_id) "
                 "VALUES (?, '2024-01-15', 'IN', 1, 1, 99999)",
                 {db::last_insert_id(*old)}));
}

// A file of an earlier version without the indexes of the screens' reads
// builds them once, telling how many rows they cover before and after.
TEST_F(SchemaTest, AFileWithoutTheScreensIndexesBuildsThemOnce) {
    // Each voucher also leaves an audit row, so both tables covered by the indexes have something
    // to count.
    for (const char* no : {"PC1", "PC2", "PC3"}) add_schema_voucher(conn, no, "2024-03-01", "PC", "Chi");
    // Counts how many of the three indexes exist, from 0 to 3. It is a lambda because it is asked
    // before the drop and again after the migration.
    const auto present = [&] {
        return count_rows(conn,
                          "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                          "('idx_vouchers_type_description', 'idx_audit_username', 'idx_audit_action')");
    };
    ASSERT_EQ(present(), 3);
    db::exec_script(conn,
                    "DROP INDEX idx_vouchers_type_description; DROP INDEX idx_audit_username; "
                    "DROP INDEX idx_audit_action;");
    // Counted before the migration runs, as this sum is the total the progress messages have to
    // name.
    const qint64 rows = count_rows(conn, "SELECT (SELECT COUNT(*) FROM vouchers) + (SELECT COUNT(*) FROM audit_log)");
    // Three vouchers and their three audit rows make at least six.
    ASSERT_GE(rows, 6);
    const QString text = QStringLiteral("Đang lập chỉ mục tra cứu chứng từ và nhật ký thao tác…");
    QStringList told;
    // Turns each progress report into one line of text, so the number of reports, their order and
    // their wording are compared together.
    const auto tell = [&](const db::Progress& p) {
        told << QStringLiteral("%1 %2/%3 %4").arg(p.what).arg(p.done).arg(p.total).arg(p.unit);
    };
    db::migrate(conn, tell);
    // Exactly two reports are expected. With six rows they would read 0/6 and then 6/6; the second
    // format uses its %2 twice, for the done part and for the total.
    EXPECT_EQ(told, QStringList({QStringLiteral("%1 0/%2 dòng").arg(text).arg(rows),
                                 QStringLiteral("%1 %2/%2 dòng").arg(text).arg(rows)}));
    EXPECT_EQ(present(), 3);
    // The second run must be silent, since the indexes are there again. The list is cleared so
    // that only reports of that run could appear in it.
    told.clear();
    db::migrate(conn, tell);
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
}

TEST_F(SchemaTest, OldJournalLinesGetTheirVoucherDate) {
    const QString old_path = tmp.path("old_lines.db");
    {
        auto old = db::get_connection(old_path);
        // The journal_lines table here has no line_date, and its line can only learn its date from
        // the voucher of 2023-06-30. The accounts and partners are there because the other tables
        // refer to them.
        db::exec_script(*old, R"SQL(
            CREATE TABLE accounts (code TEXT PRIMARY KEY, name TEXT NOT NULL, parent_code TEXT,
                account_type INTEGER NOT NULL, active INTEGER NOT NULL DEFAULT 1);
            INSERT INTO accounts (code, name, account_type) VALUES ('1111', 'Tiền', 1), ('131', 'Phải thu', 1);
            CREATE TABLE partners (id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT UNIQUE, name TEXT NOT NULL,
                address TEXT, tax_code TEXT, partner_type TEXT);
            CREATE TABLE vouchers (id INTEGER PRIMARY KEY AUTOINCREMENT, voucher_no TEXT NOT NULL,
                voucher_date TEXT NOT NULL, voucher_type TEXT NOT NULL, description TEXT,
                partner_id INTEGER REFERENCES partners(id), created_at TEXT DEFAULT (datetime('now')));
            CREATE TABLE journal_lines (id INTEGER PRIMARY KEY AUTOINCREMENT,
                voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
                debit_account TEXT NOT NULL REFERENCES accounts(code),
                credit_account TEXT NOT NULL REFERENCES accounts(code), amount REAL NOT NULL, note TEXT);
            INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PT1', '2023-06-30', 'PT');
            INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (1, '1111', '131', 5);
        )SQL");
    }
    db::set_db_path(old_path);
    db::init_db();
    auto old = db::get_connection(old_path);
    // The column was missing when the line was written, so the date has to come from the migration
    // and not from an insert trigger.
    EXPECT_EQ(db::scalar(*old, "SELECT line_date FROM journal_lines").toString(), "2023-06-30");
}

TEST_F(SchemaTest, LegacyAmountsAreRoundedOnceAfterTheLockDate) {
    // A database from before the rounding triggers: fractional amounts on file.
    db::exec(conn, "DROP TRIGGER trg_journal_lines_round_insert");
    // Both triggers have to go: the insert trigger would round the amounts when the lines are
    // added, and the update trigger when restore_amounts writes the fractions back.
    db::exec(conn, "DROP TRIGGER trg_journal_lines_round_update");
    const qint64 open_v = add_schema_voucher(conn, "PKT2501001", "2025-01-02", "PKT");
    // Dated on the lock date itself, not before it. The first case thereby shows that the last
    // locked day still belongs to the locked period.
    const qint64 locked_v = add_schema_voucher(conn, "PKT2412001", "2024-12-31", "PKT");
    const qint64 a = add_line(conn, open_v, 1234.5);
    const qint64 b = add_line(conn, open_v, -0.5);
    const qint64 c = add_line(conn, locked_v, 1234.5);

    // Puts the fractions back before each turn, because the turn before may have rounded them.
    // This works only while db::migrate on its own leaves the two dropped triggers out; with the
    // update trigger back, the values written here would be rounded at once.
    auto restore_amounts = [&] {
        for (const auto& [line, amount] : {std::pair{a, 1234.5}, std::pair{b, -0.5}, std::pair{c, 1234.5}})
            db::exec(conn, "UPDATE journal_lines SET amount=? WHERE id=?", {amount, line});
    };
    // A lock or flag without a value means that the setting does not exist. The fields a, b and c
    // are the amounts expected after the migration for the lines of the same names, and flag_after
    // is the flag expected then.
    struct Case {
        const char* label;
        std::optional<QString> lock;
        std::optional<QString> flag;
        double a, b, c;
        QString flag_after;
    };
    // With the lock at 2024-12-31 the open lines change, 1234.5 to 1235 and -0.5 to -1, while the
    // locked line keeps 1234.5. Without a lock that line becomes 1235 too. In the flag cases
    // nothing is rounded even at 0, and the flag keeps its value: what counts is that the setting
    // exists, not what it says.
    const std::vector<Case> cases = {
        {"lock 2024-12-31", QString("2024-12-31"), std::nullopt, 1235, -1, 1234.5, "1"},
        {"no lock", std::nullopt, std::nullopt, 1235, -1, 1235, "1"},
        {"empty lock", QString(""), std::nullopt, 1235, -1, 1235, "1"},
        {"flag 0 counts as done", std::nullopt, QString("0"), 1234.5, -0.5, 1234.5, "0"},
        {"empty flag counts as done", std::nullopt, QString(""), 1234.5, -0.5, 1234.5, ""},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.label);
        restore_amounts();
        // Removing both settings makes each case start from nothing, so one given without a lock
        // or flag does not inherit that of the case before.
        db::exec(conn, "DELETE FROM settings WHERE key IN ('legacy_amounts_rounded', 'locked_until')");
        if (t.lock) db::set_setting(conn, db::LOCKED_UNTIL_KEY, *t.lock);
        if (t.flag) db::set_setting(conn, "legacy_amounts_rounded", *t.flag);

        db::migrate(conn);
        // The migration has to end the transaction it works in; one left open would hold the
        // changes back and swallow later writes of this connection.
        EXPECT_FALSE(db::in_open_transaction(conn));
        EXPECT_DOUBLE_EQ(line_amount(conn, a), t.a);
        EXPECT_DOUBLE_EQ(line_amount(conn, b), t.b);
        EXPECT_DOUBLE_EQ(line_amount(conn, c), t.c);
        EXPECT_EQ(db::get_setting(conn, "legacy_amounts_rounded"), t.flag_after);
    }

    // Once flagged, a later start rounds nothing, whatever the lock date.
    db::exec(conn, "DELETE FROM settings WHERE key IN ('legacy_amounts_rounded', 'locked_until')");
    // This run rounds the amounts and sets the flag. The fractions are then written back, so if
    // the next run rounded again, the two checks below would see 1235 and -1.
    db::migrate(conn);
    restore_amounts();
    db::migrate(conn);
    EXPECT_DOUBLE_EQ(line_amount(conn, a), 1234.5);
    EXPECT_DOUBLE_EQ(line_amount(conn, b), -0.5);
}

// Openings dated 1 January of the year they open are dated the day before,
// with their stock moves, project entries and off-balance entries, once; one
// whose day before is locked keeps its date. Each is named in the audit log
// and in the administrator's note.
TEST_F(SchemaTest, OpeningsOnTheFirstOfJanuaryMoveOnceToTheDayBeforeOutsideTheLock) {
    ensure_account(conn, "1111");
    ensure_account(conn, "000");
    db::exec(conn, "INSERT INTO items (code, name) VALUES ('H1', 'Hàng')");
    const qint64 item = db::last_insert_id(conn);
    // Adds a voucher with one journal line, so that each voucher also has a line date that must
    // follow it.
    const auto voucher = [&](const QString& no, const QString& type, const QString& date) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, ?, ?)",
                 {no, date, type});
        const qint64 id = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                 "VALUES (?, '1111', '000', 10)",
                 {id});
        return id;
    };
    const qint64 opening = voucher("SDDK-1111", "SDDK", "2025-01-01");
    voucher("SDDK-156", "SDDK", "2025-03-01");  // chosen on purpose: stays
    // Dated 1 January like the openings but of another type, so it must not move.
    voucher("PT01", "PT", "2025-01-01");
    const qint64 later = voucher("SDDK-112", "SDDK", "2026-01-01");
    // Only the two openings on 1 January get a stock move and an off-balance entry, each dated by
    // a subquery with its voucher's date.
    for (const qint64 id : {opening, later}) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
                 "VALUES (?, (SELECT voucher_date FROM vouchers WHERE id = ?), 'IN', 1, 10, ?)",
                 {item, id, id});
        db::exec(conn,
                 "INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, voucher_id) "
                 "VALUES ('001', (SELECT voucher_date FROM vouchers WHERE id = ?), 'debit', 5, ?)",
                 {id, id});
    }
    // Lists the dates in a fixed order: four vouchers, their four lines, two moves and two
    // off-balance entries, twelve in all. The expected lists below follow this order, and the last
    // check relies on the vouchers coming first.
    const auto dates = [&] {
        QStringList out;
        for (const char* sql :
             {"SELECT voucher_no || ' ' || voucher_date FROM vouchers ORDER BY id",
              "SELECT line_date FROM journal_lines ORDER BY id", "SELECT move_date FROM inventory_moves ORDER BY id",
              "SELECT entry_date FROM off_balance_entries ORDER BY id"})
            for (const db::Row& r : db::query(conn, sql)) out << r[0].toString();
        return out;
    };
    // Reads only the rows the migration writes, marked UPGRADE. The inserts and updates of this
    // test may log rows of their own, which do not belong in the comparison.
    const auto audit = [&] {
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT record_id, summary FROM audit_log WHERE action = 'UPGRADE' "
                                          "ORDER BY id"))
            out << r.text("record_id") + " " + r.text("summary");
        return out;
    };
    const QStringList before = dates();
    struct Case {
        const char* lock;
        QStringList dates, audit;
        QString note;
    };
    // The record id comes first because audit() puts it before the summary; it ties the message to
    // the voucher that was moved.
    const QString moved_1111 = QString::number(opening) +
                               " Nâng cấp dữ liệu: chứng từ số dư đầu kỳ SDDK-1111 chuyển từ ngày 01/01/2025 sang "
                               "ngày 31/12/2024, ngày cuối của năm trước năm nó mở.";
    const QString moved_112 = QString::number(later) +
                              " Nâng cấp dữ liệu: chứng từ số dư đầu kỳ SDDK-112 chuyển từ ngày 01/01/2026 sang ngày "
                              "31/12/2025, ngày cuối của năm trước năm nó mở.";
    const QString head =
        "Số dư đầu kỳ nay được ghi vào ngày cuối của năm trước năm mà nó mở; các chứng từ số dư đầu "
        "kỳ ghi ngày 01/01 đã được xem lại:\n";
    const QString tail = "\nTừng chứng từ được ghi trong Nhật ký thao tác.";
    // The lock decides case by case. At 2024-12-31 the opening of 2025 would land on a locked day
    // and stays, while the one of 2026 moves to 2025-12-31. The expected audit lists name moved
    // vouchers before kept ones, even though the kept one has the lower id. A null note means that
    // its text is not compared.
    const Case cases[] = {
        {"",
         {"SDDK-1111 2024-12-31", "SDDK-156 2025-03-01", "PT01 2025-01-01", "SDDK-112 2025-12-31", "2024-12-31",
          "2025-03-01", "2025-01-01", "2025-12-31", "2024-12-31", "2025-12-31", "2024-12-31", "2025-12-31"},
         {moved_1111, moved_112},
         head +
             "- Đã chuyển 2 chứng từ sang ngày trước đó: SDDK-1111 (01/01/2025 → 31/12/2024), SDDK-112 (01/01/2026 → "
             "31/12/2025)." +
             tail},
        // 2025's opening would move into the locked year: it stays, and so
        // do its move and entry.
        {"2024-12-31",
         {"SDDK-1111 2025-01-01", "SDDK-156 2025-03-01", "PT01 2025-01-01", "SDDK-112 2025-12-31", "2025-01-01",
          "2025-03-01", "2025-01-01", "2025-12-31", "2025-01-01", "2025-12-31", "2025-01-01", "2025-12-31"},
         {moved_112, QString::number(opening) +
                         " Nâng cấp dữ liệu: chứng từ số dư đầu kỳ SDDK-1111 giữ ngày 01/01/2025 vì ngày 31/12/2024 "
                         "nằm trong kỳ đã khóa sổ (đến 31/12/2024)."},
         head + "- Đã chuyển 1 chứng từ sang ngày trước đó: SDDK-112 (01/01/2026 → 31/12/2025).\n" +
             "- Giữ nguyên ngày của 1 chứng từ vì ngày trước đó nằm trong kỳ đã khóa sổ (đến 31/12/2024), để số "
             "liệu của kỳ đã khóa không thay đổi; các chứng từ này vẫn là phát sinh của năm chứa ngày đó: SDDK-1111 "
             "(01/01/2025)." +
             tail},
        // Its own date locked too: nothing of the locked period is written.
        {"2025-06-30",
         {"SDDK-1111 2025-01-01", "SDDK-156 2025-03-01", "PT01 2025-01-01", "SDDK-112 2025-12-31", "2025-01-01",
          "2025-03-01", "2025-01-01", "2025-12-31", "2025-01-01", "2025-12-31", "2025-01-01", "2025-12-31"},
         {moved_112, QString::number(opening) +
                         " Nâng cấp dữ liệu: chứng từ số dư đầu kỳ SDDK-1111 giữ ngày 01/01/2025 vì ngày 31/12/2024 "
                         "nằm trong kỳ đã khóa sổ (đến 30/06/2025)."},
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock);
        // A file of before the move, as the earlier versions left it.
        db::exec(conn, "UPDATE vouchers SET voucher_date = '2025-01-01' WHERE id = ?", {opening});
        // Only the voucher is changed here. Its journal line follows through the trigger on the
        // voucher's date, which the comparison with the starting dates confirms.
        db::exec(conn, "UPDATE vouchers SET voucher_date = '2026-01-01' WHERE id = ?", {later});
        // Moves and off-balance entries do not follow the voucher by themselves in this setup, so
        // they are set back with statements of their own.
        db::exec(conn,
                 "UPDATE inventory_moves SET move_date = (SELECT voucher_date FROM vouchers WHERE id = voucher_id)");
        db::exec(
            conn,
            "UPDATE off_balance_entries SET entry_date = (SELECT voucher_date FROM vouchers WHERE id = voucher_id)");
        // Each case has to start from the same dates, or its result would depend on the case
        // before it.
        ASSERT_EQ(dates(), before);
        db::exec(conn, "DELETE FROM audit_log WHERE action = 'UPGRADE'");
        db::exec(conn, "DELETE FROM settings WHERE key IN ('openings_dated_before_year', 'upgrade_notes')");
        // With the version at 0 and the flag removed, the file counts as one that has not been
        // through the move yet.
        db::exec_script(conn, "PRAGMA user_version = 0");
        db::set_setting(conn, db::LOCKED_UNTIL_KEY, QString(c.lock));

        db::migrate(conn);
        EXPECT_EQ(dates(), c.dates);
        EXPECT_EQ(audit(), c.audit);
        if (!c.note.isEmpty()) EXPECT_EQ(db::get_setting(conn, db::UPGRADE_NOTES_KEY), c.note);
        // The flag is set even when a lock kept an opening in place. The move is therefore not
        // tried again for that voucher once the lock date changes.
        EXPECT_EQ(db::get_setting(conn, "openings_dated_before_year"), QString("1"));
        EXPECT_EQ(db::file_schema_version(conn), db::schema_version());
    }
    // Once done, an opening dated 1 January later on stays where it is.
    db::set_setting(conn, db::LOCKED_UNTIL_KEY, QString(""));
    voucher("SDDK-113", "SDDK", "2027-01-01");
    db::migrate(conn);
    // The new opening is the fifth voucher by id, and vouchers come first in the list, so it
    // stands at index 4.
    EXPECT_EQ(dates()[4], "SDDK-113 2027-01-01");
}

// A file is brought to the program's version once, step by step; one of a
// newer version is refused before anything touches it.
TEST_F(SchemaTest, AFileOfANewerVersionIsRefusedUntouched) {
    // The refusal has to come before any write, so the test compares first the contents and then
    // the bytes of the file.
    EXPECT_GE(db::schema_version(), 1);
    EXPECT_EQ(db::file_schema_version(conn), db::schema_version());
    db::exec_script(conn, QStringLiteral("PRAGMA user_version = %1").arg(db::schema_version() + 1));
    db::exec(conn, "DROP INDEX idx_vouchers_no");  // what the schema script would make again
    // Taken after the index was dropped, so the missing index is part of the expected state and a
    // schema script that ran in spite of the refusal would show up as a difference.
    const QStringList before = snapshot(conn);
    const QString refusal =
        db::MSG_NEWER_SCHEMA.arg(db::db_path()).arg(db::schema_version() + 1).arg(db::schema_version());
    // Both ways in, a full start and a direct migration, must refuse with the same message. It
    // names the file, the version found in it and the version the program knows.
    EXPECT_EQ(testing_support::refusal_message([] { db::init_db(); }), refusal);
    EXPECT_EQ(testing_support::refusal_message([&] { db::migrate(conn); }), refusal);
    EXPECT_EQ(snapshot(conn), before);
    EXPECT_EQ(db::file_schema_version(conn), db::schema_version() + 1);

    // A file with a rollback journal keeps its bytes: its version is read
    // before the switch to the log would write its header.
    tmp.conn.reset();
    // Leaving write-ahead logging needs the file to itself, which is why the fixture's connection
    // is closed first. The temporary object closes its own connection at the end of the statement,
    // so the bytes read next are those of a file at rest.
    SQLite::Database(db::db_path().toStdString(), SQLite::OPEN_READWRITE).exec("PRAGMA journal_mode = DELETE");
    const auto bytes = [] {
        QFile f(db::db_path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray kept = bytes();
    // Byte 18 of an SQLite file is the write version in its header, 1 for a rollback journal and 2
    // for the write-ahead log. If it were already 2, the test could not show that init_db leaves
    // the journal mode alone.
    ASSERT_EQ(kept.at(18), 1);  // the header's "rollback journal"
    EXPECT_EQ(testing_support::refusal_message([] { db::init_db(); }), refusal);
    // Comparing bytes goes further than the snapshot, which reads the schema and the row counts
    // and would not see a changed header.
    EXPECT_EQ(bytes(), kept);
}

}  // namespace
