#include "app/scan_catcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "common/app_context.h"
#include "common/prompter.h"
#include "kit/ui_guard.h"
#include "orders/order_scan.h"

ScanCatcher::ScanCatcher(QWidget* window, std::function<void(const QString&)> on_code)
    : QObject(window), window_(window), on_code_(std::move(on_code)) {
    pause_.setSingleShot(true);
    // Slightly longer than a gap a scan may have: when it fires, the burst is over.
    pause_.setInterval(int(ScanBurst::MAX_GAP_MS) + 10);
    connect(&pause_, &QTimer::timeout, this, [this] {
        if (burst_.pause() == ScanBurst::Verdict::Typing) replay();
    });
    qApp->installEventFilter(this);
}

ScanCatcher::~ScanCatcher() { qApp->removeEventFilter(this); }

bool ScanCatcher::watches(QObject* receiver, QEvent* event) const {
    // Keys from the keyboard (or the scanner, which is one), to a widget of the main window
    // while no dialog is over it. Keys the program sends itself are not looked at.
    if (replaying_ || !event->spontaneous()) return false;
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return false;
    if (!receiver->isWidgetType() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return false;
    return static_cast<QWidget*>(receiver)->window() == window_;
}

bool ScanCatcher::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride && burst_.holding() && !replaying_)
        return override_shortcut(static_cast<QKeyEvent*>(event));
    if (!watches(watched, event)) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const bool press = event->type() == QEvent::KeyPress;
    if (!press && swallow_release_ && key->key() == swallow_release_ && !burst_.holding()) {
        swallow_release_ = 0;
        return true;
    }
    // A scanner types a doubled character as quickly as any other: the toolkit may take it for
    // a held key (a repeat), which is no reason to call the burst off.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    switch (burst_.key(press, key->key(), key->text(), plain, qint64(key->timestamp()))) {
        case ScanBurst::Verdict::Idle:
            return false;
        case ScanBurst::Verdict::Hold:
            hold(watched, key);
            return true;
        case ScanBurst::Verdict::Typing:
            pause_.stop();
            replay();
            return false;  // this key goes on after the held ones
        case ScanBurst::Verdict::Scanned: {
            pause_.stop();
            held_.clear();
            target_.clear();
            swallow_release_ = key->key();
            const QString code = burst_.text();
            burst_.reset();
            // Opened once the key has been dealt with: a question may come up meanwhile.
            QTimer::singleShot(0, this, [this, code] { run_guarded([this, code] { on_code_(code); }); });
            return true;
        }
    }
    return false;
}

bool ScanCatcher::override_shortcut(QKeyEvent* key) {
    // A key's shortcut is looked for before the key is sent: during a burst the Return that may
    // end it (Enter on a table row opens it) and the characters go on as keys, to this filter.
    // A key that cannot belong to the burst ends it here, so the held keys reach their widget
    // before the shortcut acts.
    const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int k = key->key();
    const bool of_burst = plain && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Shift ||
                                    (key->text().size() == 1 && key->text().at(0).isPrint()));
    if (of_burst) {
        key->accept();
        return true;
    }
    pause_.stop();
    burst_.reset();
    replay();
    return false;
}

void ScanCatcher::hold(QObject* receiver, QKeyEvent* key) {
    if (held_.empty()) target_ = static_cast<QWidget*>(receiver);
    held_.emplace_back(static_cast<QKeyEvent*>(key->clone()));
    pause_.start();
}

void ScanCatcher::replay() {
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(held_);
    held_.clear();
    const QPointer<QWidget> target = target_;
    target_.clear();
    if (!target) return;
    replaying_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{replaying_};
    // Every key to the widget it was meant for, as it came; the program's own sending, so this
    // filter lets them by.
    for (const auto& k : keys) {
        if (!target) break;
        QApplication::sendEvent(target, k.get());
    }
}

void open_scanned_code(AppContext& ctx, const QString& code, const std::function<void(qint64)>& open) {
    const OrderScan::Result scan = OrderScan::find(ctx.db, code);
    if (!scan.repair_id) {
        ctx.prompter.warning(QStringLiteral("Заказ из QR-кода не найден."));
        return;
    }
    if (!ctx.can(QStringLiteral("repairs.view"))) {
        ctx.prompter.warning(QStringLiteral("Нет права просматривать ремонты."));
        return;
    }
    open(*scan.repair_id);
}
