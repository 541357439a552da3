#pragma once
#include <QFrame>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QListView;
class QStringListModel;

// The list of suggestions under an editable combo box while the user types in it.
//
// It is a window that never takes the keyboard focus nor grabs the mouse (unlike the box's own
// drop-down list, a pop-up that swallows the click that closes it): the field keeps the focus,
// typing goes on in it, and a click anywhere else closes the list and lands where it was aimed.
// Up and Down move through the suggestions, Enter takes the marked one, Escape closes the list;
// a click takes a suggestion. Taking one makes it the box's current entry and emits the box's
// `activated`, as a choice from its own list does. The list closes when the field loses the
// focus or its window moves, hides or goes to the background.
class SuggestionListWidget : public QFrame {
public:
    explicit SuggestionListWidget(QComboBox* box);

    // Shows these suggestions under the box, or closes the list when there are none.
    void show_suggestions(const QStringList& items);
    QStringList suggestions() const;
    // The marked row, -1 when none.
    int current_row() const;
    QListView* list() const { return list_; }
    QComboBox* box() const { return box_; }
    void take(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void move_mark(int step);

    QComboBox* box_;
    QListView* list_;
    QStringListModel* model_;
    QPointer<QWidget> window_;
};
