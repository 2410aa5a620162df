#pragma once
// The screen of a commercial document kind (purchase orders, quotations): an
// entry form of goods lines above the list of documents, and the detail
// dialog that changes a document's status or turns it into its voucher.
// Both kinds are this one class, told apart by their DocumentScreen (store
// kind and texts); PurchaseOrderTab and SalesQuoteTab only name it.
//
// The screen runs no statement of its own: every read and write goes
// through the document store (trading/trade_documents.h).

#include "core/db.h"
#include "trading/trade_documents.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class RowActions;

// What one document kind shows.
struct DocumentScreen {
    const trade_documents::Kind* kind;
    QString intro;            // the note above the form
    QString partner_label;    // "Nhà cung cấp:"
    QString partner_type;     // "supplier"
    QString partner_button;   // "+ NCC mới..."
    QString partner_header;   // list column 2
    QString missing_partner;  // "Vui lòng chọn nhà cung cấp."
    QString save_text;        // new mode
    QString update_text;      // edit mode, followed by the number
    QString updated;          // "Đã cập nhật đơn mua hàng."
    QString created;          // followed by the number and "."
    QString list_caption;     // "Danh sách đơn mua hàng:"
    QString open_button;      // "Xem/Nhập kho"
    QString delete_question;  // "Xóa hẳn đơn mua hàng này?"
    // The detail dialog.
    QString detail_title;           // "Chi tiết đơn mua hàng"
    QString converted_note;         // "%1" is the voucher's id
    QString view_voucher_button;    // "Xem phiếu nhập mua đã lập"
    QString convert_date_label;     // "Ngày nhập kho:"
    QString convert_button;         // "Nhập kho (lập Phiếu nhập mua)"
    QString voucher_type;           // "PNM"
    QString convert_failure_title;  // "Không thể nhập kho"
    QString converted;              // followed by the voucher number and "."
};

class TradeDocumentDetailDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the document once; a missing one raises the store's refusal.
    TradeDocumentDetailDialog(db::Connection& conn, const DocumentScreen& screen, qint64 id, QWidget* parent = nullptr);

    // "Cập nhật trạng thái": stores the chosen status and closes.
    void update_status();
    // The convert button: posts the voucher under the next number of its
    // type, tells its number and closes.
    void convert();

    db::Connection& conn;
    const DocumentScreen& screen;
    qint64 id;
    db::Row header;
    QTableWidget* lines_table = nullptr;
    QPushButton* view_voucher_btn = nullptr;  // only for a converted document
    QComboBox* status_combo = nullptr;        // only for an open document
    QDateEdit* convert_date_input = nullptr;  // only for an open document
    QPushButton* update_status_btn = nullptr;
    QPushButton* convert_btn = nullptr;
};

class TradeDocumentTab : public QWidget {
    Q_OBJECT
public:
    TradeDocumentTab(db::Connection& conn, const DocumentScreen& screen);

    void add_line();
    void remove_line();
    std::vector<trade_documents::Line> collect_lines() const;
    void save();
    // Loads a document into the form for correction; a final one is refused.
    void edit_document(qint64 id);
    void cancel_edit();
    void reload_list();
    // Runs the detail dialog, then refills the list.
    void open_detail(qint64 id);
    // Asks, deletes and refills the list.
    void delete_document(qint64 id);

    db::Connection& conn;
    const DocumentScreen& screen;
    QComboBox* partner_combo;
    QDateEdit* date_input;
    QLineEdit* description_input;
    QTableWidget* lines_table;
    QPushButton* save_btn;
    QPushButton* cancel_edit_btn;
    QTableWidget* list_table;
    // The open button of the kind, "Sửa" (not at the final status) and "Xóa"
    // of the row chosen in list_table.
    RowActions* list_actions;
    std::optional<qint64> editing_id;
    // The role of a list row's number holding its status at the refill.
    static constexpr int STATUS_ROLE = Qt::UserRole + 2;

protected:
    // The dialog of the kind (a purchase order's, a quotation's).
    virtual TradeDocumentDetailDialog* make_detail(qint64 id);

private:
    void _reload_body();
};

}  // namespace ui
