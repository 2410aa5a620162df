#pragma once
// The actions on the rows of a list (view, edit, delete or print a voucher)
// as a row of buttons above the list, outside what it scrolls, never in its
// cells: a list wider than its page scrolls sideways under them, so that
// every action stays in view, and a click never scrolls another action under
// the pointer. Each acts on the row the cursor stands on (a click on a row
// chooses it); with none chosen it says so. A button may be enabled for some
// rows only (an order that may still be edited).

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QPushButton;
class QTableWidget;

namespace ui {

class RowActions : public QWidget {
    Q_OBJECT
public:
    // `none_title` and `none_text`: the information box of a button pressed
    // with no row chosen.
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
