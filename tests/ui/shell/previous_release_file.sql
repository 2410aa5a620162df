-- A data file as the previous release (1.2.19) wrote it: its schema, as
-- that release made it on a new file (the schema script, then the columns
-- its migration added, then its indexes and triggers), and a small company of
-- two years, the first one locked, written row by row through that release's
-- own triggers (audit rows, line dates, whole đồng). The test of the upgrade
-- runs it into a new file with the engine alone; nothing of the program
-- writes it.
--
-- What that release did and this one no longer does, on purpose: openings
-- dated 1 January of the year they open (the year-2 openings were added
-- while working in 2025, those of 2026 while starting 2026); an item opening
-- in no warehouse; a reset code kept as typed; an asset registered at cost
-- with what it was depreciated before entered as a 214 opening; a sale on
-- 131 and a purchase on 331 without partner. No file version
-- (PRAGMA user_version 0), no month totals.

PRAGMA application_id = 1346456662;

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

-- The part of a later purchase cost that a "PCPM" voucher added to one
-- stock receipt: deleting the voucher takes it off the receipt's unit cost
-- again (trigger below), and a receipt carrying one cannot be deleted.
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

-- A purchase cost voucher that goes takes its amounts off the unit costs of
-- the receipts it raised, in the same statement.
CREATE TRIGGER IF NOT EXISTS trg_vouchers_purchase_cost_delete
BEFORE DELETE ON vouchers
BEGIN
    UPDATE inventory_moves
    SET unit_cost = (quantity * unit_cost - (SELECT SUM(a.amount) FROM purchase_cost_allocations a
                                             WHERE a.voucher_id = OLD.id AND a.move_id = inventory_moves.id))
                    / quantity
    WHERE id IN (SELECT move_id FROM purchase_cost_allocations WHERE voucher_id = OLD.id);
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

ALTER TABLE inventory_moves ADD COLUMN lot_no TEXT;
ALTER TABLE inventory_moves ADD COLUMN expiry_date TEXT;
ALTER TABLE inventory_moves ADD COLUMN invoice_unit_price REAL;
ALTER TABLE items ADD COLUMN min_stock REAL;
ALTER TABLE items ADD COLUMN max_stock REAL;
ALTER TABLE items ADD COLUMN secondary_unit TEXT;
ALTER TABLE items ADD COLUMN conversion_factor REAL;
ALTER TABLE vouchers ADD COLUMN department TEXT;
ALTER TABLE journal_lines ADD COLUMN cost_item TEXT;
ALTER TABLE journal_lines ADD COLUMN department TEXT;
ALTER TABLE fixed_assets ADD COLUMN disposal_date TEXT;
ALTER TABLE fixed_assets ADD COLUMN disposal_reason TEXT;
ALTER TABLE fixed_assets ADD COLUMN disposal_voucher_id INTEGER;
ALTER TABLE tools ADD COLUMN disposal_date TEXT;
ALTER TABLE tools ADD COLUMN disposal_reason TEXT;
ALTER TABLE tools ADD COLUMN disposal_voucher_id INTEGER;
ALTER TABLE partners ADD COLUMN group_code TEXT;
ALTER TABLE partners ADD COLUMN email TEXT;
ALTER TABLE partners ADD COLUMN credit_limit REAL;
ALTER TABLE product_bom ADD COLUMN group_code TEXT;
ALTER TABLE vouchers ADD COLUMN contract_id INTEGER;
ALTER TABLE vouchers ADD COLUMN invoice_no TEXT;
ALTER TABLE vouchers ADD COLUMN invoice_serial TEXT;
ALTER TABLE vouchers ADD COLUMN invoice_date TEXT;
ALTER TABLE vouchers ADD COLUMN due_date TEXT;
ALTER TABLE vouchers ADD COLUMN contact_person TEXT;
ALTER TABLE vouchers ADD COLUMN transaction_address TEXT;
ALTER TABLE vouchers ADD COLUMN cost_item TEXT;
ALTER TABLE users ADD COLUMN director TEXT;
ALTER TABLE users ADD COLUMN chief_accountant TEXT;
ALTER TABLE users ADD COLUMN accountant TEXT;
ALTER TABLE users ADD COLUMN cashier TEXT;
ALTER TABLE users ADD COLUMN warehouse_keeper TEXT;
ALTER TABLE users ADD COLUMN loai_hinh_don_vi TEXT NOT NULL DEFAULT '';
ALTER TABLE vouchers ADD COLUMN einvoice_status TEXT;
ALTER TABLE vouchers ADD COLUMN einvoice_transaction_id TEXT;
ALTER TABLE vouchers ADD COLUMN einvoice_reservation_code TEXT;
ALTER TABLE vouchers ADD COLUMN einvoice_code_of_tax TEXT;
ALTER TABLE pending_vouchers ADD COLUMN department TEXT;
ALTER TABLE pending_vouchers ADD COLUMN contract_id INTEGER;
ALTER TABLE pending_vouchers ADD COLUMN invoice_no TEXT;
ALTER TABLE pending_vouchers ADD COLUMN invoice_serial TEXT;
ALTER TABLE pending_vouchers ADD COLUMN invoice_date TEXT;
ALTER TABLE pending_vouchers ADD COLUMN due_date TEXT;
ALTER TABLE pending_vouchers ADD COLUMN contact_person TEXT;
ALTER TABLE pending_vouchers ADD COLUMN transaction_address TEXT;
ALTER TABLE pending_vouchers ADD COLUMN cost_item TEXT;
ALTER TABLE pending_vouchers ADD COLUMN einvoice_status TEXT;
ALTER TABLE pending_vouchers ADD COLUMN einvoice_transaction_id TEXT;
ALTER TABLE pending_vouchers ADD COLUMN einvoice_reservation_code TEXT;
ALTER TABLE pending_vouchers ADD COLUMN einvoice_code_of_tax TEXT;
ALTER TABLE pending_voucher_lines ADD COLUMN department TEXT;
ALTER TABLE journal_lines ADD COLUMN line_date TEXT;
ALTER TABLE vouchers ADD COLUMN voided_voucher_id INTEGER;
ALTER TABLE pending_vouchers ADD COLUMN voided_voucher_id INTEGER;
ALTER TABLE construction_projects ADD COLUMN handover_voucher_id INTEGER;
ALTER TABLE sales_quotes ADD COLUMN status_before_conversion TEXT;
ALTER TABLE sales_quotes ADD COLUMN voided_conversion_id INTEGER;
ALTER TABLE purchase_orders ADD COLUMN status_before_conversion TEXT;
ALTER TABLE purchase_orders ADD COLUMN voided_conversion_id INTEGER;
ALTER TABLE vouchers ADD COLUMN operation_id INTEGER;

CREATE INDEX IF NOT EXISTS idx_moves_item_balance ON inventory_moves (item_id, move_date, id, move_type, quantity, unit_cost, warehouse_id, shelf_id, voucher_id);
CREATE INDEX IF NOT EXISTS idx_moves_voucher ON inventory_moves (voucher_id);
DROP INDEX IF EXISTS idx_moves_item_date;

CREATE INDEX IF NOT EXISTS idx_moves_production_order ON inventory_moves (production_order_id, move_type, note, quantity, unit_cost) WHERE production_order_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_order_cost_entries_order ON order_cost_entries (order_id, amount);

CREATE INDEX IF NOT EXISTS idx_vouchers_invoice_digits ON vouchers (LTRIM(invoice_no, '0'));

CREATE TRIGGER IF NOT EXISTS trg_vouchers_disposal_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type IN ('TLTS', 'TLCC')
BEGIN
    UPDATE fixed_assets SET active = 1, disposal_date = NULL, disposal_reason = NULL, disposal_voucher_id = NULL
    WHERE disposal_voucher_id = OLD.id;
    UPDATE tools SET active = 1, disposal_date = NULL, disposal_reason = NULL, disposal_voucher_id = NULL
    WHERE disposal_voucher_id = OLD.id;
END;

CREATE TRIGGER IF NOT EXISTS trg_vouchers_finished_goods_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type = 'NTP'
BEGIN
    UPDATE production_orders SET status = 'open'
    WHERE id IN (SELECT production_order_id FROM inventory_moves
                 WHERE voucher_id = OLD.id AND move_type = 'IN' AND note = 'Nhập thành phẩm'
                   AND production_order_id IS NOT NULL);
END;

CREATE INDEX IF NOT EXISTS idx_vouchers_voided ON vouchers (voided_voucher_id) WHERE voided_voucher_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_statement_lines_matched ON bank_statement_lines (matched_journal_line_id) WHERE matched_journal_line_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_statement_lines_account_date ON bank_statement_lines (account_code, stmt_date);

CREATE TRIGGER IF NOT EXISTS trg_vouchers_handover_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type = 'KCCT'
BEGIN
    UPDATE construction_projects SET status = 'open', handover_voucher_id = NULL
    WHERE handover_voucher_id = OLD.id;
END;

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

CREATE INDEX IF NOT EXISTS idx_lines_pair_date ON journal_lines (debit_account, credit_account, line_date, amount);
CREATE INDEX IF NOT EXISTS idx_lines_date_voucher ON journal_lines (line_date, voucher_id);
CREATE INDEX IF NOT EXISTS idx_vouchers_partner_date ON vouchers (partner_id, voucher_date);
CREATE INDEX IF NOT EXISTS idx_lines_output_vat ON journal_lines (line_date, voucher_id, credit_account) WHERE credit_account = '3331';
CREATE INDEX IF NOT EXISTS idx_lines_input_vat ON journal_lines (line_date, voucher_id, debit_account) WHERE debit_account = '1331';

CREATE INDEX IF NOT EXISTS idx_lines_debit_voucher ON journal_lines (debit_account, line_date, voucher_id, amount);
CREATE INDEX IF NOT EXISTS idx_lines_credit_voucher ON journal_lines (credit_account, line_date, voucher_id, amount);
DROP INDEX IF EXISTS idx_lines_credit_date;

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
CREATE INDEX IF NOT EXISTS idx_order_cost_entries_voucher ON order_cost_entries (voucher_id);
CREATE INDEX IF NOT EXISTS idx_depreciation_entries_voucher ON depreciation_entries (voucher_id);
CREATE INDEX IF NOT EXISTS idx_tool_allocation_entries_voucher ON tool_allocation_entries (voucher_id);


-- ============================================================ the company

INSERT INTO settings (key, value) VALUES
    ('last_run_app_version', '1.2.19'),
    ('legacy_amounts_rounded', '1'),
    ('journal_lines_dated', '1'),
    ('fiscal_year', '2025'),
    ('locked_until', '2024-12-31'),
    ('current_username', 'admin');

INSERT INTO users (id, username, password_hash, salt, email, role, company_name, tax_code, address) VALUES
    (1, 'admin', 'khong-dung-de-dang-nhap', 'khong-dung', 'ketoan@anphu.vn', 'admin', 'Công ty TNHH An Phú',
     '0312345678', '12 Nguyễn Huệ, Quận 1, TP. Hồ Chí Minh'),
    (2, 'ketoan', 'khong-dung-de-dang-nhap', 'khong-dung', NULL, 'user', 'Công ty TNHH An Phú', '0312345678',
     '12 Nguyễn Huệ, Quận 1, TP. Hồ Chí Minh');
-- A reset code as that release kept it: as typed.
INSERT INTO password_resets (user_id, code, expires_at) VALUES (1, '482913', '2025-06-01T10:15:00');

INSERT INTO accounts (code, name, parent_code, account_type) VALUES
    ('000', 'Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)', NULL, 0),
    ('001', 'Tài sản thuê ngoài', NULL, 0),
    ('003', 'Hàng hóa nhận bán hộ, nhận ký gửi, ký cược', NULL, 0),
    ('111', 'Tiền mặt', NULL, 1),
    ('1111', 'Tiền Việt Nam', '111', 1),
    ('112', 'Tiền gửi ngân hàng', NULL, 1),
    ('1121', 'Tiền Việt Nam', '112', 1),
    ('131', 'Phải thu của khách hàng', NULL, 1),
    ('133', 'Thuế GTGT được khấu trừ', NULL, 1),
    ('1331', 'Thuế GTGT được khấu trừ của hàng hóa, dịch vụ', '133', 1),
    ('156', 'Hàng hóa', NULL, 1),
    ('211', 'Tài sản cố định', NULL, 2),
    ('214', 'Hao mòn TSCĐ', NULL, 2),
    ('331', 'Phải trả cho người bán', NULL, 3),
    ('333', 'Thuế và các khoản phải nộp Nhà nước', NULL, 3),
    ('3331', 'Thuế GTGT phải nộp', '333', 3),
    ('411', 'Vốn đầu tư của chủ sở hữu', NULL, 4),
    ('4111', 'Vốn góp của chủ sở hữu', '411', 4),
    ('4118', 'Vốn khác', '411', 4),
    ('421', 'Lợi nhuận sau thuế chưa phân phối', NULL, 4),
    ('4212', 'LNST chưa phân phối năm nay', '421', 4),
    ('511', 'Doanh thu bán hàng và cung cấp dịch vụ', NULL, 5),
    ('632', 'Giá vốn hàng bán', NULL, 6),
    ('642', 'Chi phí quản lý kinh doanh', NULL, 6),
    ('6422', 'Chi phí quản lý doanh nghiệp', '642', 6),
    ('911', 'Xác định kết quả kinh doanh', NULL, 9);

INSERT INTO warehouses (id, code, name, account_code) VALUES (1, 'KHO001', 'Kho Hàng hóa', '156');
INSERT INTO partners (id, code, name, address, tax_code, partner_type) VALUES
    (1, 'KH01', 'Công ty TNHH Thương mại An Phát', '45 Lê Lợi, Quận 1', '0309876543', 'customer'),
    (2, 'NCC01', 'Công ty CP Bình Minh', '8 Trường Chinh, Tân Bình', '0301112223', 'supplier');
INSERT INTO items (id, code, name, unit, account_code) VALUES (1, 'H01', 'Máy bơm nước', 'cái', '156');

-- ============================================================ 2024, locked

-- The openings of the first year, dated 1 January as that release proposed.
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description) VALUES
    (1, 'SDDK-1111', '2024-01-01', 'SDDK', 'Số dư đầu kỳ tài khoản 1111'),
    (2, 'SDDK-4111', '2024-01-01', 'SDDK', 'Số dư đầu kỳ tài khoản 4111'),
    (3, 'SDDK-H01', '2024-01-01', 'SDDK', 'Tồn đầu kỳ vật tư H01 - Máy bơm nước');
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description, partner_id) VALUES
    (4, 'SDDK-131-KH01', '2024-01-01', 'SDDK', 'Số dư đầu kỳ công nợ 131 - Công ty TNHH Thương mại An Phát', 1);
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description) VALUES
    (5, 'SDDK-NB-003', '2024-01-01', 'SDDK', 'Số dư đầu kỳ TK ngoài bảng 003');
INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) VALUES
    (1, '1111', '000', 300000000, 'Số dư đầu kỳ'),
    (2, '000', '4111', 500000000, 'Số dư đầu kỳ'),
    (3, '156', '000', 100000000, 'Số dư đầu kỳ'),
    (4, '131', '000', 100000000, 'Số dư đầu kỳ công nợ');
INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, note) VALUES
    (1, '2024-01-01', 'IN', 100, 1000000, 3, 'Tồn đầu kỳ');
INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, description, voucher_id) VALUES
    ('003', '2024-01-01', 'debit', 50000000, 'Số dư đầu kỳ (TK ngoài bảng)', 5);

INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description, partner_id, invoice_no,
                      invoice_serial, invoice_date) VALUES
    (6, 'HDBH2403001', '2024-03-15', 'HDBH', 'Bán hàng cho An Phát', 1, '0000045', 'C24TAP', '2024-03-15');
INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) VALUES
    (6, '131', '511', 40000000, 'Doanh thu bán hàng'),
    (6, '131', '3331', 4000000, 'Thuế GTGT đầu ra'),
    (6, '632', '156', 20000000, 'Giá vốn hàng bán');
INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, note, warehouse_id)
    VALUES (1, '2024-03-15', 'OUT', 20, 1000000, 6, 'Xuất bán', 1);
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description, partner_id) VALUES
    (7, 'PT2405001', '2024-05-10', 'PT', 'Thu tiền An Phát', 1),
    (8, 'PC2406001', '2024-06-30', 'PC', 'Chi phí văn phòng', NULL);
INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) VALUES
    (7, '1111', '131', 144000000, 'Thu tiền khách hàng'),
    (8, '6422', '1111', 10000000, 'Chi phí văn phòng');

-- ============================================================ 2025

-- An asset brought into the books while working in 2025: registered at its
-- cost, what it was depreciated before as a 214 opening, dated 1 January of
-- the working year.
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description) VALUES
    (9, 'SDDK-211', '2025-01-01', 'SDDK', 'Số dư đầu kỳ tài khoản 211'),
    (10, 'SDDK-214', '2025-01-01', 'SDDK', 'Số dư đầu kỳ tài khoản 214'),
    (11, 'SDDK-4118', '2025-01-01', 'SDDK', 'Số dư đầu kỳ tài khoản 4118');
INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) VALUES
    (9, '211', '000', 120000000, 'Số dư đầu kỳ'),
    (10, '000', '214', 12000000, 'Số dư đầu kỳ'),
    (11, '000', '4118', 108000000, 'Số dư đầu kỳ');
INSERT INTO fixed_assets (id, code, name, original_cost, start_date, useful_life_months) VALUES
    (1, 'TS01', 'Máy phát điện', 120000000, '2025-01-01', 60);
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description) VALUES
    (12, 'KH2501001', '2025-01-31', 'KH', 'Trích khấu hao TSCĐ kỳ 2025-01'),
    (13, 'KH2502001', '2025-02-28', 'KH', 'Trích khấu hao TSCĐ kỳ 2025-02'),
    (14, 'KH2503001', '2025-03-31', 'KH', 'Trích khấu hao TSCĐ kỳ 2025-03');
INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) VALUES
    (12, '6422', '214', 2000000, 'Khấu hao TSCĐ kỳ 2025-01'),
    (13, '6422', '214', 2000000, 'Khấu hao TSCĐ kỳ 2025-02'),
    (14, '6422', '214', 2000000, 'Khấu hao TSCĐ kỳ 2025-03');
INSERT INTO depreciation_entries (asset_id, period, amount, voucher_id) VALUES
    (1, '2025-01', 2000000, 12), (1, '2025-02', 2000000, 13), (1, '2025-03', 2000000, 14);

-- A sale on 131 and a purchase on 331 booked without partner.
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description, invoice_no, invoice_serial,
                      invoice_date) VALUES
    (15, 'HDBH2502001', '2025-02-15', 'HDBH', 'Bán lẻ máy bơm', '0000123', 'C25TAP', '2025-02-15'),
    (16, 'PNM2502001', '2025-02-20', 'PNM', 'Mua máy bơm', '0000456', 'C25TBM', '2025-02-20');
INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) VALUES
    (15, '131', '511', 10000000, 'Doanh thu bán hàng'),
    (15, '131', '3331', 1000000, 'Thuế GTGT đầu ra'),
    (15, '632', '156', 5000000, 'Giá vốn hàng bán'),
    (16, '156', '331', 20000000, 'Mua hàng'),
    (16, '1331', '331', 2000000, 'Thuế GTGT đầu vào');
INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, note, warehouse_id,
                             invoice_unit_price) VALUES
    (1, '2025-02-15', 'OUT', 5, 1000000, 15, 'Xuất bán', 1, NULL),
    (1, '2025-02-20', 'IN', 10, 2000000, 16, 'Nhập mua', 1, 2000000);

-- ============================================================ 2026

-- A bank account and a supplier's balance, and goods held for others, added
-- while starting 2026: dated 1 January 2026.
INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description, partner_id) VALUES
    (17, 'SDDK-1121', '2026-01-01', 'SDDK', 'Số dư đầu kỳ tài khoản 1121', NULL),
    (18, 'SDDK-331-NCC01', '2026-01-01', 'SDDK', 'Số dư đầu kỳ công nợ 331 - Công ty CP Bình Minh', 2),
    (19, 'SDDK-NB-001', '2026-01-01', 'SDDK', 'Số dư đầu kỳ TK ngoài bảng 001', NULL);
INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note) VALUES
    (17, '1121', '000', 30000000, 'Số dư đầu kỳ'),
    (18, '000', '331', 30000000, 'Số dư đầu kỳ công nợ');
INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, description, voucher_id) VALUES
    ('001', '2026-01-01', 'debit', 80000000, 'Số dư đầu kỳ (TK ngoài bảng)', 19);
