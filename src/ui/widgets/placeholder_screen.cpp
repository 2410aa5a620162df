/*
 * Builds a page of a heading, a centred note and, in the derived class, a year line that stays
 * hidden until set_fiscal_year() is first called. run_placeholder_dialog() wraps such a page in a
 * modal dialog.
 */
#include "ui/widgets/placeholder_screen.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace ui {

PlaceholderScreen::PlaceholderScreen(const QString& label, QWidget* parent) : QWidget(parent), label(label) {
    title_label = new QLabel(label, this);
    title_label->setObjectName(QStringLiteral("panelHeader"));
    note_label = new QLabel(note_text(), this);
    note_label->setAlignment(Qt::AlignCenter);
    note_label->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_label);
    layout->addStretch(1);
    layout->addWidget(note_label);
    layout->addStretch(2);
}

YearPlaceholderScreen::YearPlaceholderScreen(const QString& label, QWidget* parent) : PlaceholderScreen(label, parent) {
    year_label = new QLabel(this);
    year_label->setAlignment(Qt::AlignCenter);
    year_label->hide();
    // The base constructor has already laid out title (0), stretch (1), note (2) and stretch (3),
    // so index 3 puts the year right under the note, above the lower stretch. Changing the base
    // layout means changing this index.
    static_cast<QVBoxLayout*>(layout())->insertWidget(3, year_label);
}

void YearPlaceholderScreen::set_fiscal_year(int year) {
    fiscal_year = year;
    year_label->setText(QStringLiteral("Năm tài chính: %1").arg(year));
    year_label->show();
}

void run_placeholder_dialog(QWidget* parent, const QString& title) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new PlaceholderScreen(title));
    dialog.exec();
}

}  // namespace ui
