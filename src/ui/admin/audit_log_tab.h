#pragma once
// "Nhật ký thao tác": the newest rows of the audit log (at most 500), by
// action and by user. Each action has its own label and filter entry; a
// row's time, stored by the database in UTC, shows in local time.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QTableWidget;

namespace ui {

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

    // The user filter's entries from the log.
    void load_usernames();
    // The rows matching both filters, newest first.
    void reload();

    db::Connection& conn;
    QComboBox* action_combo;
    QComboBox* username_combo;
    QTableWidget* table;
};

}  // namespace ui
