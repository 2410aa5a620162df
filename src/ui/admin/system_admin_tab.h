#pragma once
// The administrator's section "Quản trị hệ thống": the interface font size,
// the starting voucher numbers and the length of the recent-voucher lists,
// each on its page.
//
// The two pages of one setting each ("Tham số hệ thống", "Tham số tìm
// kiếm") are one class, SettingPage, told apart by a SettingPage::Setup: a
// note, a spin box row, the save button, and what a save stores and says.

#include "core/db.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/screen_protocol.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace ui {

class WrapTabWidget;

// A page that keeps one whole-number setting in a spin box.
class SettingPage : public QWidget {
public:
    struct Setup {
        QString note;
        QString label;
        int minimum = 0;
        int maximum = 0;
        QString button;
        std::function<int(db::Connection&)> read;
        // Stores the value (clamped) and returns what was stored.
        std::function<int(db::Connection&, int)> store;
        // The success message of a stored value.
        std::function<QString(int)> message;
        // After a store: what the stored value changes at once.
        std::function<void(int)> apply;
    };

    SettingPage(db::Connection& conn, Setup setup, QWidget* parent = nullptr);

    // Shows the stored value.
    void load();
    // Stores the value shown and says so; a failure leaves everything.
    void save();

    db::Connection& conn;
    NumberBox* input;

private:
    Setup setup_;
};

// "Tham số hệ thống": the interface font size, applied at once.
class SystemParamsTab : public SettingPage {
public:
    explicit SystemParamsTab(db::Connection& conn, QWidget* parent = nullptr);
    NumberBox*& font_size_input = input;
};

// "Tham số tìm kiếm": how many recent vouchers the lists and combos show.
class SearchParamsTab : public SettingPage {
public:
    explicit SearchParamsTab(db::Connection& conn, QWidget* parent = nullptr);
    NumberBox*& limit_input = input;
};

class SystemAdminTab : public QWidget, public HasSubTabs {
public:
    SystemAdminTab(db::Connection& conn, const db::Row& user, QWidget* parent = nullptr);
    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    WrapTabWidget* sub_tabs;
};

}  // namespace ui
