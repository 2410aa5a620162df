#pragma once
// "Khóa sổ": the lock date of the books (the last locked day), moved forward
// or cleared. The posting, deletion and approval functions refuse a voucher
// dated on or before it.

#include "core/db.h"

#include <QWidget>

class QDateEdit;
class QLabel;

namespace ui {

class LockTab : public QWidget {
public:
    explicit LockTab(db::Connection& conn, QWidget* parent = nullptr);

    void refresh_status();
    // Locks up to the chosen day after a question; an earlier day than the
    // current lock is refused.
    void lock();
    // Clears the lock after a question.
    void unlock();

    db::Connection& conn;
    QLabel* status_label;
    QDateEdit* date_input;
};

}  // namespace ui
