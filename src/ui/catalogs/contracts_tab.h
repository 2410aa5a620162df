#pragma once
// The contract catalogue: the active contracts above one row of inputs that
// adds a new contract ("Thêm hợp đồng"). Contracts are only ever added.

#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class ContractsTab : public QWidget, public LoadsPartners {
    Q_OBJECT
public:
    explicit ContractsTab(db::Connection& conn, QWidget* parent = nullptr);

    // Rebuilds partner_combo: "(Không có)" then every partner followed by code; the
    // current entry is "(Không có)" afterwards. The catalogue refresh calls
    // it and selects the former choice again itself.
    void load_partners() override;
    QComboBox* loaded_partner_combo() const override { return partner_combo; }
    // Rebuilds the list of active contracts.
    void reload();
    // "Thêm hợp đồng".
    void add_contract();

    db::Connection& conn;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QComboBox* partner_combo;
    QLineEdit* value_input;
    QDateEdit* start_date_input;
    QDateEdit* end_date_input;
    QPushButton* add_button;

private:
    void _reload_body();
};

}  // namespace ui
