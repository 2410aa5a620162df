#pragma once
// "Hướng dẫn sử dụng": how the program is laid out (the sections of the
// sidebar, the menus) and its keyboard shortcuts, one page each.

#include <QWidget>

class QTextBrowser;

namespace ui {

class WrapTabWidget;

class HelpTab : public QWidget {
    Q_OBJECT
public:
    explicit HelpTab(QWidget* parent = nullptr);

    WrapTabWidget* sub_tabs = nullptr;
    QTextBrowser* start_page = nullptr;
    QTextBrowser* sections_page = nullptr;
    QTextBrowser* menus_page = nullptr;
    QTextBrowser* shortcuts_page = nullptr;
};

}  // namespace ui
