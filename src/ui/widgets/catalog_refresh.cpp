#include "ui/widgets/catalog_refresh.h"

#include "core/cell_text.h"
#include "stock/inventory.h"

#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/typed_entries.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QWidget>

#include <algorithm>
#include <exception>

namespace ui {

QComboBox* tag_combo(QComboBox* combo, const QString& kind, const QString& arg) {
    combo->setProperty("catalog", kind);
    combo->setProperty("catalog_arg", arg.isNull() ? QString() : arg);
    return combo;
}

QString partner_entry_text(const QString& code, const QString& name, bool active) {
    QString text = code + QStringLiteral(" - ") + name;
    if (!active) text += QStringLiteral(" (ngừng theo dõi)");
    return text;
}

namespace {

// The mark of the one entry a combo shows for a stored record alone
// (show_stored_partner), and the combo's note that it may hold one.
constexpr int KEPT_ROLE = Qt::UserRole + 0x5210;
const char* const HAS_KEPT = "_has_kept_entry";
const char* const KEPT_WATCHED = "_kept_entry_watched";

struct KeptEntry {
    QString text;
    QVariant id;
};

int kept_index(const QComboBox* combo) {
    if (!combo->property(HAS_KEPT).toBool()) return -1;
    for (int i = combo->count() - 1; i >= 0; --i)
        if (combo->itemData(i, KEPT_ROLE).toBool()) return i;
    return -1;
}

// The kept entry while it is the chosen one.
std::optional<KeptEntry> chosen_kept(const QComboBox* combo) {
    const int i = kept_index(combo);
    if (i < 0 || i != combo->currentIndex()) return std::nullopt;
    return KeptEntry{combo->itemText(i), combo->itemData(i)};
}

// Appends `kept` as the kept entry and chooses it. Once another entry is
// chosen, it leaves the list (its removal changes no choice, so no signal).
void put_kept(QComboBox* combo, const KeptEntry& kept) {
    combo->addItem(kept.text, kept.id);
    const int index = combo->count() - 1;
    combo->setItemData(index, true, KEPT_ROLE);
    combo->setProperty(HAS_KEPT, true);
    if (!combo->property(KEPT_WATCHED).toBool()) {
        combo->setProperty(KEPT_WATCHED, true);
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo](int current) {
            const int kept = kept_index(combo);
            if (kept == current && kept >= 0) return;
            combo->setProperty(HAS_KEPT, false);
            if (kept < 0) return;
            const QSignalBlocker block(combo);
            combo->removeItem(kept);
        });
    }
    combo->setCurrentIndex(index);
    if (combo->isEditable()) combo->setEditText(kept.text);
}

}  // namespace

bool show_stored_partner(QComboBox* combo, db::Connection& conn, qint64 id) {
    if (const int index = find_entry(combo, id); index >= 0) {
        combo->setCurrentIndex(index);
        if (combo->isEditable()) combo->setEditText(combo->itemText(index));
        return true;
    }
    const auto row = db::query_one(conn, QStringLiteral("SELECT code, name, active FROM partners WHERE id=?"), {id});
    if (!row) return false;
    put_kept(combo, {partner_entry_text(row->text(QStringLiteral("code")), row->text(QStringLiteral("name")),
                                        row->integer(QStringLiteral("active")) != 0),
                     id});
    return true;
}

void drop_stored_partner(QComboBox* combo) {
    if (!chosen_kept(combo)) return;
    const int blank = find_entry(combo, QVariant());
    combo->setCurrentIndex(blank >= 0 ? blank : (combo->count() > 1 ? 0 : -1));
}

namespace {
// The label of a first entry without data that a warehouse combo keeps.
const char* const FIRST_ENTRY = "catalog_first_entry";
}  // namespace

void keep_first_entry(QComboBox* combo, const QString& text) { combo->setProperty(FIRST_ENTRY, text); }

const char* const _SIGNATURE_SQL =
    "SELECT (SELECT COUNT(*) || '-' || COALESCE(MAX(id), 0) || '-' || COALESCE(SUM(length(code) + length(name)), 0) "
    "|| '-' || COALESCE(SUM(CASE WHEN active = 0 THEN id END), 0) FROM partners) AS p, "
    "(SELECT COUNT(*) || '-' || COALESCE(MAX(id), 0) || '-' || "
    "COALESCE(SUM(length(code) + length(name)), 0) FROM items) "
    // An item's first move into a warehouse lists it there.
    "|| '-' || (SELECT COUNT(*) FROM stock_year_totals WHERE moves > 0) AS i";

QString warehouse_items_filter(const std::optional<QString>& account, const std::optional<qint64>& warehouse_id) {
    const QString kept = account.value_or(QString()).trimmed();
    if (!warehouse_id || kept.isEmpty()) return QString();
    return QStringLiteral("%1@%2").arg(kept).arg(*warehouse_id);
}

namespace {
// The account and the warehouse an item filter of warehouse_items_filter
// names, or no value for a filter of an account alone.
std::optional<std::pair<QString, qint64>> warehouse_of_filter(const QString& arg) {
    const qsizetype at = arg.indexOf(QLatin1Char('@'));
    if (at < 0) return std::nullopt;
    bool ok = false;
    const qint64 id = arg.mid(at + 1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::pair{arg.left(at), id};
}
}  // namespace

const CatalogList& _rows(db::Connection& conn, const QString& kind, const QString& arg, CatalogCache& cache) {
    const QPair<QString, QString> key(kind, arg);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;

    QString sql;
    db::Params params;
    const bool item = kind == QLatin1String("item");
    std::vector<db::Row> rows;
    if (kind != QLatin1String("partner") && !item) {
        rows = inventory::listed_warehouses(conn);
    } else if (kind == QLatin1String("partner")) {
        sql = QStringLiteral("SELECT id, code, name FROM partners WHERE active=1");
        if (!arg.isEmpty()) {
            sql += QStringLiteral(" AND partner_type=?");
            params.emplace_back(arg);
        }
    } else if (const auto warehouse = warehouse_of_filter(arg)) {
        // The items a warehouse takes: those of its account and of its
        // sub-accounts (1521 with 152) and every item it has a move of,
        // whatever its account (goods a posting that names no place put
        // there, which go on from there), as the stock engine takes them.
        sql = QStringLiteral(
            "SELECT id, code, name, unit FROM items i WHERE active=1 AND (substr(account_code, 1, length(?1)) = ?1 "
            "OR EXISTS (SELECT 1 FROM stock_year_totals y WHERE y.item_id = i.id AND y.warehouse_id = ?2 "
            "AND y.moves > 0))");
        params.emplace_back(warehouse->first);
        params.emplace_back(warehouse->second);
    } else {
        sql = QStringLiteral("SELECT id, code, name, unit FROM items WHERE active=1");
        // The items of an account are those of its sub-accounts too (1521
        // with 152), as a warehouse of the account takes them.
        if (!arg.isEmpty()) {
            sql += QStringLiteral(" AND substr(account_code, 1, length(?)) = ?");
            params.emplace_back(arg);
            params.emplace_back(arg);
        }
    }
    if (!sql.isEmpty()) rows = db::query(conn, sql + QStringLiteral(" ORDER BY code"), params);

    CatalogList list;
    for (const db::Row& row : rows) {
        QString text = row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name"));
        if (item) text += QStringLiteral(" (") + row.text(QStringLiteral("unit")) + QStringLiteral(")");
        list.push_back({text, row.integer(QStringLiteral("id"))});
    }
    return *cache.insert(key, std::move(list));
}

void add_catalog_entries(QComboBox* combo, db::Connection& conn, const QString& kind, const QString& arg) {
    CatalogCache cache;
    for (const CatalogEntry& entry : _rows(conn, kind, arg, cache)) combo->addItem(entry.text, entry.id);
}

bool same_entry_data(const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    bool a_ok = false, b_ok = false;
    const qint64 a_id = a.toLongLong(&a_ok);
    const qint64 b_id = b.toLongLong(&b_ok);
    if (a_ok && b_ok) return a_id == b_id;
    return a == b;
}

int find_entry(const QComboBox* combo, const QVariant& data) {
    for (int i = 0; i < combo->count(); ++i)
        if (same_entry_data(combo->itemData(i), data)) return i;
    return -1;
}

void set_contains_completer(QComboBox* combo, const QStringList& texts) {
    if (!combo->isEditable()) return;
    auto* completer = new QCompleter(texts, combo);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    // The combo may delete the completer it replaces itself; one of ours it
    // keeps is let go here, so rebuilds do not pile them up.
    const QPointer<QCompleter> former = combo->completer();
    combo->setCompleter(completer);
    if (former && former != completer && former->parent() == combo) former->deleteLater();
}

QComboBox* catalog_combo(db::Connection& conn, const QString& kind, const std::optional<QString>& filter,
                         QStringList* labels) {
    const QString arg = filter.value_or(QString());
    CatalogCache cache;
    const CatalogList& list = _rows(conn, kind, arg, cache);
    auto* combo = new QComboBox;
    if (kind != QLatin1String("warehouse")) combo->addItem(QString(), QVariant());
    for (const CatalogEntry& entry : list) {
        combo->addItem(entry.text, entry.id);
        if (labels) *labels << entry.text;
    }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    tag_combo(combo, kind, arg);
    return combo;
}

namespace {

const char* const SEARCHABLE = "searchable";

// What a catalogue entry of `kind` is called in a refusal.
QString what_is(const QComboBox* combo) {
    QString kind = combo->property("catalog").toString();
    if (kind.isEmpty()) kind = combo->property("picker_kind").toString();
    if (kind == QLatin1String("partner")) return QStringLiteral("đối tượng");
    if (kind == QLatin1String("item")) return QStringLiteral("vật tư, hàng hóa");
    if (kind == QLatin1String("warehouse")) return QStringLiteral("kho");
    if (kind == QLatin1String("account")) return QStringLiteral("tài khoản");
    if (kind == QLatin1String("order")) return QStringLiteral("lệnh sản xuất");
    if (kind == QLatin1String("project")) return QStringLiteral("công trình");
    return QStringLiteral("mục");
}

// The code of an entry "code - name".
QString code_of(const QString& text) {
    const qsizetype dash = text.indexOf(QStringLiteral(" - "));
    return dash < 0 ? text : text.left(dash);
}

}  // namespace

// In a searchable combo the arrows open the list of the entries the typed
// text names (all of them for no text or an entry's own text), the first one
// highlighted, instead of stepping to the entry after the current one.
class SearchKeys : public QObject {
public:
    explicit SearchKeys(QComboBox* combo) : QObject(combo), _combo(combo) {}

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & Qt::AltModifier) return false;
        if (key->key() != Qt::Key_Down && key->key() != Qt::Key_Up && key->key() != Qt::Key_PageDown &&
            key->key() != Qt::Key_PageUp)
            return false;
        QCompleter* completer = _combo->completer();
        if (!completer || completer->popup()->isVisible()) return false;
        const QString text = _combo->currentText();
        const bool shown_entry = _combo->currentIndex() >= 0 && _combo->itemText(_combo->currentIndex()) == text;
        completer->setCompletionPrefix(shown_entry ? QString() : text.trimmed());
        completer->complete();
        if (completer->completionCount() > 0)
            completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
        return true;
    }

private:
    QComboBox* _combo;
};

bool is_searchable(const QComboBox* combo) { return combo->property(SEARCHABLE).toBool(); }

std::optional<QString> take_typed_entry(QComboBox* combo) {
    if (!combo->isEditable()) return std::nullopt;
    // Several cells of a spreadsheet name no entry: refused as such, the
    // combo left as it is (the input rules put back what it held).
    if (!cell_text::one_cell(combo->currentText())) {
        const QString refusal = cell_text::several_cells_refusal(combo->currentText());
        mark_refused(combo, combo->currentText(), refusal);
        return refusal;
    }
    const QString typed = combo->currentText().trimmed();
    const int current = combo->currentIndex();
    const auto is_blank = [combo](int i) { return combo->itemData(i).isNull(); };
    if (current >= 0 && combo->itemText(current) == combo->currentText() && (!typed.isEmpty() || is_blank(current))) {
        mark_refused(combo, QString(), QString());
        return std::nullopt;
    }
    int blank = -1, exact = -1, by_code = -1;
    std::vector<int> holding;
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        if (is_blank(i)) {
            if (blank < 0) blank = i;
            if (!typed.isEmpty() && text.compare(typed, Qt::CaseInsensitive) == 0) exact = i;
            continue;
        }
        if (typed.isEmpty()) continue;
        if (text.compare(typed, Qt::CaseInsensitive) == 0) exact = i;
        if (code_of(text).compare(typed, Qt::CaseInsensitive) == 0) by_code = i;
        if (text.contains(typed, Qt::CaseInsensitive)) holding.push_back(i);
    }
    if (typed.isEmpty() && blank < 0) {
        // Nothing typed and no blank entry (an empty list): nothing to take.
        mark_refused(combo, QString(), QString());
        return std::nullopt;
    }
    int taken = -1;
    if (typed.isEmpty())
        taken = blank;
    else if (exact >= 0)
        taken = exact;
    else if (by_code >= 0)
        taken = by_code;
    else if (holding.size() == 1)
        taken = holding.front();
    if (taken >= 0) {
        if (taken != current) combo->setCurrentIndex(taken);
        combo->setEditText(combo->itemText(taken));
        mark_refused(combo, QString(), QString());
        return std::nullopt;
    }
    // A text already refused for another reason (an entry the list no
    // longer holds) keeps that reason.
    if (!typed.isEmpty() && refused_text(combo) == typed && !combo->toolTip().isEmpty()) return combo->toolTip();
    const QString refusal =
        holding.empty()
            ? QStringLiteral("Không tìm thấy %1 \"%2\". Hãy gõ mã hoặc một phần tên rồi chọn trong danh sách.")
                  .arg(what_is(combo), typed)
            : QStringLiteral("Có %1 %2 khớp với \"%3\". Hãy gõ thêm hoặc chọn một trong danh sách.")
                  .arg(holding.size())
                  .arg(what_is(combo), typed);
    // The form shows no other entry than the text typed.
    if (blank >= 0 && current != blank) combo->setCurrentIndex(blank);
    combo->setEditText(typed);
    mark_refused(combo, typed, refusal);
    return refusal;
}

namespace {
// The id of the entry a filling left current (note_filled_entry).
const char* const FILLED_ENTRY = "_filled_entry";
}  // namespace

ComboChoice take_choice(QComboBox* combo) {
    if (is_searchable(combo)) take_typed_entry(combo);
    const QVariant data = combo->currentData();
    if (combo->currentIndex() >= 0 && !data.isNull() && find_entry(combo, QVariant()) < 0 &&
        same_entry_data(combo->property(FILLED_ENTRY), data))
        return {};
    ComboChoice choice;
    if (!data.isNull() && data.canConvert<qint64>()) choice.id = data.toLongLong();
    choice.shown = combo->currentText();
    choice.refusal = refused_text(combo).isEmpty() ? QString() : combo->toolTip();
    return choice;
}

void choose_again(QComboBox* combo, const ComboChoice& choice, const QString& refusal) {
    if (!choice.id && choice.shown.isEmpty()) return;
    const int index = choice.id ? find_entry(combo, *choice.id) : combo->findText(choice.shown);
    combo->setProperty(FILLED_ENTRY, QVariant());
    if (index >= 0) {
        combo->setCurrentIndex(index);
        if (combo->isEditable()) combo->setEditText(combo->itemText(index));
        mark_refused(combo, QString(), QString());
        return;
    }
    combo->setCurrentIndex(find_entry(combo, QVariant()));
    if (combo->isEditable()) combo->setEditText(choice.shown);
    mark_refused(combo, choice.shown, choice.id || choice.refusal.isEmpty() ? refusal : choice.refusal);
}

void note_filled_entry(QComboBox* combo) {
    combo->setProperty(FILLED_ENTRY, combo->currentData());
    if (combo->property("_filled_entry_watched").toBool()) return;
    combo->setProperty("_filled_entry_watched", true);
    QObject::connect(combo, &QComboBox::activated, combo, [combo] { combo->setProperty(FILLED_ENTRY, QVariant()); });
}

QString item_not_in_warehouse_text(const QString& item) {
    return QStringLiteral("\"%1\" không thuộc tài khoản của kho đã chọn. Hãy chọn lại vật tư, hàng hóa hoặc kho.")
        .arg(item);
}

QComboBox* make_searchable(QComboBox* combo, const QStringList& labels) {
    combo->setEditable(true);
    combo->setProperty(SEARCHABLE, true);
    combo->lineEdit()->installEventFilter(new SearchKeys(combo));
    combo->setInsertPolicy(QComboBox::NoInsert);
    set_contains_completer(combo, labels);
    // A name longer than the box reads from its start, not its tail, and
    // whole as the tooltip; while the user types, the text stays as typed.
    QLineEdit* edit = combo->lineEdit();
    QObject::connect(edit, &QLineEdit::textChanged, combo, [edit, combo](const QString& text) {
        combo->setToolTip(text);
        if (!edit->hasFocus()) edit->setCursorPosition(0);
    });
    QObject::connect(edit, &QLineEdit::editingFinished, combo, [edit, combo] {
        take_typed_entry(combo);
        edit->setCursorPosition(0);
    });
    combo->setToolTip(combo->currentText());
    edit->setCursorPosition(0);
    return combo;
}

void search_own_entries(QComboBox* combo, const QString& kind) {
    if (!kind.isEmpty()) combo->setProperty("picker_kind", kind);
    QStringList labels;
    for (int i = 0; i < combo->count(); ++i)
        if (!combo->itemData(i).isNull()) labels << combo->itemText(i);
    if (is_searchable(combo))
        set_contains_completer(combo, labels);
    else
        make_searchable(combo, labels);
}

QComboBox* searchable_catalog_combo(db::Connection& conn, const QString& kind, const std::optional<QString>& filter) {
    QStringList labels;
    QComboBox* combo = catalog_combo(conn, kind, filter, &labels);
    return make_searchable(combo, labels);
}

int refresh_catalog_combos(QWidget* root, db::Connection& conn) {
    CatalogCache cache;
    int rebuilt = 0;
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        const QString kind = combo->property("catalog").toString();
        if (kind.isEmpty()) continue;
        const QString arg = combo->property("catalog_arg").toString();
        const CatalogList& list = _rows(conn, kind, arg, cache);
        const QVariant first_entry = combo->property(FIRST_ENTRY);
        const bool blank = kind != QLatin1String("warehouse") || first_entry.isValid();

        // The entry of a stored record the list does not offer stays while
        // it is chosen.
        const std::optional<KeptEntry> kept = chosen_kept(combo);
        const int listed = static_cast<int>(list.size()) + (blank ? 1 : 0);
        const int wanted = listed + (kept ? 1 : 0);
        bool same = combo->count() == wanted;
        for (int i = 0; same && i < listed; ++i) {
            const QVariant want =
                blank && i == 0 ? QVariant() : QVariant(list[static_cast<size_t>(i - (blank ? 1 : 0))].id);
            same = same_entry_data(combo->itemData(i), want);
        }
        if (same && kept)
            same = std::none_of(list.begin(), list.end(),
                                [&](const CatalogEntry& entry) { return same_entry_data(entry.id, kept->id); });
        if (same) continue;

        const QVariant chosen = combo->currentData();
        // Text typed and not yet taken stays as typed.
        const QString typed = combo->isEditable() && combo->currentText() != combo->itemText(combo->currentIndex())
                                  ? combo->currentText()
                                  : QString();
        {
            const QSignalBlocker block(combo);
            combo->clear();
            if (blank) combo->addItem(first_entry.toString(), QVariant());
            QStringList texts;
            for (const CatalogEntry& entry : list) {
                combo->addItem(entry.text, entry.id);
                texts << entry.text;
            }
            const int index = find_entry(combo, chosen);
            combo->setCurrentIndex(index >= 0 ? index : 0);
            set_contains_completer(combo, texts);
            if (index < 0 && kept) put_kept(combo, *kept);
            if (!typed.isEmpty()) combo->setEditText(typed);
        }
        ++rebuilt;
    }
    return rebuilt;
}

namespace {

// Reloads one form through `load` when the signature `sig` differs from the
// one stored under `property` at its last refresh.
template <class Load>
void reload_form(QWidget* widget, QComboBox* combo, const char* property, const QString& sig, Load&& load) {
    if (!combo) return;
    const QVariant stored = widget->property(property);
    if (stored.isValid() && stored.toString() == sig) return;
    const QVariant chosen = combo->currentData();
    const std::optional<KeptEntry> kept = chosen_kept(combo);
    try {
        load();
    } catch (const std::exception&) {
        return;  // tried again at the next refresh
    }
    const int index = find_entry(combo, chosen);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (kept)
        put_kept(combo, *kept);
    widget->setProperty(property, sig);
}

}  // namespace

void refresh_catalog_forms(QWidget* root, db::Connection& conn) {
    const auto sig = db::query_one(conn, QString::fromLatin1(_SIGNATURE_SQL));
    const QString partners_sig = sig ? sig->text(QStringLiteral("p")) : QString();
    const QString items_sig = sig ? sig->text(QStringLiteral("i")) : QString();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (auto* form = dynamic_cast<LoadsPartners*>(widget))
            reload_form(widget, form->loaded_partner_combo(), "_catalog_sig_p", partners_sig,
                        [form] { form->load_partners(); });
        if (auto* form = dynamic_cast<LoadsItems*>(widget))
            reload_form(widget, form->loaded_item_combo(), "_catalog_sig_i", items_sig, [form] { form->load_items(); });
    }
}

void refresh_all_catalogs(QWidget* root, db::Connection& conn) {
    refresh_catalog_combos(root, conn);
    refresh_catalog_forms(root, conn);
}

}  // namespace ui
