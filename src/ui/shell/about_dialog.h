#pragma once
// "Giới thiệu": the product's name, tagline, version and copyright.

#include <QDialog>

class QLabel;
class QPushButton;

namespace ui {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* name_label = nullptr;
    QLabel* tagline_label = nullptr;
    QLabel* version_label = nullptr;
    QLabel* copyright_label = nullptr;
    QPushButton* close_button = nullptr;
};

}  // namespace ui
