// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/pkgtokens.h"
#include "packager/sis9/model.h"

#include <string_view>

// The condition of an IF or ELSEIF line of a Symbian OS 9 script:
//   expr     := relation [(AND|OR) expr]             right-associative, AND and OR alike
//   relation := unary [('='|'<>'|'>'|'<'|'>='|'<=') unary]
//   unary    := NOT unary | EXISTS(string) | APPPROP(number, number) | PACKAGE(number)
//             | '(' expr ')' | string | number | variable | optionN
namespace bw::sis9 {

// Reads one condition from the current token on. A tree higher than kMaxExpressionDepth, or
// brackets and NOTs nested deeper than that, is refused where the limit is passed.
bool parseCondition(bw::sis::TokenStream& in, Expression& out);

// The id of a condition variable (any case), or -1.
long long variableId(std::u16string_view name);

// Whether `token` opens a condition only the releases before Symbian OS 9 have.
bool isEarlierConditionWord(const bw::sis::Token& token);

} // namespace bw::sis9
