#pragma once
// A layout that places its widgets side by side, left to right, and starts a
// new row where the next one does not fit: a row of filters that is too long
// for the window wraps instead of widening it. Its minimum width is that of
// its widest widget; it asks for the height its rows take at a given width.
// Widgets keep their preferred size, centred in their row's height.
//
// labelled(text, widget) keeps a label and its field together on one row.

#include <QLayout>
#include <QList>
#include <QString>

class QWidget;

namespace ui {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items inside `rect` (only measures when `apply` is false);
    // returns the height used, margins included.
    int _place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> _items;
};

// A label and its field as one piece of a flow.
QWidget* labelled(const QString& text, QWidget* field);

}  // namespace ui
