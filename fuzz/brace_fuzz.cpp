// Brace templates and the document renderer: whatever the template, formatting either refuses
// it or returns a text; a template without braces comes back as it is, and the rendered
// document text never carries markup of its own.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "documents/brace_format.h"
#include "documents/document_templates.h"

namespace {

const Row& order_row() {
    static const Row row(std::make_shared<const QStringList>(QStringList{
                             "ticket_no", "received_at", "c_name", "c_phone", "device_type", "brand", "model", "issue",
                             "status", "final_cost", "paid_amount", "warranty_days", "master_name"}),
                         QVariantList{"A-100", "2024-03-05 10:00:00", "Иванов <И.И.>", "+7 900", "Телефон", "", "X1",
                                      "не & включается", "Новый", 1500.5, 200.0, 30, "Петров"});
    return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks what the rest feeds.
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
        case 0: {
            const brace::Lookup lookup = [](const QString& name) -> std::optional<brace::Value> {
                if (name == QLatin1String("n")) return brace::Value(qint64(-1234567));
                if (name == QLatin1String("t")) return brace::Value(QStringLiteral("тест"));
                return std::nullopt;
            };
            const auto out = brace::format(text, lookup);
            if (!text.contains(QLatin1Char('{')) && !text.contains(QLatin1Char('}')) && (!out || *out != text))
                std::abort();
            break;
        }
        case 1:
            (void)brace::format_value(brace::Value(qint64(data[0]) * -987654321LL), text);
            (void)brace::format_value(brace::Value(text), text);
            break;
        default: {
            SettingsMap settings{{"service_name", "Сервис & Ко"}};
            QString out = DocumentTemplates::render_document_template(text, order_row(), settings, 1700.25);
            out.remove(QLatin1String("<br/>"));
            if (out.contains(QLatin1Char('<')) || out.contains(QLatin1Char('>'))) std::abort();
            break;
        }
    }
    return 0;
}
