#pragma once
// The toolbar's global search: a dialog with a search field and one list of
// what was found (vouchers, partners, accounts, items, contracts). Opening a
// result hands it to the caller's handler for its kind.

#include "core/db.h"
#include "core/global_search.h"
#include "ui/widgets/voucher_detail_dialog.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

using ResultHandler = std::function<void(const global_search::SearchResult&)>;

// What opening a result does, per kind; a kind without handler opens nothing.
struct GlobalSearchHandlers {
    ResultHandler open_voucher;
    ResultHandler open_partner;
    ResultHandler open_account;
    ResultHandler open_item;
    ResultHandler open_contract;
};

inline constexpr const char* NO_RIGHT_TITLE = "Không đủ quyền";
inline constexpr const char* NO_RIGHT_TEXT = "Tài khoản chỉ xem báo cáo không mở được danh mục này.";

// The handlers of the main window: a voucher opens its read-only view
// (VoucherDetailDialog, modal); a partner, account, item or contract opens
// its catalogue through the opener given, except for the role "viewer", who
// gets the information box "Không đủ quyền" on `parent` instead.
GlobalSearchHandlers main_window_handlers(db::Connection& conn, QWidget* parent, const QString& role,
                                          std::function<void()> open_partners, std::function<void()> open_accounts,
                                          std::function<void()> open_items, std::function<void()> open_contracts);

class GlobalSearchDialog : public QDialog {
    Q_OBJECT
public:
    GlobalSearchDialog(db::Connection& conn, GlobalSearchHandlers handlers, QWidget* parent = nullptr);

    // Searches for the text of the search field and lists the results.
    void run_search();
    // Hands the result of that table row to its kind's handler.
    void open_row(int row);
    const std::vector<global_search::SearchResult>& results() const { return results_; }

    QLineEdit* search_input = nullptr;
    QPushButton* search_button = nullptr;
    QTableWidget* results_table = nullptr;
    QLabel* status_label = nullptr;
    QPushButton* open_button = nullptr;
    QPushButton* close_button = nullptr;

private:
    db::Connection& conn_;
    GlobalSearchHandlers handlers_;
    std::vector<global_search::SearchResult> results_;
};

// What the main window's search box does: builds the dialog over `parent`,
// puts the text (blanks around it removed) into its search field, searches at
// once when that text is not empty, and runs the dialog modally.
void open_global_search(db::Connection& conn, const GlobalSearchHandlers& handlers, const QString& text,
                        QWidget* parent);

}  // namespace ui
