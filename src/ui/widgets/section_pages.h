#pragma once
// Building the pages of a section host. A page whose screen fails to build
// becomes a page that shows the error under the page's title, so that the
// section and its other pages still open.

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace ui {

// The page shown in place of a screen that could not be built.
class PageErrorScreen : public QWidget {
    Q_OBJECT
public:
    PageErrorScreen(const QString& title, const QString& error, QWidget* parent = nullptr);

    QLabel* title_label = nullptr;
    QLabel* error_label = nullptr;
};

// The screen `make` builds, or a PageErrorScreen naming what went wrong.
QWidget* build_page(const QString& title, const std::function<QWidget*()>& make);

}  // namespace ui
