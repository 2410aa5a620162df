// The screens of the main window (see ui/shell/screen_factory.h).
#include "ui/shell/screen_factory.h"

#include "ui/admin/audit_log_tab.h"
#include "ui/admin/backup_tab.h"
#include "ui/admin/branch_transfer_tab.h"
#include "ui/admin/company_info_tab.h"
#include "ui/admin/data_check_tab.h"
#include "ui/admin/import_excel_tab.h"
#include "ui/admin/lock_tab.h"
#include "ui/admin/system_admin_tab.h"
#include "ui/admin/users_tab.h"
#include "ui/assets/assets_tab.h"
#include "ui/cash/cash_bank_tab.h"
#include "ui/catalogs/accounts_tab.h"
#include "ui/catalogs/contracts_tab.h"
#include "ui/catalogs/items_tab.h"
#include "ui/catalogs/partners_tab.h"
#include "ui/catalogs/shelves_tab.h"
#include "ui/catalogs/simple_dictionary_tab.h"
#include "ui/catalogs/warehouses_tab.h"
#include "ui/construction/construction_tab.h"
#include "ui/construction/projects_tab.h"
#include "ui/currency/forex_tab.h"
#include "ui/einvoice/viettel_einvoice_settings_tab.h"
#include "ui/insights/dashboard_tab.h"
#include "ui/ledger/approval_tab.h"
#include "ui/ledger/closing_tab.h"
#include "ui/ledger/financial_statements_tab.h"
#include "ui/ledger/general_ledger_tab.h"
#include "ui/ledger/opening_balance_tab.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/microbooks/dnssn6_stock_cash_tab.h"
#include "ui/microbooks/dnssn6_tab.h"
#include "ui/microbooks/dnssn_tab.h"
#include "ui/microbooks/hkd_tax_calculator_tab.h"
#include "ui/payroll/payroll_tab.h"
#include "ui/production/bom_tab.h"
#include "ui/production/production_tab.h"
#include "ui/reports/asset_reports_tab.h"
#include "ui/reports/cash_bank_reports_tab.h"
#include "ui/reports/construction_reports_tab.h"
#include "ui/reports/debt_reports_tab.h"
#include "ui/reports/general_ledger_reports_tab.h"
#include "ui/reports/materials_reports_tab.h"
#include "ui/reports/payroll_reports_tab.h"
#include "ui/reports/production_reports_tab.h"
#include "ui/reports/reports_tab.h"
#include "ui/stock/warehouse_management_tab.h"
#include "ui/tax/tax_reports_tab.h"
#include "ui/tax/vat_tab.h"
#include "ui/trading/materials_goods_tab.h"

namespace ui::screens {
// ---------------------------------------------------------------- sidebar sections
QWidget* dashboard(db::Connection& conn, bool is_admin, const QString&) { return new DashboardTab(conn, is_admin); }
// CashBankTab(conn)
QWidget* cash_bank(db::Connection& conn, const QString&) { return new CashBankTab(conn); }
// The label parameter is left unnamed because the tab is given the connection alone. It stays in
// the signature so that the definition matches the declaration in the header; dropping it here
// would define an overload that callers never reach.
QWidget* materials_goods(db::Connection& conn, const QString&) { return new MaterialsGoodsTab(conn); }
// VoucherTab(conn)
QWidget* voucher(db::Connection& conn, const QString& /*label*/) { return new VoucherTab(conn); }
// If the tab's constructor throws, the new expression frees the memory and the exception goes
// straight to the caller, so a caller gets either a complete widget or no widget.
QWidget* production(db::Connection& conn, const QString&) { return new ProductionTab(conn); }
// Inside ui::screens the name construction means this function, so a type that sits in a namespace
// of its own has to be reached under another name, as projects() does with construction_tab.
QWidget* construction(db::Connection& conn, const QString&) { return new ConstructionTab(conn); }
// Nothing is cached: two calls give two independent tabs. A caller that wants to come back to the
// same screen has to keep the pointer it received.
QWidget* assets(db::Connection& conn, const QString&) { return new AssetsTab(conn); }
QWidget* payroll(db::Connection& conn, const QString&) { return new PayrollTab(conn); }
// VatTab is a different screen from the TaxReportsTab that tax_reports() builds, although both
// headers lie in ui/tax.
QWidget* vat(db::Connection& conn, const QString&) { return new VatTab(conn); }
// GeneralLedgerTab(conn)
QWidget* general_ledger(db::Connection& conn, const QString&) { return new GeneralLedgerTab(conn); }
// Three factories deal with warehouses and each builds its own class: this one, warehouses() among
// the catalogues and warehouse_reports() among the report hosts.
QWidget* warehouse_management(db::Connection& conn, const QString&) { return new WarehouseManagementTab(conn); }
QWidget* forex(db::Connection& conn, const QString&) { return new ForexTab(conn); }
QWidget* closing(db::Connection& conn, const QString&) { return new ClosingTab(conn); }
QWidget* lock(db::Connection& conn, const QString&) { return new LockTab(conn); }
// ApprovalTab(conn)
QWidget* approval(db::Connection& conn, const QString& /*label*/) { return new ApprovalTab(conn); }
// The one factory that takes a database row: the user's row goes to the tab with the connection,
// whereas dashboard() receives only the is_admin flag.
QWidget* system_admin(db::Connection& conn, const db::Row& user, const QString&) {
    return new SystemAdminTab(conn, user);
}

// ---------------------------------------------------------------- catalogues
// OpeningBalanceTab(conn)
QWidget* opening_balance(db::Connection& conn, const QString&) { return new OpeningBalanceTab(conn); }
// AccountsTab(conn)
QWidget* accounts(db::Connection& conn, const QString&) { return new AccountsTab(conn); }
// PartnersTab(conn)
QWidget* partners(db::Connection& conn, const QString&) { return new PartnersTab(conn); }
// ItemsTab(conn)
QWidget* items(db::Connection& conn, const QString&) { return new ItemsTab(conn); }
// WarehousesTab(conn)
QWidget* warehouses(db::Connection& conn, const QString&) { return new WarehousesTab(conn); }
// ShelvesTab(conn)
QWidget* shelves(db::Connection& conn, const QString&) { return new ShelvesTab(conn); }
// ContractsTab(conn)
QWidget* contracts(db::Connection& conn, const QString&) { return new ContractsTab(conn); }
// ProjectsTab lives in the nested namespace construction_tab, so it needs the qualifier; the
// lookup that finds the unqualified tabs would not reach it.
QWidget* projects(db::Connection& conn, const QString&) { return new construction_tab::ProjectsTab(conn); }
// As with projects(), the class is in a nested namespace, here production_tab.
QWidget* bom(db::Connection& conn, const QString&) { return new production_tab::BomTab(conn); }
// SimpleDictionaryTab(conn, table_name)
QWidget* simple_dictionary(db::Connection& conn, const QString& table_name, const QString&) {
    // One class serves every dictionary opened this way, and table_name says which. It stands next
    // to the label and both are QString, so swapped arguments would still compile and the label
    // would be taken for the table name.
    return new SimpleDictionaryTab(conn, table_name);
}

// ---------------------------------------------------------------- report hosts
// ReportsTab(conn)
QWidget* reports(db::Connection& conn, const QString&) { return new ReportsTab(conn); }
// DebtReportsTab(conn)
QWidget* debt_reports(db::Connection& conn, const QString&) { return new DebtReportsTab(conn); }
QWidget* materials_reports(db::Connection& conn, const QString&) { return new MaterialsReportsTab(conn); }
// read_only is handed on unchanged; no permission is worked out here, so the caller must have
// settled it before the screen is built.
QWidget* construction_reports(db::Connection& conn, bool read_only, const QString&) {
    return new ConstructionReportsTab(conn, read_only);
}
// ProductionReportsTab(conn)
QWidget* production_reports(db::Connection& conn, const QString&) { return new ProductionReportsTab(conn); }
QWidget* asset_reports(db::Connection& conn, const QString&) { return new AssetReportsTab(conn); }
// Listed with the report hosts, but the class comes from ui/tax and not from ui/reports.
QWidget* tax_reports(db::Connection& conn, const QString&) { return new TaxReportsTab(conn); }
// This class comes from ui/ledger, although the menu groups it with the reports.
QWidget* financial_statements(db::Connection& conn, const QString&) { return new FinancialStatementsTab(conn); }
// No include above carries this class's name, so its declaration arrives through one of the other
// headers. Removing an include that looks unused can break this line.
QWidget* warehouse_reports(db::Connection& conn, const QString&) { return new WarehouseReportsTab(conn); }
QWidget* cash_bank_reports(db::Connection& conn, const QString&) { return new CashBankReportsTab(conn); }
QWidget* general_ledger_reports(db::Connection& conn, const QString&) { return new GeneralLedgerReportsTab(conn); }
QWidget* payroll_reports(db::Connection& conn, const QString&) { return new PayrollReportsTab(conn); }

// ---------------------------------------------------------------- system screens
QWidget* company_info(db::Connection& conn, const QString&) { return new CompanyInfoTab(conn); }
// The only settings screen among the system screens that is tied to one e-invoice provider; it
// gets the same connection as the others and reads nothing else from the caller.
QWidget* viettel_einvoice_settings(db::Connection& conn, const QString&) {
    return new ViettelEInvoiceSettingsTab(conn);
}
QWidget* users(db::Connection& conn, const QString&) { return new UsersTab(conn); }
QWidget* backup(db::Connection& conn, const QString&) { return new BackupTab(conn); }
QWidget* import_excel(db::Connection& conn, const QString&) { return new ImportExcelTab(conn); }
QWidget* audit_log(db::Connection& conn, const QString&) { return new AuditLogTab(conn); }
QWidget* data_check(db::Connection& conn, const QString&) { return new DataCheckTab(conn); }
QWidget* branch_transfer(db::Connection& conn, const QString&) { return new BranchTransferTab(conn); }

// ---------------------------------------------------------------- household business, micro-enterprises
QWidget* dnssn_groups(db::Connection& conn, const QString&) { return new DnssnGroupsTab(conn); }
// The three dnssn_ screens are separate classes with no header named after any of them; their
// declarations come in through the shared ui/microbooks headers.
QWidget* dnssn_revenue_entry(db::Connection& conn, const QString&) { return new DnssnRevenueEntryTab(conn); }
QWidget* dnssn_s1_report(db::Connection& conn, const QString&) { return new DnssnS1ReportTab(conn); }
QWidget* dnssn6_vat_groups(db::Connection& conn, const QString&) { return new Dnssn6VatGroupsTab(conn); }
// The four factories s2a to s2d take read_only, while the group, item and account lists beside
// them do not. A caller that stores these functions in one table needs a separate case for the two
// signatures.
QWidget* dnssn6_s2a(db::Connection& conn, bool read_only, const QString&) { return new Dnssn6S2aTab(conn, read_only); }
QWidget* dnssn6_s2b(db::Connection& conn, bool read_only, const QString&) { return new Dnssn6S2bTab(conn, read_only); }
QWidget* dnssn6_inventory_items(db::Connection& conn, const QString&) { return new Dnssn6InventoryItemsTab(conn); }
QWidget* dnssn6_s2c(db::Connection& conn, bool read_only, const QString&) { return new Dnssn6S2cTab(conn, read_only); }
QWidget* dnssn6_cash_accounts(db::Connection& conn, const QString&) { return new Dnssn6CashAccountsTab(conn); }
QWidget* dnssn6_s2d(db::Connection& conn, bool read_only, const QString&) { return new Dnssn6S2dTab(conn, read_only); }
// The only factory without a connection: the calculator is built from nothing, so it can be opened
// without handing it the data file. Its signature therefore fits none of the other factories'
// function types.
QWidget* hkd_tax_calculator(const QString&) { return new HkdTaxCalculatorTab; }

}  // namespace ui::screens
