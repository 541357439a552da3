/*
 * Turns a filled order form into database rows, or into a result that says why nothing was stored.
 * save() passes one Checked through check_form(), the phone question and ask_about_handover(),
 * which fill it, and then to write(), which only reads it. The questions are asked before the
 * transaction opens, so write() compares the stored order with the loaded one a second time before
 * it changes anything. Inside the transaction the customer comes first, because the order row
 * needs its id, and then the order row, because payments, lines and history need the order's id.
 */
#include "orders/order_saver.h"

#include <algorithm>
#include <cmath>

#include "common/clock.h"
#include "common/formats.h"
#include "common/vocab.h"
#include "money/till_payments.h"
#include "orders/change_history.h"
#include "orders/customer_matcher.h"
#include "orders/editor_catalog.h"
#include "orders/payment_rules.h"
#include "orders/warranty.h"
#include "store/db.h"

namespace {

SaveResult refused(const QString& text) {
    SaveResult r;
    r.kind = SaveResult::Kind::Refused;
    r.message = text;
    return r;
}

// An unset id becomes an empty QVariant, not a number such as 0 that could be taken for a user id.
QVariant optional_id(const std::optional<qint64>& id) { return id ? QVariant(*id) : QVariant(); }

// Money read from the form, each amount to the kopeck.
struct Amounts {
    double estimated = 0;
    PaymentFigures figures;
    qint64 warranty = 0;
};

// One unreadable field gives up the whole set. The gross text must be readable even when the order
// has lines, although their total then takes its place: a gross of 500 beside lines worth 1200 is
// stored as 1200.
std::optional<Amounts> read_amounts(const OrderForm& form) {
    const auto est = PaymentRules::read(form.estimated_cost);
    const auto gross = PaymentRules::read(form.gross);
    const auto paid = PaymentRules::read(form.paid_amount);
    const auto discount = PaymentRules::read(form.discount);
    const auto warranty = formats::read_whole_or(form.warranty_days, 0);
    if (!est || !gross || !paid || !discount || !warranty) return std::nullopt;
    const double lines_total = OrderLines::total(form.lines);
    // These two arrive as numbers and do not pass through PaymentRules::read(), so their range is
    // checked here, before rounding.
    if (!formats::within_bounds(lines_total) || !formats::within_bounds(form.prepayment)) return std::nullopt;
    Amounts a;
    a.estimated = formats::round2(*est);
    a.figures = {formats::round2(form.lines.empty() ? *gross : lines_total), formats::round2(*discount),
                 formats::round2(form.prepayment), formats::round2(*paid)};
    a.warranty = *warranty;
    // The rules are applied to the rounded amounts, since those are the ones written to the order.
    if (a.estimated < 0 || !PaymentRules::valid(a.figures) || a.warranty < 0) return std::nullopt;
    return a;
}

// A phone that is already a customer's, under another name: the user says whose order it is.
// "Да" (also when there is nothing to ask) binds the order to that customer, "Нет" to a new one.
YesNoCancel ask_about_phone(DB& db, std::optional<qint64> selected, const QString& name, const QString& phone,
                            const AskYesNoCancel& ask) {
    // The names are compared exactly once trimmed, so a difference in letter case alone is enough
    // to ask. The typed name comes in already trimmed by check_form().
    const auto owner = CustomerMatcher::phone_owner(db, selected, phone);
    if (!owner || owner->full_name.trimmed() == name) return YesNoCancel::Yes;
    if (!ask) return YesNoCancel::Cancel;
    return ask(CustomerMatcher::same_phone_question(phone, owner->full_name.trimmed(), name));
}

SaveResult cancelled() {
    SaveResult r;
    r.kind = SaveResult::Kind::Cancelled;
    return r;
}

SaveResult failed(const QString& text) {
    SaveResult r;
    r.kind = SaveResult::Kind::Failed;
    r.message = text;
    return r;
}

}  // namespace

std::optional<QString> OrderSaver::status_for(const QString& typed, const QString& stored) {
    // This comes before the list so that an order whose stored status is not in STATUS_VALUES can
    // still be saved with that status untouched.
    if (!stored.isEmpty() && typed == stored) return stored;
    const QString t = typed.trimmed();
    // The list's own spelling is returned, not the typed one, because later steps compare the
    // status with STATUS_READY and STATUS_ISSUED letter by letter.
    for (const QString& s : STATUS_VALUES)
        if (t.compare(s, Qt::CaseInsensitive) == 0) return s;
    return std::nullopt;
}

std::optional<QString> OrderSaver::stored_date(const QString& typed, const QString& stored_shown,
                                               const QString& stored) {
    const QString t = typed.trimmed();
    // An empty stored value never counts as unchanged, so a new order's text has to pass the date
    // reader.
    const bool unchanged = !stored.isEmpty() && t == stored_shown.trimmed();
    // A stored intake time with its clock part stays while the field still shows its date.
    if (unchanged && !formats::iso_date_error(stored)) return stored;
    // An unchanged text gets here only when its stored form is not a valid ISO date. If the form
    // reader understands it, the save rewrites it in ISO form.
    if (auto iso = formats::read_form_date(t)) return iso;
    // A text from an older version that no reader takes is not the user's typing: it stays
    // until someone changes it.
    if (unchanged) return stored;
    return std::nullopt;
}

bool OrderSaver::same_row(const Row& loaded, const Row& stored) {
    // Without this, an empty loaded row would match a stored row that has no columns.
    if (loaded.empty()) return false;
    // Only the stored row's columns are walked. Extra columns in the loaded row, such as the
    // joined customer and technician names, do no harm, while a column missing from it counts as a
    // change.
    for (const QString& column : stored.columns()) {
        if (!loaded.has(column)) return false;
        if (loaded[column] != stored[column]) return false;
    }
    return true;
}

// What the checks of one save found, carried through the questions to the write.
struct OrderSaver::Checked {
    bool is_new = false;
    // Stays empty for a new order.
    Row before;  // the stored row of a stored order
    QString before_status;
    QString status;
    Amounts amounts;
    QString received, due;
    QString name, phone, email;
    bool new_for_phone = false;  // "Нет" to the phone question: a new customer with that phone
    QString payment_method;
    // Once set, this sum is also included in amounts.figures.paid, so code that needs the form's
    // own paid amount has to subtract it.
    double booked = 0;  // the debt booked by the hand-over
};

SaveResult OrderSaver::save(const OrderForm& form, const AskHandover& ask_handover,
                            const AskYesNoCancel& ask_customer) {
    Checked c;
    if (std::optional<SaveResult> refusal = check_form(form, c)) return *refusal;
    const YesNoCancel phone_answer = ask_about_phone(db_, form.selected_customer_id, c.name, c.phone, ask_customer);
    if (phone_answer == YesNoCancel::Cancel) return cancelled();
    // Yes also covers the case where no question was needed, so only an explicit No forces a new
    // customer.
    c.new_for_phone = phone_answer == YesNoCancel::No;
    if (!ask_about_handover(form, ask_handover, c)) return cancelled();
    return write(form, c);
}

std::optional<SaveResult> OrderSaver::check_form(const OrderForm& form, Checked& c) const {
    // The absence of an order id alone decides between insert and update, and also which
    // permission is required.
    c.is_new = !form.repair_id;
    if (!db_.has_permission(user_, c.is_new ? "repairs.create" : "repairs.edit")) return refused(NO_RIGHT);
    if (!c.is_new) {
        auto stored = db_.one("SELECT * FROM repairs WHERE id = ?", {*form.repair_id});
        if (!stored) return failed(QStringLiteral("Заказ не найден."));
        c.before = *stored;
        // Saving over a change made elsewhere (a hand-over from the list) would write the old
        // status and paid amount back.
        if (!same_row(form.loaded, c.before)) return refused(STALE);
    }
    c.before_status = c.is_new ? QString() : c.before.text(u"status");
    // A new order takes the first status of the list, whatever the form's status field says. It
    // therefore cannot be handed over in the save that creates it.
    const std::optional<QString> status =
        c.is_new ? std::optional<QString>(STATUS_VALUES.first()) : status_for(form.status, c.before_status);
    if (!status) return refused(PICK_STATUS);
    c.status = *status;

    // Every check comes before the questions, so nothing is asked for a save that would be
    // refused.
    const std::optional<Amounts> amounts = read_amounts(form);
    if (!amounts) return refused(BAD_AMOUNTS);
    c.amounts = *amounts;
    if (form.model.trimmed().isEmpty() || form.issue.trimmed().isEmpty()) return refused(NEED_MODEL_ISSUE);
    // The ticket is checked for new orders only, because the update of a stored order does not
    // write its number.
    if (c.is_new && form.ticket_no.trimmed().isEmpty()) return refused(NEED_TICKET);
    if (c.is_new && form.ticket_no.trimmed().size() > MAX_TICKET_LENGTH) return refused(LONG_TICKET);
    // Nothing is asked for a ticket the insert would refuse.
    if (c.is_new && ticket_in_use(db_, form.ticket_no.trimmed())) return refused(DUPLICATE_TICKET);
    const Row& before = c.before;
    // An empty intake date means the clock's current date, for stored orders too. The field is
    // compared with the first ten characters of the stored text, the length of an ISO date, so a
    // clock part after them does not make it look edited.
    const std::optional<QString> received =
        form.received_at.trimmed().isEmpty()
            ? std::optional<QString>(date_str(clock_))
            : stored_date(form.received_at, before.text(u"received_at").left(10), before.text(u"received_at"));
    if (!received) return refused(BAD_RECEIVED_DATE);
    // Unlike the intake date, an empty planned date is allowed and is stored as empty text.
    const std::optional<QString> due =
        form.due_date.trimmed().isEmpty()
            ? std::optional<QString>(QString())
            : stored_date(form.due_date, before.text(u"due_date"), before.text(u"due_date"));
    if (!due) return refused(BAD_DUE_DATE);
    c.received = *received;
    c.due = *due;
    // This is an early answer, before the questions. A StockShortageError raised later, during the
    // write, still ends the save as Failed.
    if (!OrderLines::parts_available(db_, form.repair_id, form.lines)) return refused(SHORT_STOCK);
    c.name = form.customer_name.trimmed();
    c.phone = form.customer_phone.trimmed();
    c.email = form.customer_email.trimmed();
    if (c.name.isEmpty() || c.phone.isEmpty()) return refused(NEED_CUSTOMER);
    return std::nullopt;
}

bool OrderSaver::ask_about_handover(const OrderForm& form, const AskHandover& ask_handover, Checked& c) const {
    c.payment_method = form.payment_method;
    // Only the move into the issued status counts. Saving an order that is already issued asks
    // nothing and books no debt here.
    const bool handover = !c.is_new && c.status == STATUS_ISSUED && c.before_status != STATUS_ISSUED;
    if (!handover) return true;
    PaymentFigures& figures = c.amounts.figures;
    // The debt is the form's: the final cost and the paid amount this save stores.
    const HandoverInfo info =
        Handover::info(c.before.text(u"ticket_no"), figures.total(), figures.paid, form.payment_method);
    // The question is asked even when there is no debt, as it also confirms the hand-over. Without
    // a function to ask with, the hand-over counts as declined.
    const std::optional<QString> method = ask_handover ? ask_handover(info) : std::nullopt;
    if (!method) return false;
    // The debt is taken as paid in full: with 400 paid and a debt of 600, booked becomes 600 and
    // paid becomes 1000. The method chosen in the question replaces the form's only in this case.
    if (info.debt > 0) {
        c.booked = info.debt;
        figures.paid = formats::round2(figures.paid + c.booked);
        c.payment_method = *method;
    }
    return true;
}

SaveResult OrderSaver::write(const OrderForm& form, const Checked& c) {
    const QString now = now_str(clock_);
    const qint64 user_id = user_.integer(u"id");
    const bool status_changed = c.status != c.before_status;
    SaveResult result;
    try {
        // The returns below leave this scope without reaching commit(), which is what keeps a
        // refused save from storing a part of itself.
        Transaction tx(db_);
        if (!c.is_new) {
            // Checked again inside the transaction that writes: the questions let the program
            // run meanwhile.
            const auto now_stored = db_.one("SELECT * FROM repairs WHERE id = ?", {*form.repair_id});
            if (!now_stored) return failed(QStringLiteral("Заказ не найден."));
            if (!same_row(form.loaded, *now_stored)) return refused(STALE);
        }
        // May add a customer, so it has to stay inside the transaction: a ticket refused just
        // below must not leave that customer behind.
        const qint64 customer_id = CustomerMatcher::get_or_create(db_, clock_, form.selected_customer_id, c.name,
                                                                  c.phone, c.email, c.new_for_phone);
        const std::optional<qint64> written = write_order_row(form, c, customer_id, now);
        if (!written) return refused(DUPLICATE_TICKET);
        const qint64 repair_id = *written;

        // The hand-over's debt is taken off here because book_cash() books it separately, under
        // the method chosen in the question. With 1000 paid of which 600 is booked, this call gets
        // 400 and the form's own method. Passing 1000 would count the 600 twice.
        TillPayments::book_paid_change(db_, clock_, user_id, repair_id, c.before,
                                       formats::round2(c.amounts.figures.paid - c.booked), form.payment_method);
        if (c.is_new) Warranty::link(db_, clock_, repair_id, form.warranty_of);
        if (c.booked > 0)
            Handover::book_cash(db_, clock_, user_id, repair_id, c.before.text(u"ticket_no"), c.booked,
                                c.payment_method);
        OrderLines::sync_repair_items(db_, clock_, user_id, repair_id, form.lines);
        // A new order has an empty previous status, so its creation also gets a history row, with
        // an empty old_status.
        if (status_changed)
            db_.exec(
                "INSERT INTO status_history(repair_id, old_status, new_status, changed_by, changed_at, comment) "
                "VALUES(?, ?, ?, ?, ?, '')",
                {repair_id, c.before_status, c.status, user_id, now});
        // Runs after the order row and its lines are written and gets the row as it was before
        // them, so it has to stay below those steps.
        ChangeHistory::record_repair_changes(db_, clock_, user_id, repair_id, c.before);
        // Read back before the commit, so that the result carries exactly what this save wrote.
        // The editor needs that row as its next loaded state, or its following save would be
        // refused as stale.
        const auto stored = db_.one("SELECT * FROM repairs WHERE id = ?", {repair_id});
        tx.commit();
        if (stored) result.stored = *stored;

        // Set only after the commit has gone through: a DbError thrown by the commit itself ends
        // in the handler below and is reported as Failed.
        result.kind = SaveResult::Kind::Saved;
        result.repair_id = repair_id;
        result.created = c.is_new;
        result.status_changed = status_changed;
        result.issued = status_changed && c.status == STATUS_ISSUED;
        result.customer_id = customer_id;
        result.payment_method = c.payment_method;
        result.paid_amount = c.amounts.figures.paid;
        result.booked = c.booked;
    } catch (const StockShortageError& e) {
        result.kind = SaveResult::Kind::Failed;
        result.message = e.text();
    } catch (const DbError& e) {
        // The unique constraint backs up the ticket lookups made earlier, and the user gets the
        // same refusal from either.
        if (e.is_unique_violation(QStringLiteral("repairs.ticket_no"))) return refused(DUPLICATE_TICKET);
        result.kind = SaveResult::Kind::Failed;
        result.message = e.message();
    }
    return result;
}

std::optional<qint64> OrderSaver::write_order_row(const OrderForm& form, const Checked& c, qint64 customer_id,
                                                  const QString& now) {
    // The order stores the values returned here, not the typed device texts.
    const CatalogValues cat = EditorCatalog::ensure_catalog_values(db_, form.device_type, form.brand, form.model);
    const PaymentFigures& f = c.amounts.figures;
    const double final_cost = f.total();
    // These 28 values are bound by position, so their order must match both COLUMNS and the SET
    // list of the update. A field added or moved here has to be added or moved in both. The
    // manager is the user who saves, on updates as well as on creation.
    const Params values{customer_id,
                        cat.device_type,
                        cat.brand,
                        cat.model,
                        form.serial_no.trimmed(),
                        form.imei.trimmed(),
                        form.appearance.trimmed(),
                        form.accessories.trimmed(),
                        form.issue.trimmed(),
                        form.diagnostics.trimmed(),
                        form.work_done.trimmed(),
                        form.parts_used.trimmed(),
                        form.internal_notes.trimmed(),
                        c.status,
                        form.priority,
                        optional_id(form.master_id),
                        user_.integer(u"id"),
                        c.amounts.estimated,
                        final_cost,
                        f.paid,
                        f.discount,
                        f.prepayment,
                        c.payment_method,
                        PaymentRules::payment_status(f.paid, final_cost),
                        c.amounts.warranty,
                        c.received,
                        c.due,
                        now};
    if (c.is_new) {
        static constexpr std::string_view COLUMNS =
            "customer_id, device_type, brand, model, serial_no, imei, appearance, accessories, issue, diagnostics, "
            "work_done, parts_used, internal_notes, status, priority, assigned_master_id, manager_id, "
            "estimated_cost, final_cost, paid_amount, discount, prepayment, payment_method, payment_status, "
            "warranty_days, received_at, due_date, updated_at";
        const QString ticket = form.ticket_no.trimmed();
        // Tickets equal ignoring letter case are one ticket (and one document file).
        if (ticket_in_use(db_, ticket)) return std::nullopt;
        Params p = values;
        // The two extra values match ticket_no and created_at, which the statement below appends
        // after COLUMNS.
        p << ticket << now;
        // One mark is there from the start and the loop adds one for each further value, 30 in
        // all, so the count follows the parameters.
        std::string marks = "?";
        for (qsizetype i = 1; i < p.size(); ++i) marks += ", ?";
        const std::string sql =
            "INSERT INTO repairs(" + std::string(COLUMNS) + ", ticket_no, created_at) VALUES(" + marks + ")";
        return db_.exec(sql, p).last_insert_id;
    }
    const bool status_changed = c.status != c.before_status;
    Params p = values;
    // ticket_no and created_at are left out on purpose of the list, so an update keeps both as
    // they were.
    std::string sql =
        "UPDATE repairs SET customer_id = ?, device_type = ?, brand = ?, model = ?, serial_no = ?, imei = ?, "
        "appearance = ?, accessories = ?, issue = ?, diagnostics = ?, work_done = ?, parts_used = ?, "
        "internal_notes = ?, status = ?, priority = ?, assigned_master_id = ?, manager_id = ?, "
        "estimated_cost = ?, final_cost = ?, paid_amount = ?, discount = ?, prepayment = ?, "
        "payment_method = ?, payment_status = ?, warranty_days = ?, received_at = ?, due_date = ?, "
        "updated_at = ?";
    // The time is written only on the change into the status. Later saves in the same status keep
    // it, leaving the status does not clear it, and a second change into it writes a new time.
    if (status_changed && c.status == STATUS_READY) {
        sql += ", completed_at = ?";
        p << now;
    }
    if (status_changed && c.status == STATUS_ISSUED) {
        sql += ", issued_at = ?";
        p << now;
    }
    // The id has to be appended last, after the optional time above, because the marks are filled
    // in the order they stand in the text.
    sql += " WHERE id = ?";
    p << *form.repair_id;
    db_.exec(sql, p);
    return *form.repair_id;
}
