#pragma once
// What the main window and the home screen may ask of a screen beyond being a
// QWidget. A screen offers a part by deriving from its small interface as
// well as from QWidget; the main window finds it with dynamic_cast, so a
// screen that does not derive from it is simply passed over.
//
//   class ClosingTab : public QWidget, public ui::TakesFiscalYear { ... };
//   class CashBankTab : public QWidget, public ui::HasSubTabs {
//       ui::WrapTabWidget* sub_tabs;
//       ui::WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }
//   };

#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;

namespace ui {

class WrapTabWidget;

// A screen that follows the working fiscal year: the toolbar's year box calls
// it on every sidebar section offering it, and the report hosts opened from
// the menus are given the stored year before they are shown.
class TakesFiscalYear {
public:
    virtual ~TakesFiscalYear() = default;
    virtual void set_fiscal_year(int year) = 0;
};

// A section whose pages sit in one WrapTabWidget (its member `sub_tabs`). The
// home screen lists those pages as child entries of the section in its
// navigation tree and hides the section's own page list.
class HasSubTabs {
public:
    virtual ~HasSubTabs() = default;
    virtual WrapTabWidget* section_sub_tabs() const = 0;
};

// A section that leads the user to other screens (the dashboard's quick
// actions and assistant links): it calls `navigate` with an action key when
// set. The main window sets it to its own handle_assistant_action.
class Navigates {
public:
    virtual ~Navigates() = default;
    std::function<void(const QString& action)> navigate;
};

// Screens that fill a partner or item combo themselves take part in the
// catalogue refresh (ui/widgets/catalog_refresh) through these two: when the
// partner or item catalogue changed since the screen's last refresh, the
// refresh calls the loader and then chooses the former entry again by its id,
// with the combo's signals live, so that the screen's own change handlers run.
//
//   class ContractsTab : public QWidget, public ui::LoadsPartners {
//       QComboBox* partner_combo;
//       void load_partners() override;
//       QComboBox* loaded_partner_combo() const override { return partner_combo; }
//   };

// A screen offering `load_partners`: it refills its `partner_input` or, when
// it has none, its `partner_combo` from the database.
class LoadsPartners {
public:
    virtual ~LoadsPartners() = default;
    virtual void load_partners() = 0;
    // The combo load_partners fills: `partner_input`, else `partner_combo`.
    virtual QComboBox* loaded_partner_combo() const = 0;
};

// A screen offering `load_items`: it refills its `item_combo`.
class LoadsItems {
public:
    virtual ~LoadsItems() = default;
    virtual void load_items() = 0;
    // The combo load_items fills: `item_combo`.
    virtual QComboBox* loaded_item_combo() const = 0;
};

// Hands `year` to `widget` when it takes the fiscal year; true when it did.
inline bool give_fiscal_year(QWidget* widget, int year) {
    auto* taker = dynamic_cast<TakesFiscalYear*>(widget);
    if (!taker) return false;
    taker->set_fiscal_year(year);
    return true;
}

// The page container of a section, or none.
inline WrapTabWidget* sub_tabs_of(QWidget* widget) {
    auto* section = dynamic_cast<HasSubTabs*>(widget);
    return section ? section->section_sub_tabs() : nullptr;
}

}  // namespace ui
