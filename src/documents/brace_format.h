#pragma once
// Brace templates: "{name}" and "{name:spec}" fields, "{{" and "}}" for literal braces, with
// a field format of the form [[fill]align][sign][#][0][width][grouping][.precision][type] for
// text and integer values.
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace brace {

using Value = std::variant<QString, qint64>;
// The value of a field name, or nothing when the name is not known.
using Lookup = std::function<std::optional<Value>(const QString& name)>;

// The template with every field replaced. A name that is not known stands for the text
// "{name}", to which the field's format applies. Nothing when the template is malformed (a lone
// brace, a positional field, attribute or index access, a conversion, a nested field) or a
// format does not suit its value.
std::optional<QString> format(const QString& tmpl, const Lookup& lookup);

// One value under one field format; nothing when the format does not suit it.
std::optional<QString> format_value(const Value& value, const QString& spec);

}  // namespace brace
