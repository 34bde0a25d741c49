#pragma once
// An instrument whose answers a test sets: its address and labels file name, and the entries its
// error queue answers with. It counts what it is asked, and when it is deleted.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>

#include "instrument/Instrument.h"

class ScriptedInstrument : public CInstrument {
public:
    struct ErrorEntry {
        ViStatus status = VI_SUCCESS;
        std::int32_t code = 0;
        std::string message;
    };

    explicit ScriptedInstrument(bool live = false, int* deletions = nullptr) : m_deletions(deletions)
    {
        m_live = live ? 1 : 0;
    }
    ~ScriptedInstrument() override
    {
        if (m_deletions != nullptr) {
            ++*m_deletions;
        }
    }

    void SelfTest(char* text) override { std::snprintf(text, kInstrumentTextSize, "%s", "scripted"); }

    // Answers the queued entries in order, then `repeatedError` for ever if it is set, else code 0.
    void ErrorQuery(std::int32_t* code, char* message) override
    {
        ++errorQueries;
        ErrorEntry entry{VI_SUCCESS, 0, "None"};
        if (!errors.empty()) {
            entry = errors.front();
            errors.pop_front();
        } else if (repeatedError) {
            entry = *repeatedError;
        }
        m_lastStatus = entry.status;
        if (fillWholeMessage) {
            // A driver that fills the buffer to its last byte, without a terminating zero.
            for (int i = 0; i < kInstrumentTextSize; ++i) {
                message[i] = 'x';
            }
        } else {
            std::snprintf(message, kInstrumentTextSize, "%s", entry.message.c_str());
        }
        // Also on a failed query: what a driver leaves behind then is not to be trusted.
        *code = entry.code;
    }

    ViStatus GetLastStatus() override { return m_lastStatus; }

    std::string GetAddressString() override
    {
        ++addressQueries;
        return address;
    }

    std::string GetLabelsFileName() override
    {
        ++labelsFileNameQueries;
        return labelsFileName;
    }

    std::deque<ErrorEntry> errors;
    std::optional<ErrorEntry> repeatedError;
    bool fillWholeMessage = false;
    std::string address = "VXI0::112::INSTR";
    std::string labelsFileName = "kvm4410.lbl";
    int errorQueries = 0;
    int addressQueries = 0;
    int labelsFileNameQueries = 0;

private:
    ViStatus m_lastStatus = VI_SUCCESS;
    int* m_deletions;
};
