#pragma once
// Bù trừ công nợ: the partners that both owe us and are owed by us at a
// date, offset row by row, or any two partners offset by hand.
//
// The list reads every line of 131 and 331 up to the date: it is read off
// the GUI thread (ui::start_read) and shown once read.

#include "core/db.h"
#include "ledger/debt_offset.h"
#include "ui/widgets/screen_protocol.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace ui {

class AmountBox;
class ReportLoader;

class DebtOffsetTab : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    inline static const QStringList columns{QStringLiteral("Tên đối tác"), QStringLiteral("MST"),
                                            QStringLiteral("Phải thu (131)"), QStringLiteral("Phải trả (331)"),
                                            QStringLiteral("Có thể bù trừ")};

    explicit DebtOffsetTab(db::Connection& conn, QWidget* parent = nullptr);
    // Starts reading the list for the date chosen and returns.
    void reload();
    // Waits for the list under way, shown (tests).
    void finish_load();
    bool is_loading() const;
    void update_manual_balances();
    void post_selected();
    void post_manual();
    // The date is the user's own, whatever the year.
    void set_fiscal_year(int) override {}

    std::vector<debt_offset::OffsetCandidate> candidates;
    QDateEdit* as_of_date;
    QTableWidget* table;
    QLineEdit* description_input;
    QComboBox* manual_receivable_combo;
    QComboBox* manual_payable_combo;
    QLabel* manual_balance_label;
    AmountBox* manual_amount_input;

private:
    void show_candidates(std::vector<debt_offset::OffsetCandidate> found);
    // Posts under the next PKT number, in the transaction of the posting;
    // returns the number, or no value when refused.
    std::optional<QString> post(qint64 receivable_id, qint64 payable_id, double amount);

    db::Connection& conn;
    ReportLoader* loader;
};

}  // namespace ui
