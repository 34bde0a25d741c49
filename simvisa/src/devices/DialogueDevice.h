#pragma once
// A device written as dialogues, properties and error rules, in the layout of pyvisa-sim's
// definition files, so that such a description of a SCPI device loads as it is.

#include <yaml-cpp/yaml.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/SimulatedDevice.h"

namespace simvisa {

// What ends a message to the device (query) and an answer from it (response).
struct Terminators {
    std::string query = "\n";
    std::string response = "\n";
};

class DialogueDevice : public SimulatedDevice {
public:
    struct Value {
        enum class Type { Int, Float, Str } type = Type::Str;
        long long integer = 0;
        double real = 0;
        std::string text;
    };
    struct Property {
        std::string name;
        Value initial;
        std::optional<std::string> getterQuery, getterResponse;
        std::optional<std::string> setterQuery, setterResponse, setterError;
        std::optional<double> min, max;
        std::vector<std::string> valid;
    };
    struct StatusRegister {
        std::string query;
        std::map<std::string, int> bits;  // error kind -> bit value
    };
    struct ErrorQueue {
        std::string query;
        std::string empty;                         // the answer when nothing is queued
        std::map<std::string, std::string> texts;  // error kind -> entry
    };
    struct Description {
        std::map<std::string, Terminators> terminators;  // by "INTERFACE CLASS", e.g. "GPIB INSTR"
        std::vector<std::pair<std::string, std::optional<std::string>>> dialogues;
        std::vector<Property> properties;
        std::map<std::string, std::string> errorResponses;  // error kind -> answer
        std::vector<StatusRegister> statusRegisters;
        std::vector<ErrorQueue> errorQueues;
    };

    // Throws DescriptionError.
    static std::shared_ptr<const Description> Parse(const YAML::Node& device);

    explicit DialogueDevice(std::shared_ptr<const Description> description);

    std::optional<std::string> Receive(std::string_view message) override;
    std::optional<std::string> ReceiveOverlong() override;
    void NothingToRead() override;
    bool HasErrorQueue() const override { return !m_description->errorQueues.empty(); }
    void QueueError(const kvm4410::ScpiError& error) override;
    // Error available (bit 2) while an error queue holds an entry.
    int StatusByte() const override;

private:
    std::optional<std::string> Record(const std::string& kind, const std::string* entry);
    std::optional<std::string> Set(std::size_t index, std::string_view text);

    std::shared_ptr<const Description> m_description;
    std::vector<Value> m_values;
    std::vector<int> m_status;                     // one per status register
    std::vector<std::deque<std::string>> m_queue;  // one per error queue
};

}  // namespace simvisa
