/*
 * Checks the two ways from the main window to the partner and contract catalogues: the menu
 * entries and the global search. Each test stores a role on user 1, logs in with it and builds a
 * window, then lets a watcher note the title and screen of each dialog as it opens. Dialogs can
 * nest: the search opens from the window, and the watcher itself opens the row found, which brings
 * up the catalogue as a second dialog. A viewer gets as far as the search and is then refused by a
 * prompt.
 */
#include "core/app_clock.h"
#include "core/auth.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/catalogs/contracts_tab.h"
#include "ui/catalogs/partners_tab.h"
#include "ui/shell/global_search_dialog.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/prompts.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>

namespace {

using testing_support::DbTest;
using testing_support::ModalWatcher;

class CatalogEntries : public DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2026, 3, 10));
        db::set_current_username(conn, "admin");
        db::exec(conn, "INSERT INTO contracts (code, name) VALUES ('HD001', 'Hợp đồng Thiên Long')");
    }
    // The role is written before the login and before the user's row is read again, so the window
    // is built from a row that already holds the new role.
    std::unique_ptr<ui::MainWindow> open_as(const QString& stored_role) {
        db::exec(conn, "UPDATE users SET role=? WHERE id=1", {stored_role});
        tmp.login_as_role(auth::effective_role(stored_role));
        return std::make_unique<ui::MainWindow>(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    }
    // Both texts must match exactly; nullptr when the menu or the entry is not there.
    static QAction* entry(const ui::MainWindow& w, const QString& menu, const QString& text) {
        for (QAction* m : w.menuBar()->actions())
            if (m->text() == menu)
                for (QAction* a : m->menu()->actions())
                    if (a->text() == text) return a;
        return nullptr;
    }
    // What each dialog opened showed: its title and the screen it held.
    static QString shown(QWidget* dialog) {
        // A dialog holding none of the screens looked for is noted as "other", so an unexpected
        // one shows up in the comparison instead of passing unseen.
        QString screen = QStringLiteral("other");
        if (dialog->findChild<ui::PartnersTab*>()) screen = QStringLiteral("PartnersTab");
        if (dialog->findChild<ui::ContractsTab*>()) screen = QStringLiteral("ContractsTab");
        if (qobject_cast<ui::GlobalSearchDialog*>(dialog)) screen = QStringLiteral("search");
        return dialog->windowTitle() + ":" + screen;
    }

    ui::ScriptedPrompts prompts;
};

TEST_F(CatalogEntries, TheMenuEntriesOpenThePartnerAndContractCatalogues) {
    auto w = open_as("user");
    QStringList seen;
    ModalWatcher watcher([&](QWidget* dialog) { seen << shown(dialog); });
    entry(*w, "Danh mục", "Đối tượng công nợ")->trigger();
    entry(*w, "Danh mục", "Danh mục hợp đồng")->trigger();
    EXPECT_EQ(seen, (QStringList{"Đối tượng công nợ:PartnersTab", "Danh mục hợp đồng:ContractsTab"}));
}

TEST_F(CatalogEntries, AContractFoundBySearchOpensTheContractCatalogueExceptForAViewer) {
    for (const QString role : {"user", "viewer"}) {
        SCOPED_TRACE(role.toStdString());
        auto w = open_as(role);
        // Both roles run in one test and share the prompts, so those of the role before are
        // dropped.
        prompts.clear();
        QStringList seen;
        ModalWatcher watcher([&](QWidget* dialog) {
            seen << shown(dialog);
            // The callback also runs for the catalogue, where the cast gives null and nothing more
            // is opened. The row is opened only when the search found exactly one.
            auto* search = qobject_cast<ui::GlobalSearchDialog*>(dialog);
            if (search && search->results_table->rowCount() == 1) search->open_row(0);
        });
        w->search_input->setText(QStringLiteral("HD001"));
        QTest::keyClick(w->search_input, Qt::Key_Return);
        if (role == "viewer") {
            // The viewer does find the contract; it is opening the row that is refused, so no
            // second dialog is noted.
            EXPECT_EQ(seen, (QStringList{"Tìm kiếm:search"}));
            EXPECT_EQ(prompts.last()->title, "Không đủ quyền");
        } else {
            EXPECT_EQ(seen, (QStringList{"Tìm kiếm:search", "Danh mục hợp đồng:ContractsTab"}));
            EXPECT_TRUE(prompts.asked.empty());
        }
    }
}

}  // namespace
