#pragma once
// "Danh mục công trình": every construction project, newest start date
// first, with its investor, contract value, collected cost and status, and
// one row of inputs that creates a project (the investor may be added on the
// spot). No screen edits or deletes a project: its one change is the
// handover.
//
// Construction's screens live in the namespace ui::construction_tab, apart
// from the production screens of the same names.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace ui::construction_tab {

// A new combo box (no parent) of the open projects, "code - name" by code,
// the project id as data; the first is current, none when no project is open.
QComboBox* make_open_project_combo(db::Connection& conn);
// Refills `combo` with project rows (id, code, name); the first ends current.
void fill_projects(QComboBox* combo, const std::vector<db::Row>& projects);

class ProjectsTab : public QWidget, public LoadsPartners {
    Q_OBJECT
public:
    explicit ProjectsTab(db::Connection& conn);

    // "(Không có)", then every partner by code.
    void load_partners() override;
    QComboBox* loaded_partner_combo() const override { return partner_combo; }
    // Refills the table from the register.
    void reload();
    // "Tạo công trình": checks the form, creates the project, reports.
    void create_project();

    db::Connection& conn;
    QTableWidget* table = nullptr;
    QLineEdit* code_input = nullptr;
    QLineEdit* name_input = nullptr;
    QComboBox* partner_combo = nullptr;
    QLineEdit* contract_value_input = nullptr;
    QDateEdit* date_input = nullptr;
};

}  // namespace ui::construction_tab
