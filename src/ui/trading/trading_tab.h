#pragma once
// The trading screens' shared choosers: VAT rates and the rate nearest to a
// stored one, the inventory account of a warehouse, and the combos of the
// trading documents (partner, item, warehouse, VAT rate, department, cost
// item, contract). Every trading screen builds its choosers here, so one
// choice looks and behaves the same everywhere.
//
// Each maker returns a new combo without parent, filled from the database at
// that moment. The item data of an entry is the chosen row: the id of a
// partner, item, warehouse or contract, the name of a department or cost
// item, the rate in percent of a VAT entry; a first entry without data means
// nothing chosen. Partner, item and warehouse combos carry the catalogue tag
// (ui/widgets/catalog_refresh.h) and are filled exactly as the refresh fills
// them, so a refresh leaves a combo it finds current alone.

#include "core/db.h"
#include "trading/vat_rates.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDate;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QObject;
class QWidget;

namespace trading_tab {

// The VAT rates in percent that the trading screens offer, in this order,
// and the member nearest to a rate (trading/vat_rates.h).
using vat_rates::_closest_vat_rate;
using vat_rates::VAT_RATES;

// The label of the not-subject-to-VAT entry of the VAT chooser (rate 0).
QString vat_exempt_label();

// The inventory account stored on the warehouse, or no value (no warehouse
// given, none with that id, or none stored).
std::optional<QString> warehouse_account_code(db::Connection& conn, std::optional<qint64> warehouse_id);

// The VAT chooser: "0%", "5%", "8%", "10%" then the exempt entry, each
// carrying its rate in percent (looking up the data 0 finds "0%"); the
// exempt entry also stands for the mark "KCT".
QComboBox* make_vat_combo(QWidget* parent = nullptr);

// The mark the chosen entry of a VAT chooser posts in place of a rate of 0
// ("KCT" for the exempt entry, the mark of an entry shown for a loaded line);
// no value for a rate.
std::optional<QString> chosen_vat_mark(const QComboBox* combo);

// Shows in a VAT chooser the rate a line was recorded at: with a mark and a
// rate nearest to 0, the entry of the mark (the exempt entry for "KCT"; for a
// mark the chooser does not offer, such as "KKKNT" of an e-invoice, an entry
// added at the end carrying 0 and the mark); otherwise the entry of
// _closest_vat_rate(rate). An entry added for an earlier line goes first.
void show_vat_rate(QComboBox* combo, double rate, const std::optional<QString>& mark);

// The part of show_vat_rate that chooses the entry of `mark`: true when it
// did; false, leaving the choice alone, without a mark.
bool choose_vat_mark(QComboBox* combo, const std::optional<QString>& mark);

// A VAT chooser with a blank first entry, for a line that may record no
// rate or one not known (the register's empty rate).
QComboBox* make_vat_combo_with_blank(QWidget* parent = nullptr);
// The chosen entry as the register of VAT invoices writes a rate ("10",
// "0", "KCT"); no value for the blank entry.
std::optional<QString> chosen_rate_text(const QComboBox* combo);
// Shows a rate the register writes: the blank entry for no value or "".
void show_rate_text(QComboBox* combo, const std::optional<QString>& rate);

// Blank first entry, then the partners (only those of `partner_type` when it
// is given and not empty) as "code - name" by code; searchable; tagged
// "partner" with the type.
QComboBox* make_partner_combo(db::Connection& conn, const std::optional<QString>& partner_type = std::nullopt);

// Blank first entry, then the active items (only those `filter` names when
// it is given and not empty: an inventory account, or ui::warehouse_items_filter)
// as "code - name (unit)" by code; searchable; tagged "item" with the filter.
QComboBox* make_item_combo(db::Connection& conn, const std::optional<QString>& filter = std::nullopt);

// The active warehouses as "code - name", the default warehouse (the active
// one of lowest id) first and current, then the others by code
// (inventory::listed_warehouses), no blank entry; tagged "warehouse". Empty,
// with no entry current, when none is active.
QComboBox* make_warehouse_combo(db::Connection& conn);

// `none_text` without data, current (no particular warehouse), then the
// active warehouses as make_warehouse_combo lists them; tagged "warehouse",
// the first entry kept by the catalogue refresh.
QComboBox* make_warehouse_choice_combo(db::Connection& conn, const QString& none_text);

// "(Không xác định)" without data, then the active departments, each name
// as text and data.
QComboBox* make_department_combo(db::Connection& conn);

// "(Không có)" without data, then the active cost items, each name as text
// and data.
QComboBox* make_cost_item_combo(db::Connection& conn);

// "(Không có)" without data, then the active contracts as "code - name" by
// code, the id as data.
QComboBox* make_contract_combo(db::Connection& conn);

// The pay-now choice of a trading form: `check` labelled `text`, unticked,
// and the method combo "Tiền mặt (TK 111)" ("111") / "Chuyển khoản (TK 112)"
// ("112"), enabled exactly while the box is ticked; appended side by side to
// `row` (the due date's) after a gap, then a stretch.
void add_pay_now(QHBoxLayout* row, const QString& text, QCheckBox*& check, QComboBox*& method);

// ---------------------------------------------------------------- partner block of a trading form

// After a partner was quick-added: a new partner combo of `partner_type`
// (make_partner_combo), `partner_id` chosen when listed, takes the place of
// `combo` in `row`; the old combo is hidden and deleted later. `combo` then
// points to the new one, which is returned not yet connected to anything.
QComboBox* renew_partner_combo(db::Connection& conn, QHBoxLayout* row, QComboBox*& combo, const QString& partner_type,
                               qint64 partner_id);

// The label of a form's debt note of the chosen partner: amber, one line
// high whatever it says (its row keeps its place while it says nothing, so
// that choosing a partner moves nothing below it), never widening the form;
// a note longer than the form is wide is cut, whole in its tooltip.
QLabel* make_debt_note();

// The chosen partner's tax code, address and debt note (the program's hint
// icon, then the note); all cleared when no partner is chosen.
void show_partner_details(db::Connection& conn, std::optional<qint64> partner_id, QLineEdit* tax_code,
                          QLineEdit* address, QLabel* debt_note);

// Proposes the due date from the partner's habit with vouchers of
// `voucher_type`: the voucher date plus the typical days, ticked and marked as
// proposed (`due_auto`). A date the user set is left alone; a proposal that
// no longer holds is withdrawn. The first proposal hooks the due-date box so
// that the user's own change ends the proposal (`due_hooked`); `owner` holds
// both flags and outlives the hook.
void propose_due_date(db::Connection& conn, QObject* owner, std::optional<qint64> partner_id,
                      const QString& voucher_type, const QDate& voucher_date, QCheckBox* has_due_date,
                      QDateEdit* due_date, bool& due_auto, bool& due_hooked);

// ---------------------------------------------------------------- replacing a posted voucher

// Before a form replaces the posted voucher it edits: the voucher's number,
// read again, when the voucher still exists and `date` lies outside the
// locked period. Otherwise a warning on `parent` tells why (the voucher was
// saved from another form since, or deleted: db::gone_voucher's words; "Kỳ
// đã khóa sổ") and there is no value; the form keeps what was typed.
std::optional<QString> number_to_replace(QWidget* parent, db::Connection& conn, qint64 voucher_id, const QString& date);

}  // namespace trading_tab

// The trading documents' screens.
#include "ui/trading/purchase_in_tab.h"  // IWYU pragma: export
