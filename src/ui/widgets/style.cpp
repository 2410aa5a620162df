/*
 * Builds one style sheet string from the palette during static initialisation and, on request,
 * sets it or a new point size on the application object. The sheet is a run of rules whose order
 * matters: among rules of equal specificity that match the same widget the later one wins, while
 * an id or a further state outranks order. Moving a rule can therefore change colours in a state
 * that its own text does not mention.
 */
#include "ui/widgets/style.h"

#include "ui/widgets/icons.h"

#include <QApplication>
#include <QFont>

namespace ui {
namespace {

// Colours used only inside the sheet.
constexpr const char* BORDER_LIGHT = "#a9c6e8";    // light borders, disabled button background
constexpr const char* BUTTON_HOVER = "#3f82c9";    // button under the mouse, flat button text under the mouse
constexpr const char* BUTTON_PRESSED = "#24578f";  // pressed button
constexpr const char* BUTTON_DISABLED_TEXT = "#e5edf6";
constexpr const char* SELECTED_INACTIVE = "#f7c46b";  // selected row of a table without focus

// Appends the rules one by one to a single string. The palette is turned into QStrings first
// because the placeholders %1 to %5 are filled by the arg overload that takes several strings at
// once.
QString build_stylesheet() {
    const QString bg = QLatin1String(COLOR_BG);
    const QString item = QLatin1String(COLOR_SIDEBAR_ITEM);
    const QString item_hover = QLatin1String(COLOR_SIDEBAR_ITEM_HOVER);
    const QString selected = QLatin1String(COLOR_SELECTED);
    const QString selected_text = QLatin1String(COLOR_SELECTED_TEXT);
    const QString header = QLatin1String(COLOR_HEADER);
    const QString header_dark = QLatin1String(COLOR_HEADER_DARK);
    const QString text = QLatin1String(COLOR_TEXT);
    const QString white = QLatin1String(COLOR_WHITE);
    const QString border = QLatin1String(BORDER_LIGHT);

    QString s;
    // Adds one line to the sheet: rule("*", "font-weight: bold;") appends "* { font-weight: bold;
    // }" and a line break.
    auto rule = [&s](const QString& selector, const QString& body) {
        s += selector + QStringLiteral(" { ") + body + QStringLiteral(" }\n");
    };

    // The universal selector has the lowest specificity, so a rule that states its own weight, as
    // the one for childless tree entries does, prevails over it.
    rule("*", "font-weight: bold;");
    // A type selector matches subclasses too, so QWidget gives this background to every widget
    // that no other rule colours.
    rule("QMainWindow, QWidget", QString("background-color: %1; color: %2;").arg(bg, text));
    rule("QMenuBar", QString("background-color: %1; color: %2; border-bottom: 1px solid %3;").arg(white, text, border));
    rule("QMenuBar::item", "padding: 6px 12px; background: transparent;");
    rule("QMenuBar::item:selected", QString("background-color: %1;").arg(item));
    rule("QMenu", QString("background-color: %1; color: %2; border: 1px solid %3;").arg(white, text, border));
    rule("QMenu::item:selected", QString("background-color: %1; color: %2;").arg(selected, selected_text));
    rule("QStatusBar", QString("background-color: %1; color: %2; border-top: 1px solid %3;").arg(bg, text, border));
    rule("#bannerTitle", QString("background-color: %1; color: %2; font-weight: bold; padding: 2px 10px; "
                                 "border-radius: 4px;")
                             .arg(header, white));
    // Without this a label in the banner would take the page background and the dark text colour.
    // The id outranks both the QWidget rule and the QLabel rule at the end.
    rule("#bannerTitle QLabel", QString("color: %1; background: transparent;").arg(white));
    rule("QLabel#sidebarHeader",
         QString("background-color: %1; color: %2; font-weight: bold; padding: 8px;").arg(header, white));
    // The title label of PageErrorScreen carries this object name. The id keeps its text white
    // against the later QLabel rule.
    rule("QLabel#panelHeader",
         QString("background-color: %1; color: %2; font-weight: bold; padding: 8px;").arg(header, white));
    // The handle between the navigation tree and the page: seen, to be dragged.
    rule("QSplitter#navSplitter::handle", QString("background-color: %1;").arg(border));
    rule("QListWidget#sidebarNav",
         QString("background-color: %1; border: 1px solid %2; outline: none;").arg(bg, border));
    rule("QListWidget#sidebarNav::item", QString("background-color: %1; color: %2; padding: 10px 10px; margin: 1px 0; "
                                                 "border-bottom: 1px solid %3; font-weight: bold;")
                                             .arg(item, text, white));
    rule("QListWidget#sidebarNav::item:selected",
         QString("background-color: %1; color: %2;").arg(selected, selected_text));
    // With :hover alone, this later rule would tie with :selected and paint over the selection
    // colour under the mouse.
    rule("QListWidget#sidebarNav::item:hover:!selected", QString("background-color: %1;").arg(item_hover));
    rule("QTreeWidget#sidebarNav",
         QString("background-color: %1; border: 1px solid %2; outline: none;").arg(bg, border));
    rule("QTreeWidget#sidebarNav::item", QString("background-color: %1; color: %2; padding: 8px 6px; margin: 1px 0; "
                                                 "border-bottom: 1px solid %3; font-weight: bold;")
                                             .arg(item, text, white));
    rule("QTreeWidget#sidebarNav::item:has-children", "font-weight: bold;");
    // Entries without children stand out from their sections by normal weight and a white ground.
    rule("QTreeWidget#sidebarNav::item:!has-children",
         QString("font-weight: normal; background-color: %1;").arg(white));
    // Must stay after the :!has-children rule: both name one state, so order alone lets a selected
    // page show the selection colour instead of white. Its weight stays normal, since only colours
    // are set here.
    rule("QTreeWidget#sidebarNav::item:selected",
         QString("background-color: %1; color: %2;").arg(selected, selected_text));
    rule("QTreeWidget#sidebarNav::item:hover:!selected", QString("background-color: %1;").arg(item_hover));
    rule("QTreeWidget#sidebarNav::branch", QString("background-color: %1;").arg(item));
    // A section that holds pages shows whether they are shown.
    rule("QTreeWidget#sidebarNav::branch:has-children:closed",
         QString("image: url(\"%1\");").arg(icon_file(QStringLiteral("branch_closed"))));
    rule("QTreeWidget#sidebarNav::branch:has-children:open",
         QString("image: url(\"%1\");").arg(icon_file(QStringLiteral("branch_open"))));
    // The tabs have no bottom border of their own; the pane's border closes them off.
    rule("QTabWidget::pane", QString("border: 1px solid %1; background: %2;").arg(border, white));
    rule("QTabBar::tab", QString("background: %1; color: %2; padding: 8px 16px; border: 1px solid %3; "
                                 "border-bottom: none; margin-right: 2px;")
                             .arg(item, text, border));
    rule("QTabBar::tab:selected", QString("background: %1; color: %2; font-weight: bold;").arg(header, white));
    rule("QTabBar::tab:hover:!selected", QString("background: %1;").arg(item_hover));
    rule("QPushButton", QString("background-color: %1; color: %2; border: none; padding: 6px 14px; "
                                "border-radius: 3px;")
                            .arg(header, white));
    rule("QPushButton:hover", QString("background-color: %1;").arg(QLatin1String(BUTTON_HOVER)));
    // Must follow the hover rule: a button pressed with the mouse is also under it, and the two
    // rules are equally specific.
    rule("QPushButton:pressed", QString("background-color: %1;").arg(QLatin1String(BUTTON_PRESSED)));
    rule("QPushButton:disabled",
         QString("background-color: %1; color: %2;").arg(border, QLatin1String(BUTTON_DISABLED_TEXT)));
    // Stands after the hover, pressed and disabled rules at equal specificity, so a flat button
    // stays transparent in all three states.
    rule("QPushButton:flat",
         QString("background-color: transparent; color: %1; text-decoration: underline;").arg(header));
    // Two states outrank :flat alone, so the text changes colour while the background remains
    // transparent.
    rule("QPushButton:flat:hover", QString("color: %1;").arg(QLatin1String(BUTTON_HOVER)));
    rule("QLineEdit, QComboBox, QDateEdit, QDoubleSpinBox, QSpinBox",
         QString("background-color: %1; border: 1px solid %2; border-radius: 2px; padding: 4px; color: %3;")
             .arg(white, border, text));
    // The border keeps its width of 1px and changes only in colour, so a box does not shift its
    // contents when it gains focus.
    rule("QLineEdit:focus, QComboBox:focus, QDateEdit:focus", QString("border: 1px solid %1;").arg(header));
    // Every list of choices drops down under its box, all its entries in
    // view up to its most visible (a short list, such as the VAT rates, whole),
    // never as a menu laid over the box that a screen's edge cuts to a few
    // entries behind scroll arrows.
    rule("QComboBox", "combobox-popup: 0;");
    // Entry widgets in the cells of a table (the lines of a voucher form)
    // keep to the height of their row.
    rule("QTableView QLineEdit, QTableView QComboBox, QTableView QAbstractSpinBox",
         "padding: 0px 2px; border-radius: 0px;");
    // Two type names outrank the plain QPushButton rule: a button in a cell loses the 6px 14px
    // padding, which would crowd its row, but keeps the colours.
    rule("QTableView QPushButton", "padding: 1px 6px; border-radius: 0px;");
    // The report frame's tables are views over a model: the same white look.
    rule("QTableWidget, QTableView",
         QString("background-color: %1; gridline-color: %2; selection-background-color: %3; "
                 "selection-color: %4; border: 1px solid %5;")
             .arg(white, item, selected, selected_text, border));
    rule("QTableView::item:selected",
         QString("background-color: %1; color: %2; font-weight: bold;").arg(selected, selected_text));
    // The further state outranks the rule above, so a selection stays visible in a paler shade
    // when its view is not active.
    rule("QTableView::item:selected:!active", QString("background-color: %1; color: %2; font-weight: bold;")
                                                  .arg(QLatin1String(SELECTED_INACTIVE), selected_text));
    rule("QHeaderView::section", QString("background-color: %1; color: %2; padding: 5px; border: 1px solid %3; "
                                         "font-weight: bold;")
                                     .arg(header, white, header_dark));
    // Comes last but names only types, so labels with an id rule keep their own colour.
    rule("QCheckBox, QLabel", QString("color: %1;").arg(text));
    return s;
}

}  // namespace

// Built ordinarily before main runs, so nothing build_stylesheet calls, icon_file included, may
// need a QApplication.
const QString STYLESHEET = build_stylesheet();

void apply_style(QApplication& app) { app.setStyleSheet(STYLESHEET); }

// Starts from the application's current font, so that its family and other attributes survive. The
// size must be above zero; QFont ignores any other with a warning.
void apply_font_size(QApplication& app, int size) {
    QFont font = app.font();
    font.setPointSize(size);
    app.setFont(font);
}

}  // namespace ui
