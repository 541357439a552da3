/*
 * Shows a list window below a combo box and works it from the events of other widgets. The
 * constructor puts an event filter on the box and its line edit, and showing the list adds one on
 * the window around them. The filter turns keys into moves of the mark or a choice, and a lost
 * focus or a moved window into hiding. Clicks and Enter both end in take(), which writes the
 * choice back to the box.
 */
#include "kit/suggestion_list_widget.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QStringListModel>
#include <QVBoxLayout>

#include "kit/ui_guard.h"

namespace {
// The most rows visible without scrolling, and also the step of Page Up and Page Down.
const int MAX_ROWS = 8;
}

SuggestionListWidget::SuggestionListWidget(QComboBox* box)
    : QFrame(box, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      box_(box),
      list_(new QListView(this)),
      model_(new QStringListModel(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("suggestionFrame"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    list_->setObjectName(QStringLiteral("suggestionList"));
    list_->setModel(model_);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setUniformItemSizes(true);
    list_->setMouseTracking(true);
    list_->setTextElideMode(Qt::ElideRight);
    layout->addWidget(list_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) { take(index.row()); });

    box_->installEventFilter(this);
    // A combo box has a line edit only while it is editable, so it must be made editable before
    // this list is built; a line edit set later is not watched.
    if (box_->lineEdit()) box_->lineEdit()->installEventFilter(this);
}

QStringList SuggestionListWidget::suggestions() const { return model_->stringList(); }

// A view can have a current row that is not highlighted. Requiring both keeps Enter from taking a
// row the user never saw marked.
int SuggestionListWidget::current_row() const {
    const QModelIndex current = list_->currentIndex();
    return current.isValid() && list_->selectionModel()->isSelected(current) ? current.row() : -1;
}

void SuggestionListWidget::show_suggestions(const QStringList& items) {
    if (items.isEmpty() || !box_->isVisible()) {
        hide();
        return;
    }
    model_->setStringList(items);
    // Each new list starts unmarked, so Enter leaves the typed text alone until the user moves to
    // a row.
    list_->selectionModel()->clear();
    list_->setCurrentIndex(QModelIndex());
    list_->scrollToTop();
    // Follow the window the box is in, so that moving or leaving it closes the list.
    if (window_ != box_->window()) {
        if (window_) window_->removeEventFilter(this);
        window_ = box_->window();
        window_->installEventFilter(this);
    }
    place();
    show();
    raise();
}

void SuggestionListWidget::place() {
    // The sheet's row heights apply once a widget is polished; without this the first list would
    // be measured unstyled.
    ensurePolished();
    list_->ensurePolished();
    const int rows = std::min<int>(MAX_ROWS, model_->rowCount());
    const int row_height = std::max(list_->sizeHintForRow(0), 30);
    const int frame = list_->frameWidth() * 2 + 6;  // the list's border and its 2 px padding
    // With 30 px rows and a frame width of 1, three suggestions take 3 * 30 + 8 = 98 px; twenty
    // are cut to eight rows, 248 px, and scroll.
    const int height = rows * row_height + frame;
    QPoint at = box_->mapToGlobal(QPoint(0, box_->height() + 2));
    if (const QScreen* screen = box_->screen()) {
        const QRect room = screen->availableGeometry();
        // A list that would pass the bottom of the screen goes above the box. For a box at y 900,
        // a 248 px list starts at 900 - 248 - 2 = 650.
        if (at.y() + height > room.bottom()) at.setY(box_->mapToGlobal(QPoint(0, 0)).y() - height - 2);
    }
    setGeometry(QRect(at, QSize(box_->width(), height)));
}

void SuggestionListWidget::move_mark(int step) {
    const int count = model_->rowCount();
    if (count == 0) return;
    // With nothing marked, a step down starts at the first row and a step up at the last. After
    // that the mark stops at the ends: from row 6 of 10, Page Down aims at 14 and lands on 9.
    const int row = current_row() < 0 ? (step > 0 ? 0 : count - 1) : std::clamp(current_row() + step, 0, count - 1);
    const QModelIndex index = model_->index(row);
    list_->setCurrentIndex(index);
    list_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    list_->scrollTo(index);
}

void SuggestionListWidget::take(int row) {
    // Copied before the box changes, since a handler of its signals may show other suggestions and
    // replace the model's rows.
    const QStringList items = model_->stringList();
    hide();
    if (row < 0 || row >= items.size()) return;
    // The box holds the same entries as the list; a label listed twice is told apart by its place.
    int index = row < box_->count() && box_->itemText(row) == items[row] ? row : box_->findText(items[row]);
    // A suggestion the box does not hold is added to it, because the choice is passed on as an
    // index.
    if (index < 0) {
        box_->addItem(items[row]);
        index = box_->count() - 1;
    }
    box_->setCurrentIndex(index);
    // setCurrentIndex() does not emit `activated`, which Qt keeps for a choice by the user, so it
    // is sent by hand.
    emit box_->activated(index);
    // Puts the cursor at the end with nothing selected, so further typing adds to the text instead
    // of replacing it.
    if (box_->lineEdit()) box_->lineEdit()->end(false);
}

bool SuggestionListWidget::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Hide:
            case QEvent::WindowDeactivate:
                hide();
                break;
            default:
                break;
        }
        // The window is only observed, so its events go on to it.
        return false;
    }
    if (event->type() == QEvent::FocusOut || event->type() == QEvent::Hide) {
        hide();
        return false;
    }
    // While the list is hidden, keys reach the field untouched.
    if (event->type() != QEvent::KeyPress || !isVisible()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
        case Qt::Key_Down:
            move_mark(1);
            return true;
        case Qt::Key_Up:
            move_mark(-1);
            return true;
        case Qt::Key_PageDown:
            move_mark(MAX_ROWS);
            return true;
        case Qt::Key_PageUp:
            move_mark(-MAX_ROWS);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current_row() < 0) {
                hide();
                return false;
            }
            // Taking a row runs the handlers of `activated`, so it goes behind the same guard as a
            // button's command.
            run_guarded([this] { take(current_row()); });
            return true;
        case Qt::Key_Escape:
            hide();
            // Swallowed here, or the same Escape could also close a dialog around the field.
            return true;
        default:
            return false;
    }
}
