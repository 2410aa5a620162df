#pragma once
// Combo boxes that fit the window and lists that show their entries in full.
//
// Installed once at start-up, like the table fitting; screens do nothing:
//   - every combo box may be narrowed by its layout down to COMBO_MIN_CHARS
//     characters, however long its entries (it still asks for the width of
//     its longest entry where there is room), so that a filter row or form
//     with a long list of accounts or items never makes its window wider
//     than the screen;
//   - the pop-up list of every combo box, and of every completer (the
//     searchable combos), opens at least as wide as its widest entry, up to
//     the width of the screen, and stays on the screen.
// A combo whose screen chose its own minimum length or size policy keeps it.

#include <QObject>

class QAbstractItemView;
class QEvent;
class QWidget;

namespace ui {

inline constexpr int COMBO_MIN_CHARS = 10;

class ComboFit : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the fitting on the application; later calls do nothing.
void install_combo_fit();

// The width `view` needs to show its widest entry (of the first rows) in
// full, with its frame and a vertical scroll bar.
int popup_width_for(const QAbstractItemView* view, const QWidget* window);

}  // namespace ui
