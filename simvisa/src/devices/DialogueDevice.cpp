#include "devices/DialogueDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

#include "yaml/YamlReading.h"

namespace simvisa {

namespace {

using Value = DialogueDevice::Value;

constexpr std::size_t kMaxQueued = 64;  // error entries kept per queue

// A text with "{...}" fields, split into the literal parts around them.
struct Pattern {
    std::vector<std::string> literals;      // one more than fields
    std::vector<std::string> fieldFormats;  // what follows ':' inside each field
};

std::optional<Pattern> SplitPattern(std::string_view text)
{
    Pattern pattern;
    pattern.literals.emplace_back();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            pattern.literals.back().push_back(c);
            ++i;
        } else if (c == '{') {
            const std::size_t close = text.find('}', i);
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view field = text.substr(i + 1, close - i - 1);
            const std::size_t colon = field.find(':');
            if (colon == std::string_view::npos ? !field.empty() : colon != 0) return std::nullopt;
            pattern.fieldFormats.emplace_back(colon == std::string_view::npos ? "" : field.substr(colon + 1));
            pattern.literals.emplace_back();
            i = close;
        } else if (c == '}') {
            return std::nullopt;
        } else {
            pattern.literals.back().push_back(c);
        }
    }
    return pattern;
}

// The subset of Python's format mini-language that such files use: [0][width][.precision][type].
struct FieldFormat {
    bool zero = false;
    int width = 0;
    int precision = -1;
    char type = 0;
};

std::optional<FieldFormat> ParseFieldFormat(std::string_view text)
{
    FieldFormat layout;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '0') {
        layout.zero = true;
        ++i;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && layout.width < 1000)
        layout.width = layout.width * 10 + (text[i++] - '0');
    if (i < text.size() && text[i] == '.') {
        layout.precision = 0;
        ++i;
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && layout.precision < 100)
            layout.precision = layout.precision * 10 + (text[i++] - '0');
    }
    if (i < text.size()) {
        layout.type = text[i++];
        if (std::string_view("dfFeEgGs").find(layout.type) == std::string_view::npos) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return layout;
}

// Python's str() of a float: the shortest text that reads back to the same value.
std::string ShortestReal(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e16) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return buffer;
    }
    char buffer[40];
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
        if (std::strtod(buffer, nullptr) == value) break;
    }
    return buffer;
}

std::string Format(const Value& value, const FieldFormat& layout)
{
    char buffer[512];
    const double real = value.type == Value::Type::Int ? static_cast<double>(value.integer) : value.real;
    std::string text;
    bool number = value.type != Value::Type::Str;
    switch (layout.type) {
        case 'd':
            // A real value may lie far beyond any integer type: its whole part is printed as a real
            // (+ 0.0 turns the -0 of a small negative value into 0).
            if (value.type == Value::Type::Int)
                std::snprintf(buffer, sizeof buffer, "%lld", value.integer);
            else
                std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(value.real) + 0.0);
            text = buffer;
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            const char format[] = {'%', '.', '*', layout.type, '\0'};
            std::snprintf(buffer, sizeof buffer, format, layout.precision < 0 ? 6 : layout.precision, real);
            text = buffer;
            break;
        }
        default:
            if (value.type == Value::Type::Int)
                text = std::to_string(value.integer);
            else if (value.type == Value::Type::Float)
                text = ShortestReal(value.real);
            else
                text = value.text;
            if (layout.type == 's' && layout.precision >= 0 &&
                text.size() > static_cast<std::size_t>(layout.precision)) {
                text.resize(static_cast<std::size_t>(layout.precision));
            }
            number = number && layout.type != 's';
    }
    if (text.size() < static_cast<std::size_t>(layout.width)) {
        const std::size_t pad = static_cast<std::size_t>(layout.width) - text.size();
        if (!number)
            text.append(pad, ' ');
        else if (layout.zero)
            text.insert(text[0] == '-' ? 1 : 0, pad, '0');
        else
            text.insert(0, pad, ' ');
    }
    return text;
}

std::string FormatAll(const std::string& patternText, const Value& value)
{
    const std::optional<Pattern> pattern = SplitPattern(patternText);
    std::string text = pattern->literals[0];
    for (std::size_t i = 0; i < pattern->fieldFormats.size(); ++i) {
        text += Format(value, *ParseFieldFormat(pattern->fieldFormats[i]));
        text += pattern->literals[i + 1];
    }
    return text;
}

std::optional<Value> Convert(std::string_view text, Value::Type type)
{
    Value value;
    value.type = type;
    value.text = std::string(text);
    if (type == Value::Type::Str) return value;
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    if (type == Value::Type::Int) {
        value.integer = std::strtoll(value.text.c_str(), &end, 10);
        value.real = static_cast<double>(value.integer);
    } else {
        value.real = std::strtod(value.text.c_str(), &end);
        if (!std::isfinite(value.real)) return std::nullopt;
    }
    if (end != value.text.c_str() + value.text.size()) return std::nullopt;
    return value;
}

std::string ErrorKind(int code)
{
    if (code <= -100 && code > -200) return "command_error";
    if (code <= -200 && code > -300) return "execution_error";
    if (code <= -400 && code > -500) return "query_error";
    return "device_error";
}

void CheckPattern(const YAML::Node& node, const std::string& text, std::size_t maxFields,
                  std::size_t minFields)
{
    const std::optional<Pattern> pattern = SplitPattern(text);
    if (!pattern) Fail(node, "\"" + text + "\" is not a format text");
    if (pattern->fieldFormats.size() > maxFields || pattern->fieldFormats.size() < minFields) {
        Fail(node, "\"" + text + "\" must hold " + (minFields ? "exactly one" : "at most one") + " {} field");
    }
    for (const std::string& fieldFormat : pattern->fieldFormats) {
        if (!ParseFieldFormat(fieldFormat))
            Fail(node, "the format \"{:" + fieldFormat + "}\" is not one that this library knows");
    }
}

std::optional<std::string> OptionalText(const YAML::Node& node, std::string_view what)
{
    if (!node || node.IsNull()) return std::nullopt;
    return Scalar(node, what);
}

DialogueDevice::Property ParseProperty(const std::string& name, const YAML::Node& node)
{
    CheckKeys(node, "property " + name, {"default", "getter", "setter", "specs"});
    DialogueDevice::Property property;
    property.name = name;
    Value::Type type = Value::Type::Str;
    const std::string initial = node["default"] ? Scalar(node["default"], "default") : std::string();
    if (const YAML::Node limits = node["specs"]) {
        CheckKeys(limits, "the value limits of property " + name, {"min", "max", "type", "valid"});
        if (limits["type"]) {
            const std::string typeName = Scalar(limits["type"], "type");
            if (typeName == "int")
                type = Value::Type::Int;
            else if (typeName == "float")
                type = Value::Type::Float;
            else if (typeName != "str")
                Fail(limits["type"], "type must be int, float or str");
        }
        for (const char* bound : {"min", "max"}) {
            if (!limits[bound]) continue;
            const std::optional<Value> limit = Convert(Scalar(limits[bound], bound), Value::Type::Float);
            if (!limit) Fail(limits[bound], std::string(bound) + " must be a number");
            (std::string_view(bound) == "min" ? property.min : property.max) = limit->real;
        }
        if (limits["valid"]) {
            if (!limits["valid"].IsSequence()) Fail(limits["valid"], "valid must be a list");
            for (const auto& entry : limits["valid"])
                property.valid.push_back(Scalar(entry, "a valid value"));
        }
    }
    const std::optional<Value> value = Convert(initial, type);
    if (!value) Fail(node, "the default of " + name + " does not fit its type");
    property.initial = *value;
    if (const YAML::Node getter = node["getter"]) {
        CheckKeys(getter, "getter of " + name, {"q", "r"});
        property.getterQuery = Scalar(getter["q"], "q");
        property.getterResponse = Scalar(getter["r"], "r");
        CheckPattern(getter["r"], *property.getterResponse, 1, 0);
    }
    if (const YAML::Node setter = node["setter"]) {
        CheckKeys(setter, "setter of " + name, {"q", "r", "e"});
        property.setterQuery = Scalar(setter["q"], "q");
        CheckPattern(setter["q"], *property.setterQuery, 1, 1);
        property.setterResponse = OptionalText(setter["r"], "r");
        property.setterError = OptionalText(setter["e"], "e");
    }
    return property;
}

void ParseError(const YAML::Node& node, DialogueDevice::Description& description)
{
    if (node.IsScalar()) {
        description.errorResponses["command_error"] = node.Scalar();
        description.errorResponses["query_error"] = node.Scalar();
        return;
    }
    CheckKeys(node, "error", {"response", "status_register", "error_queue"});
    if (const YAML::Node response = node["response"]) {
        CheckMap(response, "response");
        for (const auto& entry : response) {
            description.errorResponses[Scalar(entry.first, "an error kind")] =
                Scalar(entry.second, "a response");
        }
    }
    if (const YAML::Node registers = node["status_register"]) {
        if (!registers.IsSequence()) Fail(registers, "status_register must be a list");
        for (const auto& entry : registers) {
            CheckMap(entry, "a status register");
            DialogueDevice::StatusRegister reg;
            for (const auto& field : entry) {
                const std::string key = Scalar(field.first, "a key");
                if (key == "q")
                    reg.query = Scalar(field.second, "q");
                else
                    reg.bits[key] = static_cast<int>(Integer(field.second, key, 0, 0xFFFF));
            }
            if (reg.query.empty()) Fail(entry, "a status register needs its query q");
            description.statusRegisters.push_back(std::move(reg));
        }
    }
    if (const YAML::Node queues = node["error_queue"]) {
        if (!queues.IsSequence()) Fail(queues, "error_queue must be a list");
        for (const auto& entry : queues) {
            CheckMap(entry, "an error queue");
            DialogueDevice::ErrorQueue queue;
            for (const auto& field : entry) {
                const std::string key = Scalar(field.first, "a key");
                if (key == "q")
                    queue.query = Scalar(field.second, "q");
                else if (key == "default")
                    queue.empty = Scalar(field.second, "default");
                else
                    queue.texts[key] = Scalar(field.second, key);
            }
            if (queue.query.empty()) Fail(entry, "an error queue needs its query q");
            description.errorQueues.push_back(std::move(queue));
        }
    }
}

}  // namespace

std::shared_ptr<const DialogueDevice::Description> DialogueDevice::Parse(const YAML::Node& device)
{
    CheckKeys(device, "a device", {"eom", "dialogues", "properties", "error"});
    auto description = std::make_shared<Description>();
    if (const YAML::Node eom = device["eom"]) {
        CheckMap(eom, "eom");
        for (const auto& entry : eom) {
            CheckKeys(entry.second, "eom", {"q", "r"});
            Terminators terminators;
            if (entry.second["q"]) terminators.query = Scalar(entry.second["q"], "q");
            if (entry.second["r"]) terminators.response = Scalar(entry.second["r"], "r");
            if (terminators.query.empty()) Fail(entry.second, "the query terminator q must not be empty");
            description->terminators[Scalar(entry.first, "an interface")] = terminators;
        }
    }
    if (const YAML::Node dialogues = device["dialogues"]) {
        if (!dialogues.IsSequence()) Fail(dialogues, "dialogues must be a list");
        for (const auto& dialogue : dialogues) {
            CheckKeys(dialogue, "a dialogue", {"q", "r"});
            description->dialogues.emplace_back(Scalar(dialogue["q"], "q"), OptionalText(dialogue["r"], "r"));
        }
    }
    if (const YAML::Node properties = device["properties"]) {
        CheckMap(properties, "properties");
        for (const auto& entry : properties) {
            description->properties.push_back(
                ParseProperty(Scalar(entry.first, "a property name"), entry.second));
        }
    }
    if (const YAML::Node error = device["error"]) ParseError(error, *description);
    return description;
}

DialogueDevice::DialogueDevice(std::shared_ptr<const Description> description)
    : m_description(std::move(description)),
      m_status(m_description->statusRegisters.size(), 0),
      m_queue(m_description->errorQueues.size())
{
    for (const Property& property : m_description->properties) m_values.push_back(property.initial);
}

std::optional<std::string> DialogueDevice::Receive(std::string_view message)
{
    for (std::size_t i = 0; i < m_description->statusRegisters.size(); ++i) {
        if (message == m_description->statusRegisters[i].query) {
            const int value = std::exchange(m_status[i], 0);
            return std::to_string(value);
        }
    }
    for (std::size_t i = 0; i < m_description->errorQueues.size(); ++i) {
        if (message == m_description->errorQueues[i].query) {
            if (m_queue[i].empty()) return m_description->errorQueues[i].empty;
            std::string entry = std::move(m_queue[i].front());
            m_queue[i].pop_front();
            return entry;
        }
    }
    for (const auto& [query, response] : m_description->dialogues) {
        if (message == query) return response;
    }
    for (std::size_t i = 0; i < m_description->properties.size(); ++i) {
        const Property& property = m_description->properties[i];
        if (property.getterQuery && message == *property.getterQuery) {
            return FormatAll(*property.getterResponse, m_values[i]);
        }
        if (!property.setterQuery) continue;
        const Pattern pattern = *SplitPattern(*property.setterQuery);
        const std::string& head = pattern.literals[0];
        const std::string& tail = pattern.literals[1];
        if (message.size() > head.size() + tail.size() && message.starts_with(head) &&
            message.ends_with(tail)) {
            return Set(i, message.substr(head.size(), message.size() - head.size() - tail.size()));
        }
    }
    return Record("command_error", nullptr);
}

std::optional<std::string> DialogueDevice::ReceiveOverlong()
{
    return Record("command_error", nullptr);
}

void DialogueDevice::NothingToRead()
{
    Record("query_error", nullptr);
}

int DialogueDevice::StatusByte() const
{
    const bool errors =
        std::any_of(m_queue.begin(), m_queue.end(), [](const auto& queue) { return !queue.empty(); });
    return errors ? 0x04 : 0;
}

void DialogueDevice::QueueError(const kvm4410::ScpiError& error)
{
    const std::string entry = std::to_string(error.code) + ",\"" + error.message + "\"";
    Record(ErrorKind(error.code), &entry);
}

// An error of the given kind: its bit in each status register, its entry in each error queue
// (the given entry, or the queue's own text for the kind), and the device's answer for the kind.
std::optional<std::string> DialogueDevice::Record(const std::string& kind, const std::string* entry)
{
    for (std::size_t i = 0; i < m_description->statusRegisters.size(); ++i) {
        const auto& bits = m_description->statusRegisters[i].bits;
        if (const auto bit = bits.find(kind); bit != bits.end()) m_status[i] |= bit->second;
    }
    for (std::size_t i = 0; i < m_description->errorQueues.size(); ++i) {
        const auto& texts = m_description->errorQueues[i].texts;
        const auto text = texts.find(kind);
        if (!entry && text == texts.end()) continue;
        if (m_queue[i].size() < kMaxQueued) m_queue[i].push_back(entry ? *entry : text->second);
    }
    const auto response = m_description->errorResponses.find(kind);
    if (entry || response == m_description->errorResponses.end()) return std::nullopt;
    return response->second;
}

std::optional<std::string> DialogueDevice::Set(std::size_t index, std::string_view text)
{
    const Property& property = m_description->properties[index];
    std::optional<Value> value = Convert(text, property.initial.type);
    bool valid = value.has_value();
    if (valid && value->type != Value::Type::Str) {
        valid = (!property.min || value->real >= *property.min) &&
                (!property.max || value->real <= *property.max);
    }
    if (valid && !property.valid.empty()) {
        bool listed = false;
        for (const std::string& allowed : property.valid) {
            const std::optional<Value> candidate = Convert(allowed, value->type);
            listed =
                listed || (candidate && (value->type == Value::Type::Str ? candidate->text == value->text
                                                                         : candidate->real == value->real));
        }
        valid = listed;
    }
    if (!valid) {
        if (property.setterError) return property.setterError;
        return Record("command_error", nullptr);
    }
    m_values[index] = std::move(*value);
    return property.setterResponse;
}

}  // namespace simvisa
