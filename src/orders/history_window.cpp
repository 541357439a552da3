#include "orders/history_window.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "kit/style.h"

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    const HistoryEntry& e = entries_.at(size_t(index.row()));
    switch (index.column()) {
        case 0:
            return e.date;
        case 1:
            return e.user;
        case 2:
            return e.action;
        default: {
            // One line in the table; the box below shows the whole text.
            QString d = e.details;
            return d.replace(QLatin1Char('\n'), QStringLiteral("; "));
        }
    }
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const HEADINGS[] = {"Дата", "Сотрудник", "Действие", "Изменения"};
    return section >= 0 && section < 4 ? QString::fromUtf8(HEADINGS[section]) : QVariant();
}

HistoryWindow::HistoryWindow(std::vector<HistoryEntry> entries, QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("История заказа"));
    resize(900, 480);
    setAttribute(Qt::WA_DeleteOnClose);
    setStyleSheet(QStringLiteral("HistoryWindow { background: white; }"));
    // A window of its own, not a dialog: Escape closes it as it closes a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 14, 14, 14);

    table_ = new QTableView(this);
    model_ = new HistoryModel(std::move(entries), table_);
    table_->setModel(model_);
    style::setup_table(table_);
    // The details column gives way, so the four columns fit the window without a sideways scroll.
    style::fit_columns(table_, {145, 150, 160, 410}, 3);
    col->addWidget(table_, 1);

    details_ = new QPlainTextEdit(this);
    details_->setReadOnly(true);
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    const QFontMetrics fm(details_->font());
    details_->setFixedHeight(fm.lineSpacing() * 5 + 14);
    details_->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid #DDE2EA; border-radius: 10px; }"));
    col->addWidget(details_);

    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) details_->setPlainText(model_->entry(current.row()).details);
            });
    // A window of its own is placed by the window manager, often in a corner of the screen; it
    // opens over the middle of the main window instead.
    if (parent) move(parent->window()->geometry().center() - QPoint(width() / 2, height() / 2));
}
