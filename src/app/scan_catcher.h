#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "orders/scan_burst.h"

class QKeyEvent;
class QWidget;

// Catches a document code read by a scanner wherever the keyboard focus is in `window`: the
// keys of the burst never reach a field, and `on_code` gets the code once its Return came (see
// ScanBurst for the rule). Keys that may begin a scan are held back; the moment they cannot be
// one they are handed on, in their order, to the widget they were meant for.
class ScanCatcher : public QObject {
public:
    ScanCatcher(QWidget* window, std::function<void(const QString&)> on_code);
    ~ScanCatcher() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool watches(QObject* receiver, QEvent* event) const;
    bool override_shortcut(QKeyEvent* key);
    void hold(QObject* receiver, QKeyEvent* key);
    // Hands the held keys on; the key that decided it goes on after them by itself.
    void replay();

    QWidget* window_;
    std::function<void(const QString&)> on_code_;
    ScanBurst burst_;
    QTimer pause_;
    QPointer<QWidget> target_;
    std::vector<std::unique_ptr<QKeyEvent>> held_;
    bool replaying_ = false;
    int swallow_release_ = 0;  // the Return whose release ends a caught scan
};

struct AppContext;

// What a caught scan does in the main window: opens the order of the code (through `open`,
// which asks first when the card holds unsaved changes), or says it is not there.
void open_scanned_code(AppContext& ctx, const QString& code, const std::function<void(qint64)>& open);
