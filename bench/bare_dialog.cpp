// The floor of the start: a program that shows a bare Qt dialog with two fields and a button,
// for bench/start_time to time from the start of the process to the window on the screen.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog d;
    d.setWindowTitle(QStringLiteral("Bare dialog"));
    d.resize(460, 520);
    auto* col = new QVBoxLayout(&d);
    col->addWidget(new QLineEdit(&d));
    col->addWidget(new QLineEdit(&d));
    col->addWidget(new QPushButton(QStringLiteral("Войти"), &d));
    d.show();
    return app.exec();
}
