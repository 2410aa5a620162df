/*
 * Checks that combos and forms showing catalogue rows follow the database when rows change under
 * them. Tagged combos go through refresh_catalog_combos, which returns how many it rebuilt; forms
 * that load partners themselves go through refresh_catalog_forms, which reloads them when a stored
 * signature of the catalogue no longer matches; refresh_all_catalogs serves both. The widgets hang
 * under one root, and the tests change rows by SQL, then refresh and compare entries, choice and
 * signals. What has to survive is the user's choice, found again by row id, or the text being
 * typed.
 */
#include "support.h"
#include "ui/catalogs/contracts_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/screen_protocol.h"

#include <QComboBox>
#include <QCompleter>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace {

using testing_support::DbTest;

// A form filling its partner combo itself, as the entry screens do.
class PartnerForm : public QWidget, public ui::LoadsPartners {
public:
    // Loads before connecting, so a new form stands at one load and no changes; the counts in the
    // tests start from there.
    PartnerForm(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
        partner_input = new QComboBox(this);
        load_partners();
        connect(partner_input, &QComboBox::currentIndexChanged, this, [this] { ++changes; });
    }
    // Counts the call before it can fail, so failed tries show in `loads`. The failure comes
    // before clear(), which leaves the old entries in place.
    void load_partners() override {
        ++loads;
        if (fail) throw std::runtime_error("database is locked");
        partner_input->clear();
        for (const auto& p : db::query(conn, "SELECT id, code, name FROM partners ORDER BY code"))
            partner_input->addItem(p.text("code") + " - " + p.text("name"), p.integer("id"));
    }
    // Gives the refresh the combo whose choice it has to put back, since load_partners() empties
    // it.
    QComboBox* loaded_partner_combo() const override { return partner_input; }

    db::Connection& conn;
    QComboBox* partner_input;
    int loads = 0;
    int changes = 0;
    bool fail = false;
};

// A form filling its partner combo with the partners followed, as the voucher
// forms do.
class FollowedPartnerForm : public QWidget, public ui::LoadsPartners {
public:
    FollowedPartnerForm(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
        partner_input = new QComboBox(this);
        load_partners();
    }
    void load_partners() override {
        partner_input->clear();
        partner_input->addItem("(Không có)", QVariant());
        // Adds the partners still followed, after the blank entry; one with active = 0 is left out
        // and can appear only through show_stored_partner.
        ui::add_catalog_entries(partner_input, conn, "partner");
    }
    QComboBox* loaded_partner_combo() const override { return partner_input; }

    db::Connection& conn;
    QComboBox* partner_input;
};

class CatalogRefresh : public DbTest {
protected:
    qint64 partner(const QString& code, const QString& name, const QString& type = "customer") {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)", {code, name, type});
        return db::last_insert_id(conn);
    }
    // A null unit is allowed and shows as empty brackets, as in "VT01 - Đinh ()". The default
    // account 152 is the one the item combos filter by.
    qint64 item(const QString& code, const QString& name, const QVariant& unit, const QString& account = "152") {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, ?)",
                 {code, name, unit, account});
        return db::last_insert_id(conn);
    }
    // A combo tagged and filled as a maker fills it.
    QComboBox* tagged(const QString& kind, const QString& arg = QString(), bool editable = false) {
        auto* combo = ui::tag_combo(new QComboBox(&root), kind, arg);
        combo->setEditable(editable);
        // A cache of its own for each call, so rows added since the last combo was made are seen.
        ui::CatalogCache cache;
        // Must agree with what a refresh builds: a blank entry too many or too few would make the
        // first refresh rebuild the combo and spoil the counts of 0.
        if (kind != "warehouse") combo->addItem(QString(), QVariant());
        for (const auto& e : ui::_rows(conn, kind, arg, cache)) combo->addItem(e.text, e.id);
        return combo;
    }
    static QStringList texts(const QComboBox* combo) {
        QStringList t;
        for (int i = 0; i < combo->count(); ++i) t << combo->itemText(i);
        return t;
    }

    // Parent of the combos and forms, and the place where each refresh starts looking. It is
    // destroyed before the base class's connection, which the forms hold by reference.
    QWidget root;
};

TEST_F(CatalogRefresh, UnchangedCataloguesAreLeftAlone) {
    partner("KH001", "An");
    item("VT01", "Đinh", QVariant());
    QComboBox* partners = tagged("partner");
    QComboBox* items = tagged("item", "152");
    QComboBox* warehouses = tagged("warehouse");
    auto* untagged = new QComboBox(&root);
    untagged->setProperty("catalog", QString());
    // This entry matches no catalogue row, so a rebuild by mistake would lose it.
    untagged->addItem("tự điền", 42);
    partners->setCurrentIndex(1);
    QSignalSpy changed(partners, &QComboBox::currentIndexChanged);
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(partners->currentIndex(), 1);
    EXPECT_EQ(texts(items), (QStringList{"", "VT01 - Đinh ()"}));
    EXPECT_EQ(texts(warehouses).first(), "KHO001 - Kho Hàng hóa");  // no blank entry
    EXPECT_EQ(texts(untagged), QStringList{"tự điền"});
}

TEST_F(CatalogRefresh, APartnerAddedElsewhereAppearsInTaggedCombosAndForms) {
    const qint64 binh = partner("KH002", "Bình");
    partner("NCC001", "Nhà cung cấp", "supplier");
    QComboBox* all = tagged("partner", QString(), true);
    QComboBox* customers = tagged("partner", "customer");
    QComboBox* suppliers = tagged("partner", "supplier");
    all->setCurrentIndex(all->findData(binh));
    customers->setCurrentIndex(customers->findData(binh));
    auto* form = new PartnerForm(conn, &root);
    ui::refresh_catalog_forms(&root, conn);  // the first refresh always loads
    // One load from the constructor and one from the refresh, which had no stored signature to
    // compare with.
    EXPECT_EQ(form->loads, 2);
    form->partner_input->setCurrentIndex(form->partner_input->findData(binh));
    const int changes_before = form->changes;

    // KH001 sorts before KH002 and moves Bình from index 1 to 2, so a choice kept by index would
    // now point at An.
    partner("KH001", "An");
    QSignalSpy changed(all, &QComboBox::currentIndexChanged);
    ui::refresh_all_catalogs(&root, conn);
    EXPECT_EQ(texts(all), (QStringList{"", "KH001 - An", "KH002 - Bình", "NCC001 - Nhà cung cấp"}));
    EXPECT_EQ(texts(customers), (QStringList{"", "KH001 - An", "KH002 - Bình"}));
    EXPECT_EQ(texts(suppliers).size(), 2);
    EXPECT_EQ(all->currentData().toLongLong(), binh);  // kept by id
    EXPECT_EQ(customers->currentData().toLongLong(), binh);
    // The rebuild is silent: the index moved, but the partner chosen is the same and listeners
    // have nothing to do.
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(all->completer());
    EXPECT_EQ(all->completer()->filterMode(), Qt::MatchContains);
    EXPECT_EQ(all->completer()->caseSensitivity(), Qt::CaseInsensitive);
    EXPECT_EQ(suppliers->completer(), nullptr);  // not editable

    EXPECT_EQ(form->loads, 3);  // reloaded once, its partner chosen again with signals live
    EXPECT_EQ(form->partner_input->currentData().toLongLong(), binh);
    // Unlike the tagged combos, a form's combo is reloaded with its signals on, so whatever hangs
    // on the partner is worked out again.
    EXPECT_GT(form->changes, changes_before);

    // Nothing changed since: no combo rebuilt, no form reloaded.
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 0);
    ui::refresh_catalog_forms(&root, conn);
    EXPECT_EQ(form->loads, 3);
    // A new name of the same length goes unnoticed by forms and combos alike.
    db::exec(conn, "UPDATE partners SET name='Bính' WHERE id=?", {binh});
    // "Bình" and "Bính" have four characters each and the row is the same one, so nothing that is
    // compared has changed and the old name stays on show.
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 0);
    ui::refresh_catalog_forms(&root, conn);
    EXPECT_EQ(form->loads, 3);
}

TEST_F(CatalogRefresh, TheContractCatalogueFollowsThePartners) {
    const qint64 binh = partner("KH002", "Bình");
    auto* contracts = new ui::ContractsTab(conn, &root);
    // Stores the form's signature first, so that the reload checked below is due to KH001 alone.
    ui::refresh_catalog_forms(&root, conn);
    contracts->partner_combo->setCurrentIndex(contracts->partner_combo->findData(binh));
    partner("KH001", "An");
    ui::refresh_all_catalogs(&root, conn);
    EXPECT_EQ(texts(contracts->partner_combo), (QStringList{"(Không có)", "KH001 - An", "KH002 - Bình"}));
    EXPECT_EQ(contracts->partner_combo->currentData().toLongLong(), binh);
}

// A voucher loaded to be corrected shows its partner no longer followed, as
// long as it stays chosen: through rebuilds and reloads, never offered to a
// new record afterwards.
TEST_F(CatalogRefresh, AStoredRecordsPartnerNoLongerFollowedStaysWhileChosen) {
    partner("KH001", "An");
    const qint64 binh = partner("KH002", "Bình");
    // Switched off before the combo and the form are filled, so neither offers this partner at the
    // start.
    db::exec(conn, "UPDATE partners SET active = 0 WHERE id = ?", {binh});
    QComboBox* combo = tagged("partner", QString(), true);
    auto* form = new FollowedPartnerForm(conn, &root);
    ui::refresh_catalog_forms(&root, conn);
    EXPECT_EQ(texts(combo), (QStringList{"", "KH001 - An"}));
    EXPECT_EQ(texts(form->partner_input), (QStringList{"(Không có)", "KH001 - An"}));

    // An id without a partner is refused and adds no entry: the count stays at the blank one and
    // An.
    EXPECT_FALSE(ui::show_stored_partner(combo, conn, 999));
    EXPECT_EQ(combo->count(), 2);
    for (QComboBox* c : {combo, form->partner_input}) {
        EXPECT_TRUE(ui::show_stored_partner(c, conn, binh));
        EXPECT_EQ(c->itemText(c->count() - 1), "KH002 - Bình (ngừng theo dõi)");
        EXPECT_EQ(c->currentData().toLongLong(), binh);
        EXPECT_EQ(c->currentText(), "KH002 - Bình (ngừng theo dõi)");
    }

    partner("KH003", "Cường");  // a rebuild and a reload keep it chosen
    // Counts the tagged combo alone. The form's combo carries no tag and is reloaded by the next
    // call.
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 1);
    ui::refresh_catalog_forms(&root, conn);
    // The stored partner is an extra entry at the end, so KH003 comes before KH002 here in spite
    // of the code order.
    EXPECT_EQ(texts(combo), (QStringList{"", "KH001 - An", "KH003 - Cường", "KH002 - Bình (ngừng theo dõi)"}));
    EXPECT_EQ(texts(form->partner_input),
              (QStringList{"(Không có)", "KH001 - An", "KH003 - Cường", "KH002 - Bình (ngừng theo dõi)"}));
    EXPECT_EQ(combo->currentData().toLongLong(), binh);
    EXPECT_EQ(form->partner_input->currentData().toLongLong(), binh);
    // The extra entry does not count as a difference; otherwise each refresh would rebuild the
    // combo for as long as it is chosen.
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 0);

    // Another entry chosen, or the form back to a new record: it leaves.
    combo->setCurrentIndex(1);
    // Choosing another entry removes the extra one at once, without a refresh.
    EXPECT_EQ(texts(combo), (QStringList{"", "KH001 - An", "KH003 - Cường"}));
    EXPECT_EQ(combo->currentText(), "KH001 - An");
    ui::drop_stored_partner(form->partner_input);
    // Dropping the stored partner while it is chosen falls back to the blank entry, leaving that
    // and the two followed partners.
    EXPECT_EQ(form->partner_input->currentIndex(), 0);
    EXPECT_EQ(form->partner_input->count(), 3);
    ui::drop_stored_partner(combo);  // a partner the list offers stays
    EXPECT_EQ(combo->currentText(), "KH001 - An");
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 0);

    // Followed again meanwhile: the rebuild lists it in its place.
    ui::show_stored_partner(combo, conn, binh);
    db::exec(conn, "UPDATE partners SET active = 1 WHERE id = ?", {binh});
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 1);
    // Back at its place by code and without the suffix; the choice moves with it from the last
    // index, 3, to 2.
    EXPECT_EQ(texts(combo), (QStringList{"", "KH001 - An", "KH002 - Bình", "KH003 - Cường"}));
    EXPECT_EQ(combo->currentData().toLongLong(), binh);

    // One no longer followed leaves combos and forms at the next refresh.
    db::exec(conn, "UPDATE partners SET active = 0 WHERE code = 'KH003'");
    ui::refresh_all_catalogs(&root, conn);
    EXPECT_EQ(texts(combo), (QStringList{"", "KH001 - An", "KH002 - Bình"}));
    EXPECT_EQ(texts(form->partner_input), (QStringList{"(Không có)", "KH001 - An", "KH002 - Bình"}));
}

TEST_F(CatalogRefresh, AnInactiveItemLeavesTheComboOnItsBlankEntrySilently) {
    const qint64 dinh = item("VT01", "Đinh", "kg");
    item("VT02", "Ốc", QVariant());
    // Booked on 156, so the combo filtered by 152 must not list it.
    item("HH01", "Bàn", "cái", "156");
    QComboBox* items = tagged("item", "152");
    QComboBox* warehouses = tagged("warehouse");
    items->setCurrentIndex(items->findData(dinh));
    warehouses->setCurrentIndex(1);  // KHO002
    QSignalSpy item_changed(items, &QComboBox::currentIndexChanged);
    QSignalSpy warehouse_changed(warehouses, &QComboBox::currentIndexChanged);

    db::exec(conn, "UPDATE items SET active=0 WHERE id=?", {dinh});
    db::exec(conn, "UPDATE warehouses SET active=0 WHERE code='KHO002'");
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 2);
    EXPECT_EQ(texts(items), (QStringList{"", "VT02 - Ốc ()"}));
    EXPECT_EQ(items->currentIndex(), 0);
    // A warehouse combo has no blank entry, so when its choice disappears it falls back to the
    // first warehouse.
    EXPECT_EQ(warehouses->currentText(), "KHO001 - Kho Hàng hóa");
    // Even a lost choice is changed without a signal, so code that depends on the combo must read
    // it again after a refresh.
    EXPECT_EQ(item_changed.count(), 0);
    EXPECT_EQ(warehouse_changed.count(), 0);
}

// A rebuild while an entry is picked or a text typed keeps them: the
// catalogue changing elsewhere never empties a line being typed.
TEST_F(CatalogRefresh, ARebuildKeepsWhatIsPickedAndWhatIsTyped) {
    const qint64 dinh = item("VT01", "Đinh", "kg");
    QComboBox* picked = tagged("item", "152", true);
    QComboBox* typing = tagged("item", "152", true);
    picked->setCurrentIndex(picked->findData(dinh));
    // Changes the text alone and leaves the current entry as it was, so the rebuild has to keep
    // text and choice apart.
    typing->setEditText("Ố");
    item("VT02", "Ốc", "con");
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 2);
    EXPECT_EQ(picked->currentData().toLongLong(), dinh);
    EXPECT_EQ(picked->currentText(), "VT01 - Đinh (kg)");
    EXPECT_EQ(typing->currentText(), "Ố");
    // No value returned means the text was settled: "Ố" is found in VT02 alone, and that entry
    // becomes the choice.
    EXPECT_EQ(ui::take_typed_entry(typing), std::nullopt);  // now one entry holds it
    EXPECT_EQ(typing->currentText(), "VT02 - Ốc (con)");
}

TEST_F(CatalogRefresh, AComboInAnotherOrderIsRebuiltInCodeOrder) {
    item("VT01", "A", "cái");
    const qint64 b = item("VT02", "B", "cái");
    auto* combo = ui::tag_combo(new QComboBox(&root), "item");
    combo->addItem(QString(), QVariant());
    combo->addItem("VT02 - B (cái)", b);  // appended by a quick add
    // The two items were inserted one after the other, so b - 1 is the id of VT01.
    combo->addItem("VT01 - A (cái)", b - 1);
    combo->setCurrentIndex(1);
    // The entries are the right ones but in the wrong order, and that alone is enough for a
    // rebuild. The choice goes from index 1 to 2 with its id.
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 1);
    EXPECT_EQ(texts(combo), (QStringList{"", "VT01 - A (cái)", "VT02 - B (cái)"}));
    EXPECT_EQ(combo->currentData().toLongLong(), b);
}

TEST_F(CatalogRefresh, AFailingLoaderIsSkippedAndTriedAgain) {
    const qint64 an = partner("KH001", "An");
    auto* form = new PartnerForm(conn, &root);
    form->partner_input->setCurrentIndex(form->partner_input->findData(an));
    form->fail = true;
    ui::refresh_catalog_forms(&root, conn);
    // The constructor's load and the failed one. The exception stays inside the refresh and does
    // not reach the caller.
    EXPECT_EQ(form->loads, 2);
    // No signature is stored after a failure, which is what makes the next refresh try again
    // although no partner changed.
    EXPECT_FALSE(form->property("_catalog_sig_p").isValid());
    ui::refresh_catalog_forms(&root, conn);
    EXPECT_EQ(form->loads, 3);
    form->fail = false;
    ui::refresh_catalog_forms(&root, conn);
    EXPECT_EQ(form->loads, 4);
    // With one partner, the signature starts with the count 1 and its id; 7 matches the five
    // characters of KH001 plus the two of An.
    EXPECT_EQ(form->property("_catalog_sig_p").toString(), "1-" + QString::number(an) + "-7-0");
    ui::refresh_catalog_forms(&root, conn);
    EXPECT_EQ(form->loads, 4);
}

TEST_F(CatalogRefresh, OneQueryPerKindAndFilter) {
    ui::CatalogCache cache;
    const auto& first = ui::_rows(conn, "warehouse", QString(), cache);
    db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('KHO009', 'Chín')");
    const auto& again = ui::_rows(conn, "warehouse", QString(), cache);
    // Same address, so the second call handed out the rows already held and did not build a new
    // list.
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.size(), 3u);  // served from the cache
    // The filter is part of the cache key: "x" causes a fresh query, which sees KHO009 as the
    // fourth warehouse. Warehouses are not narrowed by it.
    EXPECT_EQ(ui::_rows(conn, "warehouse", "x", cache).size(), 4u);

    const auto sig = db::query_one(conn, ui::_SIGNATURE_SQL);
    // Empty tables must give zeros. SQL's SUM and MAX over no rows give null, which would leave no
    // text to compare.
    EXPECT_EQ(sig->text("p"), "0-0-0-0");
    EXPECT_EQ(sig->text("i"), "0-0-0-0");  // the last: item, warehouse and year totals with moves
}

}  // namespace
