#pragma once
// Keeps the catalogue combos of screens that are already built up to date
// when the partner, item or warehouse catalogue changes elsewhere.
//
// - Tagged combos: a combo filled from a catalogue carries the dynamic
//   properties "catalog" (its kind: "partner", "item" or "warehouse") and
//   "catalog_arg" (its filter: a partner type or an item's inventory account;
//   the empty text for none), set by tag_combo. refresh_catalog_combos
//   rebuilds such a combo only when the ids it should list differ from the
//   ones it holds, with its signals blocked, choosing the former entry again
//   by id.
// - Forms: a screen that fills a partner or item combo itself derives from
//   LoadsPartners / LoadsItems (ui/widgets/screen_protocol.h).
//   refresh_catalog_forms calls its loader when a cheap signature of the
//   partner or item table changed since that screen's last refresh, then
//   chooses the former entry again by id with the signals live.
//
// The home screen runs refresh_all_catalogs over the section on view whenever
// a section or page is selected and after a menu dialog closes. Nothing here
// writes to the database.

#include "core/db.h"

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

class QComboBox;
class QWidget;

namespace ui {

// Tags `combo` as a catalogue combo of `kind` with the filter `arg` (the
// empty text for none) and returns it. The maker fills it as _rows lists it:
// a blank first entry (empty text, no data) unless the kind is "warehouse",
// then the records by code.
QComboBox* tag_combo(QComboBox* combo, const QString& kind, const QString& arg = QString());

// Gives a tagged warehouse combo a first entry without data, labelled
// `text` (a choice of none: "(Các kho đang giữ hàng)"), which the refresh
// keeps. The maker adds that entry before the records.
void keep_first_entry(QComboBox* combo, const QString& text);

// One entry of a catalogue combo.
struct CatalogEntry {
    QString text;
    qint64 id;
};
using CatalogList = std::vector<CatalogEntry>;
using CatalogCache = QHash<QPair<QString, QString>, CatalogList>;

// The filter of an item list that follows warehouse `warehouse_id`, kept for
// `account` (its warehouse_account_code): the items the warehouse takes. The
// empty text, every item, without a warehouse or an account.
QString warehouse_items_filter(const std::optional<QString>& account, const std::optional<qint64>& warehouse_id);

// The entries of a kind and filter: partners followed (all, or of the type
// `arg`) as "code - name"; active items as "code - name (unit)": all, those
// of the account `arg` and its sub-accounts, or for a warehouse_items_filter
// those of the warehouse's account and its sub-accounts with every item it
// has a move of; these ordered by
// code. Any other kind the active warehouses as "code - name", in the order
// of inventory::listed_warehouses (the default one first; no filter). Cached
// in `cache` per (kind, filter).
const CatalogList& _rows(db::Connection& conn, const QString& kind, const QString& arg, CatalogCache& cache);

// Appends the entries _rows lists for `kind` and `arg` to `combo` (no blank
// entry), the id as item data; its signals stay live.
void add_catalog_entries(QComboBox* combo, db::Connection& conn, const QString& kind, const QString& arg = QString());

// The aggregate over partners (`p`) and items (`i`) that tells a form its
// catalogue changed: row count, highest id and summed lengths of code and
// name; for partners also the sum of the ids of those not followed, for
// items also the count of item, warehouse and year totals with moves.
extern const char* const _SIGNATURE_SQL;

// Rebuilds the tagged combos under `root` whose ids differ from their
// catalogue; returns how many it rebuilt. A database error ends the refresh
// and reaches the caller; a combo is cleared only after its list was read.
int refresh_catalog_combos(QWidget* root, db::Connection& conn);
// Reloads the forms under `root` whose catalogue signature changed. A loader
// that fails is skipped (no selection restored, no signature stored) and is
// called again at the next refresh.
void refresh_catalog_forms(QWidget* root, db::Connection& conn);
// refresh_catalog_combos, then refresh_catalog_forms.
void refresh_all_catalogs(QWidget* root, db::Connection& conn);

// ---------------------------------------------------------------- combo entries

// Whether two entry data hold the same record id (both no value counts as
// the same: the blank entry).
bool same_entry_data(const QVariant& a, const QVariant& b);
// The index of the entry whose data holds `data`, or -1.
int find_entry(const QComboBox* combo, const QVariant& data);
// Gives `combo` a new completer over `texts`: case-insensitive, matching
// anywhere in an entry. A combo that is not editable is left alone.
void set_contains_completer(QComboBox* combo, const QStringList& texts);

// A combo tagged `kind` with `filter` and filled as the refresh fills it
// (a blank first entry, but for warehouses), the first entry current;
// `labels`, when given, receives the texts of the catalogue entries.
QComboBox* catalog_combo(db::Connection& conn, const QString& kind, const std::optional<QString>& filter,
                         QStringList* labels = nullptr);
// Makes `combo` searchable over `labels` (its entry texts without the blank
// first entry): editable, typed text never added as an entry, a completer
// matching anywhere in any letter case. Returns `combo`.
QComboBox* make_searchable(QComboBox* combo, const QStringList& labels);
// Makes `combo` searchable over the entries it holds now, named `kind` in a
// refusal ("item", "order", "project", ...); a combo already searchable
// searches its entries anew (after a refill), keeping its kind when `kind`
// is empty.
void search_own_entries(QComboBox* combo, const QString& kind = QString());
// Whether `combo` was made searchable.
bool is_searchable(const QComboBox* combo);
// Takes what is typed in a searchable combo as its entry: an empty text the
// blank entry, the text of an entry, an entry's code or the one entry whose
// text holds the typed text anywhere (any letter case) that entry, shown in
// full. A text naming no entry, or several, leaves the combo on its blank
// entry showing the text, marked (ui::mark_refused), and gives the refusal
// ("Không tìm thấy đối tượng \"Tạp hóa\"..."); no value once an entry is
// taken. The combo does this itself whenever editing ends (Enter, Tab,
// leaving it); a save runs it through ui::refuse_unread_entries.
std::optional<QString> take_typed_entry(QComboBox* combo);
// What a catalogue combo holds as chosen, what is typed and not yet taken
// counted: the entry's id, the text shown, and the refusal it is marked with
// (empty when none). An entry that a filling left current and the user never
// chose (note_filled_entry) is no choice.
struct ComboChoice {
    std::optional<qint64> id;
    QString shown;
    QString refusal;
};
ComboChoice take_choice(QComboBox* combo);
// Chooses `choice` again in `combo` once its list was filled anew: the same
// entry by id (a text without entry by its text). An entry the new list does
// not hold never goes unseen: the combo shows its text without an entry (on
// its blank entry, or none), marked (ui::mark_refused) with `refusal`, or with
// the refusal it carried already, so that the save refuses it. Without a
// choice the list keeps what its filling chose.
void choose_again(QComboBox* combo, const ComboChoice& choice, const QString& refusal);
// Notes that the entry now current in `combo` is the one its filling left
// (a list without a blank entry starts on its first), not one the user
// chose; picking an entry from its list ends that.
void note_filled_entry(QComboBox* combo);
// The refusal of an item the chosen warehouse's account does not hold.
QString item_not_in_warehouse_text(const QString& item);

// ---------------------------------------------------------------- partners of stored records

// "code - name" of a partner, " (ngừng theo dõi)" after it when it is no
// longer followed (`active` false).
QString partner_entry_text(const QString& code, const QString& name, bool active);
// Chooses in `combo` the partner `id` that a stored record names (a voucher
// or document loaded to be corrected). A partner the combo does not offer
// (one no longer followed, or of another type than its list's) is added at
// the end as an entry of its own (partner_entry_text) and chosen: the
// record keeps its partner. The catalogue refresh and a form's reload keep
// that entry while it is chosen; once another entry is chosen it leaves the
// list, so that no new record is given it. False, nothing changed, when no
// partner has the id.
bool show_stored_partner(QComboBox* combo, db::Connection& conn, qint64 id);
// A form going back to a new record: the entry show_stored_partner added,
// while chosen, leaves the combo, its blank entry (else its first) chosen in
// its place. A partner the list offers stays chosen.
void drop_stored_partner(QComboBox* combo);

// catalog_combo() made searchable (partners, items).
QComboBox* searchable_catalog_combo(db::Connection& conn, const QString& kind, const std::optional<QString>& filter);

}  // namespace ui
