/*
 * Calls a page's builder and turns a standard exception from it into a title-and-error page, so
 * that the caller has a widget to add.
 */
#include "ui/widgets/section_pages.h"

#include "core/errors.h"

#include <QLabel>
#include <QVBoxLayout>

#include <exception>

namespace ui {

PageErrorScreen::PageErrorScreen(const QString& title, const QString& error, QWidget* parent) : QWidget(parent) {
    title_label = new QLabel(title, this);
    title_label->setObjectName(QStringLiteral("panelHeader"));
    error_label = new QLabel(QStringLiteral("Không mở được màn hình này: ") + error, this);
    error_label->setWordWrap(true);
    // An error text may hold < or &, which automatic format detection could take for markup.
    error_label->setTextFormat(Qt::PlainText);
    error_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_label);
    layout->addWidget(error_label);
    layout->addStretch();
}

QWidget* build_page(const QString& title, const std::function<QWidget*()>& make) {
    try {
        return make();
    } catch (const std::exception& e) {
        // Made without a parent: the caller must place or own it.
        return new PageErrorScreen(title, error_text(e));
    }
}

}  // namespace ui
