#pragma once
#include <QString>
#include <memory>

#include "fake_prompter.h"
#include "fakes.h"
#include "test_db.h"

class CRM;
class QWidget;

// A main window for one user over a test database, with the fake seams.
class UiHarness {
public:
    explicit UiHarness(const QString& role = QStringLiteral("admin"), const QString& username = {});
    ~UiHarness();
    // Builds the main window for an existing account.
    void sign_in(const UserRecord& user);
    CRM& crm() { return *crm_; }
    DB& db() { return tdb.db(); }

    TestDb tdb;
    FakePrompter prompter;
    FakeDesktop desktop;
    UserRecord user;

private:
    std::unique_ptr<CRM> crm_;
};

// Sends key press and release events that carry the text, one character at a time
// (QTest::keyClicks cannot type Cyrillic).
void type_text(QWidget* widget, const QString& text);
// Sends one key press and release without text (Enter, Backspace, ...).
void press_key(QWidget* widget, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// The first push button below `root` whose text is exactly `text`, or null.
class QPushButton;
QPushButton* find_button(QWidget* root, const QString& text);
