#pragma once
// "Nhật ký thao tác": the newest rows of the audit log (at most 500), by
// action and by user. Each action has its own label and filter entry; a
// row's time, stored by the database in UTC, shows in local time.
//
// The log grows with every voucher written, and a filter that few rows meet
// reads all of it: the rows and the users of the filter are read off the GUI
// thread (ui::start_read) and shown once read.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QTableWidget;

namespace ui {

class ReportLoader;

// The actions with a label of their own, (code, label), in filter order; any
// other action shows as its code.
const std::vector<std::pair<QString, QString>>& AUDIT_ACTION_LABELS();
QString audit_action_label(const QString& action);
// A stored UTC time "yyyy-MM-dd HH:MM:SS" as "dd/MM/yyyy HH:mm:ss" local
// time; any other text unchanged.
QString audit_local_time(const QString& logged_at);

class AuditLogTab : public QWidget {
public:
    explicit AuditLogTab(db::Connection& conn, QWidget* parent = nullptr);

    // Starts reading the user filter's entries from the log.
    void load_usernames();
    // Starts reading the rows matching both filters, newest first.
    void reload();
    // Waits for both reads, shown (tests).
    void finish_load();

    db::Connection& conn;
    QComboBox* action_combo;
    QComboBox* username_combo;
    QTableWidget* table;

private:
    void show_usernames(const std::vector<QString>& names);
    void show_rows(const std::vector<db::Row>& rows);

    ReportLoader* usernames_loader;
    ReportLoader* rows_loader;
};

}  // namespace ui
