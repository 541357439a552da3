#pragma once
#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

// "Изменить остаток": a small window, not modal, for typing the new quantity of one item.
// `on_save` gets the typed text and returns true when the window may close.
class StockQtyDialog : public QDialog {
    Q_OBJECT
public:
    StockQtyDialog(QWidget* parent, qint64 item_id, std::function<bool(qint64, const QString&)> on_save);

    qint64 item_id() const { return item_id_; }
    QLineEdit* field() const { return field_; }
    QPushButton* save_button() const { return save_; }
    void save();

private:
    qint64 item_id_;
    std::function<bool(qint64, const QString&)> on_save_;
    QLineEdit* field_ = nullptr;
    QPushButton* save_ = nullptr;
};
