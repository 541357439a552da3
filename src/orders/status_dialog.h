#pragma once
#include <QDialog>
#include <functional>

class QComboBox;
class QPushButton;

// "Изменить статус": the order's ticket, a list of the eight statuses and "Сохранить".
// Enter in the list acts as "Сохранить"; Escape closes without a change. What "Сохранить"
// does is the caller's `on_save`, which accepts the dialog or leaves it open.
class StatusDialog : public QDialog {
    Q_OBJECT
public:
    StatusDialog(const QString& ticket, const QString& status, QWidget* parent);
    void set_on_save(std::function<void()> on_save) { on_save_ = std::move(on_save); }
    QString chosen_status() const;
    QComboBox* status_box() const { return status_box_; }
    QPushButton* save_button() const { return save_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void save();
    QComboBox* status_box_;
    QPushButton* save_;
    std::function<void()> on_save_;
};
