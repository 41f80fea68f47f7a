// SPDX-License-Identifier: GPL-3.0-or-later
// The words of the listing: conditions in pkg notation and capabilities by name.
#include "packager/format/names.h"
#include "packager/sis9/reader.h"

namespace bw::sis9 {

using namespace bw::sis;

namespace {

using Op = Operator;

constexpr std::uint32_t kLanguageVariable = 0x1000;
constexpr std::uint32_t kRemoteInstallVariable = 0x1001;

// Capabilities by bit number.
constexpr const char* kCapabilities[] = {"TCB",
                                         "CommDD",
                                         "PowerMgmt",
                                         "MultimediaDD",
                                         "ReadDeviceData",
                                         "WriteDeviceData",
                                         "DRM",
                                         "TrustedUI",
                                         "ProtServ",
                                         "DiskAdmin",
                                         "NetworkControl",
                                         "AllFiles",
                                         "SwEvent",
                                         "NetworkServices",
                                         "LocalServices",
                                         "ReadUserData",
                                         "WriteUserData",
                                         "Location",
                                         "SurroundingsDD",
                                         "UserEnvironment"};

bool binary(std::uint32_t op) {
    return op >= 1 && op <= 8;
}

const char* opText(std::uint32_t op) {
    static const char* const kText[] = {"?", "=", "<>", ">", "<", ">=", "<=", "AND", "OR"};
    return op < std::size(kText) ? kText[op] : "?";
}

std::string variableName(std::uint32_t id) {
    if (id == kLanguageVariable) {
        return "LANGUAGE";
    }
    if (id == kRemoteInstallVariable) {
        return "REMOTEINSTALL";
    }
    for (const AttributeName& a : kAttributeNames) {
        if (a.id == id) {
            return a.name;
        }
    }
    return "variable(" + hex(id, 4) + ")";
}

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || u < 0x20 || u == 0x7F) {
            out += "\"<" + std::to_string(u) + ">\"";
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string operand(const Expression& e, std::size_t i) {
    if (i >= e.operands.size()) {
        return "?";
    }
    const std::string text = describeExpression(e.operands[i]);
    return binary(e.operands[i].op) ? "(" + text + ")" : text;
}

std::string number(std::int32_t value) {
    return value >= 0 && value < 0x10000 ? std::to_string(value)
                                         : hex(static_cast<std::uint32_t>(value), 8);
}

} // namespace

std::string describeExpression(const Expression& e) {
    if (binary(e.op)) {
        return operand(e, 0) + " " + opText(e.op) + " " + operand(e, 1);
    }
    switch (static_cast<Op>(e.op)) {
    case Op::Not:
        return "NOT " + operand(e, 0);
    case Op::Exists:
        return "exists(" + (e.text ? quoted(*e.text) : operand(e, 0)) + ")";
    case Op::AppProperty:
        return "appprop(" + operand(e, 0) + "," + operand(e, 1) + ")";
    case Op::Package:
        return "package(" + operand(e, 0) + ")";
    case Op::String:
        return quoted(e.text.value_or(""));
    case Op::Option:
        return "option" + std::to_string(e.value);
    case Op::Variable:
        return variableName(static_cast<std::uint32_t>(e.value));
    case Op::Number:
        return number(e.value);
    default:
        return "operator(" + std::to_string(e.op) + ")";
    }
}

std::string capabilityNames(const std::vector<std::uint32_t>& words) {
    std::string out;
    for (std::size_t w = 0; w < words.size(); ++w) {
        for (std::uint32_t bit = 0; bit < 32; ++bit) {
            if ((words[w] & (1u << bit)) == 0) {
                continue;
            }
            const std::size_t n = 32 * w + bit;
            out += (out.empty() ? "" : ", ") + (n < std::size(kCapabilities)
                                                    ? std::string(kCapabilities[n])
                                                    : "capability " + std::to_string(n));
        }
    }
    return out.empty() ? "none" : out;
}

} // namespace bw::sis9
