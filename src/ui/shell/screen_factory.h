#pragma once
// The one place where the main window gets its screens: one function per
// sidebar section and per menu screen. Each builds a new screen with no
// parent (the caller owns it) and returns it.
//
// `label` is the section's label or the screen dialog's title, for a
// screen that shows it:
//
//     QWidget* closing(db::Connection& conn, const QString&) { return new ClosingTab(conn); }
//
// The real screen offers what the main window asks of it through the
// interfaces of ui/screen_protocol.h (sub-tabs, fiscal year, navigation).

#include "core/db.h"

#include <QString>

class QWidget;

namespace ui::screens {

// ---------------------------------------------------------------- sidebar sections
QWidget* dashboard(db::Connection& conn, bool is_admin, const QString& label);
QWidget* cash_bank(db::Connection& conn, const QString& label);
QWidget* materials_goods(db::Connection& conn, const QString& label);
QWidget* voucher(db::Connection& conn, const QString& label);
QWidget* production(db::Connection& conn, const QString& label);
QWidget* construction(db::Connection& conn, const QString& label);
QWidget* assets(db::Connection& conn, const QString& label);
QWidget* payroll(db::Connection& conn, const QString& label);
QWidget* vat(db::Connection& conn, const QString& label);
QWidget* general_ledger(db::Connection& conn, const QString& label);
QWidget* warehouse_management(db::Connection& conn, const QString& label);
QWidget* forex(db::Connection& conn, const QString& label);
QWidget* closing(db::Connection& conn, const QString& label);
QWidget* lock(db::Connection& conn, const QString& label);
QWidget* approval(db::Connection& conn, const QString& label);
QWidget* system_admin(db::Connection& conn, const db::Row& user, const QString& label);

// ---------------------------------------------------------------- catalogues
QWidget* opening_balance(db::Connection& conn, const QString& label);
QWidget* accounts(db::Connection& conn, const QString& label);
QWidget* partners(db::Connection& conn, const QString& label);
QWidget* items(db::Connection& conn, const QString& label);
QWidget* warehouses(db::Connection& conn, const QString& label);
QWidget* shelves(db::Connection& conn, const QString& label);
QWidget* contracts(db::Connection& conn, const QString& label);
QWidget* projects(db::Connection& conn, const QString& label);
QWidget* bom(db::Connection& conn, const QString& label);
QWidget* simple_dictionary(db::Connection& conn, const QString& table_name, const QString& label);

// ---------------------------------------------------------------- report hosts
QWidget* reports(db::Connection& conn, const QString& label);
QWidget* debt_reports(db::Connection& conn, const QString& label);
QWidget* materials_reports(db::Connection& conn, const QString& label);
QWidget* construction_reports(db::Connection& conn, bool read_only, const QString& label);
QWidget* production_reports(db::Connection& conn, const QString& label);
QWidget* asset_reports(db::Connection& conn, const QString& label);
QWidget* tax_reports(db::Connection& conn, const QString& label);
QWidget* financial_statements(db::Connection& conn, const QString& label);
QWidget* warehouse_reports(db::Connection& conn, const QString& label);
QWidget* cash_bank_reports(db::Connection& conn, const QString& label);
QWidget* general_ledger_reports(db::Connection& conn, const QString& label);
QWidget* payroll_reports(db::Connection& conn, const QString& label);

// ---------------------------------------------------------------- system screens
QWidget* company_info(db::Connection& conn, const QString& label);
QWidget* viettel_einvoice_settings(db::Connection& conn, const QString& label);
QWidget* users(db::Connection& conn, const QString& label);
QWidget* backup(db::Connection& conn, const QString& label);
QWidget* import_excel(db::Connection& conn, const QString& label);
QWidget* audit_log(db::Connection& conn, const QString& label);
QWidget* data_check(db::Connection& conn, const QString& label);
QWidget* branch_transfer(db::Connection& conn, const QString& label);

// ---------------------------------------------------------------- household business, micro-enterprises
QWidget* dnssn_groups(db::Connection& conn, const QString& label);
QWidget* dnssn_revenue_entry(db::Connection& conn, const QString& label);
QWidget* dnssn_s1_report(db::Connection& conn, const QString& label);
QWidget* dnssn6_vat_groups(db::Connection& conn, const QString& label);
QWidget* dnssn6_s2a(db::Connection& conn, bool read_only, const QString& label);
QWidget* dnssn6_s2b(db::Connection& conn, bool read_only, const QString& label);
QWidget* dnssn6_inventory_items(db::Connection& conn, const QString& label);
QWidget* dnssn6_s2c(db::Connection& conn, bool read_only, const QString& label);
QWidget* dnssn6_cash_accounts(db::Connection& conn, const QString& label);
QWidget* dnssn6_s2d(db::Connection& conn, bool read_only, const QString& label);
QWidget* hkd_tax_calculator(const QString& label);

}  // namespace ui::screens
