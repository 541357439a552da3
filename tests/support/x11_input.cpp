#include "x11_input.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>

namespace x11 {
namespace {

void xdotool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    // Let the server deliver what it was given before the test looks.
    QApplication::processEvents();
}

QPoint global_point(QWidget* w, QPoint at) {
    if (at.x() < 0) at = w->rect().center();
    return w->mapToGlobal(at);
}

}  // namespace

bool wait_until(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(20);
    }
    return true;
}

bool show_and_activate(QWidget* window) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) return false;
    window->activateWindow();
    window->raise();
    const bool active = QTest::qWaitForWindowActive(window);
    QTest::qWait(100);  // the window manager's last moves of the frame
    return active;
}

void move_to(QWidget* w, QPoint at) {
    const QPoint p = global_point(w, at);
    xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
    QTest::qWait(50);
}

void click(QWidget* w, int button, QPoint at) {
    move_to(w, at);
    xdotool({QStringLiteral("click"), QString::number(button)});
    QTest::qWait(80);
}

void type(const QString& text, int delay_ms, const QString& then) {
    const QString delay = QString::number(delay_ms);
    // `type` takes every word after it as text: the key follows as a command of a script, so
    // that it comes as quickly as the keys before it (a second xdotool would take longer).
    if (then.isEmpty()) {
        xdotool({QStringLiteral("type"), QStringLiteral("--delay"), delay, text});
    } else {
        QTemporaryFile script;
        script.open();
        script.write(QStringLiteral("type --delay %1 \"%2\"\nkey --delay %1 %3\n").arg(delay, text, then).toUtf8());
        script.flush();
        xdotool({script.fileName()});
    }
    QTest::qWait(80);
}

void key(const QString& name) {
    xdotool({QStringLiteral("key"), name});
    QTest::qWait(80);
}

}  // namespace x11
