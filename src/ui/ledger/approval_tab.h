#pragma once
// The administrator's approval section "Duyệt / Bỏ duyệt chứng từ": the
// pending queue ("Chờ duyệt"), where a voucher taken back out of the books is
// approved again or rejected with a reason, and the list of posted cash and
// general vouchers ("Bỏ duyệt chứng từ đã ghi sổ"), where one is taken back.
//
// The two pages hold no reference to each other: each reloads on its own
// button and after its own successful action. An action works on the table's
// current row, read from the records of the last load.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QDialog>
#include <QWidget>

#include <optional>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class WrapTabWidget;

// Asks for the reason of a rejection; "Xác nhận từ chối" accepts, "Hủy"
// rejects. The reason may stay empty.
class RejectReasonDialog : public QDialog {
public:
    RejectReasonDialog();
    // The typed reason without surrounding blanks.
    QString reason() const;

    QLineEdit* reason_input;
    QPushButton* confirm_button;
    QPushButton* cancel_button;
};

// The pending queue with the lines of the chosen entry.
class PendingApprovalWidget : public QWidget {
public:
    explicit PendingApprovalWidget(db::Connection& conn, QWidget* parent = nullptr);

    // Loads the queue again; the detail table is left empty.
    void reload();
    std::optional<qint64> selected_pending_id() const;
    void show_detail();
    void approve_selected();
    void reject_selected();

    std::vector<db::Row> pending_rows;
    QTableWidget* table;
    QTableWidget* detail_table;
    QPushButton* reload_button;
    QPushButton* approve_button;
    QPushButton* reject_button;

private:
    db::Connection& conn;
};

// Posted "PT", "PC" and "PKT" vouchers, searchable, one of which is taken
// back into the queue.
class UnapproveWidget : public QWidget {
public:
    explicit UnapproveWidget(db::Connection& conn, QWidget* parent = nullptr);

    // Loads the list again with the current search text.
    void reload();
    std::optional<qint64> selected_voucher_id() const;
    void unapprove_selected();

    std::vector<db::Row> voucher_rows;
    QLineEdit* search_input;
    QPushButton* search_button;
    QTableWidget* table;
    QPushButton* unapprove_button;

private:
    db::Connection& conn;
};

// The section: the queue first, then the posted vouchers.
class ApprovalTab : public QWidget, public TakesFiscalYear, public HasSubTabs {
public:
    explicit ApprovalTab(db::Connection& conn, QWidget* parent = nullptr);

    // Neither list depends on the fiscal year.
    void set_fiscal_year(int year) override;
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs;
    PendingApprovalWidget* pending_widget;
    UnapproveWidget* unapprove_widget;

private:
    db::Connection& conn;
};

}  // namespace ui
