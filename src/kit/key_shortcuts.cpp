#include "kit/key_shortcuts.h"

#include <QAbstractButton>
#include <QShortcut>

namespace keys {

QShortcut* press_on(QAbstractButton* button, const QKeySequence& key) {
    // A window shortcut of a widget counts only while the widget is visible and enabled.
    auto* shortcut = new QShortcut(key, button);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible() && button->isEnabled()) button->click();
    });
    name_in_tooltip(button, key);
    return shortcut;
}

void name_in_tooltip(QWidget* w, const QKeySequence& key) {
    const QString name = key.toString(QKeySequence::NativeText);
    const QString tip = w->toolTip();
    w->setToolTip(tip.isEmpty() ? name : tip + QStringLiteral(" (") + name + QLatin1Char(')'));
}

}  // namespace keys
