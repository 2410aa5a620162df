// The schema script: every table, trigger and index of the database, each
// created only when missing. The script never alters or drops anything, so it
// changes nothing in a database that already has them. Columns that the
// program gained over time are added by db::migrate (db_migrate.cpp), on new
// and old databases alike; they are not named here unless older databases
// may lack them while new ones must have them from the start.
//
// The triggers and indexes stand at the end, after every table they name.
#include "core/db.h"

namespace db {

// SQL text in which vouchers are the centre: rows derived from a voucher mostly cascade with its
// deletion, while references to catalogues do not, so a catalogue row in use cannot be deleted.
// SQLite applies both only with foreign keys switched on. Tables may name later ones, as vouchers
// names partners, because SQLite resolves references when rows are written. The rounding triggers
// end by their WHEN clause: 1234.6 is stored, updated to 1235, and then no longer differs from its
// rounding. The audit triggers take the user from the settings row current_username, and record
// NULL if it is absent.
const char* const SCHEMA = R"SQL(
-- ============================================================ ledger

CREATE TABLE IF NOT EXISTS accounts (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    parent_code TEXT,
    account_type INTEGER NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS vouchers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_no TEXT NOT NULL,
    voucher_date TEXT NOT NULL,
    voucher_type TEXT NOT NULL,
    description TEXT,
    partner_id INTEGER REFERENCES partners(id),
    created_by TEXT,
    approved_by TEXT,
    approved_at TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS journal_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    debit_account TEXT NOT NULL REFERENCES accounts(code),
    credit_account TEXT NOT NULL REFERENCES accounts(code),
    amount REAL NOT NULL,
    note TEXT
);

-- ============================================================ approval queue

CREATE TABLE IF NOT EXISTS pending_vouchers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_no TEXT NOT NULL,
    voucher_date TEXT NOT NULL,
    voucher_type TEXT NOT NULL,
    description TEXT,
    partner_id INTEGER REFERENCES partners(id),
    created_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS pending_voucher_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pending_voucher_id INTEGER NOT NULL REFERENCES pending_vouchers(id) ON DELETE CASCADE,
    debit_account TEXT NOT NULL,
    credit_account TEXT NOT NULL,
    amount REAL NOT NULL,
    cost_item TEXT,
    note TEXT
);

-- The attachment records of a voucher while it waits in the queue, with the
-- id each had, so that re-approval records them again as they were.
CREATE TABLE IF NOT EXISTS pending_voucher_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pending_voucher_id INTEGER NOT NULL REFERENCES pending_vouchers(id) ON DELETE CASCADE,
    attachment_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    uploaded_by TEXT,
    uploaded_at TEXT
);

-- ============================================================ attachments, audit, settings

CREATE TABLE IF NOT EXISTS voucher_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    file_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    uploaded_by TEXT,
    uploaded_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    action TEXT NOT NULL,
    table_name TEXT NOT NULL,
    record_id INTEGER,
    summary TEXT,
    username TEXT,
    logged_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT
);

-- The data file's mark, one row: a token of the books, which every copy of
-- the file carries, the count of the saves, and a random key new at every
-- save with the key it replaced, which two copies that went their own ways
-- never share; a log left beside the file is checked against it at start.
CREATE TABLE IF NOT EXISTS data_file_mark (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    token TEXT NOT NULL,
    saves INTEGER NOT NULL DEFAULT 0,
    save_key TEXT,
    prior_save_key TEXT
);

CREATE TABLE IF NOT EXISTS voucher_number_settings (
    voucher_type TEXT NOT NULL,
    period TEXT NOT NULL,
    next_seq INTEGER NOT NULL,
    PRIMARY KEY (voucher_type, period)
);

-- ============================================================ partners and catalogues

CREATE TABLE IF NOT EXISTS partners (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE,
    name TEXT NOT NULL,
    address TEXT,
    tax_code TEXT,
    partner_type TEXT
);

CREATE TABLE IF NOT EXISTS contracts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    value REAL,
    start_date TEXT,
    end_date TEXT,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    unit TEXT,
    account_code TEXT NOT NULL DEFAULT '156' REFERENCES accounts(code),
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS item_price_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    item_id INTEGER NOT NULL REFERENCES items(id),
    price_date TEXT NOT NULL,
    sale_price REAL NOT NULL,
    voucher_no TEXT
);

CREATE TABLE IF NOT EXISTS warehouses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    account_code TEXT,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS shelves (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    code TEXT NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    UNIQUE (warehouse_id, code)
);

-- ============================================================ stock

CREATE TABLE IF NOT EXISTS inventory_moves (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    item_id INTEGER NOT NULL REFERENCES items(id),
    move_date TEXT NOT NULL,
    move_type TEXT NOT NULL,
    quantity REAL NOT NULL,
    unit_cost REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE,
    note TEXT,
    production_order_id INTEGER REFERENCES production_orders(id),
    warehouse_id INTEGER REFERENCES warehouses(id),
    shelf_id INTEGER REFERENCES shelves(id)
);

-- The part of a later purchase cost that a "PCPM" voucher spread over one
-- stock receipt: a receipt carrying one cannot be deleted. The migration
-- adds whether the amount is in the receipt's unit cost (costs of earlier
-- versions, taken off again by the deletion trigger of the migration) or on
-- the cost voucher's own moves.
CREATE TABLE IF NOT EXISTS purchase_cost_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    move_id INTEGER NOT NULL REFERENCES inventory_moves(id),
    amount REAL NOT NULL
);

CREATE TABLE IF NOT EXISTS inventory_counts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    count_date TEXT NOT NULL,
    item_id INTEGER NOT NULL REFERENCES items(id),
    warehouse_id INTEGER REFERENCES warehouses(id),
    book_qty REAL NOT NULL,
    actual_qty REAL NOT NULL,
    note TEXT
);

-- ============================================================ cash and bank

-- One import of a bank statement file: the lines it stored name it (the
-- migration adds bank_statement_lines.statement_id), so that the import can
-- be removed again. The lines stored before imports were kept apart are
-- grouped into imports without a file name.
CREATE TABLE IF NOT EXISTS bank_statements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    file_name TEXT,
    imported_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS bank_statement_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    stmt_date TEXT NOT NULL,
    description TEXT,
    amount REAL NOT NULL,
    matched_journal_line_id INTEGER REFERENCES journal_lines(id),
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS cash_counts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    count_date TEXT NOT NULL,
    book_amount REAL NOT NULL,
    actual_amount REAL NOT NULL,
    note TEXT,
    counted_by TEXT
);

-- ============================================================ quotations and purchase orders

CREATE TABLE IF NOT EXISTS sales_quotes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_no TEXT NOT NULL,
    doc_date TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    status TEXT NOT NULL DEFAULT 'moi',
    note TEXT,
    converted_voucher_id INTEGER REFERENCES vouchers(id),
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS sales_quote_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quote_id INTEGER NOT NULL REFERENCES sales_quotes(id) ON DELETE CASCADE,
    item_id INTEGER NOT NULL REFERENCES items(id),
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_no TEXT NOT NULL,
    doc_date TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    status TEXT NOT NULL DEFAULT 'moi',
    note TEXT,
    converted_voucher_id INTEGER REFERENCES vouchers(id),
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS purchase_order_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    item_id INTEGER NOT NULL REFERENCES items(id),
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0
);

-- ============================================================ currencies and off-balance entries

CREATE TABLE IF NOT EXISTS currencies (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS exchange_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    currency_code TEXT NOT NULL REFERENCES currencies(code),
    rate_date TEXT NOT NULL,
    rate REAL NOT NULL,
    UNIQUE (currency_code, rate_date)
);

CREATE TABLE IF NOT EXISTS fx_revaluations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    currency_code TEXT NOT NULL,
    period TEXT NOT NULL,
    foreign_amount REAL NOT NULL,
    period_end_rate REAL NOT NULL,
    gain_loss REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE,
    UNIQUE (account_code, period)
);

CREATE TABLE IF NOT EXISTS off_balance_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    entry_date TEXT NOT NULL,
    direction TEXT NOT NULL,
    amount REAL NOT NULL,
    description TEXT,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);

-- ============================================================ code/name dictionaries

CREATE TABLE IF NOT EXISTS departments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS item_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS asset_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS capital_sources (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS usage_purposes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS asset_change_reasons (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS cost_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS partner_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS bom_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS transaction_types (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS cost_elements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);

-- ============================================================ fixed assets and tools

CREATE TABLE IF NOT EXISTS fixed_assets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    original_cost REAL NOT NULL,
    start_date TEXT NOT NULL,
    useful_life_months INTEGER NOT NULL,
    asset_account TEXT NOT NULL DEFAULT '211',
    depreciation_account TEXT NOT NULL DEFAULT '214',
    expense_account TEXT NOT NULL DEFAULT '6422',
    department TEXT,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS depreciation_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    asset_id INTEGER NOT NULL REFERENCES fixed_assets(id),
    period TEXT NOT NULL,
    amount REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS tools (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    original_cost REAL NOT NULL,
    start_date TEXT NOT NULL,
    allocation_months INTEGER NOT NULL,
    tool_account TEXT NOT NULL DEFAULT '242',
    expense_account TEXT NOT NULL DEFAULT '6422',
    department TEXT,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS tool_allocation_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tool_id INTEGER NOT NULL REFERENCES tools(id),
    period TEXT NOT NULL,
    amount REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);

-- ============================================================ payroll

CREATE TABLE IF NOT EXISTS employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    department TEXT,
    position TEXT,
    base_salary REAL NOT NULL,
    dependents INTEGER NOT NULL DEFAULT 0,
    expense_account TEXT NOT NULL DEFAULT '6422',
    active INTEGER NOT NULL DEFAULT 1
);

-- The base salary and dependents of an employee from a month ("yyyy-MM") on,
-- until the next change; before the first change the employees row's own.
CREATE TABLE IF NOT EXISTS employee_pay_changes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    from_period TEXT NOT NULL,
    base_salary REAL NOT NULL,
    dependents INTEGER NOT NULL,
    UNIQUE (employee_id, from_period)
);

CREATE TABLE IF NOT EXISTS attendance_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    work_date TEXT NOT NULL,
    status TEXT NOT NULL,
    note TEXT,
    UNIQUE (employee_id, work_date)
);

CREATE TABLE IF NOT EXISTS payroll_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    period TEXT NOT NULL,
    work_days REAL NOT NULL,
    allowance REAL NOT NULL DEFAULT 0,
    gross_salary REAL NOT NULL,
    employee_insurance REAL NOT NULL,
    employer_insurance REAL NOT NULL,
    personal_income_tax REAL NOT NULL,
    net_salary REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE,
    UNIQUE (employee_id, period)
);

-- ============================================================ production

CREATE TABLE IF NOT EXISTS production_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_no TEXT UNIQUE NOT NULL,
    product_item_id INTEGER NOT NULL REFERENCES items(id),
    planned_quantity REAL NOT NULL,
    start_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    note TEXT
);

CREATE TABLE IF NOT EXISTS order_cost_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES production_orders(id),
    entry_date TEXT NOT NULL,
    description TEXT,
    amount REAL NOT NULL,
    element TEXT NOT NULL DEFAULT 'other',
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS order_outputs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES production_orders(id),
    item_id INTEGER NOT NULL REFERENCES items(id),
    quantity REAL NOT NULL,
    weight REAL NOT NULL DEFAULT 1.0,
    unit_cost REAL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS product_bom (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_item_id INTEGER NOT NULL REFERENCES items(id),
    material_item_id INTEGER NOT NULL REFERENCES items(id),
    standard_qty REAL NOT NULL,
    UNIQUE (product_item_id, material_item_id)
);

-- ============================================================ construction

CREATE TABLE IF NOT EXISTS construction_projects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    start_date TEXT NOT NULL,
    contract_value REAL,
    status TEXT NOT NULL DEFAULT 'open',
    note TEXT
);

CREATE TABLE IF NOT EXISTS project_cost_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES construction_projects(id),
    entry_date TEXT NOT NULL,
    description TEXT,
    amount REAL NOT NULL,
    source TEXT NOT NULL DEFAULT 'other',
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);

CREATE TABLE IF NOT EXISTS project_material_budget (
    project_id INTEGER NOT NULL REFERENCES construction_projects(id),
    item_id INTEGER NOT NULL REFERENCES items(id),
    budgeted_qty REAL NOT NULL,
    PRIMARY KEY (project_id, item_id)
);

-- ============================================================ micro-enterprise books, article 5

CREATE TABLE IF NOT EXISTS dnssn_revenue_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0,
    cit_rate REAL NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS dnssn_revenue_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    group_id INTEGER NOT NULL REFERENCES dnssn_revenue_groups(id),
    entry_date TEXT NOT NULL,
    doc_no TEXT,
    doc_date TEXT,
    description TEXT,
    amount REAL NOT NULL,
    created_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

-- ============================================================ micro-enterprise books, article 6

CREATE TABLE IF NOT EXISTS dnssn6_vat_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS dnssn6_revenue_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    group_id INTEGER NOT NULL REFERENCES dnssn6_vat_groups(id),
    entry_date TEXT NOT NULL,
    doc_no TEXT,
    doc_date TEXT,
    description TEXT,
    amount REAL NOT NULL,
    created_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS dnssn6_vat_period (
    year INTEGER PRIMARY KEY,
    opening_payable REAL NOT NULL DEFAULT 0,
    paid_in_period REAL NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS dnssn6_income_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_date TEXT NOT NULL,
    doc_no TEXT,
    doc_date TEXT,
    entry_type TEXT NOT NULL,
    expense_category TEXT,
    description TEXT,
    amount REAL NOT NULL,
    created_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS dnssn6_cit_period (
    year INTEGER PRIMARY KEY,
    opening_payable REAL NOT NULL DEFAULT 0,
    paid_in_period REAL NOT NULL DEFAULT 0,
    cit_rate REAL NOT NULL DEFAULT 20
);

CREATE TABLE IF NOT EXISTS dnssn6_inventory_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    unit TEXT,
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS dnssn6_inventory_opening (
    item_id INTEGER NOT NULL REFERENCES dnssn6_inventory_items(id),
    year INTEGER NOT NULL,
    quantity REAL NOT NULL DEFAULT 0,
    amount REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, year)
);

CREATE TABLE IF NOT EXISTS dnssn6_inventory_moves (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    item_id INTEGER NOT NULL REFERENCES dnssn6_inventory_items(id),
    move_date TEXT NOT NULL,
    doc_no TEXT,
    doc_date TEXT,
    description TEXT,
    move_type TEXT NOT NULL,
    quantity REAL NOT NULL,
    unit_price REAL,
    created_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS dnssn6_cash_accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    kind TEXT NOT NULL DEFAULT 'bank',
    active INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE IF NOT EXISTS dnssn6_cash_opening (
    cash_account_id INTEGER NOT NULL REFERENCES dnssn6_cash_accounts(id),
    year INTEGER NOT NULL,
    amount REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (cash_account_id, year)
);

CREATE TABLE IF NOT EXISTS dnssn6_cash_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    cash_account_id INTEGER NOT NULL REFERENCES dnssn6_cash_accounts(id),
    entry_date TEXT NOT NULL,
    doc_no TEXT,
    doc_date TEXT,
    description TEXT,
    entry_type TEXT NOT NULL,
    amount REAL NOT NULL,
    created_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
);

-- ============================================================ users

CREATE TABLE IF NOT EXISTS users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT UNIQUE NOT NULL,
    password_hash TEXT NOT NULL,
    salt TEXT NOT NULL,
    email TEXT,
    company_name TEXT,
    tax_code TEXT,
    address TEXT,
    phone TEXT,
    role TEXT NOT NULL DEFAULT 'user',
    active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS password_resets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    code TEXT NOT NULL,
    purpose TEXT NOT NULL DEFAULT 'password_reset',
    expires_at TEXT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    failed_attempts INTEGER NOT NULL DEFAULT 0
);

-- ============================================================ triggers

-- Journal amounts are whole đồng, whoever writes the line: floating-point
-- residues such as 220000.00000000003 never reach the books.
CREATE TRIGGER IF NOT EXISTS trg_journal_lines_round_insert
AFTER INSERT ON journal_lines
WHEN NEW.amount <> ROUND(NEW.amount, 0)
BEGIN
    UPDATE journal_lines SET amount = ROUND(NEW.amount, 0) WHERE id = NEW.id;
END;

CREATE TRIGGER IF NOT EXISTS trg_journal_lines_round_update
AFTER UPDATE OF amount ON journal_lines
WHEN NEW.amount <> ROUND(NEW.amount, 0)
BEGIN
    UPDATE journal_lines SET amount = ROUND(NEW.amount, 0) WHERE id = NEW.id;
END;

-- The audit trail of posted vouchers, with the user stored at login.
CREATE TRIGGER IF NOT EXISTS trg_vouchers_audit_insert
AFTER INSERT ON vouchers
BEGIN
    INSERT INTO audit_log (action, table_name, record_id, summary, username)
    VALUES (
        'INSERT', 'vouchers', NEW.id,
        'Tạo chứng từ ' || NEW.voucher_no || ' (' || NEW.voucher_type || ') ngày ' || NEW.voucher_date
            || CASE WHEN NEW.description IS NOT NULL THEN ' - ' || NEW.description ELSE '' END,
        (SELECT value FROM settings WHERE key = 'current_username')
    );
END;

CREATE TRIGGER IF NOT EXISTS trg_vouchers_audit_delete
AFTER DELETE ON vouchers
BEGIN
    INSERT INTO audit_log (action, table_name, record_id, summary, username)
    VALUES (
        'DELETE', 'vouchers', OLD.id,
        'Xóa chứng từ ' || OLD.voucher_no || ' (' || OLD.voucher_type || ') ngày ' || OLD.voucher_date
            || CASE WHEN OLD.description IS NOT NULL THEN ' - ' || OLD.description ELSE '' END,
        (SELECT value FROM settings WHERE key = 'current_username')
    );
END;

-- ============================================================ indexes

CREATE INDEX IF NOT EXISTS idx_lines_voucher ON journal_lines (voucher_id);
CREATE INDEX IF NOT EXISTS idx_vouchers_date ON vouchers (voucher_date);
CREATE INDEX IF NOT EXISTS idx_vouchers_no ON vouchers (voucher_no);
-- The newest vouchers of a type (the entry screens' lists and suggestions) and
-- the vouchers of a type in a period (closing vouchers, VAT adjustments).
CREATE INDEX IF NOT EXISTS idx_vouchers_type_date ON vouchers (voucher_type, voucher_date);
CREATE INDEX IF NOT EXISTS idx_cost_allocations_voucher ON purchase_cost_allocations (voucher_id);
CREATE INDEX IF NOT EXISTS idx_cost_allocations_move ON purchase_cost_allocations (move_id);
-- Covers the stock guard's balance of an item before a date: narrower than
-- the balance index, so a sum over many moves reads fewer pages.
CREATE INDEX IF NOT EXISTS idx_moves_item_date_qty ON inventory_moves (item_id, move_date, move_type, quantity);
-- The project cost entries of a voucher (the material and cost reports of the
-- projects, the deletion's cascade) and those of a period, summed per project
-- and source from the index alone.
CREATE INDEX IF NOT EXISTS idx_project_entries_voucher ON project_cost_entries (voucher_id, source, project_id);
CREATE INDEX IF NOT EXISTS idx_project_entries_date ON project_cost_entries (entry_date, project_id, source, amount);
)SQL";

}  // namespace db
