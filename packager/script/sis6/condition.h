// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "packager/script/names.h"
#include "packager/script/pkgtokens.h"
#include "packager/sis6/model.h"

// The condition of an IF or ELSEIF line:
//   expr     := relation ((AND|OR) relation)*      left-associative, AND and OR alike
//   relation := unary [('='|'<>'|'>'|'<'|'>='|'<=') unary]
//   unary    := NOT unary | EXISTS(string) | DEVCAP(number) | APPCAP(number, number) | factor
//   factor   := '(' expr ')' | string | number | variable
namespace bw::sis {

// Reads one condition from the current token on. A tree deeper than kMaxConditionDepth, or
// brackets and NOTs nested deeper than that, is refused at the token where the limit is passed,
// so neither the parse nor a reader of the package can run out of stack.
bool parseCondition(TokenStream& in, Expr& out);

// Whether `token` is one of the script's keywords (IF, NOT, TYPE, ...).
bool isKeyword(const Token& token);

} // namespace bw::sis
