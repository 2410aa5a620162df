// The catalogue menu's entries of items, warehouses, shelves and dictionaries.
#include "core/auth.h"
#include "core/simple_dictionaries.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/catalogs/items_tab.h"
#include "ui/catalogs/shelves_tab.h"
#include "ui/catalogs/simple_dictionary_tab.h"
#include "ui/catalogs/warehouses_tab.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/prompts.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

using testing_support::DbTest;
using testing_support::ModalWatcher;

class StockCatalogEntries : public DbTest {
protected:
    // Looks only inside the "Danh mục" menu, so an entry with the same caption elsewhere is not
    // picked up. Gives null when the caption is missing, and the callers below trigger the result
    // directly.
    QAction* entry(const ui::MainWindow& w, const QString& text) {
        for (QAction* m : w.menuBar()->actions())
            if (m->text() == "Danh mục")
                for (QAction* a : m->menu()->actions())
                    if (a->text() == text) return a;
        return nullptr;
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(StockCatalogEntries, TheMenuEntriesOpenTheRealScreens) {
    db::set_current_username(conn, "admin");
    ui::MainWindow w(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    QStringList seen;
    // Runs for each dialog a menu entry opens; the watcher then closes it, so trigger() returns.
    // The screen is recognised by the widget found inside, and "other" marks an entry that opened
    // something else.
    ModalWatcher watcher([&](QWidget* dialog) {
        QString screen = "other";
        if (dialog->findChild<ui::ItemsTab*>()) screen = "ItemsTab";
        if (dialog->findChild<ui::WarehousesTab*>()) screen = "WarehousesTab";
        if (dialog->findChild<ui::ShelvesTab*>()) screen = "ShelvesTab";
        // All dictionaries share one widget class, so the table name is what tells them apart.
        if (auto* d = dialog->findChild<ui::SimpleDictionaryTab*>()) screen = d->table_name;
        seen << dialog->windowTitle() + ":" + screen;
    });
    QStringList expected;
    for (const QString text : {"Danh mục hàng hóa", "Danh mục kho", "Danh mục kệ hàng"}) entry(w, text)->trigger();
    expected << "Danh mục hàng hóa:ItemsTab"
             << "Danh mục kho:WarehousesTab"
             << "Danh mục kệ hàng:ShelvesTab";
    // The entries are taken from the program's own list, so a dictionary added there needs its
    // menu entry for this test to pass.
    for (const auto& d : simple_dictionaries::TABLES) {
        const QString title = "Danh mục " + QString::fromUtf8(d.label);
        entry(w, title)->trigger();
        expected << title + ":" + QString::fromLatin1(d.table);
    }
    EXPECT_EQ(seen, expected);
}

}  // namespace
