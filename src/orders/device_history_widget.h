#pragma once
#include <QDate>
#include <QLabel>
#include <optional>

class DB;

// The editor's line under the serial number and IMEI listing the device's earlier orders;
// each ticket is a link that opens its order. Hidden when there are none.
class DeviceHistoryWidget : public QLabel {
    Q_OBJECT
public:
    explicit DeviceHistoryWidget(QWidget* parent = nullptr);
    // `today` tells which of the orders are still under warranty.
    void show_for(DB& db, std::optional<qint64> repair_id, const QString& serial, const QString& imei,
                  const QDate& today = QDate());

signals:
    void open_order(qint64 repair_id);
};
