-- A backup of a new company with one voucher, as release 1.2.23 made it: the
-- company made by that release's start (its schema script, migration and
-- seeds), one cash receipt posted through its posting, then a backup by its
-- own backup. Made by a small program built against the release's library
-- (the tree of that release), which called db::init_db, posted "PT0001"
-- through voucher_approval::submit_or_post and backed up through
-- backup_restore::backup_database; the backup was then written out with
-- "sqlite3 <backup> .dump", and the two pragmas the dump leaves out (the
-- file's stamp and the version of its stored data) put first. The tests run
-- it into a new file with the engine alone.

PRAGMA application_id = 1346456662;
PRAGMA user_version = 15;
PRAGMA foreign_keys=OFF;
BEGIN TRANSACTION;
CREATE TABLE accounts (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    parent_code TEXT,
    account_type INTEGER NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
INSERT INTO accounts VALUES('111','Tiền mặt',NULL,1,1);
INSERT INTO accounts VALUES('1111','Tiền Việt Nam','111',1,1);
INSERT INTO accounts VALUES('1112','Ngoại tệ','111',1,1);
INSERT INTO accounts VALUES('112','Tiền gửi ngân hàng',NULL,1,1);
INSERT INTO accounts VALUES('1121','Tiền Việt Nam','112',1,1);
INSERT INTO accounts VALUES('1122','Ngoại tệ','112',1,1);
INSERT INTO accounts VALUES('121','Chứng khoán kinh doanh',NULL,1,1);
INSERT INTO accounts VALUES('128','Đầu tư nắm giữ đến ngày đáo hạn',NULL,1,1);
INSERT INTO accounts VALUES('1281','Tiền gửi có kỳ hạn','128',1,1);
INSERT INTO accounts VALUES('1288','Các khoản đầu tư khác nắm giữ đến ngày đáo hạn','128',1,1);
INSERT INTO accounts VALUES('131','Phải thu của khách hàng',NULL,1,1);
INSERT INTO accounts VALUES('133','Thuế GTGT được khấu trừ',NULL,1,1);
INSERT INTO accounts VALUES('1331','Thuế GTGT được khấu trừ của hàng hóa, dịch vụ','133',1,1);
INSERT INTO accounts VALUES('1332','Thuế GTGT được khấu trừ của TSCĐ','133',1,1);
INSERT INTO accounts VALUES('136','Phải thu nội bộ',NULL,1,1);
INSERT INTO accounts VALUES('138','Phải thu khác',NULL,1,1);
INSERT INTO accounts VALUES('1381','Tài sản thiếu chờ xử lý','138',1,1);
INSERT INTO accounts VALUES('1385','Phải thu về cổ phần hóa','138',1,1);
INSERT INTO accounts VALUES('1388','Phải thu khác','138',1,1);
INSERT INTO accounts VALUES('141','Tạm ứng',NULL,1,1);
INSERT INTO accounts VALUES('151','Hàng mua đang đi đường',NULL,1,1);
INSERT INTO accounts VALUES('152','Nguyên liệu, vật liệu',NULL,1,1);
INSERT INTO accounts VALUES('153','Công cụ, dụng cụ',NULL,1,1);
INSERT INTO accounts VALUES('154','Chi phí sản xuất, kinh doanh dở dang',NULL,1,1);
INSERT INTO accounts VALUES('155','Thành phẩm',NULL,1,1);
INSERT INTO accounts VALUES('156','Hàng hóa',NULL,1,1);
INSERT INTO accounts VALUES('1561','Giá mua hàng hóa','156',1,1);
INSERT INTO accounts VALUES('1562','Chi phí thu mua hàng hóa','156',1,1);
INSERT INTO accounts VALUES('157','Hàng gửi đi bán',NULL,1,1);
INSERT INTO accounts VALUES('211','Tài sản cố định',NULL,2,1);
INSERT INTO accounts VALUES('2111','TSCĐ hữu hình','211',2,1);
INSERT INTO accounts VALUES('2112','TSCĐ thuê tài chính','211',2,1);
INSERT INTO accounts VALUES('2113','TSCĐ vô hình','211',2,1);
INSERT INTO accounts VALUES('214','Hao mòn TSCĐ',NULL,2,1);
INSERT INTO accounts VALUES('2141','Hao mòn TSCĐ hữu hình','214',2,1);
INSERT INTO accounts VALUES('2142','Hao mòn TSCĐ thuê tài chính','214',2,1);
INSERT INTO accounts VALUES('2143','Hao mòn TSCĐ vô hình','214',2,1);
INSERT INTO accounts VALUES('217','Bất động sản đầu tư',NULL,2,1);
INSERT INTO accounts VALUES('2171','Nguyên giá BĐSĐT','217',2,1);
INSERT INTO accounts VALUES('2172','Hao mòn BĐSĐT','217',2,1);
INSERT INTO accounts VALUES('228','Đầu tư góp vốn vào đơn vị khác',NULL,2,1);
INSERT INTO accounts VALUES('229','Dự phòng tổn thất tài sản',NULL,2,1);
INSERT INTO accounts VALUES('2291','Dự phòng giảm giá chứng khoán kinh doanh','229',2,1);
INSERT INTO accounts VALUES('2293','Dự phòng phải thu khó đòi','229',2,1);
INSERT INTO accounts VALUES('2294','Dự phòng giảm giá hàng tồn kho','229',2,1);
INSERT INTO accounts VALUES('241','Xây dựng cơ bản dở dang',NULL,2,1);
INSERT INTO accounts VALUES('2411','Mua sắm TSCĐ','241',2,1);
INSERT INTO accounts VALUES('2412','Xây dựng cơ bản','241',2,1);
INSERT INTO accounts VALUES('2413','Sửa chữa lớn TSCĐ','241',2,1);
INSERT INTO accounts VALUES('242','Chi phí trả trước',NULL,2,1);
INSERT INTO accounts VALUES('248','Đặt cọc, ký cược, ký quỹ',NULL,2,1);
INSERT INTO accounts VALUES('331','Phải trả cho người bán',NULL,3,1);
INSERT INTO accounts VALUES('333','Thuế và các khoản phải nộp Nhà nước',NULL,3,1);
INSERT INTO accounts VALUES('3331','Thuế GTGT phải nộp','333',3,1);
INSERT INTO accounts VALUES('3334','Thuế thu nhập doanh nghiệp','333',3,1);
INSERT INTO accounts VALUES('3335','Thuế thu nhập cá nhân','333',3,1);
INSERT INTO accounts VALUES('3336','Thuế tài nguyên','333',3,1);
INSERT INTO accounts VALUES('3337','Thuế nhà đất, tiền thuê đất','333',3,1);
INSERT INTO accounts VALUES('3338','Thuế bảo vệ môi trường và các loại thuế khác','333',3,1);
INSERT INTO accounts VALUES('3339','Phí, lệ phí và các khoản phải nộp khác','333',3,1);
INSERT INTO accounts VALUES('334','Phải trả người lao động',NULL,3,1);
INSERT INTO accounts VALUES('335','Chi phí phải trả',NULL,3,1);
INSERT INTO accounts VALUES('336','Phải trả nội bộ',NULL,3,1);
INSERT INTO accounts VALUES('338','Phải trả, phải nộp khác',NULL,3,1);
INSERT INTO accounts VALUES('3381','Tài sản thừa chờ giải quyết','338',3,1);
INSERT INTO accounts VALUES('3382','Kinh phí công đoàn','338',3,1);
INSERT INTO accounts VALUES('3383','Bảo hiểm xã hội','338',3,1);
INSERT INTO accounts VALUES('3384','Bảo hiểm y tế','338',3,1);
INSERT INTO accounts VALUES('3386','Bảo hiểm thất nghiệp','338',3,1);
INSERT INTO accounts VALUES('3387','Doanh thu chưa thực hiện','338',3,1);
INSERT INTO accounts VALUES('3388','Phải trả, phải nộp khác','338',3,1);
INSERT INTO accounts VALUES('341','Vay và nợ thuê tài chính',NULL,3,1);
INSERT INTO accounts VALUES('352','Dự phòng phải trả',NULL,3,1);
INSERT INTO accounts VALUES('3521','Dự phòng bảo hành sản phẩm hàng hóa','352',3,1);
INSERT INTO accounts VALUES('3522','Dự phòng bảo hành công trình xây dựng','352',3,1);
INSERT INTO accounts VALUES('3524','Dự phòng phải trả khác','352',3,1);
INSERT INTO accounts VALUES('353','Quỹ khen thưởng, phúc lợi',NULL,3,1);
INSERT INTO accounts VALUES('3531','Quỹ khen thưởng','353',3,1);
INSERT INTO accounts VALUES('3532','Quỹ phúc lợi','353',3,1);
INSERT INTO accounts VALUES('3534','Quỹ thưởng ban quản lý điều hành công ty','353',3,1);
INSERT INTO accounts VALUES('356','Quỹ phát triển khoa học và công nghệ',NULL,3,1);
INSERT INTO accounts VALUES('411','Vốn đầu tư của chủ sở hữu',NULL,4,1);
INSERT INTO accounts VALUES('4111','Vốn góp của chủ sở hữu','411',4,1);
INSERT INTO accounts VALUES('4112','Thặng dư vốn cổ phần','411',4,1);
INSERT INTO accounts VALUES('4118','Vốn khác','411',4,1);
INSERT INTO accounts VALUES('413','Chênh lệch tỷ giá hối đoái',NULL,4,1);
INSERT INTO accounts VALUES('418','Các quỹ thuộc vốn chủ sở hữu',NULL,4,1);
INSERT INTO accounts VALUES('421','Lợi nhuận sau thuế chưa phân phối',NULL,4,1);
INSERT INTO accounts VALUES('4211','LNST chưa phân phối năm trước','421',4,1);
INSERT INTO accounts VALUES('4212','LNST chưa phân phối năm nay','421',4,1);
INSERT INTO accounts VALUES('511','Doanh thu bán hàng và cung cấp dịch vụ',NULL,5,1);
INSERT INTO accounts VALUES('515','Doanh thu hoạt động tài chính',NULL,5,1);
INSERT INTO accounts VALUES('521','Các khoản giảm trừ doanh thu',NULL,5,1);
INSERT INTO accounts VALUES('632','Giá vốn hàng bán',NULL,6,1);
INSERT INTO accounts VALUES('635','Chi phí tài chính',NULL,6,1);
INSERT INTO accounts VALUES('642','Chi phí quản lý kinh doanh',NULL,6,1);
INSERT INTO accounts VALUES('6421','Chi phí bán hàng','642',6,1);
INSERT INTO accounts VALUES('6422','Chi phí quản lý doanh nghiệp','642',6,1);
INSERT INTO accounts VALUES('711','Thu nhập khác',NULL,7,1);
INSERT INTO accounts VALUES('811','Chi phí khác',NULL,8,1);
INSERT INTO accounts VALUES('821','Chi phí thuế thu nhập doanh nghiệp',NULL,8,1);
INSERT INTO accounts VALUES('911','Xác định kết quả kinh doanh',NULL,9,1);
INSERT INTO accounts VALUES('001','Tài sản thuê ngoài',NULL,0,1);
INSERT INTO accounts VALUES('002','Vật tư, hàng hóa nhận giữ hộ, nhận gia công',NULL,0,1);
INSERT INTO accounts VALUES('003','Hàng hóa nhận bán hộ, nhận ký gửi, ký cược',NULL,0,1);
INSERT INTO accounts VALUES('004','Nợ khó đòi đã xử lý',NULL,0,1);
INSERT INTO accounts VALUES('007','Ngoại tệ các loại',NULL,0,1);
INSERT INTO accounts VALUES('009','Nguồn vốn khấu hao cơ bản',NULL,0,1);
INSERT INTO accounts VALUES('000','Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)',NULL,0,1);
CREATE TABLE vouchers (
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
, department TEXT, contract_id INTEGER, invoice_no TEXT, invoice_serial TEXT, invoice_date TEXT, due_date TEXT, contact_person TEXT, transaction_address TEXT, cost_item TEXT, einvoice_status TEXT, einvoice_transaction_id TEXT, einvoice_reservation_code TEXT, einvoice_code_of_tax TEXT, voided_voucher_id INTEGER, adjusted_voucher_id INTEGER, operation_id INTEGER, fee_of_voucher_id INTEGER);
INSERT INTO vouchers VALUES(1,'PT0001','2025-01-15','PT','Thu tiền bán hàng',NULL,'admin',NULL,NULL,'2026-12-28 10:32:41',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL);
CREATE TABLE journal_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    debit_account TEXT NOT NULL REFERENCES accounts(code),
    credit_account TEXT NOT NULL REFERENCES accounts(code),
    amount REAL NOT NULL,
    note TEXT
, cost_item TEXT, department TEXT, line_date TEXT, vat_rate TEXT, vat_goods REAL);
INSERT INTO journal_lines VALUES(1,1,'1111','511',1500000.0,NULL,NULL,NULL,'2025-01-15',NULL,NULL);
CREATE TABLE pending_vouchers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_no TEXT NOT NULL,
    voucher_date TEXT NOT NULL,
    voucher_type TEXT NOT NULL,
    description TEXT,
    partner_id INTEGER REFERENCES partners(id),
    created_by TEXT,
    created_at TEXT DEFAULT (datetime('now'))
, department TEXT, contract_id INTEGER, invoice_no TEXT, invoice_serial TEXT, invoice_date TEXT, due_date TEXT, contact_person TEXT, transaction_address TEXT, cost_item TEXT, einvoice_status TEXT, einvoice_transaction_id TEXT, einvoice_reservation_code TEXT, einvoice_code_of_tax TEXT, voided_voucher_id INTEGER, adjusted_voucher_id INTEGER);
CREATE TABLE pending_voucher_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pending_voucher_id INTEGER NOT NULL REFERENCES pending_vouchers(id) ON DELETE CASCADE,
    debit_account TEXT NOT NULL,
    credit_account TEXT NOT NULL,
    amount REAL NOT NULL,
    cost_item TEXT,
    note TEXT
, department TEXT, vat_rate TEXT, vat_goods REAL);
CREATE TABLE pending_voucher_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    pending_voucher_id INTEGER NOT NULL REFERENCES pending_vouchers(id) ON DELETE CASCADE,
    attachment_id INTEGER NOT NULL,
    file_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    uploaded_by TEXT,
    uploaded_at TEXT
);
CREATE TABLE voucher_attachments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    file_name TEXT NOT NULL,
    file_path TEXT NOT NULL,
    uploaded_by TEXT,
    uploaded_at TEXT DEFAULT (datetime('now'))
);
CREATE TABLE audit_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    action TEXT NOT NULL,
    table_name TEXT NOT NULL,
    record_id INTEGER,
    summary TEXT,
    username TEXT,
    logged_at TEXT DEFAULT (datetime('now'))
);
INSERT INTO audit_log VALUES(1,'INSERT','vouchers',1,'Tạo chứng từ PT0001 (PT) ngày 2025-01-15 - Thu tiền bán hàng','admin','2026-12-28 10:32:41');
CREATE TABLE settings (
    key TEXT PRIMARY KEY,
    value TEXT
);
INSERT INTO settings VALUES('legacy_company_info_moved','1');
INSERT INTO settings VALUES('legacy_amounts_rounded','1');
INSERT INTO settings VALUES('journal_lines_dated','1');
INSERT INTO settings VALUES('period_totals_built','1');
INSERT INTO settings VALUES('stock_month_totals_built','1');
INSERT INTO settings VALUES('stock_year_totals_built','1');
INSERT INTO settings VALUES('openings_dated_before_year','1');
INSERT INTO settings VALUES('item_openings_placed','1');
INSERT INTO settings VALUES('typed_reset_codes_ended','1');
INSERT INTO settings VALUES('vat_invoices_built','1');
INSERT INTO settings VALUES('vat_register_complete_through','0');
INSERT INTO settings VALUES('initial_admin_password_hash','23c2909b7b06acaa598d3ed454cede6e076a873a33f908e48b1fa1a28490677e');
INSERT INTO settings VALUES('last_run_app_version','1.2.23');
INSERT INTO settings VALUES('current_username','admin');
INSERT INTO settings VALUES('manual_backup_dirs','["/work/gen-123/out/backups"]');
CREATE TABLE data_file_mark (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    token TEXT NOT NULL,
    saves INTEGER NOT NULL DEFAULT 0,
    save_key TEXT,
    prior_save_key TEXT
);
INSERT INTO data_file_mark VALUES(1,'21fe179fbceef19941c6d871a392b911',74,'ea45f46d7df5af42b8e04da48cfaa911','260ad703b8a469e4889746851d94da16');
CREATE TABLE voucher_number_settings (
    voucher_type TEXT NOT NULL,
    period TEXT NOT NULL,
    next_seq INTEGER NOT NULL,
    PRIMARY KEY (voucher_type, period)
);
CREATE TABLE partners (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE,
    name TEXT NOT NULL,
    address TEXT,
    tax_code TEXT,
    partner_type TEXT
, group_code TEXT, email TEXT, credit_limit REAL, active INTEGER NOT NULL DEFAULT 1);
CREATE TABLE contracts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    value REAL,
    start_date TEXT,
    end_date TEXT,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    unit TEXT,
    account_code TEXT NOT NULL DEFAULT '156' REFERENCES accounts(code),
    active INTEGER NOT NULL DEFAULT 1
, min_stock REAL, max_stock REAL, secondary_unit TEXT, conversion_factor REAL);
CREATE TABLE item_price_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    item_id INTEGER NOT NULL REFERENCES items(id),
    price_date TEXT NOT NULL,
    sale_price REAL NOT NULL,
    voucher_no TEXT
, voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE);
CREATE TABLE warehouses (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    account_code TEXT,
    active INTEGER NOT NULL DEFAULT 1
);
INSERT INTO warehouses VALUES(1,'KHO001','Kho Hàng hóa','156',1);
INSERT INTO warehouses VALUES(2,'KHO002','Kho Nguyên Vật Liệu','152',1);
INSERT INTO warehouses VALUES(3,'KHO003','Kho Thành Phẩm','155',1);
CREATE TABLE shelves (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    warehouse_id INTEGER NOT NULL REFERENCES warehouses(id),
    code TEXT NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    UNIQUE (warehouse_id, code)
);
CREATE TABLE inventory_moves (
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
, lot_no TEXT, expiry_date TEXT, invoice_unit_price REAL, vat_mark TEXT, vat_rate REAL, value_only INTEGER NOT NULL DEFAULT 0, entry_rank INTEGER);
CREATE TABLE purchase_cost_allocations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    move_id INTEGER NOT NULL REFERENCES inventory_moves(id),
    amount REAL NOT NULL
, in_receipt_cost INTEGER NOT NULL DEFAULT 1);
CREATE TABLE inventory_counts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    count_date TEXT NOT NULL,
    item_id INTEGER NOT NULL REFERENCES items(id),
    warehouse_id INTEGER REFERENCES warehouses(id),
    book_qty REAL NOT NULL,
    actual_qty REAL NOT NULL,
    note TEXT
);
CREATE TABLE bank_statements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    file_name TEXT,
    imported_at TEXT NOT NULL
);
CREATE TABLE bank_statement_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    stmt_date TEXT NOT NULL,
    description TEXT,
    amount REAL NOT NULL,
    matched_journal_line_id INTEGER REFERENCES journal_lines(id),
    created_at TEXT DEFAULT (datetime('now'))
, statement_id INTEGER REFERENCES bank_statements(id));
CREATE TABLE cash_counts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    count_date TEXT NOT NULL,
    book_amount REAL NOT NULL,
    actual_amount REAL NOT NULL,
    note TEXT,
    counted_by TEXT
);
CREATE TABLE sales_quotes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_no TEXT NOT NULL,
    doc_date TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    status TEXT NOT NULL DEFAULT 'moi',
    note TEXT,
    converted_voucher_id INTEGER REFERENCES vouchers(id),
    created_at TEXT DEFAULT (datetime('now'))
, status_before_conversion TEXT, voided_conversion_id INTEGER);
CREATE TABLE sales_quote_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    quote_id INTEGER NOT NULL REFERENCES sales_quotes(id) ON DELETE CASCADE,
    item_id INTEGER NOT NULL REFERENCES items(id),
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0
, vat_mark TEXT);
CREATE TABLE purchase_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    doc_no TEXT NOT NULL,
    doc_date TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    status TEXT NOT NULL DEFAULT 'moi',
    note TEXT,
    converted_voucher_id INTEGER REFERENCES vouchers(id),
    created_at TEXT DEFAULT (datetime('now'))
, status_before_conversion TEXT, voided_conversion_id INTEGER);
CREATE TABLE purchase_order_lines (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES purchase_orders(id) ON DELETE CASCADE,
    item_id INTEGER NOT NULL REFERENCES items(id),
    quantity REAL NOT NULL,
    unit_price REAL NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0
, vat_mark TEXT);
CREATE TABLE currencies (
    code TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
INSERT INTO currencies VALUES('USD','Đô la Mỹ',1);
INSERT INTO currencies VALUES('EUR','Euro',1);
INSERT INTO currencies VALUES('JPY','Yên Nhật',1);
INSERT INTO currencies VALUES('CNY','Nhân dân tệ',1);
CREATE TABLE exchange_rates (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    currency_code TEXT NOT NULL REFERENCES currencies(code),
    rate_date TEXT NOT NULL,
    rate REAL NOT NULL,
    UNIQUE (currency_code, rate_date)
);
CREATE TABLE fx_revaluations (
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
CREATE TABLE off_balance_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_code TEXT NOT NULL,
    entry_date TEXT NOT NULL,
    direction TEXT NOT NULL,
    amount REAL NOT NULL,
    description TEXT,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);
CREATE TABLE departments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE item_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE asset_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE capital_sources (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE usage_purposes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE asset_change_reasons (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE cost_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE partner_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE bom_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE transaction_types (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
INSERT INTO transaction_types VALUES(1,'PNK','Phiếu nhập kho (mua hàng)',1);
INSERT INTO transaction_types VALUES(2,'PNM','Phiếu nhập kho thành phẩm',1);
INSERT INTO transaction_types VALUES(3,'PNNB','Phiếu nhập nội bộ',1);
INSERT INTO transaction_types VALUES(4,'PXK','Phiếu xuất kho (bán hàng/sản xuất)',1);
INSERT INTO transaction_types VALUES(5,'PXDC','Phiếu xuất điều chuyển kho',1);
INSERT INTO transaction_types VALUES(6,'XTL','Phiếu xuất thanh lý',1);
INSERT INTO transaction_types VALUES(7,'PT','Phiếu thu',1);
INSERT INTO transaction_types VALUES(8,'PC','Phiếu chi',1);
INSERT INTO transaction_types VALUES(9,'PKT','Phiếu kế toán',1);
INSERT INTO transaction_types VALUES(10,'HDBH','Hóa đơn bán hàng',1);
INSERT INTO transaction_types VALUES(11,'NTP','Phiếu nhập thành phẩm sản xuất',1);
INSERT INTO transaction_types VALUES(12,'SDDK','Chứng từ số dư đầu kỳ',1);
INSERT INTO transaction_types VALUES(13,'DGTG','Chứng từ đánh giá lại tỷ giá',1);
CREATE TABLE cost_elements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1
);
INSERT INTO cost_elements VALUES(1,'material','Nguyên vật liệu trực tiếp',1);
INSERT INTO cost_elements VALUES(2,'labor','Nhân công trực tiếp',1);
INSERT INTO cost_elements VALUES(3,'overhead','Chi phí sản xuất chung',1);
INSERT INTO cost_elements VALUES(4,'other','Chi phí khác',1);
CREATE TABLE fixed_assets (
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
, disposal_date TEXT, disposal_reason TEXT, disposal_voucher_id INTEGER, prior_accumulated REAL NOT NULL DEFAULT 0, prior_months INTEGER NOT NULL DEFAULT 0, restated_from TEXT, purchase_voucher_id INTEGER REFERENCES vouchers(id) ON DELETE SET NULL, brought_in INTEGER NOT NULL DEFAULT 0);
CREATE TABLE depreciation_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    asset_id INTEGER NOT NULL REFERENCES fixed_assets(id),
    period TEXT NOT NULL,
    amount REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);
CREATE TABLE tools (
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
, disposal_date TEXT, disposal_reason TEXT, disposal_voucher_id INTEGER, prior_accumulated REAL NOT NULL DEFAULT 0, prior_months INTEGER NOT NULL DEFAULT 0, restated_from TEXT, purchase_voucher_id INTEGER REFERENCES vouchers(id) ON DELETE SET NULL, brought_in INTEGER NOT NULL DEFAULT 0);
CREATE TABLE tool_allocation_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    tool_id INTEGER NOT NULL REFERENCES tools(id),
    period TEXT NOT NULL,
    amount REAL NOT NULL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);
CREATE TABLE employees (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    department TEXT,
    position TEXT,
    base_salary REAL NOT NULL,
    dependents INTEGER NOT NULL DEFAULT 0,
    expense_account TEXT NOT NULL DEFAULT '6422',
    active INTEGER NOT NULL DEFAULT 1
, end_date TEXT);
CREATE TABLE employee_pay_changes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    from_period TEXT NOT NULL,
    base_salary REAL NOT NULL,
    dependents INTEGER NOT NULL,
    UNIQUE (employee_id, from_period)
);
CREATE TABLE attendance_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    employee_id INTEGER NOT NULL REFERENCES employees(id),
    work_date TEXT NOT NULL,
    status TEXT NOT NULL,
    note TEXT,
    UNIQUE (employee_id, work_date)
);
CREATE TABLE payroll_entries (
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
CREATE TABLE production_orders (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_no TEXT UNIQUE NOT NULL,
    product_item_id INTEGER NOT NULL REFERENCES items(id),
    planned_quantity REAL NOT NULL,
    start_date TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'open',
    note TEXT
);
CREATE TABLE order_cost_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES production_orders(id),
    entry_date TEXT NOT NULL,
    description TEXT,
    amount REAL NOT NULL,
    element TEXT NOT NULL DEFAULT 'other',
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);
CREATE TABLE order_outputs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id INTEGER NOT NULL REFERENCES production_orders(id),
    item_id INTEGER NOT NULL REFERENCES items(id),
    quantity REAL NOT NULL,
    weight REAL NOT NULL DEFAULT 1.0,
    unit_cost REAL,
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);
CREATE TABLE product_bom (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_item_id INTEGER NOT NULL REFERENCES items(id),
    material_item_id INTEGER NOT NULL REFERENCES items(id),
    standard_qty REAL NOT NULL, group_code TEXT,
    UNIQUE (product_item_id, material_item_id)
);
CREATE TABLE construction_projects (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    partner_id INTEGER REFERENCES partners(id),
    start_date TEXT NOT NULL,
    contract_value REAL,
    status TEXT NOT NULL DEFAULT 'open',
    note TEXT
, handover_voucher_id INTEGER);
CREATE TABLE project_cost_entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    project_id INTEGER NOT NULL REFERENCES construction_projects(id),
    entry_date TEXT NOT NULL,
    description TEXT,
    amount REAL NOT NULL,
    source TEXT NOT NULL DEFAULT 'other',
    voucher_id INTEGER REFERENCES vouchers(id) ON DELETE CASCADE
);
CREATE TABLE project_material_budget (
    project_id INTEGER NOT NULL REFERENCES construction_projects(id),
    item_id INTEGER NOT NULL REFERENCES items(id),
    budgeted_qty REAL NOT NULL,
    PRIMARY KEY (project_id, item_id)
);
CREATE TABLE dnssn_revenue_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0,
    cit_rate REAL NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE dnssn_revenue_entries (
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
CREATE TABLE dnssn6_vat_groups (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    vat_rate REAL NOT NULL DEFAULT 0,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE dnssn6_revenue_entries (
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
CREATE TABLE dnssn6_vat_period (
    year INTEGER PRIMARY KEY,
    opening_payable REAL NOT NULL DEFAULT 0,
    paid_in_period REAL NOT NULL DEFAULT 0
);
CREATE TABLE dnssn6_income_entries (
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
CREATE TABLE dnssn6_cit_period (
    year INTEGER PRIMARY KEY,
    opening_payable REAL NOT NULL DEFAULT 0,
    paid_in_period REAL NOT NULL DEFAULT 0,
    cit_rate REAL NOT NULL DEFAULT 20
);
CREATE TABLE dnssn6_inventory_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    unit TEXT,
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE dnssn6_inventory_opening (
    item_id INTEGER NOT NULL REFERENCES dnssn6_inventory_items(id),
    year INTEGER NOT NULL,
    quantity REAL NOT NULL DEFAULT 0,
    amount REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, year)
);
CREATE TABLE dnssn6_inventory_moves (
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
CREATE TABLE dnssn6_cash_accounts (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    code TEXT UNIQUE NOT NULL,
    name TEXT NOT NULL,
    kind TEXT NOT NULL DEFAULT 'bank',
    active INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE dnssn6_cash_opening (
    cash_account_id INTEGER NOT NULL REFERENCES dnssn6_cash_accounts(id),
    year INTEGER NOT NULL,
    amount REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (cash_account_id, year)
);
CREATE TABLE dnssn6_cash_entries (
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
CREATE TABLE users (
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
, director TEXT, chief_accountant TEXT, accountant TEXT, cashier TEXT, warehouse_keeper TEXT, loai_hinh_don_vi TEXT NOT NULL DEFAULT '');
INSERT INTO users VALUES(1,'admin','23c2909b7b06acaa598d3ed454cede6e076a873a33f908e48b1fa1a28490677e','a5cfe39ccba4002853b170916dfe1c2f',NULL,NULL,NULL,NULL,NULL,'admin',1,'2026-12-28 10:32:41',NULL,NULL,NULL,NULL,NULL,'');
CREATE TABLE password_resets (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL REFERENCES users(id),
    code TEXT NOT NULL,
    purpose TEXT NOT NULL DEFAULT 'password_reset',
    expires_at TEXT NOT NULL,
    used INTEGER NOT NULL DEFAULT 0,
    created_at TEXT DEFAULT (datetime('now')),
    failed_attempts INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE account_month_totals (
    account TEXT NOT NULL,
    month TEXT NOT NULL,
    debit REAL NOT NULL DEFAULT 0,
    credit REAL NOT NULL DEFAULT 0,
    debit_lines INTEGER NOT NULL DEFAULT 0,
    credit_lines INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account, month)
) WITHOUT ROWID;
INSERT INTO account_month_totals VALUES('1111','2025-01',1500000.0,0.0,1,0);
INSERT INTO account_month_totals VALUES('511','2025-01',0.0,1500000.0,0,1);
CREATE TABLE partner_month_totals (
    account TEXT NOT NULL,
    partner_id INTEGER NOT NULL,
    month TEXT NOT NULL,
    debit REAL NOT NULL DEFAULT 0,
    credit REAL NOT NULL DEFAULT 0,
    debit_lines INTEGER NOT NULL DEFAULT 0,
    credit_lines INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account, partner_id, month)
) WITHOUT ROWID;
CREATE TABLE stock_month_totals (
    item_id INTEGER NOT NULL,
    warehouse_id INTEGER NOT NULL,
    month TEXT NOT NULL,
    in_qty REAL NOT NULL DEFAULT 0,
    in_value REAL NOT NULL DEFAULT 0,
    out_qty REAL NOT NULL DEFAULT 0,
    out_value REAL NOT NULL DEFAULT 0,
    moves INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, warehouse_id, month)
) WITHOUT ROWID;
CREATE TABLE stock_year_totals (
    item_id INTEGER NOT NULL,
    warehouse_id INTEGER NOT NULL,
    year TEXT NOT NULL,
    in_qty REAL NOT NULL DEFAULT 0,
    in_value REAL NOT NULL DEFAULT 0,
    out_qty REAL NOT NULL DEFAULT 0,
    out_value REAL NOT NULL DEFAULT 0,
    moves INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, warehouse_id, year)
) WITHOUT ROWID;
CREATE TABLE vat_invoices (
    id INTEGER PRIMARY KEY,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    side TEXT NOT NULL CHECK (side IN ('output', 'input')),
    kind TEXT NOT NULL CHECK (kind IN ('invoice', 'adjustment', 'void', 'correction')),
    related_voucher_id INTEGER REFERENCES vouchers(id) ON DELETE SET NULL,
    invoice_serial TEXT NOT NULL DEFAULT '',
    invoice_no TEXT NOT NULL DEFAULT '',
    invoice_date TEXT NOT NULL DEFAULT '',
    period_date TEXT NOT NULL,
    partner_id INTEGER,
    tax_code TEXT NOT NULL DEFAULT '',
    rate TEXT NOT NULL DEFAULT '',
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0
);
CREATE TABLE vat_month_totals (
    side TEXT NOT NULL,
    month TEXT NOT NULL,
    kind TEXT NOT NULL,
    rate TEXT NOT NULL,
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0,
    rows INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (side, month, kind, rate)
) WITHOUT ROWID;
CREATE TABLE pending_vat_invoices (
    id INTEGER PRIMARY KEY,
    pending_voucher_id INTEGER NOT NULL REFERENCES pending_vouchers(id) ON DELETE CASCADE,
    side TEXT NOT NULL,
    kind TEXT NOT NULL,
    related_voucher_id INTEGER,
    rate TEXT NOT NULL DEFAULT '',
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0
);
CREATE TABLE vat_filed_declarations (
    id INTEGER PRIMARY KEY,
    period_from TEXT NOT NULL,
    period_to TEXT NOT NULL,
    months INTEGER NOT NULL CHECK (months IN (1, 3)),
    revision INTEGER NOT NULL,
    source TEXT NOT NULL,
    lock_date TEXT NOT NULL DEFAULT '',
    filed_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    carried_in REAL NOT NULL DEFAULT 0,
    input_goods REAL NOT NULL DEFAULT 0,
    input REAL NOT NULL DEFAULT 0,
    output REAL NOT NULL DEFAULT 0,
    increase REAL NOT NULL DEFAULT 0,
    decrease REAL NOT NULL DEFAULT 0,
    payable REAL NOT NULL DEFAULT 0,
    carried_out REAL NOT NULL DEFAULT 0,
    UNIQUE (period_from, period_to, revision)
);
CREATE TABLE vat_filed_declaration_rates (
    declaration_id INTEGER NOT NULL REFERENCES vat_filed_declarations(id) ON DELETE CASCADE,
    rate TEXT NOT NULL,
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (declaration_id, rate)
) WITHOUT ROWID;
CREATE TABLE vat_filing_periods (year INTEGER PRIMARY KEY, quarterly INTEGER NOT NULL CHECK (quarterly IN (0, 1)));
ANALYZE sqlite_schema;
INSERT INTO sqlite_stat1 VALUES('users','sqlite_autoindex_users_1','1 1');
INSERT INTO sqlite_stat1 VALUES('cost_elements','sqlite_autoindex_cost_elements_1','4 1');
INSERT INTO sqlite_stat1 VALUES('currencies','sqlite_autoindex_currencies_1','4 1');
INSERT INTO sqlite_stat1 VALUES('accounts','sqlite_autoindex_accounts_1','109 1');
INSERT INTO sqlite_stat1 VALUES('settings','sqlite_autoindex_settings_1','12 1');
INSERT INTO sqlite_stat1 VALUES('data_file_mark',NULL,'1');
INSERT INTO sqlite_stat1 VALUES('transaction_types','sqlite_autoindex_transaction_types_1','13 1');
INSERT INTO sqlite_stat1 VALUES('warehouses','sqlite_autoindex_warehouses_1','3 1');
DELETE FROM sqlite_sequence;
INSERT INTO sqlite_sequence VALUES('warehouses',3);
INSERT INTO sqlite_sequence VALUES('cost_elements',4);
INSERT INTO sqlite_sequence VALUES('transaction_types',13);
INSERT INTO sqlite_sequence VALUES('users',1);
INSERT INTO sqlite_sequence VALUES('audit_log',1);
INSERT INTO sqlite_sequence VALUES('vouchers',1);
INSERT INTO sqlite_sequence VALUES('journal_lines',1);
CREATE TRIGGER trg_journal_lines_round_insert
AFTER INSERT ON journal_lines
WHEN NEW.amount <> ROUND(NEW.amount, 0)
BEGIN
    UPDATE journal_lines SET amount = ROUND(NEW.amount, 0) WHERE id = NEW.id;
END;
CREATE TRIGGER trg_journal_lines_round_update
AFTER UPDATE OF amount ON journal_lines
WHEN NEW.amount <> ROUND(NEW.amount, 0)
BEGIN
    UPDATE journal_lines SET amount = ROUND(NEW.amount, 0) WHERE id = NEW.id;
END;
CREATE TRIGGER trg_vouchers_audit_insert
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
CREATE TRIGGER trg_vouchers_audit_delete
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
CREATE INDEX idx_lines_voucher ON journal_lines (voucher_id);
CREATE INDEX idx_vouchers_date ON vouchers (voucher_date);
CREATE INDEX idx_vouchers_no ON vouchers (voucher_no);
CREATE INDEX idx_vouchers_type_date ON vouchers (voucher_type, voucher_date);
CREATE INDEX idx_cost_allocations_voucher ON purchase_cost_allocations (voucher_id);
CREATE INDEX idx_cost_allocations_move ON purchase_cost_allocations (move_id);
CREATE INDEX idx_moves_item_date_qty ON inventory_moves (item_id, move_date, move_type, quantity);
CREATE INDEX idx_project_entries_voucher ON project_cost_entries (voucher_id, source, project_id);
CREATE INDEX idx_project_entries_date ON project_cost_entries (entry_date, project_id, source, amount);
CREATE INDEX idx_moves_item_balance ON inventory_moves (item_id, move_date, id, move_type, quantity, unit_cost, warehouse_id, shelf_id, voucher_id);
CREATE INDEX idx_moves_voucher ON inventory_moves (voucher_id);
CREATE INDEX idx_moves_value_only ON inventory_moves (item_id, voucher_id) WHERE value_only = 1;
CREATE INDEX idx_moves_production_order ON inventory_moves (production_order_id, move_type, note, quantity, unit_cost) WHERE production_order_id IS NOT NULL;
CREATE INDEX idx_order_cost_entries_order ON order_cost_entries (order_id, amount);
CREATE INDEX idx_vouchers_invoice_digits ON vouchers (LTRIM(invoice_no, '0'));
CREATE INDEX idx_vouchers_adjusted ON vouchers (adjusted_voucher_id) WHERE adjusted_voucher_id IS NOT NULL;
CREATE INDEX idx_price_history_voucher ON item_price_history (voucher_no, item_id, price_date, id);
CREATE INDEX idx_price_history_item ON item_price_history (item_id, price_date, id);
CREATE TRIGGER trg_vouchers_disposal_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type IN ('TLTS', 'TLCC')
BEGIN
    UPDATE fixed_assets SET active = 1, disposal_date = NULL, disposal_reason = NULL, disposal_voucher_id = NULL
    WHERE disposal_voucher_id = OLD.id;
    UPDATE tools SET active = 1, disposal_date = NULL, disposal_reason = NULL, disposal_voucher_id = NULL
    WHERE disposal_voucher_id = OLD.id;
END;
CREATE INDEX idx_fixed_assets_purchase ON fixed_assets (purchase_voucher_id) WHERE purchase_voucher_id IS NOT NULL;
CREATE INDEX idx_tools_purchase ON tools (purchase_voucher_id) WHERE purchase_voucher_id IS NOT NULL;
CREATE TRIGGER trg_vouchers_finished_goods_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type = 'NTP'
BEGIN
    UPDATE production_orders SET status = 'open'
    WHERE id IN (SELECT production_order_id FROM inventory_moves
                 WHERE voucher_id = OLD.id AND move_type = 'IN' AND note = 'Nhập thành phẩm'
                   AND production_order_id IS NOT NULL);
END;
CREATE INDEX idx_vouchers_voided ON vouchers (voided_voucher_id) WHERE voided_voucher_id IS NOT NULL;
CREATE INDEX idx_statement_lines_matched ON bank_statement_lines (matched_journal_line_id) WHERE matched_journal_line_id IS NOT NULL;
CREATE INDEX idx_statement_lines_account_date ON bank_statement_lines (account_code, stmt_date);
CREATE INDEX idx_statement_lines_statement ON bank_statement_lines (statement_id);
CREATE TRIGGER trg_vouchers_handover_delete
BEFORE DELETE ON vouchers
WHEN OLD.voucher_type = 'KCCT'
BEGIN
    UPDATE construction_projects SET status = 'open', handover_voucher_id = NULL
    WHERE handover_voucher_id = OLD.id;
END;
CREATE TRIGGER trg_journal_lines_date_insert
AFTER INSERT ON journal_lines
WHEN NEW.line_date IS NOT (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
BEGIN
    UPDATE journal_lines SET line_date = (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
    WHERE id = NEW.id;
END;
CREATE TRIGGER trg_journal_lines_date_update
AFTER UPDATE OF voucher_id, line_date ON journal_lines
WHEN NEW.line_date IS NOT (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
BEGIN
    UPDATE journal_lines SET line_date = (SELECT voucher_date FROM vouchers WHERE id = NEW.voucher_id)
    WHERE id = NEW.id;
END;
CREATE TRIGGER trg_vouchers_date_lines
AFTER UPDATE OF voucher_date ON vouchers
WHEN NEW.voucher_date IS NOT OLD.voucher_date
BEGIN
    UPDATE journal_lines SET line_date = NEW.voucher_date WHERE voucher_id = NEW.id;
END;
CREATE INDEX idx_lines_pair_date ON journal_lines (debit_account, credit_account, line_date, amount);
CREATE INDEX idx_lines_date_voucher ON journal_lines (line_date, voucher_id);
CREATE INDEX idx_vouchers_partner_date ON vouchers (partner_id, voucher_date);
CREATE INDEX idx_lines_output_vat ON journal_lines (line_date, voucher_id, credit_account) WHERE credit_account = '3331';
CREATE INDEX idx_lines_input_vat ON journal_lines (line_date, voucher_id, debit_account) WHERE debit_account = '1331';
CREATE INDEX idx_lines_debit_voucher ON journal_lines (debit_account, line_date, voucher_id, amount);
CREATE INDEX idx_lines_credit_voucher ON journal_lines (credit_account, line_date, voucher_id, amount);
CREATE TRIGGER trg_vouchers_conversion_delete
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
CREATE TRIGGER trg_vouchers_conversion_void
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
CREATE INDEX idx_vouchers_operation ON vouchers (operation_id) WHERE operation_id IS NOT NULL;
CREATE INDEX idx_vouchers_fee_of ON vouchers (fee_of_voucher_id) WHERE fee_of_voucher_id IS NOT NULL;
CREATE INDEX idx_order_cost_entries_voucher ON order_cost_entries (voucher_id);
CREATE INDEX idx_depreciation_entries_voucher ON depreciation_entries (voucher_id);
CREATE INDEX idx_tool_allocation_entries_voucher ON tool_allocation_entries (voucher_id);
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
CREATE INDEX idx_vouchers_type_description ON vouchers (voucher_type, description, voucher_date)
    WHERE description IS NOT NULL;
CREATE INDEX idx_audit_username ON audit_log (username) WHERE username IS NOT NULL;
CREATE INDEX idx_audit_action ON audit_log (action);
CREATE TRIGGER trg_journal_lines_totals_insert AFTER INSERT ON journal_lines BEGIN
INSERT INTO account_month_totals (account, month, debit, credit, debit_lines, credit_lines) SELECT s.account, substr(NEW.line_date, 1, 7), s.d, s.c, s.dn, s.cn FROM (SELECT NEW.debit_account AS account, NEW.amount AS d, 0 AS c, 1 AS dn, 0 AS cn UNION ALL SELECT NEW.credit_account, 0, NEW.amount, 0, 1) s WHERE NEW.line_date IS NOT NULL ON CONFLICT (account, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit, debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines;
END;
CREATE TRIGGER trg_journal_lines_partner_totals_insert AFTER INSERT ON journal_lines WHEN (substr(NEW.debit_account, 1, 3) IN ('131', '331') OR substr(NEW.credit_account, 1, 3) IN ('131', '331')) BEGIN
INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, debit_lines, credit_lines) SELECT s.account, COALESCE(v.partner_id, 0), substr(NEW.line_date, 1, 7), s.d, s.c, s.dn, s.cn FROM (SELECT NEW.debit_account AS account, NEW.amount AS d, 0 AS c, 1 AS dn, 0 AS cn UNION ALL SELECT NEW.credit_account, 0, NEW.amount, 0, 1) s JOIN vouchers v ON v.id = NEW.voucher_id WHERE NEW.line_date IS NOT NULL AND substr(s.account, 1, 3) IN ('131', '331') ON CONFLICT (account, partner_id, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit, debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines;
END;
CREATE TRIGGER trg_journal_lines_totals_delete AFTER DELETE ON journal_lines BEGIN
UPDATE account_month_totals SET debit = debit - CASE WHEN account = OLD.debit_account THEN OLD.amount ELSE 0 END, credit = credit - CASE WHEN account = OLD.credit_account THEN OLD.amount ELSE 0 END, debit_lines = debit_lines - (account = OLD.debit_account), credit_lines = credit_lines - (account = OLD.credit_account) WHERE account IN (OLD.debit_account, OLD.credit_account) AND month = substr(OLD.line_date, 1, 7);
END;
CREATE TRIGGER trg_journal_lines_partner_totals_delete AFTER DELETE ON journal_lines WHEN (substr(OLD.debit_account, 1, 3) IN ('131', '331') OR substr(OLD.credit_account, 1, 3) IN ('131', '331')) BEGIN
UPDATE partner_month_totals SET debit = debit - CASE WHEN account = OLD.debit_account THEN OLD.amount ELSE 0 END, credit = credit - CASE WHEN account = OLD.credit_account THEN OLD.amount ELSE 0 END, debit_lines = debit_lines - (account = OLD.debit_account), credit_lines = credit_lines - (account = OLD.credit_account) WHERE account IN (OLD.debit_account, OLD.credit_account) AND month = substr(OLD.line_date, 1, 7) AND partner_id = (SELECT COALESCE(partner_id, 0) FROM vouchers WHERE id = OLD.voucher_id);
END;
CREATE TRIGGER trg_journal_lines_totals_update AFTER UPDATE OF amount, debit_account, credit_account, line_date, voucher_id ON journal_lines WHEN (NEW.amount IS NOT OLD.amount OR NEW.debit_account IS NOT OLD.debit_account OR NEW.credit_account IS NOT OLD.credit_account OR NEW.line_date IS NOT OLD.line_date OR NEW.voucher_id IS NOT OLD.voucher_id) BEGIN
UPDATE account_month_totals SET debit = debit - CASE WHEN account = OLD.debit_account THEN OLD.amount ELSE 0 END, credit = credit - CASE WHEN account = OLD.credit_account THEN OLD.amount ELSE 0 END, debit_lines = debit_lines - (account = OLD.debit_account), credit_lines = credit_lines - (account = OLD.credit_account) WHERE account IN (OLD.debit_account, OLD.credit_account) AND month = substr(OLD.line_date, 1, 7);
INSERT INTO account_month_totals (account, month, debit, credit, debit_lines, credit_lines) SELECT s.account, substr(NEW.line_date, 1, 7), s.d, s.c, s.dn, s.cn FROM (SELECT NEW.debit_account AS account, NEW.amount AS d, 0 AS c, 1 AS dn, 0 AS cn UNION ALL SELECT NEW.credit_account, 0, NEW.amount, 0, 1) s WHERE NEW.line_date IS NOT NULL ON CONFLICT (account, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit, debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines;
END;
CREATE TRIGGER trg_journal_lines_partner_totals_update AFTER UPDATE OF amount, debit_account, credit_account, line_date, voucher_id ON journal_lines WHEN (NEW.amount IS NOT OLD.amount OR NEW.debit_account IS NOT OLD.debit_account OR NEW.credit_account IS NOT OLD.credit_account OR NEW.line_date IS NOT OLD.line_date OR NEW.voucher_id IS NOT OLD.voucher_id) AND ((substr(OLD.debit_account, 1, 3) IN ('131', '331') OR substr(OLD.credit_account, 1, 3) IN ('131', '331')) OR (substr(NEW.debit_account, 1, 3) IN ('131', '331') OR substr(NEW.credit_account, 1, 3) IN ('131', '331'))) BEGIN
UPDATE partner_month_totals SET debit = debit - CASE WHEN account = OLD.debit_account THEN OLD.amount ELSE 0 END, credit = credit - CASE WHEN account = OLD.credit_account THEN OLD.amount ELSE 0 END, debit_lines = debit_lines - (account = OLD.debit_account), credit_lines = credit_lines - (account = OLD.credit_account) WHERE account IN (OLD.debit_account, OLD.credit_account) AND month = substr(OLD.line_date, 1, 7) AND partner_id = (SELECT COALESCE(partner_id, 0) FROM vouchers WHERE id = OLD.voucher_id);
INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, debit_lines, credit_lines) SELECT s.account, COALESCE(v.partner_id, 0), substr(NEW.line_date, 1, 7), s.d, s.c, s.dn, s.cn FROM (SELECT NEW.debit_account AS account, NEW.amount AS d, 0 AS c, 1 AS dn, 0 AS cn UNION ALL SELECT NEW.credit_account, 0, NEW.amount, 0, 1) s JOIN vouchers v ON v.id = NEW.voucher_id WHERE NEW.line_date IS NOT NULL AND substr(s.account, 1, 3) IN ('131', '331') ON CONFLICT (account, partner_id, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit, debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines;
END;
CREATE TRIGGER trg_vouchers_totals_delete BEFORE DELETE ON vouchers BEGIN
INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, debit_lines, credit_lines) SELECT account, COALESCE(OLD.partner_id, 0), month, -TOTAL(d), -TOTAL(c), -SUM(dn), -SUM(cn) FROM (SELECT debit_account AS account, substr(line_date, 1, 7) AS month, amount AS d, 0 AS c, 1 AS dn, 0 AS cn FROM journal_lines WHERE voucher_id = OLD.id AND line_date IS NOT NULL AND substr(debit_account, 1, 3) IN ('131', '331') UNION ALL SELECT credit_account, substr(line_date, 1, 7), 0, amount, 0, 1 FROM journal_lines WHERE voucher_id = OLD.id AND line_date IS NOT NULL AND substr(credit_account, 1, 3) IN ('131', '331')) WHERE 1 GROUP BY account, month ON CONFLICT (account, partner_id, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit, debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines;
END;
CREATE TRIGGER trg_vouchers_totals_partner AFTER UPDATE OF partner_id ON vouchers WHEN NEW.partner_id IS NOT OLD.partner_id BEGIN
INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, debit_lines, credit_lines) SELECT account, COALESCE(OLD.partner_id, 0), month, -TOTAL(d), -TOTAL(c), -SUM(dn), -SUM(cn) FROM (SELECT debit_account AS account, substr(line_date, 1, 7) AS month, amount AS d, 0 AS c, 1 AS dn, 0 AS cn FROM journal_lines WHERE voucher_id = OLD.id AND line_date IS NOT NULL AND substr(debit_account, 1, 3) IN ('131', '331') UNION ALL SELECT credit_account, substr(line_date, 1, 7), 0, amount, 0, 1 FROM journal_lines WHERE voucher_id = OLD.id AND line_date IS NOT NULL AND substr(credit_account, 1, 3) IN ('131', '331')) WHERE 1 GROUP BY account, month ON CONFLICT (account, partner_id, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit, debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines;
INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, debit_lines, credit_lines) SELECT account, COALESCE(NEW.partner_id, 0), month, TOTAL(d), TOTAL(c), SUM(dn), SUM(cn) FROM (SELECT debit_account AS account, substr(line_date, 1, 7) AS month, amount AS d, 0 AS c, 1 AS dn, 0 AS cn FROM journal_lines WHERE voucher_id = NEW.id AND line_date IS NOT NULL AND substr(debit_account, 1, 3) IN ('131', '331') UNION ALL SELECT credit_account, substr(line_date, 1, 7), 0, amount, 0, 1 FROM journal_lines WHERE voucher_id = NEW.id AND line_date IS NOT NULL AND substr(credit_account, 1, 3) IN ('131', '331')) WHERE 1 GROUP BY account, month ON CONFLICT (account, partner_id, month) DO UPDATE SET debit = debit + excluded.debit, credit = credit + excluded.credit, debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines;
END;
CREATE TRIGGER trg_inventory_moves_totals_insert AFTER INSERT ON inventory_moves BEGIN
INSERT INTO stock_month_totals (item_id, warehouse_id, month, in_qty, in_value, out_qty, out_value, moves) VALUES (NEW.item_id, COALESCE(NEW.warehouse_id, 0), substr(NEW.move_date, 1, 7), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity WHEN NEW.move_type = 'IN' THEN NEW.quantity ELSE 0 END), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity * NEW.unit_cost WHEN NEW.move_type = 'IN' THEN NEW.quantity * NEW.unit_cost ELSE 0 END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity * NEW.unit_cost END),  1) ON CONFLICT (item_id, warehouse_id, month) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
INSERT INTO stock_year_totals (item_id, warehouse_id, year, in_qty, in_value, out_qty, out_value, moves) VALUES (NEW.item_id, COALESCE(NEW.warehouse_id, 0), substr(NEW.move_date, 1, 4), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity WHEN NEW.move_type = 'IN' THEN NEW.quantity ELSE 0 END), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity * NEW.unit_cost WHEN NEW.move_type = 'IN' THEN NEW.quantity * NEW.unit_cost ELSE 0 END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity * NEW.unit_cost END),  1) ON CONFLICT (item_id, warehouse_id, year) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
END;
CREATE TRIGGER trg_inventory_moves_totals_delete AFTER DELETE ON inventory_moves BEGIN
INSERT INTO stock_month_totals (item_id, warehouse_id, month, in_qty, in_value, out_qty, out_value, moves) VALUES (OLD.item_id, COALESCE(OLD.warehouse_id, 0), substr(OLD.move_date, 1, 7), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity WHEN OLD.move_type = 'IN' THEN OLD.quantity ELSE 0 END), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity * OLD.unit_cost WHEN OLD.move_type = 'IN' THEN OLD.quantity * OLD.unit_cost ELSE 0 END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity * OLD.unit_cost END), - 1) ON CONFLICT (item_id, warehouse_id, month) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
INSERT INTO stock_year_totals (item_id, warehouse_id, year, in_qty, in_value, out_qty, out_value, moves) VALUES (OLD.item_id, COALESCE(OLD.warehouse_id, 0), substr(OLD.move_date, 1, 4), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity WHEN OLD.move_type = 'IN' THEN OLD.quantity ELSE 0 END), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity * OLD.unit_cost WHEN OLD.move_type = 'IN' THEN OLD.quantity * OLD.unit_cost ELSE 0 END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity * OLD.unit_cost END), - 1) ON CONFLICT (item_id, warehouse_id, year) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
END;
CREATE TRIGGER trg_inventory_moves_totals_update AFTER UPDATE OF item_id, warehouse_id, move_date, move_type, quantity, unit_cost, value_only ON inventory_moves WHEN NEW.item_id IS NOT OLD.item_id OR NEW.warehouse_id IS NOT OLD.warehouse_id OR NEW.move_date IS NOT OLD.move_date OR NEW.move_type IS NOT OLD.move_type OR NEW.quantity IS NOT OLD.quantity OR NEW.unit_cost IS NOT OLD.unit_cost OR NEW.value_only IS NOT OLD.value_only BEGIN
INSERT INTO stock_month_totals (item_id, warehouse_id, month, in_qty, in_value, out_qty, out_value, moves) VALUES (OLD.item_id, COALESCE(OLD.warehouse_id, 0), substr(OLD.move_date, 1, 7), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity WHEN OLD.move_type = 'IN' THEN OLD.quantity ELSE 0 END), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity * OLD.unit_cost WHEN OLD.move_type = 'IN' THEN OLD.quantity * OLD.unit_cost ELSE 0 END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity * OLD.unit_cost END), - 1) ON CONFLICT (item_id, warehouse_id, month) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
INSERT INTO stock_year_totals (item_id, warehouse_id, year, in_qty, in_value, out_qty, out_value, moves) VALUES (OLD.item_id, COALESCE(OLD.warehouse_id, 0), substr(OLD.move_date, 1, 4), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity WHEN OLD.move_type = 'IN' THEN OLD.quantity ELSE 0 END), -(CASE WHEN OLD.value_only = 1 THEN (CASE WHEN OLD.move_type = 'IN' THEN 1 ELSE -1 END) * OLD.quantity * OLD.unit_cost WHEN OLD.move_type = 'IN' THEN OLD.quantity * OLD.unit_cost ELSE 0 END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity END), -(CASE WHEN OLD.move_type = 'IN' OR OLD.value_only = 1 THEN 0 ELSE OLD.quantity * OLD.unit_cost END), - 1) ON CONFLICT (item_id, warehouse_id, year) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
INSERT INTO stock_month_totals (item_id, warehouse_id, month, in_qty, in_value, out_qty, out_value, moves) VALUES (NEW.item_id, COALESCE(NEW.warehouse_id, 0), substr(NEW.move_date, 1, 7), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity WHEN NEW.move_type = 'IN' THEN NEW.quantity ELSE 0 END), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity * NEW.unit_cost WHEN NEW.move_type = 'IN' THEN NEW.quantity * NEW.unit_cost ELSE 0 END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity * NEW.unit_cost END),  1) ON CONFLICT (item_id, warehouse_id, month) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
INSERT INTO stock_year_totals (item_id, warehouse_id, year, in_qty, in_value, out_qty, out_value, moves) VALUES (NEW.item_id, COALESCE(NEW.warehouse_id, 0), substr(NEW.move_date, 1, 4), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity WHEN NEW.move_type = 'IN' THEN NEW.quantity ELSE 0 END), (CASE WHEN NEW.value_only = 1 THEN (CASE WHEN NEW.move_type = 'IN' THEN 1 ELSE -1 END) * NEW.quantity * NEW.unit_cost WHEN NEW.move_type = 'IN' THEN NEW.quantity * NEW.unit_cost ELSE 0 END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity END), (CASE WHEN NEW.move_type = 'IN' OR NEW.value_only = 1 THEN 0 ELSE NEW.quantity * NEW.unit_cost END),  1) ON CONFLICT (item_id, warehouse_id, year) DO UPDATE SET in_qty = in_qty + excluded.in_qty, in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, out_value = out_value + excluded.out_value, moves = moves + excluded.moves;
END;
CREATE INDEX idx_moves_date ON inventory_moves (move_date, item_id, warehouse_id, move_type, quantity, unit_cost);
CREATE INDEX idx_vat_invoices_period ON vat_invoices (side, period_date, voucher_id);
CREATE INDEX idx_vat_invoices_voucher ON vat_invoices (voucher_id);
CREATE INDEX idx_vat_invoices_related ON vat_invoices (related_voucher_id)
    WHERE related_voucher_id IS NOT NULL;
CREATE INDEX idx_vat_invoices_voids ON vat_invoices (side, period_date, related_voucher_id)
    WHERE kind = 'void';
CREATE INDEX idx_pending_vat_invoices ON pending_vat_invoices (pending_voucher_id);
CREATE INDEX idx_vat_filed_declarations_chain ON vat_filed_declarations (months, period_to, revision);
CREATE TRIGGER trg_vat_invoices_totals_insert AFTER INSERT ON vat_invoices BEGIN
INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) VALUES (NEW.side, substr(NEW.period_date, 1, 7), NEW.kind, NEW.rate, NEW.goods, NEW.vat, 1) ON CONFLICT (side, month, kind, rate) DO UPDATE SET goods = goods + excluded.goods, vat = vat + excluded.vat, rows = rows + excluded.rows;
END;
CREATE TRIGGER trg_vat_invoices_totals_delete AFTER DELETE ON vat_invoices BEGIN
INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) VALUES (OLD.side, substr(OLD.period_date, 1, 7), OLD.kind, OLD.rate, -OLD.goods, -OLD.vat, -1) ON CONFLICT (side, month, kind, rate) DO UPDATE SET goods = goods + excluded.goods, vat = vat + excluded.vat, rows = rows + excluded.rows;
END;
CREATE TRIGGER trg_vat_invoices_totals_update AFTER UPDATE OF side, kind, rate, period_date, goods, vat ON vat_invoices BEGIN
INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) VALUES (OLD.side, substr(OLD.period_date, 1, 7), OLD.kind, OLD.rate, -OLD.goods, -OLD.vat, -1) ON CONFLICT (side, month, kind, rate) DO UPDATE SET goods = goods + excluded.goods, vat = vat + excluded.vat, rows = rows + excluded.rows;
INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) VALUES (NEW.side, substr(NEW.period_date, 1, 7), NEW.kind, NEW.rate, NEW.goods, NEW.vat, 1) ON CONFLICT (side, month, kind, rate) DO UPDATE SET goods = goods + excluded.goods, vat = vat + excluded.vat, rows = rows + excluded.rows;
END;
CREATE TRIGGER trg_vouchers_vat_invoices AFTER UPDATE OF voucher_no, voucher_date, invoice_no, invoice_serial, invoice_date, partner_id ON vouchers BEGIN
UPDATE vat_invoices SET invoice_no = CASE WHEN trim(COALESCE(NEW.invoice_no, '')) = '' THEN '' ELSE NEW.invoice_no END, invoice_serial = COALESCE(NEW.invoice_serial, ''), invoice_date = CASE WHEN date(NEW.invoice_date) = NEW.invoice_date THEN NEW.invoice_date ELSE NEW.voucher_date END, period_date = CASE WHEN side = 'output' AND kind IN ('invoice', 'adjustment') THEN CASE WHEN date(NEW.invoice_date) = NEW.invoice_date THEN NEW.invoice_date ELSE NEW.voucher_date END ELSE NEW.voucher_date END, partner_id = NEW.partner_id, tax_code = CASE WHEN NEW.partner_id IS OLD.partner_id THEN tax_code ELSE COALESCE((SELECT tax_code FROM partners WHERE id = NEW.partner_id), '') END WHERE voucher_id = NEW.id AND kind <> 'void';
UPDATE vat_invoices SET period_date = NEW.voucher_date WHERE voucher_id = NEW.id AND kind = 'void';
UPDATE vat_invoices SET invoice_no = CASE WHEN trim(COALESCE(NEW.invoice_no, '')) = '' THEN '' ELSE NEW.invoice_no END, invoice_serial = COALESCE(NEW.invoice_serial, ''), invoice_date = CASE WHEN date(NEW.invoice_date) = NEW.invoice_date THEN NEW.invoice_date ELSE NEW.voucher_date END WHERE related_voucher_id = NEW.id AND kind = 'void';
END;
COMMIT;
