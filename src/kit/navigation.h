#pragma once
// What a page or a dialog may ask of the window that hosts it: show a page, open an order or a
// customer, leave the order editor, open an order's document, sign out or close. The main window
// implements it, so no page knows the window. Pages learn of data changes from the notifier
// (store/data_changes.h), never from here.
#include <QString>
#include <QtGlobal>
#include <optional>

class QWidget;

class Navigation {
public:
    // The window the pages live in; dialogs are shown over it.
    virtual QWidget* host_window() = 0;
    // Shows the page registered under `key` ("repairs", "customers", ...).
    virtual void show_page(const QString& key) = 0;
    // Asks before the editor's unsaved changes would be lost; true: go on.
    virtual bool may_leave_editor() = 0;
    // Leaving the order editor for another page: asks first when the form holds unsaved
    // changes; on yes they are given up. True: go on.
    virtual bool leave_editor() = 0;

    // An empty order card (the editor checks the right to create).
    virtual void new_repair() = 0;
    // The order selected in the list, in the editor (the editor checks the right).
    virtual void open_repair() = 0;
    // Opens this order in the editor (asking first when the card holds unsaved changes).
    virtual void open_repair(qint64 repair_id) = 0;
    // Loads this order into the editor at once: the caller has checked the right and is not
    // on the editor page.
    virtual void show_repair(qint64 repair_id) = 0;
    // The order list filtered to the ready orders waiting too long, on screen.
    virtual void show_waiting_orders() = 0;
    // The order selected in the order list, if any.
    virtual std::optional<qint64> selected_repair_id() const = 0;
    // Leaves the editor (asking about unsaved changes) and shows the customer's card, when the
    // customers page is built for this user.
    virtual void open_customer(qint64 customer_id) = 0;
    // Offers services ("service") or stock parts ("part") in the order editor's line source box.
    virtual void prepare_item_source(const QString& item_type, bool silent) = 0;
    // Produces and opens the order's document of the given kind ("receipt", "act", ...).
    virtual void open_order_document(qint64 repair_id, const QString& kind) = 0;

    // Signs out. With unsaved changes in the order card it asks first, unless `ask_first` is
    // false (after a restore the data under the form is gone anyway).
    virtual void switch_user(bool ask_first) = 0;
    // Closes the database, then the window; the program ends.
    virtual void close_window() = 0;
    // True once the window has been closed or signed out.
    virtual bool closing() const = 0;

protected:
    ~Navigation() = default;
};
