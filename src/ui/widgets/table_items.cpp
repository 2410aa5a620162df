#include "ui/widgets/table_items.h"

#include "core/date_utils.h"
#include "core/numtext.h"
#include "ui/widgets/row_actions.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <cmath>

namespace ui {
namespace {

enum class Kind { Number, Date };

// The order key of a cell text: a number for amount and quantity columns
// (no value when the text is not a number), the date as yyyy-MM-dd text for
// date columns (day-first texts are turned round; other texts stay as they
// are, so a stored date-time still orders correctly).
QVariant key_from_text(Kind kind, const QString& text) {
    if (kind == Kind::Number) {
        const std::optional<double> v = numtext::parse_number(text);
        if (!v || std::isnan(*v)) return {};
        return *v;
    }
    static const QRegularExpression day_first(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const QString t = text.trimmed();
    const QRegularExpressionMatch m = day_first.match(t);
    if (m.hasMatch()) return QStringLiteral("%1-%2-%3").arg(m.captured(3), m.captured(2), m.captured(1));
    return t;
}

// A plain table cell that orders by its value. It stays a table-widget item
// of the ordinary type; the key lives on the item, not in any data role.
class ValueItem : public QTableWidgetItem {
public:
    ValueItem(Kind kind, const QString& text, const QVariant& key) : kind_(kind) {
        setText(text);
        key_ = key;
    }

    QTableWidgetItem* clone() const override { return new ValueItem(*this); }

    void setData(int role, const QVariant& value) override {
        const QString before = text();
        QTableWidgetItem::setData(role, value);
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && text() != before) key_ = key_from_text(kind_, text());
    }

    bool operator<(const QTableWidgetItem& other) const override {
        const auto* o = dynamic_cast<const ValueItem*>(&other);
        const QVariant other_key = (o && o->kind_ == kind_) ? o->key_ : key_from_text(kind_, other.text());
        if (kind_ == Kind::Date) return key_.toString() < other_key.toString();
        // Cells without a number come first, among themselves by text.
        const bool mine = key_.isValid(), theirs = other_key.isValid();
        if (mine && theirs) return key_.toDouble() < other_key.toDouble();
        if (mine != theirs) return theirs;
        return text() < other.text();
    }

private:
    Kind kind_;
    QVariant key_;
};

QTableWidgetItem* number_item(double value, int decimals, Qt::Alignment alignment) {
    QVariant key;
    if (!std::isnan(value)) key = value;
    auto* item = new ValueItem(Kind::Number, numtext::money(value, decimals), key);
    item->setTextAlignment(alignment);
    return item;
}

}  // namespace

QTableWidgetItem* money_item(double value, int decimals) {
    return number_item(value, decimals, Qt::AlignRight | Qt::AlignVCenter);
}

QTableWidgetItem* qty_item(double value, int decimals) { return number_item(value, decimals, Qt::AlignCenter); }

QTableWidgetItem* date_item(const std::optional<QString>& value) {
    const QString shown = date_utils::format_date_vn(value);
    auto* item = new ValueItem(Kind::Date, shown, key_from_text(Kind::Date, value.value_or(QString())));
    item->setData(Qt::UserRole, value ? QVariant(*value) : QVariant());
    return item;
}

void fill_journal_lines(QTableWidget* table, const std::vector<db::Row>& lines) {
    table->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const db::Row& line = lines[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(line.text(QStringLiteral("debit_account"))));
        table->setItem(r, 1, new QTableWidgetItem(line.text(QStringLiteral("credit_account"))));
        table->setItem(r, 2, money_item(line.real(QStringLiteral("amount"))));
        table->setItem(r, 3, new QTableWidgetItem(line.text(QStringLiteral("cost_item"))));
        table->setItem(r, 4, new QTableWidgetItem(line.text(QStringLiteral("note"))));
    }
}

QTableWidget* make_list_table(const QStringList& headers, int interactive_column) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->horizontalHeader()->setSectionResizeMode(interactive_column, QHeaderView::Interactive);
    table->horizontalHeader()->setStretchLastSection(false);
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    keep_chosen_row(table);
    return table;
}

}  // namespace ui
