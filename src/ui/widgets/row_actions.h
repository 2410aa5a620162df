#pragma once
// The actions on the rows of a list (view, edit, delete or print a voucher)
// as a row of buttons above the list, outside what it scrolls, never in its
// cells: a list wider than its page scrolls sideways under them, so that
// every action stays in view, and a click never scrolls another action under
// the pointer. Each acts on the row the user chose (chosen_row); with none
// chosen it says so. A button may be enabled for some rows only (an order
// that may still be edited).
//
// A row is chosen by the user: a click on it, the arrow keys moving onto it,
// or a search that selects what it found; the list shows it selected. The
// faint frame a list puts on its first row when Tab enters it is no choice,
// and neither is the row that stands at the same place once the list is
// filled again with other records: keep_chosen_row chooses the same record
// again wherever it now stands, or none when it is gone.

#include <QString>
#include <QWidget>
#include <Qt>

#include <functional>
#include <vector>

class QAbstractItemView;
class QHBoxLayout;
class QPushButton;
class QTableWidget;

namespace ui {

// The row the user chose in `view`: its current row when it is selected and
// shown; -1 otherwise (no row chosen, the first row framed by Tab, a row a
// search hid, a record no longer in the list kept by keep_chosen_row).
int chosen_row(const QAbstractItemView* view);

// Keeps what the user chose in `table` when it is filled again: the row of
// the same record (the texts of its first two cells and the data of its
// first) is chosen again, wherever it now stands; when the record is no
// longer listed, no row is chosen. Every list of make_list_table keeps it.
// A list whose first two cells do not tell its records apart (two lines of
// one day and one text, the norms of one product) puts each record's id on
// its first item under RECORD_ID_ROLE.
void keep_chosen_row(QTableWidget* table);
inline constexpr int RECORD_ID_ROLE = Qt::UserRole + 1;

class RowActions : public QWidget {
    Q_OBJECT
public:
    // `none_title` and `none_text`: the information box of a button pressed
    // with no row chosen. The row chosen is kept across a refill
    // (keep_chosen_row).
    RowActions(QTableWidget* table, QString none_title, QString none_text, QWidget* parent = nullptr);

    // Adds a button after the others: `act` gets the row chosen; `enabled`,
    // when given, tells for which rows the button is enabled.
    QPushButton* add(const QString& text, std::function<void(int row)> act, std::function<bool(int row)> enabled = {});
    // The button of that text; none when there is none.
    QPushButton* button(const QString& text) const;
    // Enables the buttons for the row chosen now; the list calls it once it is
    // filled again.
    void update_enabled();

private:
    struct Action {
        QPushButton* button;
        std::function<bool(int)> enabled;
    };
    QTableWidget* table_;
    QString none_title_, none_text_;
    QHBoxLayout* row_;
    std::vector<Action> actions_;
};

}  // namespace ui
