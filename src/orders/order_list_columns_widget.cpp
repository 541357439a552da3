/*
 * Keeps a table's column arrangement per login in an ini file and shows a tooltip where a cell's
 * text is cut. The constructor hooks the header's signals, then calls restore; after that, menu
 * choices, column moves and mouse resizes each end in save, which writes the whole arrangement.
 * restoring_ keeps restore's own moves from being saved, and sized_ names the columns whose widths
 * are written. Columns are stored by logical index, so saved settings depend on the model's column
 * order.
 */
#include "orders/order_list_columns_widget.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QSettings>
#include <QStyle>
#include <QTableView>
#include <QToolTip>

#include "kit/style.h"

void WrappedTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem wrapped(option);
    wrapped.features |= QStyleOptionViewItem::WrapText;
    style::RowDelegate::paint(painter, wrapped, index);
}

// The text is wrapped at the cell's inner width and the result compared with the cell. Width is
// checked too, because word wrap does not split a word: one long word overflows sideways while its
// height still fits.
bool WrappedTextDelegate::fits(const QTableView* table, const QModelIndex& index) {
    const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const QRect cell = table->visualRect(index);
    const QRect needed =
        QFontMetrics(table->font())
            .boundingRect(QRect(0, 0, cell.width() - margin, 10000), Qt::TextWordWrap, index.data().toString());
    return needed.width() <= cell.width() - margin && needed.height() <= cell.height();
}

// The table becomes the parent and deletes this object. Its model comes first, since restore
// checks saved numbers against the header's column count.
OrderListColumns::OrderListColumns(QTableView* table, const QString& settings_file, const QString& login)
    : QObject(table), table_(table), file_(settings_file), login_(login) {
    QHeaderView* header = table_->horizontalHeader();
    header->setSectionsMovable(true);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this,
            [this, header](const QPoint& at) { column_menu()->popup(header->mapToGlobal(at)); });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (!restoring_) save();
    });
    // A width the user drags is kept; the widths the table gives itself on a resize are not.
    connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
        if (!restoring_ && QGuiApplication::mouseButtons() != Qt::NoButton) sized_by_hand(column);
    });
    table_->viewport()->installEventFilter(this);
    restore();
}

void OrderListColumns::sized_by_hand(int column) {
    // One drag sends many resize signals; the set keeps the column once, and save then writes its
    // width.
    sized_.insert(column);
    save();
}

QMenu* OrderListColumns::column_menu() {
    auto* menu = new QMenu(table_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QHeaderView* header = table_->horizontalHeader();
    int shown = 0;
    for (int c = 0; c < header->count(); ++c) shown += header->isSectionHidden(c) ? 0 : 1;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int c = header->logicalIndex(visual);
        // A model may give its headings without marks added to them (the sort's arrow).
        const QVariant plain = table_->model()->headerData(c, Qt::Horizontal, Qt::UserRole + 1);
        QAction* a = menu->addAction(plain.isValid() ? plain.toString()
                                                     : table_->model()->headerData(c, Qt::Horizontal).toString());
        a->setCheckable(true);
        a->setChecked(!header->isSectionHidden(c));
        a->setEnabled(header->isSectionHidden(c) || shown > 1);
        // Connected after setChecked, whose toggled signal would otherwise already call
        // set_column_shown and save.
        connect(a, &QAction::toggled, this, [this, c](bool on) { set_column_shown(c, on); });
    }
    return menu;
}

void OrderListColumns::set_column_shown(int column, bool shown) {
    QHeaderView* header = table_->horizontalHeader();
    if (!shown) {
        int visible = 0;
        for (int c = 0; c < header->count(); ++c) visible += header->isSectionHidden(c) ? 0 : 1;
        // The menu disables this entry already; here the rule holds for direct callers too.
        if (visible <= 1) return;
    }
    header->setSectionHidden(column, !shown);
    style::refit_columns(table_);
    save();
}

bool OrderListColumns::fits(const QTableView* table, int row, int column) {
    const QModelIndex index = table->model()->index(row, column);
    if (dynamic_cast<const WrappedTextDelegate*>(table->itemDelegateForColumn(column)))
        return WrappedTextDelegate::fits(table, index);
    const QString text = index.data().toString();
    if (text.contains(QLatin1Char('\n'))) return false;  // only the first line is drawn
    const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    return QFontMetrics(table->font()).horizontalAdvance(text) + margin <= table->columnWidth(column);
}

// Returns true for each tooltip event of the viewport, so the view's own handling is skipped. Over
// a cell that fits, a tip left from its neighbour is hidden.
bool OrderListColumns::eventFilter(QObject* watched, QEvent* event) {
    if (watched != table_->viewport() || event->type() != QEvent::ToolTip) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = table_->indexAt(help->pos());
    if (!index.isValid() || fits(table_, index.row(), index.column())) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(help->globalPos(), index.data().toString(), table_->viewport(), table_->visualRect(index));
    return true;
}

// The login becomes the hex of its UTF-8 bytes: "anna" gives order_list_columns/616e6e61.
QString OrderListColumns::group() const {
    // Any login is a safe key this way: no "/" or "\" splits it into groups.
    return QStringLiteral("order_list_columns/") + QString::fromLatin1(login_.toUtf8().toHex());
}

// If the last of three columns is dragged to the front and then widened to 300 pixels, order is
// 2,0,1 and widths is 2:300.
void OrderListColumns::save() const {
    const QHeaderView* header = table_->horizontalHeader();
    QStringList order, hidden, widths;
    for (int visual = 0; visual < header->count(); ++visual) order << QString::number(header->logicalIndex(visual));
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c)) hidden << QString::number(c);
        if (sized_.contains(c)) widths << QStringLiteral("%1:%2").arg(c).arg(header->sectionSize(c));
    }
    {
        QSettings s(file_, QSettings::IniFormat);
        s.beginGroup(group());
        s.setValue(QStringLiteral("order"), order.join(QLatin1Char(',')));
        s.setValue(QStringLiteral("hidden"), hidden.join(QLatin1Char(',')));
        s.setValue(QStringLiteral("widths"), widths.join(QLatin1Char(',')));
        s.endGroup();
        s.sync();
    }
    // Set after sync, which creates the file on the first save.
    QFile::setPermissions(file_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void OrderListColumns::restore() {
    QSettings s(file_, QSettings::IniFormat);
    s.beginGroup(group());
    QHeaderView* header = table_->horizontalHeader();
    const int count = header->count();
    auto numbers = [&](const QString& key) {
        QList<int> out;
        for (const QString& part : s.value(key).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const int n = part.toInt(&ok);
            if (ok && n >= 0 && n < count) out << n;
        }
        return out;
    };
    // moveSection emits sectionMoved at once; a save then would store a half-moved order and, with
    // sized_ still empty, blank widths before they are read below.
    restoring_ = true;
    // Places are filled from the left, so finished ones are not disturbed. For 2,1,0, column 2
    // moves to the front, giving 2,0,1; then column 1 moves to place 1, giving 2,1,0.
    const QList<int> order = numbers(QStringLiteral("order"));
    // A saved order that does not name every column once (an older or a damaged file) is left.
    if (order.size() == count && QSet<int>(order.begin(), order.end()).size() == count)
        for (int visual = 0; visual < count; ++visual) header->moveSection(header->visualIndex(order[visual]), visual);
    const QList<int> hidden = numbers(QStringLiteral("hidden"));
    // A list as long as the table could hide every column, so it is ignored whole.
    if (hidden.size() < count)
        for (const int c : hidden) header->setSectionHidden(c, true);
    const QString widths = s.value(QStringLiteral("widths")).toString();
    for (const QString& part : widths.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList cw = part.split(QLatin1Char(':'));
        const int c = cw.value(0).toInt(), w = cw.value(1).toInt();
        // 5:300 sets column 5 to 300 pixels; 5:10 is below 20 and skipped, as is a part without a
        // width.
        if (cw.size() != 2 || c < 0 || c >= count || w < 20 || w > 2000) continue;
        // Without this the next save would leave the restored width out.
        sized_.insert(c);
        header->resizeSection(c, w);
    }
    restoring_ = false;
    style::refit_columns(table_);
}
