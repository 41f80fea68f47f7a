// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/sis6/model.h"
#include "packager/sis9/model.h"
#include "text/encoding.h"

#include <string>

// Conditions of both dialects printed as prefix trees, for the script tests.
namespace bw::test {

// Release-6 trees as prefix text: @N is attribute N.
inline std::string show(const bw::sis::Expr& e) {
    using bw::sis::ExprType;
    static const char* const kNames[] = {
        "=", "<>", ">", "<", ">=", "<=", "AND", "OR", "EXISTS", "DEVCAP", "APPCAP", "NOT"};
    switch (e.type) {
    case ExprType::String:
        return "\"" + bw::sis::toUtf8(e.text) + "\"";
    case ExprType::Number:
        return std::to_string(e.value);
    case ExprType::Attribute:
        return "@" + std::to_string(e.value);
    default:
        break;
    }
    std::string s = std::string(kNames[static_cast<int>(e.type)]) + "(";
    for (std::size_t i = 0; i < e.args.size(); ++i)
        s += (i ? "," : "") + show(e.args[i]);
    return s + ")";
}

// Symbian OS 9 trees as prefix text: @N is variable N, #N option N.
inline std::string show(const bw::sis9::Expression& e) {
    using bw::sis9::ExprOp;
    static const char* const kNames[] = {
        "", "=", "<>", ">", "<", ">=", "<=", "AND", "OR", "NOT", "EXISTS", "APPPROP", "PACKAGE"};
    switch (e.op) {
    case ExprOp::String:
        return "\"" + bw::sis::toUtf8(e.text) + "\"";
    case ExprOp::Number:
        return std::to_string(e.value);
    case ExprOp::Variable:
        return "@" + std::to_string(e.value);
    case ExprOp::Option:
        return "#" + std::to_string(e.value);
    case ExprOp::Exists:
        return "EXISTS(\"" + bw::sis::toUtf8(e.text) + "\")";
    default:
        break;
    }
    std::string s = std::string(kNames[static_cast<int>(e.op)]) + "(";
    for (std::size_t i = 0; i < e.args.size(); ++i)
        s += (i ? "," : "") + show(e.args[i]);
    return s + ")";
}

} // namespace bw::test
