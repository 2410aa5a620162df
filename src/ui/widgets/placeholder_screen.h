#pragma once
// The page shown where a section or a menu screen is not built yet: its own
// label and a short note, nothing else. A placeholder has no pages of its
// own. YearPlaceholderScreen stands for a screen that takes the working
// fiscal year and shows the year it was given.

#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace ui {

class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& label, QWidget* parent = nullptr);

    static QString note_text() { return QStringLiteral("Chức năng này đang được hoàn thiện."); }

    const QString label;
    QLabel* title_label = nullptr;
    QLabel* note_label = nullptr;
};

class YearPlaceholderScreen : public PlaceholderScreen, public TakesFiscalYear {
    Q_OBJECT
public:
    explicit YearPlaceholderScreen(const QString& label, QWidget* parent = nullptr);

    void set_fiscal_year(int year) override;

    // The year last given; none before the first.
    std::optional<int> fiscal_year;
    QLabel* year_label = nullptr;
};

// Runs, modally over `parent`, the dialog of a feature that is not built
// yet: a dialog titled `title` showing a PlaceholderScreen of that title.
void run_placeholder_dialog(QWidget* parent, const QString& title);

}  // namespace ui
