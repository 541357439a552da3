/*
 * Gives table views a common flat look and keeps their columns filling the visible width.
 * setup_table installs the delegate and header settings; fit_columns then attaches a ColumnFitter,
 * a child of the table that remembers the wanted widths and fits them again when the viewport is
 * shown or changes width. fit_columns measures the model's headings in the header's font and turns
 * off the stretched last section, so it belongs after setup_table and after the model is set.
 * refit_columns finds the fitter among the table's children, so callers keep no pointer to it.
 */
#include "kit/table_look.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QTableView>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <vector>

#include "kit/style.h"

namespace style {

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // A selected row gets no stripe; any other is filled before the base class draws the item on
    // top. A model with nothing for this role leaves the row unfilled.
    if (!(option.state & QStyle::State_Selected)) {
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QBrush>()) painter->fillRect(option.rect, background.value<QBrush>());
    }
    QStyledItemDelegate::paint(painter, option, index);
}

// Trimming first keeps leading blank lines from becoming the first line, and a trailing line break
// from adding "…". For example "\n Call back \r\nMonday" is trimmed, cut at index 10 and trimmed
// again, giving "Call back…".
QString FirstLineDelegate::first_line(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype end = trimmed.indexOf(QRegularExpression(QStringLiteral("[\r\n\u2028\u2029]")));
    if (end < 0) return trimmed;
    return trimmed.left(end).trimmed() + QStringLiteral("…");
}

// The base class fills in the text from the model; only this drawing option is shortened, so the
// model still holds the whole text for the tooltip.
void FirstLineDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    RowDelegate::initStyleOption(option, index);
    option->text = first_line(option->text);
    option->textElideMode = Qt::ElideRight;
}

bool FirstLineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return RowDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString().trimmed();
    // An empty cell hides the tooltip that a neighbouring cell may have left open.
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    // Escaped and kept in its lines: the tooltip shows the stored text, never markup.
    QToolTip::showText(
        event->globalPos(),
        QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>"), view);
    return true;
}

void setup_table(QTableView* table) {
    // The view does not take ownership of a delegate, so the table is made its parent and deletes
    // it.
    table->setItemDelegate(new RowDelegate(table));
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(38);
    table->verticalHeader()->setMinimumSectionSize(38);
    table->horizontalHeader()->setHighlightSections(false);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The last column fills the visible width, so a selected row is marked across all of it.
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setWordWrap(false);
    table->setFont(font(10));
    // heading_width measures with this font, so it has to be set before the columns are fitted.
    table->horizontalHeader()->setFont(font(10, true));
}

// Takes the larger of the measured text and the style's own hint: a 60 px text needs 60 + 16 + 6 =
// 82, but a hint of 90 wins. Without a model the text counts as empty.
int heading_width(const QTableView* table, int column) {
    const QHeaderView* header = table->horizontalHeader();
    const QString text = table->model() ? table->model()->headerData(column, Qt::Horizontal).toString() : QString();
    // 8 px of padding each side of the heading and a little air for the resize handle.
    const int by_text = QFontMetrics(header->font()).horizontalAdvance(text) + 2 * 8 + 6;
    return std::max(by_text, header->sectionSizeHint(column));
}

namespace {
// fit() works on a copy of wanted_, so a view made narrow and then wide again gets its former
// widths back.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTableView* table, const QList<int>& widths, int give_way, const QList<int>& keep_whole,
                 const QMap<int, int>& least)
        : QObject(table), table_(table), wanted_(widths), give_way_(give_way), keep_whole_(keep_whole), least_(least) {
        QHeaderView* header = table->horizontalHeader();
        // A stretched last section or an automatic resize mode would let the header change widths
        // by itself, against what fit() sets.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (int c = 0; c < wanted_.size(); ++c) wanted_[c] = std::max(wanted_[c], heading_width(table, c));
        viewport_ = table->viewport();
        viewport_->installEventFilter(this);
        // A column the user drags keeps the width it was given.
        connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            // fit() itself causes this signal through resizeSection; without the flag each fitted
            // width would be stored as wanted and its column locked as sized by hand.
            if (fitting_ || column < 0 || column >= wanted_.size()) return;
            wanted_[column] = size;
            by_hand_.insert(column);
        });
        fit();
    }

    // Example: wanted 200, 100, 100 with floors 60, 50, 50, the first column giving way. In 500 px
    // it grows to 300. In 250 px the excess is 150: it gives 140 and stops at 60, and the other
    // two share the last 10, ending at 95 each.
    void fit() {
        const int count = int(wanted_.size());
        if (count == 0) return;
        QHeaderView* header = table_->horizontalHeader();
        // Until the table is on screen its width means nothing: it keeps the design widths.
        const int room = table_->isVisible() ? table_->viewport()->width() : 0;
        // A hidden column takes no room; when the column that gives way is hidden, the last shown
        // one does.
        int give_way = give_way_;
        // Searches from the right in visual order, since sections may have been moved. With all
        // columns hidden the index stays as it was and nothing is resized below.
        if (header->isSectionHidden(give_way))
            for (int visual = count - 1; visual >= 0; --visual)
                if (!header->isSectionHidden(header->logicalIndex(visual))) {
                    give_way = header->logicalIndex(visual);
                    break;
                }
        QList<int> widths = wanted_;
        QList<int> least(count);
        for (int c = 0; c < count; ++c) {
            if (header->isSectionHidden(c)) widths[c] = 0;
            // The first matching case wins. Floors are capped at the wanted width, so no column's
            // slack is negative: wanted 120, least 80 and heading 95 give 95.
            least[c] = header->isSectionHidden(c)                        ? 0
                       : by_hand_.contains(c) || keep_whole_.contains(c) ? wanted_[c]
                       : least_.contains(c) ? std::min(wanted_[c], std::max(least_[c], heading_width(table_, c)))
                                            : std::min(wanted_[c], heading_width(table_, c));
        }
        int total = 0;
        for (int w : widths) total += w;
        // A room of 0 skips both branches, and the wanted widths are applied unchanged.
        if (room > 0 && total < room) {
            widths[give_way] += room - total;
        } else if (room > 0 && total > room) {
            int excess = total - room;
            const int first = std::min(excess, widths[give_way] - least[give_way]);
            widths[give_way] -= first;
            excess -= first;
            int slack = 0;
            for (int c = 0; c < count; ++c)
                if (c != give_way) slack += widths[c] - least[c];
            // If even the floors do not fit, the share stops at 1 and the columns stay wider than
            // the view.
            if (excess > 0 && slack > 0) {
                const double share = std::min(1.0, double(excess) / slack);
                int taken = 0;
                for (int c = 0; c < count; ++c) {
                    if (c == give_way) continue;
                    // Rounding up makes the cuts cover the whole excess, and the cap on each step
                    // stops them from exceeding it: an excess of 10 over three slacks of 10 is
                    // taken as 4, 4 and 2.
                    const int cut = int(std::ceil((widths[c] - least[c]) * share));
                    const int step = std::min(cut, excess - taken);
                    widths[c] -= step;
                    taken += step;
                }
            }
        }
        fitting_ = true;
        // Hidden sections are skipped because resizing one would overwrite the size the header
        // gives it back when it is shown.
        for (int c = 0; c < count; ++c)
            if (!header->isSectionHidden(c)) header->resizeSection(c, widths[c]);
        fitting_ = false;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared with the viewport kept at the start: while the table is being destroyed its
        // children still send events, and the table is then no longer a scroll area to ask.
        if (watched != viewport_) return false;
        if (event->type() == QEvent::Show) fit();
        if (event->type() == QEvent::Resize) {
            auto* resize = static_cast<QResizeEvent*>(event);
            // A change of height alone leaves the room as it was, so no fit is needed.
            if (resize->size().width() != resize->oldSize().width()) fit();
        }
        return false;
    }

private:
    QTableView* table_;
    QWidget* viewport_ = nullptr;
    // Widths by logical column, each at least its heading at the start; later resizes outside
    // fit() replace them.
    QList<int> wanted_;
    int give_way_;
    QList<int> keep_whole_;  // columns that never shrink below their width (dates, phones)
    QMap<int, int> least_;   // columns that never shrink below these widths
    QSet<int> by_hand_;      // columns the user has sized: they keep their width
    bool fitting_ = false;
};
}  // namespace

void refit_columns(QTableView* table) {
    // ColumnFitter has no Q_OBJECT macro, so it is found by dynamic_cast rather than qobject_cast.
    // A table without a fitter is left alone.
    for (QObject* child : table->children())
        if (auto* fitter = dynamic_cast<ColumnFitter*>(child)) fitter->fit();
}

void fit_columns(QTableView* table, const QList<int>& widths, int give_way, const QList<int>& keep_whole,
                 const QMap<int, int>& least) {
    for (QObject* child : table->children())
        if (auto* old = dynamic_cast<ColumnFitter*>(child)) delete old;
    // An index out of range means the last column: 7 with four widths becomes 3. An empty list
    // gives -1, which is never used because fit() returns first.
    if (give_way < 0 || give_way >= widths.size()) give_way = int(widths.size()) - 1;
    new ColumnFitter(table, widths, give_way, keep_whole, least);
}

// selectedRows counts only rows selected in full, which the SelectRows behaviour from setup_table
// ensures. The number refers to the view's own model, so with a proxy it is the proxy's row.
std::optional<int> selected_row(const QTableView* table) {
    if (!table || !table->selectionModel()) return std::nullopt;
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().row();
}

}  // namespace style
