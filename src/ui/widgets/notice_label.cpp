/*
 * Builds warning labels whose visibility follows their text; a new label gets its first state
 * through set_notice too, so one without text starts hidden.
 */
#include "ui/widgets/notice_label.h"

namespace ui {

QLabel* notice_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("notice"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #b30000;"));
    set_notice(label, text);
    return label;
}

void set_notice(QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(!text.isEmpty());
}

}  // namespace ui
