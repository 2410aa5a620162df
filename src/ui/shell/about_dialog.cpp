/*
 * Builds the product information dialog once, in its constructor: the texts and logo come from
 * app_branding, and nothing is refreshed or returned afterwards.
 */
#include "ui/shell/about_dialog.h"

#include "core/app_branding.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Giới thiệu"));

    auto* logo = new QLabel(this);
    const QPixmap pixmap(app_branding::logo_path());
    // A null pixmap means the logo did not load; its label then stays empty and the rest of the
    // dialog is unaffected. Scaling by height keeps the proportions, so an image 128 wide and 256
    // high becomes 32 by 64.
    if (!pixmap.isNull()) logo->setPixmap(pixmap.scaledToHeight(64, Qt::SmoothTransformation));
    logo->setAlignment(Qt::AlignCenter);

    name_label = new QLabel(app_branding::APP_NAME, this);
    QFont name_font = name_label->font();
    name_font.setPointSize(name_font.pointSize() + 8);
    name_label->setFont(name_font);
    tagline_label = new QLabel(app_branding::APP_TAGLINE, this);
    version_label = new QLabel(QStringLiteral("Phiên bản %1").arg(app_branding::APP_VERSION), this);
    copyright_label = new QLabel(app_branding::COPYRIGHT_TEXT, this);
    for (QLabel* label : {name_label, tagline_label, version_label, copyright_label}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }

    close_button = new QPushButton(QStringLiteral("Đóng"), this);
    connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close_button);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(logo);
    layout->addWidget(name_label);
    layout->addWidget(tagline_label);
    layout->addWidget(version_label);
    layout->addWidget(copyright_label);
    layout->addLayout(buttons);
}

}  // namespace ui
