#pragma once
// The one account picker of the reports: the active accounts of the chart,
// shown "code - name" in code order with the code as item data, narrowed to
// the codes that start with one of `prefixes` or to the `codes` listed. It is
// editable and searchable: typing shows the entries whose code or name holds
// the text, and a code typed that is not listed (an account out of use)
// counts too.

#include "core/db.h"

#include <QComboBox>
#include <QString>
#include <QStringList>

namespace ui {

struct AccountFilter {
    QStringList prefixes;  // codes starting with one of these
    QStringList codes;     // exactly these codes
};

class AccountPicker : public QComboBox {
    Q_OBJECT
public:
    // Every active account when the filter is empty.
    explicit AccountPicker(db::Connection& conn, AccountFilter filter = {}, QWidget* parent = nullptr);

    // Fills the list again from the chart, keeping the chosen account.
    void load_accounts();
    // The chosen entry's code, else the typed text up to " - "; empty for none.
    QString code() const;

private:
    db::Connection& conn_;
    AccountFilter filter_;
};

}  // namespace ui
