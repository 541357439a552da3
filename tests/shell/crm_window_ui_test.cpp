/*
 * Checks which navigation entries the master, manager and admin roles get, with exact captions and
 * order, and that a fresh window starts on the analytics page.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "shell/crm_window.h"
#include "support/ui_harness.h"

namespace {
QStringList entry_labels(CRM& crm) {
    QStringList out;
    // Walks nav_keys() in its own order, so comparing the lists checks order as well as presence.
    for (const QString& key : crm.nav_keys()) out << crm.nav_entry(key)->text();
    return out;
}
}  // namespace

TEST(MainWindow, EntriesByRoleInOrder) {
    struct Case {
        const char* role;
        QStringList entries;
    };
    const Case cases[] = {
        {"master", {"▦  Dashboard", "🔧  Заказы", "◈  Услуги", "📦  Склад", "⚙  Настройки"}},
        {"manager",
         {"▦  Dashboard", "🔧  Заказы", "👥  Клиенты", "▤  Справочники", "◈  Услуги", "📦  Склад", "₽  Касса",
          "⚙  Настройки"}},
        {"admin",
         {"▦  Dashboard", "🔧  Заказы", "👥  Клиенты", "▤  Справочники", "◈  Услуги", "📦  Склад", "₽  Касса",
          "👤  Сотрудники", "★  Мастера / Зарплата", "⚙  Настройки"}},
    };
    for (const Case& c : cases) {
        UiHarness h(QString::fromLatin1(c.role), QStringLiteral("user_") + c.role);
        EXPECT_EQ(entry_labels(h.crm()), c.entries) << c.role;
        // The page key and the visible title differ here, so both are pinned.
        EXPECT_EQ(h.crm().current_page(), "analytics");
        EXPECT_EQ(h.crm().title_text(), "Dashboard");
    }
}
