/*
 * Nests a scroll area inside a screen and hands back the layout of the scrolled content.
 */
#include "ui/widgets/scroll_page.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace ui {

QVBoxLayout* scrolled_layout(QWidget* screen) {
    auto* outer = new QVBoxLayout(screen);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    // Lets the area stretch the content; otherwise it would keep its own size in a larger window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    return layout;
}

}  // namespace ui
