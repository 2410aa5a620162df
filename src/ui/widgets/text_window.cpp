/*
 * Builds a dialog from a read-only text view and an OK button, then sizes it from the measured
 * height of the wrapped text, capped by the screen, and hands it back unshown.
 */
#include "ui/widgets/text_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace ui {

QDialog* make_text_window(QWidget* parent, const QString& title, const QString& text) {
    auto* window = new QDialog(parent);
    window->setWindowTitle(title);
    auto* layout = new QVBoxLayout(window);
    auto* view = new QPlainTextEdit(window);
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, window);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Đồng ý"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, window, &QDialog::accept);
    layout->addWidget(buttons);

    // As wide as a page of text and as tall as the text needs, within the
    // screen's free area (with room for the window's frame); the rest
    // scrolls.
    const QScreen* screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, a 1024 x 768 area is assumed, which caps the window at 921 wide and
    // 614 high.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const QFontMetrics metrics(view->font());
    const int width = std::min(area.width() * 9 / 10, metrics.averageCharWidth() * 110);
    // The 1 << 20 pixel height sets no practical limit, so the result is the full height of the
    // text wrapped at `width`.
    const QRect needed = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, text);
    const int chrome = buttons->sizeHint().height() + layout->contentsMargins().top() +
                       layout->contentsMargins().bottom() + layout->spacing() + 4 * metrics.height();
    const int height = std::min(area.height() * 8 / 10, needed.height() + chrome);
    // The floor of the chrome plus four text lines is applied last, so on a very low screen it
    // wins over the 80 % cap.
    window->resize(width, std::max(height, chrome + 4 * metrics.height()));
    return window;
}

}  // namespace ui
