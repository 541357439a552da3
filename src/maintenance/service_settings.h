#pragma once
// The settings table: the company details printed on documents, the currency and the two
// editable document texts. Every write inserts the key or replaces its value.
#include <QString>
#include <optional>

class DB;

struct CompanyDetails {
    QString name;
    QString phone;
    QString address;
    QString legal_form;
    QString inn;
    QString ogrn;
    QString currency;
};

struct DocumentTexts {
    QString receipt;
    QString act;
};

// What a save of the document texts did: refused (nothing written) or the texts stored.
struct TextsSave {
    std::optional<QString> refusal;
    DocumentTexts stored;
};

class ServiceSettings {
public:
    // As stored; absent keys read as empty, an absent currency as "₽".
    static CompanyDetails read_company(DB& db);
    // As stored; an absent key reads as that document's standard text.
    static DocumentTexts read_texts(DB& db);

    // Only an administrator saves the details: for any other role nothing is written and the
    // refusal is returned. Every field is trimmed; an empty currency is stored as "₽". All
    // seven keys are written in one transaction.
    static std::optional<QString> save_company(DB& db, const QString& role, const CompanyDetails& typed);
    // The texts printed on every receipt and act are the shop's: the role "admin" or
    // "manager" edits them, whatever individual permissions say (a test of the role, like the
    // details'); everyone else reads them.
    static bool may_edit_texts(const QString& role);
    static inline const QString TEXTS_REFUSAL =
        QStringLiteral("Изменять шаблоны документов могут только администратор и менеджеры.");
    // Refused for a role that may not edit them. Otherwise each text is trimmed of blanks and
    // line breaks at both ends; an empty one is stored as the standard text. Both keys in one
    // transaction.
    static TextsSave save_texts(DB& db, const QString& role, const DocumentTexts& typed);
    static DocumentTexts standard_texts();
};
