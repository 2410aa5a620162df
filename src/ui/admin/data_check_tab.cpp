#include "ui/admin/data_check_tab.h"

#include "admin/data_check.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/table_items.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

const QMap<QString, QString>& SEVERITY_LABELS() {
    static const QMap<QString, QString> labels = {
        {QStringLiteral("error"), QStringLiteral("❌ Lỗi")},
        {QStringLiteral("warning"), QStringLiteral("⚠ Cảnh báo")},
        {QStringLiteral("info"), QStringLiteral("ℹ Thông tin")},
    };
    return labels;
}

DataCheckTab::DataCheckTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note =
        new QLabel(QStringLiteral("Rà soát: số dư đầu kỳ chưa cân đối, tồn kho âm, chứng từ trùng số, chứng "
                                  "từ rỗng, khấu hao/phân bổ vượt nguyên giá."));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    auto* run = new QPushButton(QStringLiteral("Chạy kiểm tra"));
    connect(run, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể kiểm tra"), [this] { run_check(); }); });
    row->addWidget(run);
    row->addStretch(1);
    layout->addLayout(row);
    summary_label = new QLabel;
    layout->addWidget(summary_label);
    table = make_list_table({QStringLiteral("Mức độ"), QStringLiteral("Nhóm"), QStringLiteral("Chi tiết")}, 2);
    layout->addWidget(table, 1);
    guard(this, QStringLiteral("Không thể kiểm tra"), [this] { run_check(); });
}

void DataCheckTab::run_check() {
    const std::vector<CheckIssue> issues = data_check::run_checks(conn);
    table->setRowCount(static_cast<int>(issues.size()));
    for (int i = 0; i < static_cast<int>(issues.size()); ++i) {
        const CheckIssue& issue = issues[static_cast<size_t>(i)];
        table->setItem(i, 0, new QTableWidgetItem(SEVERITY_LABELS().value(issue.severity, issue.severity)));
        table->setItem(i, 1, new QTableWidgetItem(issue.category));
        table->setItem(i, 2, new QTableWidgetItem(issue.message));
    }
    summary_label->setText(data_check::summary(issues));
}

}  // namespace ui
